/*
 * Supplies the dock's ten tabs and builds the view for a tab index on request, keeping a pointer
 * to each. A pointer stays null until createView() has run for its index, so the calls that reach
 * a view test it first. The export and import flags are stored here as well, so that they outlast
 * the time before the tag view exists.
 */
#include "FVNaviPanel.h"
#include "FVAnnotView.h"
#include "FVAttachedView.h"
#include "FVBookMarkView.h"
#include "FVCustomTagView.h"
#include "FVMapLayerView.h"
#include "FVModifyView.h"
#include "FVMultiDocView.h"
#include "FVOutLineView.h"
#include "FVSignatureView.h"
#include "FVThumbNailView.h"

#include <QStackedWidget>

namespace {
// In stack order: 0 outline .. 9 attachments.
QList<FVNaviDock::Tab> tabs()
{
    // The position in this list is the index createView() switches on, so inserting or moving a
    // tab means changing its cases and kSignatureView too.
    return {FVNaviDock::OutlineTab,
            FVNaviDock::ThumbnailTab,
            {"panel/bookmark.png", "panel/bookmark_hover.png", "书签"},
            {"panel/customtag.png", "panel/customtag_hover.png", "标引"},
            FVNaviDock::AnnotTab,
            {"panel/maplayer.png", "panel/maplayer_hover.png", "图层"},
            FVNaviDock::SignatureTab,
            {"panel/multiDoc.png", "panel/multiDoc_hover.png", "多文档"},
            {"panel/modify.png", "panel/modify_hover.png", "修订"},
            FVNaviDock::AttachedTab};
}
const int kSignatureView = 6;
} // namespace

FVNaviPanel::FVNaviPanel(FVDocViewScene* view, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : FVNaviDock(tabs(), 32, false, title, parent, flags), m_view(view)
{}

FVNaviPanel::~FVNaviPanel() = default;

FVPanelView* FVNaviPanel::createView(int index)
{
    switch (index) {
    case 0: return m_outlineView = new FVOutLineView(m_view, nullptr);
    case 1: return m_thumbView = new FVThumbNailView(m_view, nullptr);
    case 2: return m_bookMarkView = new FVBookMarkView(m_view, nullptr);
    case 3:
        m_customTagView = new FVCustomTagView(m_view, nullptr);
        // The flags may have been set before this view existed. The pointer is assigned first
        // because both setters forward only to a non-null view.
        setExportEnabled(m_exportEnabled);
        setImportEnabled(m_importEnabled);
        return m_customTagView;
    case 4: return m_annotView = new FVAnnotView(m_view, nullptr);
    case 5: return m_layerView = new FVMapLayerView(m_view, nullptr);
    case kSignatureView:
        m_signatureView = new FVSignatureView(m_view, nullptr);
        connect(m_signatureView, &FVSignatureView::documentSave, this, &FVNaviPanel::documentSaveEvent);
        return m_signatureView;
    case 7: return m_multiDocView = new FVMultiDocView(m_view, nullptr);
    case 8: return m_modifyView = new FVModifyView(m_view, nullptr);
    case 9: return m_attachedView = new FVAttachedView(m_view, nullptr);
    default: return nullptr;
    }
}

void FVNaviPanel::documentSaveEvent()
{
    // With the panel closed or another tab current, the save leaves the signature results as they
    // are.
    if (isPanelOpen() && stack()->currentIndex() == kSignatureView && m_signatureView)
        m_signatureView->updateSign();
}

void FVNaviPanel::setThumbnailPage(long page, QPointF pos)
{
    // The null test on m_thumbView matters: an empty stack's currentWidget() is null too and would
    // compare equal. A jump while another view is current is dropped, not remembered.
    if (m_thumbView && stack() && stack()->currentWidget() == m_thumbView)
        m_thumbView->onPageJump(page, pos);
}

void FVNaviPanel::updateThumbnailView()
{
    if (m_thumbView && stack() && stack()->currentWidget() == m_thumbView)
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
