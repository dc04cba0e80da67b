/*
 * Assembles the navigation dock of a PDF view from five views on one scene. It keeps pointers to
 * the thumbnail view, which receives page jumps and refreshes, and to the signature view, whose
 * save signal comes back here to update its list.
 */
#include "FVNaviPanel_Pdf.h"
#include "FVNaviViews_Pdf.h"
#include "FVPanelToolBar.h"
#include "FVUtil.h"

#include <QStackedWidget>

namespace {
// The position of the signature view in the list from createViews(), counted from 0; it must
// change with that order.
const int kSignatureView = 3;
} // namespace

FVNaviPanel_Pdf::FVNaviPanel_Pdf(FVDocViewScene* scene, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : FVNaviDock({OutlineTab, ThumbnailTab, AnnotTab, SignatureTab, AttachedTab}, 32, true, title, parent, flags),
      m_scene(scene)
{
    // The views need m_scene, which is set only after the base constructor has finished.
    makeViewsLive();
    setPanelVisible(true);
    // The first layout leaves the views their full width beside the tab bar.
    setMinimumWidth(FVUtil_scalePixel(230) + tabBar()->width());
}

QList<FVPanelView*> FVNaviPanel_Pdf::createViews()
{
    m_thumbView = new FVThumbNailView_Pdf(m_scene, nullptr);
    m_signatureView = new FVSignatureView_Pdf(m_scene, nullptr);
    connect(m_signatureView, &FVSignatureView::documentSave, this, &FVNaviPanel_Pdf::documentSaveEvent);
    return {new FVOutLineView_Pdf(m_scene, nullptr), m_thumbView, new FVAnnotView_Pdf(m_scene, nullptr),
            m_signatureView, new FVAttachedView_Pdf(m_scene, nullptr)};
}

void FVNaviPanel_Pdf::setThumbnailPage(long page, QPointF pos) { m_thumbView->onPageJump(page, pos); }

void FVNaviPanel_Pdf::updateThumbnailView() { m_thumbView->updateView(); }

void FVNaviPanel_Pdf::setExportEnabled(bool enabled) { Q_UNUSED(enabled) }

void FVNaviPanel_Pdf::setImportEnabled(bool enabled) { Q_UNUSED(enabled) }

void FVNaviPanel_Pdf::documentSaveEvent()
{
    // The list is refreshed only while it is the page on show.
    if (stack()->isVisible() && stack()->currentIndex() == kSignatureView)
        m_signatureView->updateSign();
}
