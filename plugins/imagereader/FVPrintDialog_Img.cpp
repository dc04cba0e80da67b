/*
 * Specialises the base print dialog for images by keeping the document and painting its preview.
 */
#include "FVPrintDialog_Img.h"

#include "FVPrintPreview.h"

FVPrintDialog_Img::FVPrintDialog_Img(FVDocument* document, QWidget* parent)
    : FVAbstractPrintDialog(parent), m_document(document)
{
    // During construction this call reaches this class's version, not an override in a class
    // derived from it.
    initPrintContent(contentGroupLayout());
}

FVPrintDialog_Img::~FVPrintDialog_Img() = default;

void FVPrintDialog_Img::initPrintContent(QLayout* layout) { FVAbstractPrintDialog::initPrintContent(layout); }

void FVPrintDialog_Img::updatePreviewImg(int page, QLabel* label)
{
    FVPrintPreview::paint(*this, m_document, page, label, contentFlags(), {},
                          FVPrintPreview::Uncentred::AtPaperCorner);
}
