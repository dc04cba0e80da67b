/*
 * A dock with a strip of tab buttons beside a stack of panel pages, where a tab and its page share
 * one index. ensureViews() makes the stack on first need, and a page may stay an empty placeholder
 * until showView() gets the real one from createView(). Closing hides the stack and narrows the
 * dock to the strip; opening does the reverse. m_current holds the chosen tab, so the panel opens
 * on it.
 */
#include "FVNaviDock.h"
#include "FVButton.h"
#include "FVNaviCommon.h"
#include "FVPanelToolBar.h"
#include "FVPanelView.h"
#include "FVUtil.h"

#include <QStackedWidget>

// Image paths are read as Latin-1, while the tips pass through tr() in the constructor.
const FVNaviDock::Tab FVNaviDock::OutlineTab = {"panel/outline.png", "panel/outline_hover.png", "大纲"};
const FVNaviDock::Tab FVNaviDock::ThumbnailTab = {"panel/thumbnail.png", "panel/thumbnail_hover.png", "缩略图"};
const FVNaviDock::Tab FVNaviDock::AnnotTab = {"panel/annot.png", "panel/annot_hover.png", "批注"};
const FVNaviDock::Tab FVNaviDock::SignatureTab = {"panel/signature.png", "panel/signature_hover.png", "数字签名"};
const FVNaviDock::Tab FVNaviDock::AttachedTab = {"panel/attached.png", "panel/attached_hover.png", "附件"};

FVNaviDock::FVNaviDock(const QList<Tab>& tabs, int barWidth, bool logo, const QString& title, QWidget* parent,
                       Qt::WindowFlags flags)
    : FVPanel(title, parent, flags), m_viewCount(tabs.size())
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setTitleBarWidget(new QWidget());
    m_content = new QWidget();
    setWidget(m_content);

    const int s = FVUtil_scalePixel(barWidth);
    m_tabBar = new FVPanelToolBar(m_content);
    m_tabBar->setFixedWidth(s);
    connect(m_tabBar, &FVPanelToolBar::toolBarClicked, this, &FVNaviDock::on_toolbar_clicked);
    for (const Tab& tab : tabs) {
        FVButton* button =
            FVNavi::newTabButton(s, QString::fromLatin1(tab.image), QString::fromLatin1(tab.hover), Qt::AlignTop);
        button->setToolTip(tr(tab.tip));
        // Tabs must be added in the order of the pages, as on_toolbar_clicked() uses one index for
        // both.
        m_tabBar->addTab(button);
    }
    m_tabBar->addStretch(1);
    if (logo) {
        // The logo is not counted in m_viewCount: no page belongs to it.
        const QString image = QStringLiteral("panel/logo.png");
        m_tabBar->addTab(FVNavi::newTabButton(s, image, image, Qt::AlignBottom));
    }
    m_tabBar->setChecked(0);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // The dock starts collapsed, held to the width of the strip, until setPanelVisible() widens
    // these limits.
    setMinimumWidth(m_tabBar->width());
    setMaximumWidth(m_tabBar->width() + FVUtil_scalePixel(1));
    setContentsMargins(0, 0, 0, FVUtil_scalePixel(10));
}

void FVNaviDock::ensureViews()
{
    if (m_stack)
        return;
    m_stack = new QStackedWidget(m_content);
    // Hidden until setPanelVisible() shows it, since isPanelOpen() goes by this state.
    m_stack->hide();
    const QList<FVPanelView*> views = createViews();
    for (FVPanelView* v : views) {
        connect(v, &FVPanelView::closeBtnClicked, this, &FVNaviDock::closePanel);
        m_stack->addWidget(v);
    }
    // Views made one by one keep their place with an empty page until first shown.
    for (int i = views.size(); i < m_viewCount; ++i)
        m_stack->addWidget(new QWidget());
    placeStack();
}

// This default makes nothing, so showView() leaves the placeholder where it is.
FVPanelView* FVNaviDock::createView(int index)
{
    Q_UNUSED(index)
    return nullptr;
}

// Needs the stack: callers run ensureViews() or test m_stack first.
void FVNaviDock::showView(int index)
{
    QWidget* page = m_stack->widget(index);
    if (page && !qobject_cast<FVPanelView*>(page)) {
        if (FVPanelView* v = createView(index)) {
            connect(v, &FVPanelView::closeBtnClicked, this, &FVNaviDock::closePanel);
            // Inserting moves the placeholder to index + 1 and removing it closes the gap, so the
            // pages behind keep their indexes. removeWidget() does not delete the page, hence the
            // delete.
            m_stack->insertWidget(index, v);
            m_stack->removeWidget(page);
            delete page;
        }
    }
    m_stack->setCurrentIndex(index);
}

// Builds the stack and the current page without opening the panel.
void FVNaviDock::makeViewsLive()
{
    ensureViews();
    showView(m_current);
    m_live = true;
}

// Null before the stack exists, for an index out of range and for a placeholder.
FVPanelView* FVNaviDock::view(int index) const
{
    return m_stack ? qobject_cast<FVPanelView*>(m_stack->widget(index)) : nullptr;
}

void FVNaviDock::placeStack()
{
    m_tabBar->setGeometry(0, 0, m_tabBar->width(), m_content->height());
    if (m_stack) {
        // At scale 1, a strip of 40 in a content 300 wide puts the stack at 46 with a width of
        // 254.
        const int x = m_tabBar->width() + FVUtil_scalePixel(6);
        m_stack->setGeometry(x, 0, m_content->width() - x, m_content->height());
    }
}

void FVNaviDock::resizeEvent(QResizeEvent* event)
{
    FVPanel::resizeEvent(event);
    placeStack();
}

// isHidden() rather than isVisible(): an open panel still counts as open while the dock itself is
// hidden.
bool FVNaviDock::isPanelOpen() const { return m_stack && !m_stack->isHidden(); }

void FVNaviDock::setPanelVisible(bool open)
{
    // A dock whose tab bar is hidden has nothing to collapse to: it keeps its open width.
    if (!open && !m_tabBar->isHidden()) {
        setMinimumWidth(m_tabBar->width());
        setMaximumWidth(m_tabBar->width() + FVUtil_scalePixel(1));
    } else {
        setMinimumWidth(FVUtil_scalePixel(230));
        setMaximumWidth(FVUtil_scalePixel(600));
    }
    if (!open) {
        if (m_stack)
            m_stack->hide();
        return;
    }
    ensureViews();
    showView(m_current);
    m_stack->show();
    placeStack();
}

// -1 hides the whole dock; other indexes out of range are ignored. The tab is only marked and
// noted unless the stack exists and refreshes() agrees, and the panel is not opened here.
void FVNaviDock::setDefaultNavi(int index)
{
    if (index < -1 || index >= m_viewCount)
        return;
    if (index == -1) {
        setVisible(false);
        return;
    }
    m_tabBar->setChecked(index);
    m_current = index;
    if (m_stack && refreshes()) {
        showView(index);
        if (FVPanelView* v = view(index))
            v->onUpdateContent();
    }
}

void FVNaviDock::on_toolbar_clicked(int index)
{
    if (index < 0 || index >= m_viewCount)
        return;
    if (!isPanelOpen())
        emit openPanel();
    setPanelVisible(true);
    m_current = index;
    showView(index);
    m_tabBar->setChecked(index);
    // Refreshed on each click, because OnUpdateContent() reaches only the page in front.
    if (FVPanelView* v = view(index))
        v->onUpdateContent();
}

void FVNaviDock::on_closeConnect_clicked() { setPanelVisible(false); }

void FVNaviDock::OnUpdateContent()
{
    if (!m_stack || !refreshes())
        return;
    if (FVPanelView* v = view(m_stack->currentIndex()))
        v->onUpdateContent();
}
