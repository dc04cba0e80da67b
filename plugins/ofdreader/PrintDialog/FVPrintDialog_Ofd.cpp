/*
 * Renders document pages for printing and draws the preview of a sheet for each print method. The
 * content boxes become render flags in contentFlags, while the area box travels separately as
 * useArea. getPageImageByArea chooses between print areas, the whole page in one call, and tiles;
 * each way ends in the document's printPage, and areas and tiles are pasted onto a white canvas.
 * updatePreviewImg first places the sheet in the label, then scales the page images to it, and
 * toggling a box asks for a new preview. Rectangles are in page units and images in pixels, with
 * scale leading from one to the other.
 */
#include "FVPrintDialog_Ofd.h"
#include "FVPrintLog.h"

#include "FVDocAnnotManager.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVUtil.h"
#include "Log.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <memory>

namespace {

// Pages wider or taller than this many page units are rendered in tiles of this size.
constexpr int kTileEdge = 4000;
// A rotation above this many degrees counts as turned.
constexpr float kTurnedAbove = 0.1f;

const QColor kPreviewBackground(230, 230, 230);
const QColor kGridPen(200, 200, 200);

// The whole page, an area and a tile are all asked for through this one struct and differ only in
// rect, which is in page units and not yet scaled.
stPrintParam request(int flags, float scale, float rotation, float dpiX, float dpiY, const QRectF& rect)
{
    stPrintParam r;
    r.flags = flags;
    r.scale = scale;
    r.rotation = rotation;
    r.dpiY = dpiY;
    r.dpiX = dpiX;
    r.pageRect = rect;
    return r;
}

// Where a page rectangle lands on the quarter-turned page (page W units wide): (y, W - x - w).
QPointF turnedTopLeft(const QRectF& r, int pageWidth, float scale)
{
    // For a page 800 units wide, a rectangle at (100, 50) of 200 x 300 and scale 2 this gives (50
    // * 2, (800 - 300) * 2) = (100, 1000). Fractions are cut off in page units, before scaling.
    return QPointF(std::trunc(r.y()) * scale, std::trunc(pageWidth - (r.x() + r.width())) * scale);
}

// Tile edges along one side of `length` units: no empty last tile.
QList<QPair<int, int>> tileSpans(int length)
{
    QList<QPair<int, int>> spans;
    // A length of 9000 gives (0, 4000), (4000, 4000), (8000, 1000), and 8000 gives exactly two
    // spans. A length of 0 gives none, and then renderTiles returns null.
    for (int start = 0; start < length; start += kTileEdge)
        spans.append({start, qMin(kTileEdge, length - start)});
    return spans;
}

} // namespace

void fvPrintLog(const char* function, int line, const QString& text)
{
    // Both values go into one arg call, which fills the places in a single pass, so a "%1" inside
    // text is logged as it stands. The result reads "[FVPrintSet:function:line]text".
    Log::instance()->info(5, QStringLiteral("[%1]%2")
                                 .arg(QStringLiteral("%1:%2:%3")
                                          .arg(QStringLiteral("FVPrintSet"), QString::fromLatin1(function))
                                          .arg(line),
                                      text));
}

FVPrintDialog_Ofd::FVPrintDialog_Ofd(FVDocument* document, QWidget* parent)
    : FVAbstractPrintDialog(parent), m_document(document)
{
    // The base part is complete here, so its layout can be asked for. The call runs this class's
    // initPrintContent, which a call from the base constructor could not reach.
    initPrintContent(contentGroupLayout());
}

FVPrintDialog_Ofd::~FVPrintDialog_Ofd() = default;

void FVPrintDialog_Ofd::initPrintContent(QLayout* layout)
{
    m_body = new QCheckBox(tr("正文"));
    m_annot = new QCheckBox(tr("批注"));
    m_seal = new QCheckBox(tr("印章"));
    m_template = new QCheckBox(tr("背景模板"));
    m_mask = new QCheckBox(tr("掩膜"));
    m_area = new QCheckBox(tr("区域"));
    m_body->setObjectName(QStringLiteral("contentBody"));
    m_annot->setObjectName(QStringLiteral("contentAnnot"));
    m_seal->setObjectName(QStringLiteral("contentSeal"));
    m_template->setObjectName(QStringLiteral("contentTemplate"));
    m_mask->setObjectName(QStringLiteral("contentMask"));
    m_area->setObjectName(QStringLiteral("contentArea"));
    if (layout) {
        for (QCheckBox* box : {m_body, m_annot, m_seal, m_mask, m_template, m_area})
            layout->addWidget(box);
        layout->setSpacing(FVUtil_scalePixel(10));
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->addStretch();
    }
    // The boxes are ticked before their signals are connected below, so setting up the dialog does
    // not start a preview for each of them.
    for (QCheckBox* box : {m_body, m_annot, m_seal, m_template, m_mask})
        box->setChecked(true);
    // The area box can be ticked only if the document has print areas at this moment; it starts
    // without a tick.
    const bool hasAreas = m_document && m_document->getAnnotManager()
                          && !m_document->getAnnotManager()->getPrintAreas().isEmpty();
    m_area->setCheckable(hasAreas);
    m_area->setToolTip(tr("使用打印区域功能设置"));
    for (QCheckBox* box : {m_body, m_annot, m_seal, m_template, m_mask, m_area})
        connect(box, &QCheckBox::toggled, this, &FVAbstractPrintDialog::updatePreview);
}

int FVPrintDialog_Ofd::contentFlags() const
{
    // The area box has no flag of its own: it decides which parts of a page are asked for, not
    // what is drawn in them, and is handed to getPageImageByArea as useArea.
    int flags = 0;
    if (m_body && m_body->isChecked())
        flags |= PRINT_BODY;
    if (grayPrint())
        flags |= PRINT_GREY;
    if (m_annot && m_annot->isChecked())
        flags |= PRINT_ANNOT;
    if (m_seal && m_seal->isChecked())
        flags |= PRINT_SEAL;
    if (m_template && m_template->isChecked())
        flags |= PRINT_BACKGROUND_TEMPLATE;
    if (m_mask && m_mask->isChecked())
        flags |= PRINT_MASK;
    return flags;
}

void FVPrintDialog_Ofd::printMethodChaged(int method)
{
    // Method 1 renders the page as a whole and does not look at the area box, as its case in
    // updatePreviewImg shows.
    if (m_area)
        m_area->setCheckable(method != 1); // an uncheckable box also loses its tick
    update();
}

// ---------------------------------------------------------------- page renderer

QImage* FVPrintDialog_Ofd::getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY,
                                              int flags, bool useArea)
{
    if (!m_document)
        return nullptr;
    const QString args = QStringLiteral("(%1,%2,%3,%4,%5)").arg(page).arg(scale).arg(rotation).arg(dpiX).arg(flags);
    FV_PRINT_LOG("getPageImageByArea", tr("getPageImageByArea%1 start").arg(args));
    const int p = int(page);
    FVDocAnnotManager* annots = m_document->getAnnotManager();
    const QList<QRectF> areas = annots ? annots->getPrintArea(p) : QList<QRectF>();
    const QSize size = m_document->getPageSize(p);

    QImage* image = nullptr;
    // Areas come first if they are wanted and exist. A page that has areas but is printed without
    // them goes out whole whatever its size, so tiles are left for oversized pages without areas.
    // The limit is compared in page units, before scale: 5000 x 3000 is tiled even at a small
    // scale.
    if (!areas.isEmpty() && useArea) {
        image = renderAreas(p, areas, size, scale, rotation, dpiX, dpiY, flags);
    } else if ((size.width() <= kTileEdge && size.height() <= kTileEdge) || !areas.isEmpty()) {
        image = m_document->printPage(p, request(flags, scale, rotation, dpiX, dpiY,
                                                 QRectF(0, 0, size.width(), size.height())));
    } else {
        return renderTiles(p, size, scale, rotation, dpiX, dpiY, flags);
    }
    FV_PRINT_LOG("getPageImageByArea", tr("getPageImageByArea%1 end").arg(args));
    return image;
}

// Pastes each print area at its own place on a canvas as large as the whole page, so everything
// outside the areas stays white and the areas keep their positions on paper. An area that yields
// no image is left white too.
QImage* FVPrintDialog_Ofd::renderAreas(int page, const QList<QRectF>& areas, const QSize& size, float scale,
                                       float rotation, float dpiX, float dpiY, int flags)
{
    const bool turned = rotation > kTurnedAbove;
    int w = int(size.width() * scale), h = int(size.height() * scale);
    // A quarter turn exchanges the sides of the canvas; the document turns the content itself, as
    // rotation is part of the request.
    if (turned)
        std::swap(w, h);
    // At least one pixel each way: an image with a side of 0 is null and cannot be painted on. New
    // pixels are undefined, hence the fill.
    auto* canvas = new QImage(qMax(1, w), qMax(1, h), QImage::Format_RGB32);
    canvas->fill(Qt::white);
    QPainter painter(canvas);
    for (const QRectF& area : areas) {
        std::unique_ptr<QImage> part(m_document->printPage(page, request(flags, scale, rotation, dpiX, dpiY, area)));
        if (!part)
            continue;
        const QPointF at = turned ? turnedTopLeft(area, size.width(), scale)
                                  : QPointF(area.x() * scale, area.y() * scale);
        painter.drawImage(at, *part);
    }
    return canvas;
}

// An oversized page in tiles of at most kTileEdge units, each drawn where it belongs on the
// (turned) canvas as soon as it arrives, so only one tile image exists at a time.
QImage* FVPrintDialog_Ofd::renderTiles(int page, const QSize& size, float scale, float rotation, float dpiX,
                                       float dpiY, int flags)
{
    const bool turned = rotation > kTurnedAbove;
    int w = int(size.width() * scale), h = int(size.height() * scale);
    if (turned)
        std::swap(w, h);
    QImage* canvas = nullptr;
    QPainter painter;
    for (const auto& row : tileSpans(size.height())) {
        for (const auto& column : tileSpans(size.width())) {
            const QRectF tile(column.first, row.first, column.second, row.second);
            std::unique_ptr<QImage> part(m_document->printPage(page, request(flags, scale, rotation, dpiX, dpiY, tile)));
            // The canvas waits for the first tile in order to take over its pixel format; if that
            // tile is missing, RGB32 is used. The white fill shows wherever a tile yields nothing,
            // so one failed tile does not lose the page.
            if (!canvas) {
                canvas = new QImage(qMax(1, w), qMax(1, h), part ? part->format() : QImage::Format_RGB32);
                canvas->fill(Qt::white);
                painter.begin(canvas);
            }
            if (!part)
                continue;
            // Turned, a page 6000 units wide at scale 1 has its left tile (0 to 4000) at y = 6000
            // - 4000 = 2000 and its right tile at y = 0. Unturned, offsets are cut to whole
            // pixels: 4000 units at scale 1.3333 start at 5333.
            const QPointF at = turned ? turnedTopLeft(tile, size.width(), scale)
                                      : QPointF(std::trunc(column.first * scale), std::trunc(row.first * scale));
            painter.drawImage(at, *part);
        }
    }
    return canvas;
}

// ---------------------------------------------------------------- preview

void FVPrintDialog_Ofd::updatePreviewImg(int page, QLabel* label)
{
    if (!m_document || !label)
        return;
    // A label without a size still gets a pixmap of one pixel, because a null pixmap cannot be
    // painted on.
    QPixmap pixmap(qMax(1, label->width()), qMax(1, label->height()));
    pixmap.fill(kPreviewBackground);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = FVUtil_scalePixel(4);
    const QRectF avail = QRectF(pixmap.rect()).adjusted(m, m, -m, -m);

    // The sheet on screen: the chosen paper at the dialog's horizontal resolution.
    QSizeF mm;
    QSizeF sheet = QPageSize(QPageSize::PageSizeId(paperSize(mm))).size(QPageSize::Inch) * logicalDpiX();
    if (printDirection() == QPrinter::Landscape)
        sheet.transpose();
    // k fits the sheet into the label within the margin. A4 at 96 dpi is about 794 x 1122; in a
    // label of 300 x 400 with a margin of 4, k = min(292 / 794, 392 / 1122) = 0.349, and R is
    // about 277 x 392 at (11, 4).
    const float k = float(qMin(avail.width() / sheet.width(), avail.height() / sheet.height()));
    const int rw = qRound(sheet.width() * k), rh = qRound(sheet.height() * k);
    const QRect R(int((label->width() - sheet.width() * k) / 2), int((label->height() - sheet.height() * k) / 2), rw, rh);
    // Taken again from the rounded R, so that what is scaled with f matches the sheet as it is
    // drawn.
    const float f = float(qMin(R.width() / sheet.width(), R.height() / sheet.height()));
    painter.fillRect(R, Qt::white);
    // A page image can be larger than the sheet; the clip keeps it off the grey surround.
    painter.setClipRect(R);

    // Once the painter is open, every way out goes through here: painting has to end before the
    // label takes the pixmap. An early exit therefore still shows the sheet with whatever was
    // drawn so far.
    const auto finish = [&] {
        painter.end();
        label->setPixmap(pixmap);
    };
    if (page < 1 || page > m_document->getPageCount())
        return finish();

    const int flags = contentFlags();
    const bool useArea = m_area && m_area->isChecked();
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    // Centres in the label rather than in R, which comes to the same place apart from rounding
    // because R is itself centred in the label.
    const auto centred = [&](const QImage& img) {
        return QPoint((label->width() - img.width()) / 2, (label->height() - img.height()) / 2);
    };

    switch (printMethod()) {
    case 0: {
        QSize size = m_document->getPageSize(page);
        float turn = 0;
        const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
        // Turns a page whose long side lies across the sheet's; a square page is not turned. The
        // size is transposed as well, so that the fit below uses the turned sides: 1123 x 794 on
        // an upright R of 277 x 392 is fitted as 794 x 1123, scale 0.349.
        if (autoRevolve() && ((printDirection() == QPrinter::Portrait && ratio > 1.0)
                              || (printDirection() == QPrinter::Landscape && ratio < 1.0))) {
            turn = 90;
            size.transpose();
        }
        float factor = 1.0f;
        // If pageScale answers true, the page is fitted to the sheet; otherwise factor is applied
        // on top of f, the reduction of the sheet itself, so the page keeps its proportion to the
        // paper.
        const float scale = pageScale(factor)
                                ? float(qMin(double(R.width()) / qMax(1, size.width()), double(R.height()) / qMax(1, size.height())))
                                : f * factor * float(dpiX) / 96.0f;
        std::unique_ptr<QImage> img(getPageImageByArea(page, scale, turn, dpiX, dpiY, flags, useArea));
        if (!img)
            return finish();
        painter.drawImage(autoVAlign() ? centred(*img) : QPoint(m, m), *img);
        break;
    }
    case 1: {
        // The number of parts per side is the whole square root: 4 gives 2, 9 gives 3, and 6 also
        // gives 2. Zero or less gives 1, which draws no grid lines.
        const int g = qMax(1, int(std::sqrt(double(qMax(0, paperNumber())))));
        const QSize size = m_document->getPageSize(page);
        const float scale = float(qMin(double(R.width()) / qMax(1, size.width()), double(R.height()) / qMax(1, size.height())));
        std::unique_ptr<QImage> img(m_document->printPage(
            page, request(flags, scale, 0, dpiX, dpiY, QRectF(0, 0, size.width(), size.height()))));
        if (!img)
            return finish();
        // The page is drawn once, fitted to the sheet, and the lines only mark its division into g
        // by g parts.
        painter.drawImage(centred(*img), *img);
        if (g >= 2) {
            painter.setPen(kGridPen);
            const int ch = R.height() / g, cw = R.width() / g;
            for (int i = 1; i < g; ++i) {
                painter.drawLine(R.left(), R.top() + i * ch, R.left() + R.width(), R.top() + i * ch);
                painter.drawLine(R.left() + i * cw, R.top(), R.left() + i * cw, R.top() + R.height());
            }
        }
        break;
    }
    case 2: {
        int rows = 1, columns = 1;
        pageNumber(rows, columns);
        rows = qMax(1, rows);
        columns = qMax(1, columns);
        const int margin = qMax(0, pageMargin());
        // The margin is taken off on both sides of a cell: R 277 wide with 2 columns and a margin
        // of 5 leaves 138 - 10 = 128. The limit of 1 keeps the scale above zero when the margins
        // use up the cell.
        const int iw = qMax(1, R.width() / columns - 2 * margin), ih = qMax(1, R.height() / rows - 2 * margin);
        const QList<int> list = pageArea();
        // The sheet begins with `page` and goes on through the chosen pages, not through the
        // document. A page outside the choice leaves the sheet empty.
        const int i0 = list.indexOf(page);
        if (i0 < 0)
            return finish();
        for (int i = i0; i < i0 + rows * columns && i < list.size(); ++i) {
            const int p = list.at(i);
            const QSize size = m_document->getPageSize(p);
            const float scale = float(qMin(double(iw) / qMax(1, size.width()), double(ih) / qMax(1, size.height())));
            std::unique_ptr<QImage> img(getPageImageByArea(p, scale, 0, dpiX, dpiY, flags, useArea));
            if (!img)
                return finish();
            // The cell follows from the index in the whole list, not from the distance to `page`:
            // with 2 x 2 cells, index 5 is column 1, row (5 / 2) % 2 = 0.
            const int column = i % columns, row = (i / columns) % rows;
            const int x = (label->width() - columns * iw) / 2 + column * iw + (iw - img->width()) / 2;
            const int y = (label->height() - rows * ih) / 2 + row * ih + (ih - img->height()) / 2;
            painter.drawImage(QPoint(x, y), *img);
        }
        break;
    }
    default:
        break;
    }
    finish();
}
