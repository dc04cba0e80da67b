/*
 * Composes a stamp mark from a chosen model, content text, serial, date and colour, and hands it
 * to the caller as a pixmap. The input slots all end in onUpdateImage, which passes the current
 * inputs to the static drawMark, keeps the full-size result in m_mark and shows it, shrunk if
 * needed, in the preview label. slotOkClicked checks that a drawing and a serial exist before
 * accepting, and getPixmap copies m_mark. When the constructor returns early the controls stay
 * null, which is why these last two test m_preview first.
 */
#include "FVChapterDialog.h"

#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// Item data that marks the custom entry of the colour box. It is kept apart from the translated
// label, so slotDrawColorChanged can compare it whatever the language.
const char* const kCustom = "自定义";

// One character per cell of `step`, cell i given by `cell(i)`.
void drawContent(QPainter& p, const QString& content, int side, const std::function<QRect(int, int)>& cell)
{
    const int n = content.size();
    if (n == 0)
        return;
    // Integer division, so up to n - 1 pixels stay unused at the far end: side 102 with 7
    // characters gives a step of 14 and leaves 4. The check above keeps an empty content from
    // dividing by zero.
    const int step = side / n;
    for (int i = 0; i < n; ++i)
        p.drawText(cell(i, step), Qt::AlignCenter, content.mid(i, 1));
}

// `f`, made smaller where `text` would run wider than `width` pixels: fonts standing in for
// 宋体 are often wider, and the date must stay inside the mark's frame.
QFont fitting(QFont f, const QString& text, int width)
{
    // One pixel less per pass until the text fits. At 6 pixels the loop stops even if the text is
    // still too wide, so a long text cannot drive the size to zero.
    while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

void frame(QPainter& p, int right, int bottom)
{
    p.drawLine(5, 5, right, 5);
    p.drawLine(right, 5, right, bottom);
    p.drawLine(right, bottom, 5, bottom);
    p.drawLine(5, bottom, 5, 5);
}

} // namespace

FVChapterDialog::FVChapterDialog(FVMainWindow* mainWindow) : FVDialog(mainWindow, Qt::WindowFlags())
{
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    if (!mainWindow || !qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()))
        return;
    createWindow();
    initDlgData();
    setFixedSize(FVUtil_scalePixel(500), FVUtil_scalePixel(520));
    setWindowTitle(tr("戳记"));
}

void FVChapterDialog::createWindow()
{
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(FVUtil_scalePixel(30), FVUtil_scalePixel(10), FVUtil_scalePixel(30),
                               FVUtil_scalePixel(30));
    layout->setSpacing(FVUtil_scalePixel(10));

    auto* top = new QHBoxLayout;
    m_tree = new FVTreeWidget(central);
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    m_preview = new QLabel(central);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("QDialog QLabel{border:0px solid #A8AEC0; border-radius:3px; "
                                            "min-height:%1; max-height:%1; min-width:%1; max-width:%1; "
                                            "color:#333333; background-color:#f5f5f5; }")
                                 .arg(previewSide()));
    top->addWidget(m_tree, 1);
    top->addWidget(m_preview, 2);
    layout->addLayout(top);

    auto* second = new QHBoxLayout;
    m_content = new QLineEdit(QStringLiteral("Folvane"), central);
    m_content->setStyleSheet(
        QStringLiteral("QDialog QLineEdit{min-width:%1px;max-width:%1px;}").arg(FVUtil_scalePixel(130)));
    m_serial = new QLineEdit(QStringLiteral("0001"), central);
    m_serial->setStyleSheet(
        QStringLiteral("QDialog QLineEdit{min-width:%1px;max-width:%1px;}").arg(FVUtil_scalePixel(108)));
    m_serial->setPlaceholderText(tr("不超四位的编号"));
    m_serial->setMaxLength(4);
    m_serial->setValidator(new QIntValidator(0, 9999, m_serial));
    second->addWidget(new QLabel(tr("戳记内容"), central));
    second->addWidget(m_content);
    second->addStretch();
    second->addWidget(new QLabel(tr("批示序号"), central));
    second->addWidget(m_serial);
    layout->addLayout(second);

    auto* third = new QHBoxLayout;
    m_date = new QDateEdit(QDate::currentDate(), central);
    // The date as the mark writes it, whatever the desktop's locale.
    m_date->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    m_colorBox = new QComboBox(central);
    m_colorBox->setStyleSheet(QStringLiteral("QComboBox {min-width:120;max-width:120}"));
    m_colorBox->setItemDelegate(new QStyledItemDelegate(m_colorBox));
    m_colorBox->addItem(tr("黑色"), QStringLiteral("FF000000"));
    m_colorBox->addItem(tr("红色"), QStringLiteral("FFFF0000"));
    m_colorBox->addItem(tr("绿色"), QStringLiteral("FF00FF00"));
    m_colorBox->addItem(tr("蓝色"), QStringLiteral("FF0000FF"));
    m_colorBox->addItem(tr("自定义"), QString::fromUtf8(kCustom));
    m_colorBox->setCurrentIndex(3);
    // Must match the entry selected above (index 3, blue): the box is not connected yet, so
    // slotDrawColorChanged does not run to set it.
    m_color = QColor(0, 0, 255);
    m_applySign = new QCheckBox(tr("应用签名"), central);
    third->addWidget(new QLabel(tr("日期"), central));
    third->addWidget(m_date);
    third->addStretch();
    third->addWidget(new QLabel(tr("颜色"), central));
    third->addWidget(m_colorBox);
    third->addStretch();
    third->addWidget(m_applySign);
    third->addStretch();
    layout->addLayout(third);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(5);
    buttons->addStretch();
    m_ok = new QPushButton(tr("确定"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(m_ok, &QPushButton::clicked, this, &FVChapterDialog::slotOkClicked);
}

void FVChapterDialog::initDlgData()
{
    auto* top = new QTreeWidgetItem(m_tree, {tr("戳记模型样式")});
    const QString names[] = {tr("戳记模型一"), tr("戳记模型二"), tr("戳记模型三")};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QTreeWidgetItem(top, {names[i]});
        item->setData(0, Qt::UserRole, i);
    }
    m_tree->setCurrentItem(top->child(0));
    // setCurrentItem does not emit itemClicked, so the first model is chosen by hand to have a
    // drawing from the start.
    onItemClicked(top->child(0), 0);
    m_tree->expandAll();
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVChapterDialog::onItemClicked);
    connect(m_serial, &QLineEdit::textEdited, this, &FVChapterDialog::onUpdateImage);
    connect(m_content, &QLineEdit::textEdited, this, &FVChapterDialog::onUpdateImage);
    // activated fires on each user choice, even of the entry already shown, so picking the custom
    // entry again reopens the colour picker.
    connect(m_colorBox, qOverload<int>(&QComboBox::activated), this, &FVChapterDialog::slotDrawColorChanged);
    connect(m_date, &QDateEdit::dateChanged, this, &FVChapterDialog::onDateChange);
}

void FVChapterDialog::onItemClicked(QTreeWidgetItem* item, int)
{
    m_preview->clear();
    // The heading row carries no UserRole data, so toInt() yields 0 and a click on it selects the
    // first model, as a null item does.
    m_model = item ? item->data(0, Qt::UserRole).toInt() : 0;
    onUpdateImage(QString());
}

void FVChapterDialog::slotDrawColorChanged(int)
{
    const QString data = m_colorBox->currentData().toString();
    if (data == QString::fromUtf8(kCustom)) {
        const QColor c = FVGetColor(m_color, nullptr);
        if (c.isValid())
            m_color = c;
    } else {
        m_color = FVTool::rgbaToColor(data);
    }
    onUpdateImage(QString());
}

void FVChapterDialog::onDateChange(const QDate&)
{
    onUpdateImage(QString());
}

int FVChapterDialog::previewSide() { return FVUtil_scalePixel(270); }

void FVChapterDialog::onUpdateImage(const QString&)
{
    const QImage image = drawMark(m_model, m_content->text(), m_serial->text(),
                                  m_date->date().toString(QStringLiteral("yyyy年MM月dd日")), m_color);
    m_mark = QPixmap::fromImage(image);
    // A tall or long mark is shown whole, shrunk into the square; the page gets it at full size.
    const int side = previewSide();
    if (m_mark.width() > side || m_mark.height() > side)
        m_preview->setPixmap(m_mark.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_preview->setPixmap(m_mark);
}

QImage FVChapterDialog::drawMark(int model, const QString& content, const QString& serial, const QString& date,
                                 const QColor& color)
{
    QFont font;
    font.setFamily(QStringLiteral("宋体"));
    // Pixel size, not point size, because the canvas and line positions below are fixed in pixels
    // and must not depend on the screen's resolution.
    font.setPixelSize(model == 0 ? 18 : 12);
    const QFontMetrics fm(font);
    const int n = content.size();
    QImage img;
    if (model == 1) {
        // This model grows sideways, by two character widths per content character. With c = 12
        // and 7 characters, r = max(102, 168) = 168 and the canvas is 173 wide; up to 4 characters
        // stay at 102.
        const int c = fm.horizontalAdvance(QChar(0x4E00));
        const int r = qMax(102, 2 * n * c);
        img = QImage(r + 5, 69, QImage::Format_ARGB32);
    } else {
        // The other models grow downwards, by two line heights per character. For model 0 with a
        // line height of 18, 2 characters need 72, so the minimum of 75 holds and the canvas is
        // 180 by 80; 7 characters give 252 and a height of 257.
        const int s = qMax(model == 0 ? 75 : 55, 2 * n * fm.height());
        img = QImage(model == 0 ? 180 : 125, s + 5, QImage::Format_ARGB32);
    }
    img.fill(QColor(0, 0, 0, 0));
    QPainter p(&img);
    p.setPen(QPen(QBrush(color), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setFont(font);
    auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    if (model == 1) {
        const int r = img.width() - 5;
        frame(p, r, 64);
        p.drawLine(5, 21, r, 21);
        p.drawLine(5, 42, r, 42);
        p.drawText(10, 35, tr("第"));
        p.drawText(r - 15, 35, tr("号"));
        p.drawText(rect(10, 21, r, 42), Qt::AlignCenter, serial);
        // Only the date is shrunk; the normal font is set again below so that the content keeps
        // its size.
        p.setFont(fitting(font, date, r - 9));
        p.drawText(rect(5, 42, r, 64), Qt::AlignCenter, date);
        p.setFont(font);
        drawContent(p, content, r, [&](int i, int step) { return rect(i * step + 5, 5, (i + 1) * step, 21); });
        return img;
    }
    // Takes off the 5-pixel margin added to the canvas height. From here on, a model other than 0
    // gets the narrower measures.
    const int s = img.height() - 5;
    const int right = model == 0 ? 175 : 120;
    const int column = model == 0 ? 30 : 25;
    const int h = fm.height();
    frame(p, right, s);
    p.drawLine(column, 5, column, s);
    p.drawLine(column, s / 2, right, s / 2);
    // Baseline near the middle of the upper half. For h = 18 and s = 75 it is int(9 + 18.75) = 27,
    // while the divider lies at 37.
    const int y = int(h / 2 + 0.25 * s);
    p.drawText(model == 0 ? 35 : 30, y, tr("第"));
    p.drawText(model == 0 ? 140 : 100, y, tr("号"));
    p.drawText(rect(50, 5, model == 0 ? 140 : 100, s / 2), Qt::AlignCenter, serial);
    const int dateLeft = model == 0 ? 36 : 28;
    p.setFont(fitting(font, date, right - 2 - dateLeft));
    p.drawText(dateLeft, int(0.8 * s), date);
    // Here the cells stack from top to bottom in the left column: s = 75 with 2 characters gives a
    // step of 37.
    drawContent(p, content, s, [&](int i, int step) { return rect(5, i * step, column, (i + 1) * step); });
    return img;
}

void FVChapterDialog::slotOkClicked()
{
    const QPixmap* shown = m_preview ? m_preview->pixmap() : nullptr;
    if (!shown || shown->isNull()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择动态章！"), FVMessageBox::Ok, 1);
        return;
    }
    if (m_serial->text().isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("请输入正确文号！"), FVMessageBox::Ok, 1);
        return;
    }
    // A call that does not come from the button runs the checks but leaves the dialog open.
    if (sender() == m_ok)
        accept();
}

QPixmap* FVChapterDialog::getPixmap(bool& applySign)
{
    if (m_applySign)
        applySign = m_applySign->isChecked();
    const QPixmap* shown = m_preview ? m_preview->pixmap() : nullptr;
    // The label's pixmap may be the shrunk one, so it only tells that a drawing is there; the copy
    // is taken from m_mark.
    return shown ? new QPixmap(m_mark) : nullptr;
}
