/*
 * Runs a dock with a bar of tabs and a stack of views that is built late. A tab click opens the
 * panel if needed, switches the stack and refreshes the chosen view; refresh, save and page-jump
 * calls are passed on according to which view is current. Tabs, stacked views and m_current share
 * one index, so their orders must change together. Until initPanel has run, m_stack and the view
 * pointers are null, and code that can run earlier tests for that.
 */
#include "FVNaviPanel.h"
#include "FVAnnotView.h"
#include "FVAttachedView.h"
#include "FVBookMarkView.h"
#include "FVButton.h"
#include "FVCustomTagView.h"
#include "FVMapLayerView.h"
#include "FVModifyView.h"
#include "FVMultiDocView.h"
#include "FVNaviCommon.h"
#include "FVOutLineView.h"
#include "FVSignatureView.h"
#include "FVThumbNailView.h"
#include "FVPanelToolBar.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QStackedWidget>

namespace {
struct NaviTab
{
    const char* image;
    const char* hover;
    const char* tip;
};
// The row number is the tab index and must match the view list in initPanel; row 6, for example,
// is the signature tab that documentSaveEvent tests by number. Since ViewCount fixes the array
// size, a forgotten row would still compile and hold null pointers.
const NaviTab kTabs[FVNaviPanel::ViewCount] = {
    {"panel/outline.png", "panel/outline_hover.png", "大纲"},
    {"panel/thumbnail.png", "panel/thumbnail_hover.png", "缩略图"},
    {"panel/bookmark.png", "panel/bookmark_hover.png", "书签"},
    {"panel/customtag.png", "panel/customtag_hover.png", "标引"},
    {"panel/annot.png", "panel/annot_hover.png", "批注"},
    {"panel/maplayer.png", "panel/maplayer_hover.png", "图层"},
    {"panel/signature.png", "panel/signature_hover.png", "数字签名"},
    {"panel/multiDoc.png", "panel/multiDoc_hover.png", "多文档"},
    {"panel/modify.png", "panel/modify_hover.png", "修订"},
    {"panel/attached.png", "panel/attached_hover.png", "附件"},
};
}

FVNaviPanel::FVNaviPanel(FVDocViewScene* view, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : FVPanel(title, parent, flags), m_view(view)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // An empty widget as title bar replaces the dock's own caption and buttons.
    setTitleBarWidget(new QWidget());
    m_content = new QWidget();
    setWidget(m_content);
    initTabBar();

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // The panel starts collapsed, with the same width limits that setPanelVisible(false) sets.
    setMinimumWidth(m_tabBar->width());
    setMaximumWidth(m_tabBar->width() + FVUtil_scalePixel(1));
    setContentsMargins(0, 0, 0, FVUtil_scalePixel(10));
}

FVNaviPanel::~FVNaviPanel() = default;

void FVNaviPanel::initTabBar()
{
    const int s = FVUtil_scalePixel(32);
    m_tabBar = new FVPanelToolBar(m_content);
    connect(m_tabBar, &FVPanelToolBar::toolBarClicked, this, &FVNaviPanel::on_toolbar_clicked);
    m_tabBar->setFixedWidth(s);
    for (int i = 0; i < ViewCount; ++i) {
        FVButton* button = FVNavi::newTabButton(s, QString::fromLatin1(kTabs[i].image),
                                                QString::fromLatin1(kTabs[i].hover), Qt::AlignTop);
        button->setToolTip(QString::fromUtf8(kTabs[i].tip));
        m_tabBar->addTab(button);
    }
    m_tabBar->addStretch(1);
    // Tab 0 matches the initial value of m_current.
    m_tabBar->setChecked(0);
}

// The views are made once, on the first opening, and live as long as the panel.
void FVNaviPanel::initPanel()
{
    // m_stack doubles as the flag that the views exist, so repeated openings return here.
    if (m_stack)
        return;
    m_stack = new QStackedWidget(m_content);
    m_customTagView = new FVCustomTagView(m_view, nullptr);
    m_outlineView = new FVOutLineView(m_view, nullptr);
    m_thumbView = new FVThumbNailView(m_view, nullptr);
    m_bookMarkView = new FVBookMarkView(m_view, nullptr);
    m_annotView = new FVAnnotView(m_view, nullptr);
    m_layerView = new FVMapLayerView(m_view, nullptr);
    m_signatureView = new FVSignatureView(m_view, nullptr);
    m_multiDocView = new FVMultiDocView(m_view, nullptr);
    m_modifyView = new FVModifyView(m_view, nullptr);
    m_attachedView = new FVAttachedView(m_view, nullptr);
    // Stack order is the view index: 0 outline .. 9 attachments.
    const QList<FVPanelView*> views = {m_outlineView, m_thumbView,     m_bookMarkView, m_customTagView,
                                       m_annotView,   m_layerView,     m_signatureView, m_multiDocView,
                                       m_modifyView,  m_attachedView};
    // addWidget makes the stack the parent of each view, so the null parents above are temporary
    // and the stack deletes the views.
    for (FVPanelView* v : views) {
        connect(v, &FVPanelView::closeBtnClicked, this, &FVNaviPanel::closePanel);
        m_stack->addWidget(v);
    }
    connect(m_signatureView, &FVSignatureView::documentSave, this, &FVNaviPanel::documentSaveEvent);
    placeStack();
    // Both switches may have been set before the tag view existed; the stored values are passed on
    // now.
    setExportEnabled(m_exportEnabled);
    setImportEnabled(m_importEnabled);
}

FVPanelView* FVNaviPanel::view(int index) const
{
    // An index outside the stack gives a null widget, and the cast passes the null on.
    return m_stack ? qobject_cast<FVPanelView*>(m_stack->widget(index)) : nullptr;
}

// m_content has no layout, so the bar and the stack are placed by hand on every resize and
// opening. At a scale of 1, a 32 wide bar and the gap of 6 put the stack at x = 38; content 230
// wide leaves it 192.
void FVNaviPanel::placeStack()
{
    m_tabBar->setGeometry(0, 0, m_tabBar->width(), m_content->height());
    if (m_stack) {
        const int x = m_tabBar->width() + FVUtil_scalePixel(6);
        m_stack->setGeometry(x, 0, m_content->width() - x, m_content->height());
    }
}

void FVNaviPanel::resizeEvent(QResizeEvent*)
{
    placeStack();
}

bool FVNaviPanel::isPanelOpen() const
{
    // isHidden() looks only at the stack's own state, so the panel still counts as open while the
    // whole dock is hidden.
    return m_stack && !m_stack->isHidden();
}

void FVNaviPanel::setPanelVisible(bool open)
{
    // Collapsing hides the stack but keeps the views and their state for the next opening.
    if (!open) {
        setMinimumWidth(m_tabBar->width());
        setMaximumWidth(m_tabBar->width() + FVUtil_scalePixel(1));
        if (m_stack)
            m_stack->hide();
        return;
    }
    setMinimumWidth(FVUtil_scalePixel(230));
    setMaximumWidth(FVUtil_scalePixel(600));
    initPanel();
    // A tab chosen through setDefaultNavi while the panel was closed takes effect here.
    m_stack->setCurrentIndex(m_current);
    m_stack->show();
    placeStack();
}

void FVNaviPanel::setDefaultNavi(int index)
{
    if (index < -1 || index >= ViewCount)
        return;
    if (index == -1) {
        setVisible(false);
        return;
    }
    m_tabBar->setChecked(index);
    m_current = index;
    if (isPanelOpen()) {
        m_stack->setCurrentIndex(index);
        if (FVPanelView* v = view(index))
            v->onUpdateContent();
    }
}

void FVNaviPanel::on_toolbar_clicked(int index)
{
    if (index < 0 || index >= ViewCount)
        return;
    // The signal goes out only when the panel was closed, and before it opens. The direct call
    // below opens it with or without a listener, and also guarantees that m_stack exists for the
    // lines after it.
    if (!isPanelOpen())
        emit openPanel();
    setPanelVisible(true);
    m_current = index;
    m_stack->setCurrentIndex(index);
    m_tabBar->setChecked(index);
    if (FVPanelView* v = view(index))
        v->onUpdateContent();
}

void FVNaviPanel::on_closeConnect_clicked()
{
    // Collapses without emitting closePanel, which is what the views' own close buttons trigger.
    setPanelVisible(false);
}

void FVNaviPanel::documentSaveEvent()
{
    if (isPanelOpen() && m_stack->currentIndex() == 6 && m_signatureView)
        m_signatureView->updateSign();
}

void FVNaviPanel::OnUpdateContent()
{
    if (isPanelOpen()) {
        if (FVPanelView* v = view(m_stack->currentIndex()))
            v->onUpdateContent();
    }
}

void FVNaviPanel::setThumbnailPage(long page, QPointF pos)
{
    // This tests the current widget, not isPanelOpen(), so a collapsed panel whose current view is
    // the thumbnails still follows page jumps.
    if (m_thumbView && m_stack && m_stack->currentWidget() == m_thumbView)
        m_thumbView->onPageJump(page, pos);
}

void FVNaviPanel::updateThumbnailView()
{
    if (m_thumbView && m_stack && m_stack->currentWidget() == m_thumbView)
        m_thumbView->updateView();
}

void FVNaviPanel::setExportEnabled(bool on)
{
    m_exportEnabled = on;
    if (m_customTagView)
        m_customTagView->setExportEnabled(on);
}

void FVNaviPanel::setImportEnabled(bool on)
{
    m_importEnabled = on;
    if (m_customTagView)
        m_customTagView->setImportEnabled(on);
}
