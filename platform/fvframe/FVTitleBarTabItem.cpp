#include "FVTitleBarTabItem.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {
// `name` cut to `width` pixels: its first two characters, the ellipsis and as much of its end as
// fits. The end tells documents of a series apart ("关于…报告12.ofd").
QString shortName(const QFontMetrics& fm, const QString& name, int width)
{
    if (fm.horizontalAdvance(name) <= width)
        return name;
    const QString head = name.left(2) + QChar(0x2026);
    const int room = width - fm.horizontalAdvance(head);
    if (name.size() <= 3 || room <= 0)
        return fm.elidedText(name, Qt::ElideRight, width);
    int from = name.size();
    while (from - 1 > 2 && fm.horizontalAdvance(name.mid(from - 1)) <= room)
        --from;
    if (from < name.size() && name.at(from).isLowSurrogate())
        ++from;
    return head + name.mid(from);
}

// The tab's name: as much as its width shows. It asks for the whole name up to a cap and gives
// way down to a few characters of each end, never to a bare ellipsis: the strip hides the tabs
// that do not fit rather than squeeze them unreadable.
class TabNameLabel : public QLabel {
public:
    explicit TabNameLabel(QWidget* parent) : QLabel(parent) {}

    void setName(const QString& name)
    {
        m_name = name;
        updateGeometry();
        elide();
    }
    QSize sizeHint() const override
    {
        const int full = qMin(fontMetrics().horizontalAdvance(m_name), FVUtil_scalePixel(220));
        return QSize(full + FVUtil_scalePixel(2), QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override
    {
        // Two characters, the ellipsis, four more and a numbered suffix: "关于…执行报告12.ofd".
        const int readable =
            fontMetrics().horizontalAdvance(QStringLiteral("文档") + QChar(0x2026) + QStringLiteral("名称标题12.ofd"));
        const int full = fontMetrics().horizontalAdvance(m_name);
        return QSize(qMin(full, readable) + FVUtil_scalePixel(2), QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    void elide()
    {
        const QString shown = shortName(fontMetrics(), m_name, contentsRect().width());
        if (shown != text())
            setText(shown);
    }

    QString m_name;
};

// A small padlock, drawn so that the mark needs no image file.
QPixmap lockPixmap(const QColor& color)
{
    const int s = FVUtil_scalePixel(12);
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, qMax(1.0, s / 8.0)));
    p.drawArc(QRectF(s * 0.25, s * 0.05, s * 0.5, s * 0.6), 0, 180 * 16);
    p.fillRect(QRectF(s * 0.15, s * 0.42, s * 0.7, s * 0.55), color);
    return pm;
}
}

FVTitleBarTabItem::FVTitleBarTabItem(QWidget* window, QWidget* parent)
    : QWidget(parent), m_window(window)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(FVUtil_scalePixel(8), FVUtil_scalePixel(2), FVUtil_scalePixel(4), FVUtil_scalePixel(2));
    lay->setSpacing(FVUtil_scalePixel(4));
    m_icon = new QLabel(this);
    m_icon->hide();
    m_label = new TabNameLabel(this);
    m_permMark = new QLabel(this);
    m_permMark->setPixmap(lockPixmap(QColor(0xE0, 0x8A, 0x00)));
    m_permMark->setToolTip(QStringLiteral("已设置权限密码"));
    m_permMark->hide();
    m_encMark = new QLabel(this);
    m_encMark->setPixmap(lockPixmap(QColor(0xC8, 0x20, 0x20)));
    m_encMark->setToolTip(QStringLiteral("已加密"));
    m_encMark->hide();
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("tabCloseButton"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("关闭"));
    QString closeIcon;
    if (FVThemeManager::instance()->theme())
        closeIcon = FVThemeManager::instance()->theme()->resource(QStringLiteral("tab_close.png"));
    const QPixmap pm = QPixmap::fromImage(FVUtil_readImage(closeIcon));
    if (pm.isNull())
        m_close->setText(QStringLiteral("×"));
    else
        m_close->setIcon(pm);
    lay->addWidget(m_icon);
    lay->addWidget(m_label);
    lay->addWidget(m_permMark);
    lay->addWidget(m_encMark);
    lay->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] { emit closeRequested(this); });
    refresh();
}

void FVTitleBarTabItem::setText(const QString& text)
{
    m_text = text;
    refresh();
}

void FVTitleBarTabItem::setTips(const QString& tips)
{
    setToolTip(tips);
}

void FVTitleBarTabItem::setImage(const QString& iconPath)
{
    m_image = iconPath;
    const QPixmap pm = QPixmap::fromImage(FVUtil_readImage(iconPath));
    const int s = FVUtil_scalePixel(16);
    m_icon->setPixmap(pm.isNull() ? QPixmap() : pm.scaled(s, s, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_icon->setVisible(!pm.isNull());
}

void FVTitleBarTabItem::setChanged(bool changed)
{
    m_changed = changed;
    refresh();
}

void FVTitleBarTabItem::setEncrypt(int mark)
{
    if (mark == PermissionMark || mark == EncryptedMark) {
        m_marks |= mark;
        refresh();
    }
}

void FVTitleBarTabItem::decrypt(int mark)
{
    if (mark == PermissionMark || mark == EncryptedMark) {
        m_marks &= ~mark;
        refresh();
    }
}

bool FVTitleBarTabItem::hasEncrypt(int mark) const
{
    return (mark == PermissionMark || mark == EncryptedMark) && (m_marks & mark);
}

void FVTitleBarTabItem::setCurrent(bool current)
{
    m_current = current;
    refresh();
}

void FVTitleBarTabItem::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked(this);
    QWidget::mousePressEvent(e);
}

void FVTitleBarTabItem::refresh()
{
    static_cast<TabNameLabel*>(m_label)->setName(m_changed ? m_text + QStringLiteral(" *") : m_text);
    m_permMark->setVisible(m_marks & PermissionMark);
    m_encMark->setVisible(m_marks & EncryptedMark);
    // The strip sizes and places its tabs by their widths, which follow the name and marks.
    updateGeometry();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_current ? QColor(255, 255, 255) : QColor(0xDD, 0xE3, 0xEA));
    setPalette(pal);
}
