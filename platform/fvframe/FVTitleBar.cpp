/*
 * Lays out the strip above the document windows as one row: the title label, an open button and
 * the navigation bar, which takes the remaining width. The constructor builds the row and its
 * colours once; later calls replace only the title text or the set of function buttons that stand
 * directly before the navigation bar.
 */
#include "FVTitleBar.h"
#include "FVNavigationBar.h"
#include "FVUtil.h"

#include "FVThemeManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

FVTitleBar::FVTitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FVTitleBar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(FVUtil_scalePixel(6), FVUtil_scalePixel(2), FVUtil_scalePixel(6), 0);
    lay->setSpacing(FVUtil_scalePixel(10));
    m_title = new QLabel(this);
    m_navi = new FVNavigationBar(this);
    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("titlebar_open"));
    // Icon and text on one line, as the function buttons beside it: the bar keeps its height.
    m_open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_open->setAutoRaise(true);
    m_open->setIconSize(QSize(FVUtil_scalePixel(16), FVUtil_scalePixel(16)));
    m_open->setText(tr("打开"));
    m_open->setToolTip(tr("打开(Ctrl+O)"));
    // Without a theme or a readable image the pixmap stays null and the button shows its text
    // alone.
    const FVTheme* theme = FVThemeManager::instance()->theme();
    const QPixmap image(theme ? theme->resource(QStringLiteral("appmenu/dakai1.png")) : QString());
    if (!image.isNull())
        m_open->setIcon(image.scaled(m_open->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lay->addWidget(m_title);
    lay->addWidget(m_open);
    lay->addWidget(m_navi, 1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC9, 0xD3, 0xDE));
    setPalette(pal);
}

void FVTitleBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

void FVTitleBar::setFuncButtons(const QList<QWidget*>& buttons)
{
    // The bar owns the buttons of the previous call and deletes them here, so a new list must not
    // contain any of them.
    qDeleteAll(m_funcButtons);
    m_funcButtons = buttons;
    // Before the tab bar, so that its right end (quick access, window buttons) stays in place.
    auto* lay = static_cast<QHBoxLayout*>(layout());
    for (QWidget* b : buttons) {
        b->setParent(this);
        // Each insertion moves the navigation bar one place right, so its index is looked up every
        // time: the first button goes in at 2, the next at 3, which keeps the order of the list.
        lay->insertWidget(lay->indexOf(m_navi), b);
        b->show();
    }
}
