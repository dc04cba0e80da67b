#include "FVNaviPanel_Pdf.h"
#include "FVButton.h"
#include "FVNaviCommon.h"
#include "FVNaviViews_Pdf.h"
#include "FVPanelToolBar.h"
#include "FVUtil.h"

#include <QStackedWidget>

namespace {
struct NaviTab {
    const char* image;
    const char* hover;
    const char* tip;
};
const NaviTab kTabs[FVNaviPanel_Pdf::ViewCount] = {
    {"panel/outline.png", "panel/outline_hover.png", "大纲"},
    {"panel/thumbnail.png", "panel/thumbnail_hover.png", "缩略图"},
    {"panel/annot.png", "panel/annot_hover.png", "批注"},
    {"panel/signature.png", "panel/signature_hover.png", "数字签名"},
    {"panel/attached.png", "panel/attached_hover.png", "附件"},
};
} // namespace

FVNaviPanel_Pdf::FVNaviPanel_Pdf(FVDocViewScene* scene, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : FVPanel(title, parent, flags)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setTitleBarWidget(new QWidget());
    auto* content = new QWidget();
    setWidget(content);
    initTabBar(content);
    initViews(content, scene);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumWidth(FVUtil_scalePixel(230) + m_tabBar->width());
    setMaximumWidth(FVUtil_scalePixel(600));
    setContentsMargins(0, 0, 0, FVUtil_scalePixel(10));
}

void FVNaviPanel_Pdf::initTabBar(QWidget* content)
{
    const int s = FVUtil_scalePixel(32);
    m_tabBar = new FVPanelToolBar(content);
    m_tabBar->setFixedWidth(s);
    connect(m_tabBar, &FVPanelToolBar::toolBarClicked, this, &FVNaviPanel_Pdf::on_toolbar_clicked);
    for (const NaviTab& tab : kTabs) {
        FVButton* button =
            FVNavi::newTabButton(s, QString::fromLatin1(tab.image), QString::fromLatin1(tab.hover), Qt::AlignTop);
        button->setToolTip(tr(tab.tip));
        m_tabBar->addTab(button);
    }
    m_tabBar->setChecked(0);
    m_tabBar->addStretch(1);
    const QString logo = QStringLiteral("panel/logo.png");
    m_tabBar->addTab(FVNavi::newTabButton(s, logo, logo, Qt::AlignBottom));
}

void FVNaviPanel_Pdf::initViews(QWidget* content, FVDocViewScene* scene)
{
    m_stack = new QStackedWidget(content);
    m_thumbView = new FVThumbNailView_Pdf(scene, nullptr);
    m_signatureView = new FVSignatureView_Pdf(scene, nullptr);
    // Stack order is the tab index.
    const QList<FVPanelView*> views = {new FVOutLineView_Pdf(scene, nullptr), m_thumbView,
                                       new FVAnnotView_Pdf(scene, nullptr), m_signatureView,
                                       new FVAttachedView_Pdf(scene, nullptr)};
    for (FVPanelView* v : views) {
        connect(v, &FVPanelView::closeBtnClicked, this, &FVNaviPanel_Pdf::closePanel);
        m_stack->addWidget(v);
    }
    connect(m_signatureView, &FVSignatureView::documentSave, this, &FVNaviPanel_Pdf::documentSaveEvent);
    m_stack->setCurrentIndex(0);
    m_stack->show();
}

FVPanelView* FVNaviPanel_Pdf::view(int index) const { return qobject_cast<FVPanelView*>(m_stack->widget(index)); }

void FVNaviPanel_Pdf::on_toolbar_clicked(int index)
{
    if (index < 0 || index >= ViewCount)
        return; // the logo
    if (!m_stack->isVisible())
        emit openPanel();
    setPanelVisible(true);
    m_stack->setCurrentIndex(index);
    m_tabBar->setChecked(index);
    if (FVPanelView* v = view(index))
        v->onUpdateContent();
}

void FVNaviPanel_Pdf::on_closeConnect_clicked() { setPanelVisible(false); }

void FVNaviPanel_Pdf::OnUpdateContent()
{
    if (FVPanelView* v = view(m_stack->currentIndex()))
        v->onUpdateContent();
}

void FVNaviPanel_Pdf::setThumbnailPage(long page, QPointF pos) { m_thumbView->onPageJump(page, pos); }

void FVNaviPanel_Pdf::updateThumbnailView() { m_thumbView->updateView(); }

void FVNaviPanel_Pdf::setDefaultNavi(int index)
{
    if (index == -1) {
        setVisible(false);
        return;
    }
    if (index < 0 || index >= ViewCount)
        return;
    m_tabBar->setChecked(index);
    m_stack->setCurrentIndex(index);
    view(index)->onUpdateContent();
}

void FVNaviPanel_Pdf::setPanelVisible(bool open)
{
    if (open) {
        setMinimumWidth(FVUtil_scalePixel(230));
        setMaximumWidth(FVUtil_scalePixel(600));
        m_stack->setVisible(true);
        return;
    }
    setMinimumWidth(m_tabBar->width());
    setMaximumWidth(m_tabBar->width() + FVUtil_scalePixel(1));
    m_stack->setVisible(false);
}

void FVNaviPanel_Pdf::setExportEnabled(bool enabled) { Q_UNUSED(enabled) }

void FVNaviPanel_Pdf::setImportEnabled(bool enabled) { Q_UNUSED(enabled) }

int FVNaviPanel_Pdf::currentNavi() const { return m_stack->currentIndex(); }

bool FVNaviPanel_Pdf::isPanelOpen() const { return !m_stack->isHidden(); }

void FVNaviPanel_Pdf::documentSaveEvent()
{
    if (m_stack->isVisible() && m_stack->currentIndex() == 3)
        m_signatureView->updateSign();
}

void FVNaviPanel_Pdf::resizeEvent(QResizeEvent* event)
{
    FVPanel::resizeEvent(event);
    QWidget* content = widget();
    m_tabBar->setGeometry(0, 0, m_tabBar->width(), content->height());
    const int x = m_tabBar->width() + FVUtil_scalePixel(6);
    m_stack->setGeometry(x, 0, content->width() - x, content->height());
}
