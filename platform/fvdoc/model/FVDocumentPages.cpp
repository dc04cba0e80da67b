// The document's pages: their geometry, and rendering them for the screen and for print.
#include "FVDocument.h"
#include "FVDocument_p.h"
#include "Log.h"
#include "FVSaveFile.h"
#include "FVDocManager.h"
#include "FVPrivatePath.h"
#include "FVDocument_Img.h"
#include "FVDocument_Ofd.h"
#include "FVDocument_Pdf.h"
#include "FVHttpClient.h"
#include "OESCrypto.h"

#include <fixdoc/fixdocument.h>
#include <fvbase/filestamp.h>
#include <fvbase/location.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTransform>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <atomic>
#include <cmath>

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocTextManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocOutlineManager.h"
#include "FVDocCustomTagManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocWatermarkManager.h"
#include "FVDocObjectManager_Ofd.h"
#include <QRegularExpression>

// Answers questions about page geometry and turns pages into images or painter output, with
// watermarks, masks and print options applied. Page numbers run from 1, and page sizes are pixels
// at 96 dpi unless a method converts them. The direct renderers hold the engine's read lock while
// they work; the job makers return closures that share the private data and hold the engine
// itself, so a worker can run them without touching the document object. Screen renders take their
// mask switches from the private data, print renders from the print flags.
int FVDocument::getPageCount() const
{
    return engine() ? engine()->pageCount() : 0;
}

QSizeF FVDocument::getPageSizeF(int page) const
{
    if (!engine())
        return QSizeF();
    const QSizeF s = engine()->pageSize(page);
    // Any invalid engine size becomes the default QSizeF, which is itself invalid, so the methods
    // built on this one need just the isValid test.
    return s.isValid() ? s : QSizeF();
}

QSize FVDocument::getPageSize(int page) const
{
    const QSizeF s = getPageSizeF(page);
    return s.isValid() ? QSize(qRound(s.width()), qRound(s.height())) : QSize();
}

QSizeF FVDocument::getPageSizeMM(int page) const
{
    // Converts the unrounded size, so the millimetres do not carry the rounding error of
    // getPageSize.
    const QSizeF s = getPageSizeF(page);
    return s.isValid() ? QSizeF(pxConvertToMM(float(s.width())), pxConvertToMM(float(s.height()))) : QSizeF();
}

// The box type is ignored: each type yields the full page with its origin at (0, 0).
QRect FVDocument::getPageBox(int page, enBoxType) const
{
    const QSize s = getPageSize(page);
    return s.isValid() ? QRect(QPoint(0, 0), s) : QRect();
}

QSize FVDocument::getDocPhysicalSize() const
{
    return getPageCount() > 0 ? getPageSize(1) : QSize();
}

// 96 pixels make one inch of 25.4 mm, so 192 px gives 50.8 mm and mmConvertToPx turns that back
// into 192 px.
float FVDocument::pxConvertToMM(float px) const { return px * 25.4f / 96.0f; }
float FVDocument::mmConvertToPx(float mm) const { return mm * 96.0f / 25.4f; }

QVector<int> FVDocument::parsePageDesc(const QString& range) const
{
    return FVDocManager::parseRange(range, getPageCount()).toVector();
}

float FVDocument::getScale() const { return d->scale; }

void FVDocument::setScale(float scale)
{
    // NaN, infinity, zero and negative values are dropped silently. A nearly equal scale is
    // dropped too, so listeners hear of real changes only.
    if (!std::isfinite(scale) || scale <= 0 || qFuzzyCompare(scale, d->scale))
        return;
    d->scale = scale;
    emit scaleChanged(scale);
}

int FVDocument::getRotate() const { return d->rotate; }

// Turns the view only: the engine is not touched and the document does not become modified, unlike
// the overload that takes a page list.
void FVDocument::setRotate(int degrees)
{
    if (degrees == d->rotate)
        return;
    d->rotate = degrees;
    emit rotateChanged(degrees);
}

void FVDocument::setRotate(int angle, const QString& pageList)
{
    fixdoc::Document* e = engine();
    if (!e)
        return;
    QVector<int> pages;
    // The whole list is checked before any page is turned, so a bad entry leaves the document
    // unchanged. Only single numbers separated by commas are accepted; "2-4" is no number and
    // fails.
    for (const QString& s : pageList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int p = s.trimmed().toInt(&ok);
        if (!ok || p < 1 || p > getPageCount()) {
            setLastError(tr("页码超出范围"));
            return;
        }
        pages << p;
    }
    if (pages.isEmpty())
        return;
    bool any = false;
    {
        QWriteLocker lock(&d->engineLock);
        // The |= operator does not short-circuit, so rotatePage still runs for the remaining pages
        // after the first success. One turned page is enough to mark the document modified.
        for (int p : pages)
            any |= e->rotatePage(p, angle);
    }
    if (!any)
        return;
    changeDocStatus(true);
    // Sends the unchanged view rotation, not the angle applied to the pages; here the signal tells
    // listeners that page orientation changed.
    emit rotateChanged(d->rotate);
}

// Prefers the cover named in the document information and falls back to page 1 if that picture
// cannot be decoded, but only with two pages or more. A null out merely asks whether there is a
// candidate, so true then does not promise that decoding will succeed.
bool FVDocument::getDocCover(QImage* out)
{
    fixdoc::Document* e = engine();
    if (!e)
        return false;
    const bool named = !e->docInfo().cover.isEmpty();
    const bool firstPage = getPageCount() >= 2;
    if (!named && !firstPage)
        return false;
    if (!out)
        return true;
    QImage img = named ? QImage::fromData(e->coverData()) : QImage();
    if (img.isNull() && firstPage) {
        // getThumbnail returns an image the caller owns; the unique_ptr frees it after the copy.
        std::unique_ptr<QImage> page(getThumbnail(1, 1.0f));
        if (page)
            img = *page;
    }
    if (img.isNull())
        return false;
    *out = img;
    return true;
}

bool FVDocument::visiblePages(const QString& pages, bool visible, const QString&)
{
    const QVector<int> list = parsePageDesc(pages);
    if (list.isEmpty())
        return false;
    // Visibility is state of this object, not of the engine, so nothing is marked modified. An
    // empty or unusable range returns false and changes nothing.
    for (int p : list) {
        if (visible)
            d->hiddenPages.remove(p);
        else
            d->hiddenPages.insert(p);
    }
    return true;
}

bool FVDocument::isPageVisible(int page) const
{
    return page >= 1 && page <= getPageCount() && !d->hiddenPages.contains(page);
}

// ---- rendering --------------------------------------------------------------

void FVDocument::notePageLoaded(int page)
{
    {
        // Test and insert happen under one lock, so two workers finishing the same page cannot
        // both announce it. The lock ends before the signal, whose slots may run directly.
        QMutexLocker lock(&d->loadedMutex);
        if (d->loadedPages.contains(page))
            return;
        d->loadedPages.insert(page);
    }
    // A worker posts the signal to the document's own thread. With this as the context object, Qt
    // drops the queued call if the document is destroyed first.
    if (QThread::currentThread() == thread())
        emit pageLoaded(page);
    else
        QMetaObject::invokeMethod(this, [this, page]() { emit pageLoaded(page); }, Qt::QueuedConnection);
}

void FVDocument::setMasksVisible(bool printMasks, bool displayMasks)
{
    // Only stores the switches. Jobs made earlier also see the new values, because they read them
    // when they run.
    d->printMasks = printMasks;
    d->displayMasks = displayMasks;
}

// The annotation manager keeps an annotation's type number in this parameter.
static const char kAnnotTypeParam[] = "FV.AnnotType";

// IDs of the page's annotations whose type is (or, with `invert`, is not) in `types`; a read
// that `cancelled` stops finds none.
static QSet<qint64> annotIds(const fixdoc::Document* e, int page, const QSet<int>& types, bool invert = false,
                             const std::function<bool()>& cancelled = {})
{
    QSet<qint64> ids;
    // With nothing to match, the page's annotations are not read at all, which is the usual case
    // when both mask switches are on.
    if (types.isEmpty() && !invert)
        return ids;
    const QList<fixdoc::Annotation> annots = cancelled ? e->annotations(page, cancelled) : e->annotations(page);
    for (const fixdoc::Annotation& a : annots) {
        // Annotations with a missing or non-numeric type count as -1. A normal lookup passes them
        // over, while an inverted one includes them: inverting {ANNOT_PRINT_MASK} returns
        // everything except print masks.
        int type = -1;
        for (const auto& kv : a.parameters)
            if (kv.first == QLatin1String(kAnnotTypeParam)) {
                bool ok = false;
                type = kv.second.toInt(&ok);
                if (!ok)
                    type = -1;
            }
        if (types.contains(type) != invert)
            ids.insert(a.id);
    }
    return ids;
}

// IDs of the mask annotations of `page` that the switches hide.
static QSet<qint64> maskIds(const fixdoc::Document* e, int page, bool printMasks, bool displayMasks,
                            const std::function<bool()>& cancelled = {})
{
    QSet<int> types;
    if (!printMasks)
        types.insert(ANNOT_PRINT_MASK);
    if (!displayMasks)
        types.insert(ANNOT_DISPLAY_MASK);
    return annotIds(e, page, types, false, cancelled);
}

// Needs an open engine as soon as one switch is off, since the annotations are then read through
// it. getPageImage checks that first and holds the read lock.
QSet<qint64> FVDocument::hiddenMasks(int page) const { return maskIds(engine(), page, d->printMasks, d->displayMasks); }

QImage* FVDocument::getThumbnail(int page, float scale, const std::function<bool()>& abort)
{
    // Held while rendering: a reload or page change must not swap the engine under a worker.
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    if (!e || !std::isfinite(scale) || scale <= 0)
        return nullptr;
    fixdoc::RenderRequest request;
    request.abort = d->stopWhen(abort);
    // A stopped thumbnail stops reading the page's annotations too.
    request.hiddenAnnotations = maskIds(e, page, d->printMasks, d->displayMasks, request.abort);
    QImage img = e->render(page, scale, 0, QRectF(), request);
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, QRectF(QPointF(0, 0), e->pageSize(page)), scale, 0, false);
    // Released before the page is announced, because on the document's own thread pageLoaded is
    // emitted directly and a slot may need the engine lock.
    lock.unlock();
    notePageLoaded(page);
    return new QImage(img);
}

// Renders the area at the current view scale and rotation; the caller owns the returned image. It
// takes no abort callback, so a caller that may give up should use tileJob.
QImage* FVDocument::getPageImage(int page, const QRectF& area)
{
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    if (!e || area.isEmpty())
        return nullptr;
    const double scale = d->scale, rotation = d->rotate;
    QImage img = e->render(page, scale, rotation, area, fixdoc::RenderDefault, hiddenMasks(page));
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, area, scale, rotation, false);
    lock.unlock();
    notePageLoaded(page);
    return new QImage(img);
}

QImage FVDocument::renderTile(int page, const QRectF& area, double scale, int rotation,
                              const std::function<bool()>& abort, QString* error)
{
    // Builds the job and runs it at once on the calling thread, so both ways of getting a tile
    // share the same code.
    return tileJob(page, area, scale, rotation)(abort, error);
}

void FVDocument::releaseRenderMemory()
{
    // Asked on the GUI thread: it never waits behind a change of the engine.
    if (!d->engineLock.tryLockForRead())
        return;
    if (d->engine)
        d->engine->releaseRenderMemory();
    d->engineLock.unlock();
}

bool FVDocument::pageCostIsWhole(int page) const
{
    // Asked on the GUI thread while painting: it never waits behind a change of the engine.
    if (!d->engineLock.tryLockForRead())
        return false;
    // False also covers a busy lock or a missing engine, so callers must read it as "not known to
    // be whole".
    const bool whole = d->engine && d->engine->pageCostIsWhole(page);
    d->engineLock.unlock();
    return whole;
}

FVDocument::TileJob FVDocument::tileJob(int page, const QRectF& area, double scale, int rotation,
                                        QImage::Format format) const
{
    // Copying the shared pointer keeps the private data alive for the job. Capturing this instead
    // would leave a worker with a dangling pointer once the document is deleted.
    std::shared_ptr<Private> p = d;
    return [p, page, area, scale, rotation, format](const std::function<bool()>& abort, QString* error) {
        // The engine is held for the render, not the lock: closing never waits for a render,
        // however long the engine takes (annotations are read here too).
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        if (!e || area.isEmpty() || !std::isfinite(scale) || scale <= 0)
            return QImage();
        fixdoc::RenderRequest request;
        request.abort = p->stopWhen(abort);
        request.format = format;
        // A render given up stops reading the page's annotations too, so its worker ends soon.
        request.hiddenAnnotations = maskIds(e.get(), page, p->printMasks, p->displayMasks, request.abort);
        QImage img = e->render(page, scale, rotation, area, request, error);
        if (img.isNull())
            return img;
        // A false result discards the finished image, so a tile is not handed out without its
        // watermarks.
        if (!p->watermarkWhileAlive(img, page, area, scale, rotation, false))
            return QImage();
        p->noteLoadedWhileAlive(page);
        // What could be drawn is shown, and the page says what could not.
        if (error)
            *error = e->pageDamage(page);
        return img;
    };
}

FVDocument::PageSizesJob FVDocument::pageSizesJob() const
{
    std::shared_ptr<Private> p = d;
    return [p](int first, int last, const std::function<bool()>& stop) {
        QVector<QSizeF> sizes;
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        if (!e)
            return sizes;
        const std::function<bool()> stopped = p->stopWhen(stop);
        // Both ends are included: pages 5 to 8 reserve 4 entries. A reversed range such as 8 to 5
        // would give -2, hence the clamp to 0.
        sizes.reserve(qMax(0, last - first + 1));
        for (int page = first; page <= last && !stopped(); ++page) {
            const QSizeF s = e->pageSize(page);
            // An invalid size still takes its slot, so entry i belongs to page first + i. A
            // stopped job returns a shorter list that keeps this order.
            sizes << (s.isValid() ? s : QSizeF());
        }
        return sizes;
    };
}

FVDocument::AnnotJob FVDocument::annotationsJob() const
{
    std::shared_ptr<Private> p = d;
    return [p](int page, const std::function<bool()>& cancelled) {
        std::shared_ptr<fixdoc::Document> e;
        {
            QReadLocker lock(&p->engineLock);
            // Only the pointer is copied under the lock. Reading the annotations afterwards does
            // not block a writer, and the shared pointer keeps the engine alive if the document
            // lets go of it.
            e = p->engine;
        }
        return e ? e->annotations(page, p->stopWhen(cancelled)) : QList<fixdoc::Annotation>();
    };
}

FVDocument::PageTextJob FVDocument::pageTextJob() const
{
    std::shared_ptr<Private> p = d;
    return [p](int page) {
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        // Closing is checked once, before the read; text extraction that has begun runs to its
        // end.
        return e && !p->closing.load() ? e->pageText(page) : QList<fixdoc::TextChar>();
    };
}

// The engine request of a print with `printFlags` (enPrintFlag); false when it paints nothing.
// A render given up (`cancelled`) stops reading the page's annotations too.
static bool printRequest(const fixdoc::Document* e, int page, int printFlags, fixdoc::RenderRequest* request,
                         const std::function<bool()>& cancelled = {})
{
    // Fills in flags and hidden annotations only; the caller sets abort on the request itself.
    int flags = fixdoc::RenderForPrint;
    if (printFlags & PRINT_BODY)
        flags |= fixdoc::RenderContent;
    if (printFlags & PRINT_ANNOT)
        flags |= fixdoc::RenderAnnotations;
    if (printFlags & PRINT_SEAL)
        flags |= fixdoc::RenderSignatures;
    if (printFlags & PRINT_FORM)
        flags |= fixdoc::RenderForms;
    // Print masks print with the mask box (0x200), on their own when annotations are off;
    // display masks never print.
    QSet<qint64> hidden;
    if (printFlags & PRINT_MASK) {
        flags |= fixdoc::RenderAnnotations;
        // With the mask box alone, the annotation layer is switched on just for print masks, so
        // every other annotation is hidden. With PRINT_ANNOT as well, only display masks end up
        // hidden; with PRINT_ANNOT alone, both kinds of mask are.
        if (!(printFlags & PRINT_ANNOT))
            hidden = annotIds(e, page, {ANNOT_PRINT_MASK}, true, cancelled);
    } else if (flags & fixdoc::RenderAnnotations) {
        hidden = annotIds(e, page, {ANNOT_PRINT_MASK}, false, cancelled);
    }
    if (flags & fixdoc::RenderAnnotations)
        hidden += annotIds(e, page, {ANNOT_DISPLAY_MASK}, false, cancelled);
    request->flags = flags;
    request->hiddenAnnotations = hidden;
    // RenderForPrint is always set, so it is left out of the test; a request with no layer paints
    // nothing.
    return flags & (fixdoc::RenderContent | fixdoc::RenderAnnotations | fixdoc::RenderSignatures | fixdoc::RenderForms);
}

// A watermark annotation stored "below" the content, shown and printed with these flags.
static bool hasWatermarkBelow(const fixdoc::Document* e, int page, const fixdoc::RenderRequest& request)
{
    if (!(request.flags & fixdoc::RenderAnnotations))
        return false;
    // Expects a request already filled by printRequest, so that annotations this print hides do
    // not count.
    for (const fixdoc::Annotation& a : e->annotations(page)) {
        if (!a.visible || !a.print || request.hiddenAnnotations.contains(a.id) || a.type != QLatin1String("Watermark"))
            continue;
        for (const auto& kv : a.parameters)
            if (kv.first == QLatin1String("FV.Watermark") && kv.second == QLatin1String("below"))
                return true;
    }
    return false;
}

// Tells whether paintPrintPage can reproduce the page on a painter. When it is false, the raster
// route of printPage or printJob is the one to use, as it can place watermarks beneath the text.
bool FVDocument::canPaintPrintPage(int page, int flags) const
{
    QReadLocker lock(&d->engineLock);
    const fixdoc::Document* e = engine();
    if (!e || page < 1 || page > e->pageCount() || !e->supports(fixdoc::Feature::VectorPaint))
        return false;
    fixdoc::RenderRequest request;
    if (!printRequest(e, page, flags, &request) || hasWatermarkBelow(e, page, request))
        return false;
    // Print watermarks laid under the text are multiplied in on raster renders only.
    if (auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark))
        for (const stWatermarkParam& w : wm->watermarks(FVDocWatermarkManager::Print))
            if (!w.above && FVDocWatermarkManager::appliesTo(w, page, e->pageCount()))
                return false;
    return true;
}

bool FVDocument::paintPrintPage(QPainter* painter, int page, const stPrintParam& r)
{
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    fixdoc::RenderRequest request;
    request.abort = d->stopWhen(r.abort);
    if (!e || !painter || !printRequest(e, page, r.flags, &request, request.abort))
        return false;
    // The page goes first and the watermarks over it, which is why canPaintPrintPage turns down
    // watermarks that are not above. Only the flags and abort of the parameters are used here;
    // scale, rotation, page rectangle and grey are not applied.
    if (!e->paint(painter, page, request))
        return false;
    if (auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark)) {
        // Saved and restored so the render hints set for watermarks do not leak into the caller's
        // later painting.
        painter->save();
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        wm->drawWatermarks(painter, page, true);
        painter->restore();
    }
    return true;
}

stPrintParam FVDocument::printParam(const stPrintParam& request) const { return request; }

// The print render of `r` (printParam applied) on `e`, watermarks left to the caller; null when
// nothing is painted, when `abort` stopped it or when the engine failed (*error says why).
static QImage printImage(const fixdoc::Document* e, int page, const stPrintParam& r, double rot,
                         const std::function<bool()>& abort, QString* error = nullptr)
{
    // Written as !(scale > 0) so that NaN is refused as well; isfinite then catches infinity.
    if (!e || r.pageRect.width() <= 0 || r.pageRect.height() <= 0 || !(r.scale > 0) || !std::isfinite(r.scale))
        return QImage();
    fixdoc::RenderRequest request;
    request.abort = abort;
    if (!printRequest(e, page, r.flags, &request, abort))
        return QImage();
    return e->render(page, r.scale, rot, r.pageRect, request, error);
}

// A quarter turn maps (x, y) of a page W wide to (y, W - x): counter-clockwise.
static double printTurn(const stPrintParam& r) { return qFuzzyCompare(r.rotation, 90.0f) ? 270.0 : 0.0; }

static void greyIfAsked(QImage& img, const stPrintParam& r)
{
    if (r.flags & PRINT_GREY)
        img = img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
}

QImage* FVDocument::printPage(int page, const stPrintParam& request)
{
    const stPrintParam r = printParam(request);
    QReadLocker lock(&d->engineLock);
    const double rot = printTurn(r);
    QImage img = printImage(engine(), page, r, rot, d->stopWhen(r.abort));
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, r.pageRect, r.scale, rot, true);
    // Comes after the watermarks so that they turn grey along with the page.
    greyIfAsked(img, r);
    return new QImage(img);
}

FVDocument::TileJob FVDocument::printJob(int page, const stPrintParam& request) const
{
    std::shared_ptr<Private> p = d;
    const stPrintParam r = printParam(request);
    return [p, page, r](const std::function<bool()>& abort, QString* error) {
        // The engine is held, not the lock, as for the page view's tiles.
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        const double rot = printTurn(r);
        // Stops on the callback passed when the job runs, not on the abort stored in the print
        // parameters, which printPage uses.
        QImage img = printImage(e.get(), page, r, rot, p->stopWhen(abort), error);
        if (img.isNull())
            return img;
        if (!p->watermarkWhileAlive(img, page, r.pageRect, r.scale, rot, true))
            return QImage();
        greyIfAsked(img, r);
        return img;
    };
}
