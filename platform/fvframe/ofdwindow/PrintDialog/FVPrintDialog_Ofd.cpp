/*
 * Builds the content boxes of the print dialog and turns pages into images for preview and print.
 * planPage decides how a page is split (whole, print areas or tiles), and composePage asks a
 * callback for each part's image and puts the parts together. getPageImageByArea renders the parts
 * on the spot, while pageJob prepares one job per part for a worker to run and compose. The print
 * areas are read in the background: until printAreasRead stores them, pages are planned as if they
 * had none. Hiding the dialog drops a running read and showing it starts a new one.
 */
#include "FVPrintDialog_Ofd.h"
#include "FVPrintLog.h"
#include "FVPrintPreview.h"

#include "FVDocAnnotManager.h"
#include "FVPrintRequest.h"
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

// Where a page rectangle lands on the quarter-turned page (page W units wide): (y, W - x - w).
QPointF turnedTopLeft(const QRectF& r, int pageWidth, float scale)
{
    // The page's right edge becomes the top, so the distance to that edge becomes the new y. With
    // a page 600 wide, scale 2 and a rectangle at (100, 50) that is 200 wide, the corner is (50 *
    // 2, (600 - 300) * 2) = (100, 600). Fractions are cut in page units, before scaling.
    return QPointF(std::trunc(r.y()) * scale, std::trunc(pageWidth - (r.x() + r.width())) * scale);
}

// Tile edges along one side of `length` units: no empty last tile.
QList<QPair<int, int>> tileSpans(int length)
{
    // Each span is a start and a length: 9000 gives (0, 4000), (4000, 4000), (8000, 1000), while
    // 8000 gives just two spans and 0 gives none.
    QList<QPair<int, int>> spans;
    for (int start = 0; start < length; start += kTileEdge)
        spans.append({start, qMin(kTileEdge, length - start)});
    return spans;
}

} // namespace

void fvPrintLog(const char* function, int line, const QString& text)
{
    Log::instance()->info(
        5, QStringLiteral("[%1]%2").arg(
               QStringLiteral("%1:%2:%3").arg(QStringLiteral("FVPrintSet"), QString::fromLatin1(function)).arg(line),
               text));
}

FVPrintDialog_Ofd::FVPrintDialog_Ofd(FVDocument* document, QWidget* parent)
    : FVAbstractPrintDialog(parent), m_document(document)
{
    // A virtual call in a constructor runs this class's version, even when a derived class
    // overrides it.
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
        m_areaNote = new QLabel;
        m_areaNote->setObjectName(QStringLiteral("contentAreaNote"));
        m_areaNote->hide();
        layout->addWidget(m_areaNote);
        layout->setSpacing(FVUtil_scalePixel(10));
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->addStretch();
    }
    // The ticks are set before the signals are connected below, so building the boxes does not
    // trigger a preview for each one.
    for (QCheckBox* box : {m_body, m_annot, m_seal, m_template, m_mask})
        box->setChecked(true);
    // Checkable once the print areas are read: a document of many annotations must not hold up the window.
    m_area->setCheckable(false);
    m_area->setToolTip(tr("使用打印区域功能设置"));
    for (QCheckBox* box : {m_body, m_annot, m_seal, m_template, m_mask, m_area})
        connect(box, &QCheckBox::toggled, this, &FVAbstractPrintDialog::updatePreview);
    // The read starts last, so that its answer finds the area box and the note already made.
    readPrintAreas();
}

void FVPrintDialog_Ofd::readPrintAreas()
{
    FVDocAnnotManager* annots = m_document ? m_document->getAnnotManager() : nullptr;
    // A finished read, even one given up, is not repeated, and a running one is not doubled.
    if (!annots || m_areasKnown || m_areaRead)
        return;
    m_areaRead =
        annots->readPrintAreasLater(this, [this](bool complete, const QMap<int, QList<QRectF>>& areas,
                                                 const QString& reason) { printAreasRead(complete, areas, reason); });
}

void FVPrintDialog_Ofd::printAreasRead(bool complete, const QMap<int, QList<QRectF>>& areas, const QString& reason)
{
    // The handle is dropped first, so readingPrintAreas() already answers false when updatePreview
    // runs below.
    m_areaRead.clear();
    m_areasKnown = true;
    // Part of the areas is no choice to print by.
    m_printAreas = complete ? areas : QMap<int, QList<QRectF>>();
    if (m_area) {
        m_area->setCheckable(!m_printAreas.isEmpty() && printMethod() != 1);
        // Ticked meanwhile (another method unlocks the box): the preview now has the areas.
        if (m_area->isChecked())
            updatePreview();
    }
    if (m_areaNote) {
        m_areaNote->setText(reason);
        m_areaNote->setVisible(!complete);
    }
}

void FVPrintDialog_Ofd::showEvent(QShowEvent* event)
{
    readPrintAreas();
    FVAbstractPrintDialog::showEvent(event);
}

void FVPrintDialog_Ofd::hideEvent(QHideEvent* event)
{
    // Deleting the read's object clears the QPointer by itself, and deleting null does nothing.
    // m_areasKnown stays false for an unfinished read, so the next showEvent starts it again.
    delete m_areaRead.data();
    FVAbstractPrintDialog::hideEvent(event);
}

// The area box has no flag: its tick travels separately as useArea, since it changes how the page
// is split and not what is drawn.
int FVPrintDialog_Ofd::contentFlags() const
{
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
    if (m_area)
        m_area->setCheckable(method != 1); // an uncheckable box also loses its tick
    update();
}

// ---------------------------------------------------------------- page renderer

QImage* FVPrintDialog_Ofd::getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags,
                                              bool useArea)
{
    if (!m_document)
        return nullptr;
    const QString args = QStringLiteral("(%1,%2,%3,%4,%5)").arg(page).arg(scale).arg(rotation).arg(dpiX).arg(flags);
    FV_PRINT_LOG("getPageImageByArea", tr("getPageImageByArea%1 start").arg(args));
    const int p = int(page);
    const PagePlan plan = planPage(p, useArea);
    // printPage hands over a new image, which the unique_ptr deletes. The returned QImage shares
    // its pixels, so nothing is copied, and a failed render becomes a null image.
    const auto part = [&](int, const QRectF& rect) {
        std::unique_ptr<QImage> img(m_document->printPage(p, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, rect)));
        return img ? *img : QImage();
    };
    QImage* image = composePage(plan, scale, rotation, part);
    FV_PRINT_LOG("getPageImageByArea", tr("getPageImageByArea%1 end").arg(args));
    return image;
}

QImage* FVPrintDialog_Ofd::getAreaImage(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                                        int flags, bool useArea)
{
    if (!m_document)
        return nullptr;
    const auto render = [&](const QRectF& rect) {
        return m_document->printPage(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, rect));
    };
    const PagePlan plan = planPage(page, useArea);
    // Without print areas the rectangle can be rendered directly, and the caller takes over the
    // image printPage made.
    if (plan.kind != PagePlan::Areas)
        return render(area);
    // The print areas that cross `area`, each placed where it lies on the picture of `area`.
    const bool turned = rotation > kTurnedAbove;
    const double width = plan.size.width();
    const auto topLeft = [&](const QRectF& r) {
        // Both corners are measured on the full page, and their difference is the place on this
        // picture. Unturned at scale 2, an `area` at (100, 100) and a crossing at (150, 120) give
        // (100, 40).
        return turned ? QPointF(r.y() * scale, (width - r.right()) * scale) : QPointF(r.x() * scale, r.y() * scale);
    };
    QSize size(qRound(area.width() * scale), qRound(area.height() * scale));
    if (turned)
        size.transpose();
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    auto* canvas = new QImage(qMax(1, size.width()), qMax(1, size.height()), QImage::Format_RGB32);
    canvas->fill(Qt::white);
    QPainter painter(canvas);
    for (const QRectF& part : plan.parts) {
        const QRectF crossed = part & area;
        if (crossed.isEmpty())
            continue;
        std::unique_ptr<QImage> img(render(crossed));
        if (img)
            painter.drawImage(topLeft(crossed) - topLeft(area), *img);
    }
    return canvas;
}

FVDocument::TileJob FVPrintDialog_Ofd::pageJob(int page, float scale, float rotation, int dpiX, int dpiY, int flags,
                                               bool useArea) const
{
    // This is an empty function, not a job with an empty result: test it before calling it.
    if (!m_document)
        return {};
    const PagePlan plan = planPage(page, useArea);
    // The parts' jobs are made here, on the document's thread; the worker only runs them.
    QList<FVDocument::TileJob> jobs;
    for (const QRectF& rect : plan.parts)
        jobs << m_document->printJob(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, rect));
    // The job holds copies of the plan, the part jobs and the numbers, and composePage is static,
    // so the worker does not touch the dialog.
    return [plan, jobs, scale, rotation](const std::function<bool()>& abort, QString* error) {
        // Part i belongs to job i, as both lists were filled in the same order. After an abort the
        // remaining parts answer null images without rendering.
        const auto part = [&](int i, const QRectF&) { return abort && abort() ? QImage() : jobs.at(i)(abort, error); };
        std::unique_ptr<QImage> img(composePage(plan, scale, rotation, part));
        // An aborted page may be half drawn, so its canvas is thrown away.
        return img && !(abort && abort()) ? *img : QImage();
    };
}

FVPrintDialog_Ofd::PagePlan FVPrintDialog_Ofd::planPage(int page, bool useArea) const
{
    PagePlan plan;
    const QList<QRectF> areas = printAreas(page);
    // The document is used unchecked here; the callers have already ruled out null.
    plan.size = m_document->getPageSize(page);
    // The areas count only when asked for. A page that has areas but is printed without them takes
    // the next branch and stays whole, even beyond kTileEdge.
    if (!areas.isEmpty() && useArea) {
        plan.kind = PagePlan::Areas;
        plan.parts = areas;
    } else if ((plan.size.width() <= kTileEdge && plan.size.height() <= kTileEdge) || !areas.isEmpty()) {
        plan.kind = PagePlan::Whole;
        plan.parts << QRectF(0, 0, plan.size.width(), plan.size.height());
    } else {
        // Tiles run row by row: a page of 9000 by 5000 units gives three columns in two rows, six
        // parts.
        plan.kind = PagePlan::Tiles;
        for (const auto& row : tileSpans(plan.size.height()))
            for (const auto& column : tileSpans(plan.size.width()))
                plan.parts << QRectF(column.first, row.first, column.second, row.second);
    }
    return plan;
}

QImage* FVPrintDialog_Ofd::composePage(const PagePlan& plan, float scale, float rotation, const Part& part)
{
    switch (plan.kind) {
    case PagePlan::Areas: return composeAreas(plan, scale, rotation, part);
    case PagePlan::Tiles: return composeTiles(plan, scale, rotation, part);
    case PagePlan::Whole: break;
    }
    // A whole page that failed to render gives null, whereas composeAreas still answers a white
    // canvas when its parts fail.
    const QImage img = part(0, plan.parts.value(0));
    return img.isNull() ? nullptr : new QImage(img);
}

QImage* FVPrintDialog_Ofd::composeAreas(const PagePlan& plan, float scale, float rotation, const Part& part)
{
    const QSize size = plan.size;
    const bool turned = rotation > kTurnedAbove;
    // The canvas has the size of the full page, so the areas keep their places and the rest stays
    // white. 600 by 800 units at scale 2 make 1200 by 1600 pixels, or 1600 by 1200 when turned.
    int w = int(size.width() * scale), h = int(size.height() * scale);
    if (turned)
        std::swap(w, h);
    auto* canvas = new QImage(qMax(1, w), qMax(1, h), QImage::Format_RGB32);
    canvas->fill(Qt::white);
    QPainter painter(canvas);
    for (int i = 0; i < plan.parts.size(); ++i) {
        const QRectF& area = plan.parts.at(i);
        const QImage img = part(i, area);
        if (img.isNull())
            continue;
        const QPointF at =
            turned ? turnedTopLeft(area, size.width(), scale) : QPointF(area.x() * scale, area.y() * scale);
        painter.drawImage(at, img);
    }
    return canvas;
}

// An oversized page in tiles of at most kTileEdge units, each drawn where it belongs on the
// (turned) canvas as soon as it arrives, so only one tile image exists at a time.
QImage* FVPrintDialog_Ofd::composeTiles(const PagePlan& plan, float scale, float rotation, const Part& part)
{
    const QSize size = plan.size;
    const bool turned = rotation > kTurnedAbove;
    int w = int(size.width() * scale), h = int(size.height() * scale);
    if (turned)
        std::swap(w, h);
    QImage* canvas = nullptr;
    QPainter painter;
    for (int i = 0; i < plan.parts.size(); ++i) {
        const QRectF& tile = plan.parts.at(i);
        const QImage img = part(i, tile);
        // The canvas waits for the first tile to take over its pixel format, with RGB32 if that
        // tile is null. A plan without parts therefore ends with a null result.
        if (!canvas) {
            canvas = new QImage(qMax(1, w), qMax(1, h), img.isNull() ? QImage::Format_RGB32 : img.format());
            canvas->fill(Qt::white);
            painter.begin(canvas);
        }
        if (img.isNull())
            continue;
        // Unturned tiles start on whole pixels: the one at 4000 units begins at pixel 1333 with a
        // scale of 0.3334.
        const QPointF at = turned ? turnedTopLeft(tile, size.width(), scale)
                                  : QPointF(std::trunc(tile.x() * scale), std::trunc(tile.y() * scale));
        painter.drawImage(at, img);
    }
    return canvas;
}

// ---------------------------------------------------------------- preview

void FVPrintDialog_Ofd::updatePreviewImg(int page, QLabel* label)
{
    // The tick is read once and captured by value, so all jobs made for this paint split their
    // pages by the same choice.
    const bool useArea = m_area && m_area->isChecked();
    // The page's parts render on a worker, as the other print dialogs' pages do.
    FVPrintPreview::paint(*this, m_document, page, label, contentFlags(),
                          [this, useArea](int p, float scale, float rotation, int dpiX, int dpiY) {
                              // This reads the check boxes again through contentFlags(), so it has
                              // to run on the GUI thread; only the job it returns is for the
                              // worker.
                              return pageJob(p, scale, rotation, dpiX, dpiY, contentFlags(), useArea);
                          });
}
