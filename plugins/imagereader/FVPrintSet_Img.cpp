/*
 * Feeds the shared print run with an image window's document, page numbers and rendered pages. The
 * window is looked up anew on each question, so a missing one, or one of another type, answers
 * with null or 0. Rendering hands the whole page to the document and lets it apply scale and
 * rotation.
 */
#include "FVPrintSet_Img.h"

#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVPrintDialog_Img.h"
#include "ImageChildFrame.h"

#include <QImage>

FVPrintSet_Img::FVPrintSet_Img(FVMainWindow* mainWindow, ImageChildFrame* frame) : FVPrintSet(frame)
{
    // Without a frame the dialog gets neither a document nor a parent.
    setDialog(new FVPrintDialog_Img(frame ? frame->getDoc() : nullptr, frame));
}

// The dialog belongs to the window.
FVPrintSet_Img::~FVPrintSet_Img() = default;

ImageChildFrame* FVPrintSet_Img::imageWindow() const { return qobject_cast<ImageChildFrame*>(window()); }

// The static cast holds as long as the constructor's FVPrintDialog_Img stays the dialog that is
// set.
FVPrintDialog_Img* FVPrintSet_Img::dialog() const { return static_cast<FVPrintDialog_Img*>(printDialog()); }

bool FVPrintSet_Img::supportDuplex(const QString& printerName)
{
    // Image printing has no manual two-pass road: the queue's own double-sided mode is asked for.
    Q_UNUSED(printerName);
    return true;
}

FVDocument* FVPrintSet_Img::document() const
{
    ImageChildFrame* w = imageWindow();
    return w ? w->getDoc() : nullptr;
}

int FVPrintSet_Img::currentPage() const
{
    ImageChildFrame* w = imageWindow();
    return w ? w->getCurPageNo() : 0;
}

int FVPrintSet_Img::pageCount() const
{
    ImageChildFrame* w = imageWindow();
    return w ? w->getPageCount() : 0;
}

int FVPrintSet_Img::contentFlags() const { return dialog() ? dialog()->contentFlags() : 0; }

int FVPrintSet_Img::directPrintFlags(bool) const { return 0; }

QImage* FVPrintSet_Img::renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    return getPageImageByArea(page, scale, rotation, dpiX, dpiY, flags);
}

QImage* FVPrintSet_Img::getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    FVDocument* doc = document();
    if (!doc)
        return nullptr;
    // The unscaled, unturned page size: the rectangle below covers the whole page, and scale and
    // rotation travel beside it in the request.
    const QSize size = doc->getPageSize(int(page));
    stPrintParam r;
    r.flags = flags;
    r.scale = scale;
    r.rotation = rotation;
    r.dpiY = dpiY;
    r.dpiX = dpiX;
    r.pageRect = QRectF(0, 0, size.width(), size.height());
    return doc->printPage(int(page), r);
}
