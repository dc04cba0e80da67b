/*
 * Builds the left dock of a package window: a narrow strip of icon tabs beside a stack of trees. A
 * clicked tab reports its index and the stack shows the page of that index, so the tabs, m_views
 * and the stack pages must keep one order. The tab bar and the stack have no layout manager; a
 * resize places both by hand.
 */
#include "FVOPGPanel.h"

#include "FVButton.h"
#include "FVPanelToolBar.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGChildFrame.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTreeView>

namespace {

int sp(int n)
{
    return FVUtil_scalePixel(n);
}

QString themeResource(const QString& name)
{
    const FVTheme* theme = FVThemeManager::instance()->theme();
    return theme ? theme->resource(name) : QString();
}

}

FVOPGPanel::FVOPGPanel(OPGChildFrame* frame) : FVPanel(tr("目录"), frame), m_frame(frame)
{
    // An empty widget as title bar hides the dock's own caption and buttons.
    setTitleBarWidget(new QWidget(this));
    m_central = new QWidget(this);
    setWidget(m_central);
    initTabBar();
    m_stack = new QStackedWidget(m_central);
    // Fills m_views, so it has to run before the loop that adds the views to the stack.
    initViews();
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setContentsMargins(0, 0, 0, sp(10));
    for (QTreeView* v : m_views)
        m_stack->addWidget(v);
    m_stack->show();
    m_stack->setCurrentIndex(0);
    QPalette white = palette();
    white.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setMinimumWidth(m_tabBar->width() + sp(230));
    setMaximumWidth(sp(600));
    setContentsMargins(0, 0, 0, sp(10));
    FVTool::setModelSkin(this, themeResource(QStringLiteral("qss/qdockwidget.qss")));
}

FVOPGPanel::~FVOPGPanel() = default;

void FVOPGPanel::initTabBar()
{
    const int s = sp(32);
    m_tabBar = new FVPanelToolBar(m_central);
    m_tabBar->setFixedWidth(s);
    connect(m_tabBar, &FVPanelToolBar::toolBarClicked, this, &FVOPGPanel::onToolbarClicked);
    struct Tab
    {
        const char* tip;
        const char* normal;
        const char* hover;
    };
    // QT_TR_NOOP only marks the tips for translation; tr() looks them up when the button is made.
    // A new tab needs a view at the same position in m_views.
    const Tab tabs[] = {{QT_TR_NOOP("目录"), "panel/outline.png", "panel/outline_hover.png"},
                        {QT_TR_NOOP("数字签名"), "panel/signature.png", "panel/signature_hover.png"},
                        {QT_TR_NOOP("附件"), "panel/attached.png", "panel/attached_hover.png"},
                        {QT_TR_NOOP("组件"), "component.svg", "component_hover.svg"}};
    bool first = true;
    for (const Tab& t : tabs) {
        auto* button = new FVButton(m_tabBar);
        button->setButtonSize(s, s);
        button->SetBkColor(QColor(0, 0, 0, 0));
        button->setImage(themeResource(QLatin1String(t.normal)), 0);
        button->setImage(themeResource(QLatin1String(t.hover)), 3);
        button->setImage(themeResource(QLatin1String(t.hover)), 1);
        button->setToolTip(tr(t.tip));
        button->setAlignment(Qt::AlignTop);
        button->setCheckable(true);
        // Only the first tab starts checked, to match stack page 0 chosen in the constructor.
        button->setChecked(first);
        first = false;
        m_tabBar->addTab(button);
    }
}

QTreeView* FVOPGPanel::view(int index) const
{
    // An index outside 0..3 gives null instead of reading past the array.
    return index >= 0 && index < 4 ? m_views[index] : nullptr;
}

int FVOPGPanel::currentIndex() const
{
    return m_stack->currentIndex();
}

void FVOPGPanel::OnUpdateContent()
{
    // Lifts the minimum width set in the constructor; the maximum stays.
    setMinimumWidth(sp(0));
}

void FVOPGPanel::resizeEvent(QResizeEvent* event)
{
    FVPanel::resizeEvent(event);
    layoutContent();
}

void FVOPGPanel::layoutContent()
{
    const int h = m_central->height();
    m_tabBar->setGeometry(0, 0, m_tabBar->width(), h);
    // The stack takes what the tab bar and a gap leave over: at scale 1 it starts at 32 + 6 = 38,
    // and a central widget 300 wide gives it 262.
    const int x = m_tabBar->width() + sp(6);
    m_stack->setGeometry(x, 0, m_central->width() - x, h);
}

void FVOPGPanel::onToolbarClicked(int index)
{
    // The tab is checked here too, so a direct call of this public slot keeps strip and stack in
    // step.
    m_stack->setCurrentIndex(index);
    m_tabBar->setChecked(index);
}
