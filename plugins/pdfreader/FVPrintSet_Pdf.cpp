/*
 * Controls printing for a PDF window: takes the content flags from the dialog and renders pages
 * through the document. A whole page goes through getPageImageByArea(), which renders it once or
 * joins tiles, while a part of a page goes straight to renderRect(). For one-page sheets,
 * printWholePage() hands the base class both the centring rule and the whole-page renderer.
 */
#include "FVPrintSet_Pdf.h"
#include "FVPrintDialog_Pdf.h"
#include "PdfChildFrame.h"

#include "FVPrintRequest.h"
#include "FVDocument.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <memory>

namespace {

// Pages wider or taller than this many page units are rendered in tiles.
const int kTileEdge = 4000;

} // namespace

FVPrintSet_Pdf::FVPrintSet_Pdf(FVMainWindow* mainWindow, PdfChildFrame* window) : FVPrintSet(window)
{
    // dialog() casts to this type without a check, so the dialog set here must stay an
    // FVPrintDialog_Pdf.
    setDialog(new FVPrintDialog_Pdf(window ? window->getDoc() : nullptr, window));
}

FVPrintSet_Pdf::~FVPrintSet_Pdf() = default;

FVPrintDialog_Pdf* FVPrintSet_Pdf::dialog() const { return static_cast<FVPrintDialog_Pdf*>(printDialog()); }

void FVPrintSet_Pdf::setContentFlg(int flags)
{
    // These numbers are not the render flags throughout: 3 selects entry 1, whose render flags are
    // 0x0b.
    const int index = flags == 1 ? 0 : flags == 3 ? 1 : flags == 8 ? 2 : flags == 10 ? 3 : -1;
    if (index >= 0 && dialog())
        dialog()->contentBox()->setCurrentIndex(index);
}

int FVPrintSet_Pdf::contentFlags() const { return dialog() ? dialog()->contentFlags() : 0; }

// Fixed flags that ignore the dialog's choice: body and annotations, with the grey bit 0x10 added
// on request.
int FVPrintSet_Pdf::directPrintFlags(bool grey) const { return grey ? 0x1b : 0x0b; }

QImage* FVPrintSet_Pdf::renderRect(int page, const QRectF& rect, float scale, float rotation, int dpiX, int dpiY,
                                   int flags)
{
    FVDocument* doc = document();
    if (!doc)
        return nullptr;
    return doc->printPage(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, rect));
}

QImage* FVPrintSet_Pdf::renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    return getPageImageByArea(page, scale, rotation, dpiX, dpiY, flags);
}

// Tiles go where their page part lands on the (turned) image, each at its own size, so that
// rounding never squeezes one.
QImage* FVPrintSet_Pdf::getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    FVDocument* doc = document();
    if (!doc)
        return nullptr;
    const int p = int(page);
    const QSize size = doc->getPageSize(p);
    const int w = size.width(), h = size.height();
    // Up to 4000 units on both sides, one render is enough.
    if (w < kTileEdge + 1 && h < kTileEdge + 1)
        return renderRect(p, QRectF(0, 0, w, h), scale, rotation, dpiX, dpiY, flags);
    // One more than the whole multiples, so no tile exceeds the limit: a width of 8000 gives 3
    // columns of 2666.
    const int nx = w / kTileEdge + 1, ny = h / kTileEdge + 1;
    const int tw = w / nx, th = h / ny;
    // A quarter turn swaps the image's sides.
    const bool turned = rotation == 90.0f;
    const int W = int(turned ? h * scale : w * scale), H = int(turned ? w * scale : h * scale);
    QImage* result = nullptr;
    QPainter painter;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int x0 = i * tw, y0 = j * th;
            // The last column and row take what the division left over: with 8000 units in 3
            // columns, the last is 8000 - 5332 = 2668 wide.
            const int width = i == nx - 1 ? w - x0 : tw, height = j == ny - 1 ? h - y0 : th;
            std::unique_ptr<QImage> tile(
                renderRect(p, QRectF(x0, y0, width, height), scale, rotation, dpiX, dpiY, flags));
            if (!result) {
                // Created at the first tile to take over its format. The size is at least 1 by 1,
                // since a QImage with a zero side is null and cannot be painted on.
                result = new QImage(qMax(1, W), qMax(1, H), tile ? tile->format() : QImage::Format_RGB32);
                result->fill(Qt::white);
                painter.begin(result);
            }
            if (!tile)
                continue; // a gap rather than no page
            // Turned, the page's top edge lies on the left and its right edge on top. For 8000 by
            // 3000 units at scale 0.5, H is 4000: the first column starts at y = 4000 - 1333 =
            // 2667 and the last at 0.
            const QPoint at = turned ? QPoint(int(y0 * scale), int(H - (x0 + width) * scale))
                                     : QPoint(int(x0 * scale), int(y0 * scale));
            painter.drawImage(at, *tile);
        }
    }
    return result;
}

// The page always centred on the sheet; only what lands on it is rendered when it is large.
bool FVPrintSet_Pdf::printWholePage(int page, float scale, float rotation, const QSize& viewport, int dpiX, int dpiY,
                                    int flags, const DrawFunction& draw)
{
    FVDocument* doc = document();
    if (!doc)
        return false;
    const PlaceFunction centred = [viewport](const QSize& image) {
        // An image larger than the sheet gets a negative offset and is cut evenly on both sides:
        // 1200 on a sheet of 1000 starts at -100.
        return QPoint((viewport.width() - image.width()) / 2, (viewport.height() - image.height()) / 2);
    };
    const auto whole = [=] { return renderPage(page, scale, rotation, dpiX, dpiY, flags); };
    return printPlaced(page, QRectF(QPointF(0, 0), QSizeF(doc->getPageSize(page))), scale, rotation, viewport, centred,
                       dpiX, dpiY, flags, whole, draw);
}

QImage* FVPrintSet_Pdf::renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                                   int flags)
{
    // The area is rendered in one piece, without tiles.
    return renderRect(page, area, scale, rotation, dpiX, dpiY, flags);
}
