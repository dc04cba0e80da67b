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
// One-page sheets larger than A4 at 600 dpi are rendered in bands of at most this many pixels.
const int kBandEdge = 4096;

bool smallSheet(const QSize& v)
{
    return (v.width() < 4962 && v.height() < 7017) || (v.width() < 7017 && v.height() < 4962);
}

} // namespace

FVPrintSet_Pdf::FVPrintSet_Pdf(FVMainWindow* mainWindow, PdfChildFrame* window) : FVPrintSet(mainWindow, window)
{
    setDialog(new FVPrintDialog_Pdf(window ? window->getDoc() : nullptr, window));
}

FVPrintSet_Pdf::~FVPrintSet_Pdf() = default;

FVPrintDialog_Pdf* FVPrintSet_Pdf::dialog() const { return static_cast<FVPrintDialog_Pdf*>(printDialog()); }

void FVPrintSet_Pdf::setContentFlg(int flags)
{
    const int index = flags == 1 ? 0 : flags == 3 ? 1 : flags == 8 ? 2 : flags == 10 ? 3 : -1;
    if (index >= 0 && dialog())
        dialog()->contentBox()->setCurrentIndex(index);
}

int FVPrintSet_Pdf::contentFlags() const { return dialog() ? dialog()->contentFlags() : 0; }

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
    if (w < kTileEdge + 1 && h < kTileEdge + 1)
        return renderRect(p, QRectF(0, 0, w, h), scale, rotation, dpiX, dpiY, flags);
    const int nx = w / kTileEdge + 1, ny = h / kTileEdge + 1;
    const int tw = w / nx, th = h / ny;
    const bool turned = rotation == 90.0f;
    const int W = int(turned ? h * scale : w * scale), H = int(turned ? w * scale : h * scale);
    QImage* result = nullptr;
    QPainter painter;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int x0 = i * tw, y0 = j * th;
            const int width = i == nx - 1 ? w - x0 : tw, height = j == ny - 1 ? h - y0 : th;
            std::unique_ptr<QImage> tile(
                renderRect(p, QRectF(x0, y0, width, height), scale, rotation, dpiX, dpiY, flags));
            if (!result) {
                result = new QImage(qMax(1, W), qMax(1, H), tile ? tile->format() : QImage::Format_RGB32);
                result->fill(Qt::white);
                painter.begin(result);
            }
            if (!tile)
                continue; // a gap rather than no page
            const QPoint at = turned ? QPoint(int(y0 * scale), int(H - (x0 + width) * scale))
                                     : QPoint(int(x0 * scale), int(y0 * scale));
            painter.drawImage(at, *tile);
        }
    }
    return result;
}

bool FVPrintSet_Pdf::printWholePage(int page, float scale, float rotation, const QSize& viewport, int dpiX, int dpiY,
                                    int flags, const DrawFunction& draw)
{
    FVDocument* doc = document();
    if (!doc)
        return false;
    const bool turned = rotation == 90.0f;
    if (!smallSheet(viewport))
        return printInBands(page, scale, turned, viewport, dpiX, dpiY, flags, draw);
    const QSize size = doc->getPageSize(page);
    const double W = (turned ? size.height() : size.width()) * double(scale);
    const double H = (turned ? size.width() : size.height()) * double(scale);
    // Only the centre that fits the sheet is rendered; on a turned page the sheet's width
    // crosses the page's height.
    QRectF rect(0, 0, size.width(), size.height());
    const auto crop = [scale](double sheet, double image, qreal* start, qreal* length) {
        if (sheet < image) {
            *length = sheet / scale;
            *start = (image - sheet) * 0.5 / scale;
        }
    };
    qreal x = rect.x(), y = rect.y(), width = rect.width(), height = rect.height();
    crop(viewport.width(), W, turned ? &y : &x, turned ? &height : &width);
    crop(viewport.height(), H, turned ? &x : &y, turned ? &width : &height);
    rect = QRectF(x, y, width, height);
    std::unique_ptr<QImage> img(renderRect(page, rect, scale, rotation, dpiX, dpiY, flags));
    if (!img)
        return false;
    draw(*img, QPoint((viewport.width() - img->width()) / 2, (viewport.height() - img->height()) / 2));
    return true;
}

// A sheet larger than A4 at 600 dpi: the page in bands of at most kBandEdge device pixels, each
// drawn right after it is rendered, so that no page-sized image exists at once.
bool FVPrintSet_Pdf::printInBands(int page, float scale, bool turned, const QSize& viewport, int dpiX, int dpiY,
                                  int flags, const DrawFunction& draw)
{
    const QSize size = document()->getPageSize(page);
    const int w = size.width(), h = size.height();
    const int tx = int(std::ceil(viewport.width() / double(kBandEdge)));
    const int ty = int(std::ceil(viewport.height() / double(kBandEdge)));
    const int columns = qMax(1, turned ? ty : tx), rows = qMax(1, turned ? tx : ty);
    const int colW = w / columns, rowH = h / rows;
    const double W = (turned ? h : w) * double(scale), H = (turned ? w : h) * double(scale);
    const double offX = (viewport.width() - W) * 0.5, offY = (viewport.height() - H) * 0.5;
    const int tw = int(std::ceil(colW * scale)), th = int(std::ceil(rowH * scale));
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * colW, y0 = r * rowH;
            const int width = c == columns - 1 ? w - x0 : colW, height = r == rows - 1 ? h - y0 : rowH;
            const QRectF rect = turned ? QRectF(w - x0 - width, y0, width, height) : QRectF(x0, y0, width, height);
            std::unique_ptr<QImage> band(renderRect(page, rect, scale, turned ? 90.0f : 0.0f, dpiX, dpiY, flags));
            if (!band)
                continue;
            const QPointF at = turned ? QPointF(offX + r * th, offY + c * tw) : QPointF(offX + c * tw, offY + r * th);
            if (!draw(*band, at.toPoint()))
                return any;
            any = true;
        }
    }
    return any;
}
