/*
 * Finds, reads, adds, changes and removes the annotations of one document through its engine, and
 * hands callers opaque handles in place of the engine's ids. Reads go through m_cache, kept by
 * page, which the document's change signals empty; changes go to the engine and then mark the
 * document as modified. Long reads run on a worker that fills a shared state under a mutex, while
 * a timer polls that state and calls the caller's callback. m_list is a snapshot that a refresh
 * rebuilds and deleteAnnot() trims. Pages count from 1.
 */
#include "FVDocAnnotManager.h"
#include "FVDocAnnotShapes.h"
#include "FVDocRenderQueue.h"
#include "FVDocument.h"
#include "FVSignTime.h"

#include <fixdoc/fixdocument.h>

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QTransform>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QStringList>
#include <QtMath>
#include <QRegularExpression>
#include <QThread>
#include <QMutex>
#include <QTimer>
#include <atomic>
#include <cmath>

using namespace FVDocAnnotShapes;

namespace {

// These names are written into the parameters of each annotation, so renaming one cuts existing
// annotations off from their type, date, seal or link target.
const char kTypeParam[] = "FV.AnnotType";
const char kCreatedParam[] = "FV.CreationDate";
const char kSealParam[] = "FV.SealId";
const char kLinkKind[] = "FV.LinkKind";
const char kLinkText[] = "FV.LinkText";
const char kLinkResource[] = "FV.LinkResource";
// A comment mark's marked text "x y w h" and line width (page units), to redraw it with its text.
const char kMarkedParam[] = "FV.Marked";

QString param(const fixdoc::Annotation& a, const char* name)
{
    // The first match wins. A missing parameter gives a null string, which callers test with
    // isEmpty(), so missing and empty mean the same.
    for (const auto& p : a.parameters)
        if (p.first == QLatin1String(name))
            return p.second;
    return QString();
}

void setParam(fixdoc::Annotation& a, const char* name, const QString& value)
{
    // Overwrites in place: a second entry of the same name would go unseen, as param() stops at
    // the first.
    for (auto& p : a.parameters)
        if (p.first == QLatin1String(name)) {
            p.second = value;
            return;
        }
    a.parameters << qMakePair(QString::fromLatin1(name), value);
}

// The kind of what is no annotation of the user's: watermarks, and the widgets of form fields
// and signatures (a seal leaves only by revoking its signature). Never listed, selected, changed
// or removed here.
const int kNotAnnotation = -1;

// enAnnotType of a stored annotation; kNotAnnotation for the rest.
int typeOf(const fixdoc::Annotation& a)
{
    if (a.type == QLatin1String("Watermark") || a.type == QLatin1String("Widget"))
        return kNotAnnotation;
    // The stored number goes before the format's own type, because ofdType() folds several kinds
    // into one. A missing, unreadable or out-of-range number falls through to the format's type.
    bool ok = false;
    const int t = param(a, kTypeParam).toInt(&ok);
    if (ok && t >= 0 && t < ANNOT_NONE)
        return t;
    if (a.type == QLatin1String("Link"))
        return ANNOT_LINK;
    if (a.type == QLatin1String("Highlight"))
        return ANNOT_HIGHLIGHT;
    if (a.type == QLatin1String("Stamp"))
        return ANNOT_STAMP;
    // What remains counts as a pen drawing, so a foreign annotation of another type can still be
    // listed and removed.
    return ANNOT_PEN;
}

// Loses detail on purpose of the format: ANNOT_STRIKEOUT becomes "Highlight", and typeOf() gets
// the exact kind back from kTypeParam. The range test relies on the text marks standing together
// in enAnnotType.
QString ofdType(int type)
{
    if (type == ANNOT_LINK)
        return QStringLiteral("Link");
    if (type >= ANNOT_HIGHLIGHT && type <= ANNOT_STRIKEOUT)
        return QStringLiteral("Highlight");
    if (type == ANNOT_STAMP)
        return QStringLiteral("Stamp");
    return QStringLiteral("Path");
}

// Predicates for removeWhere(), which takes a plain function pointer.
bool isAnyType(int) { return true; }
bool isPrintArea(int t) { return t == ANNOT_PRINT_AREA; }

// The box `a` needs once drawn as `ap` (page units): what it held besides the old stroke's room,
// with room for the new stroke and all of its ink. A drawing of another writer may hold more than
// its typed paths show: its box only grows.
QRectF strokedBox(const fixdoc::Annotation& a, const fixdoc::AnnotAppearance& ap)
{
    // With no stroke colour or no typed path there is no stroke to make room for, and a box that
    // also holds a picture or placements cannot be worked out from the paths.
    if (!ap.strokeColor.isValid() || ap.paths.isEmpty() || ap.imageId || !ap.placements.isEmpty())
        return a.boundary;
    QPainterPath shape;
    // Appearance paths are relative to the corner of the boundary; the box is worked out in page
    // coordinates.
    for (const QPainterPath& p : ap.paths)
        shape.addPath(p.translated(a.boundary.topLeft()));
    const double old = qMax(0.0, a.appearance.lineWidth);
    // Takes the old stroke's room off before adding the new one, so repeated changes do not pile
    // up. A box 100 wide at line width 2 held 96; at width 5 it becomes at least 96 + 10 = 106.
    QRectF held = a.boundary.adjusted(old, old, -old, -old);
    // A box narrower than twice the old width would turn inside out, so the bounds of the paths
    // are used alone.
    if (held.width() < 0 || held.height() < 0)
        held = QRectF();
    held = held.isNull() ? shape.boundingRect() : held.united(shape.boundingRect());
    const double lw = qMax(0.0, ap.lineWidth);
    QRectF box = held.adjusted(-lw, -lw, lw, lw).united(strokeInk(shape, lw));
    if (param(a, kTypeParam).isEmpty())
        box = box.united(a.boundary);
    return box;
}

// Draws comment mark `a` again with its remark in the balloon, in its own colour; a mark
// another writer made keeps its drawing.
void redrawComment(fixdoc::Annotation& a, const stAnnotation& pen)
{
    // A mark without the parameter gives an empty list here and leaves by the size test with its
    // drawing untouched.
    const QStringList v = param(a, kMarkedParam).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() != 5)
        return;
    double n[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        n[i] = v[i].toDouble(&ok);
        if (!ok || !std::isfinite(n[i]))
            return;
    }
    const QRectF marked(n[0], n[1], n[2], n[3]);
    // Every check comes before the first change to `a`, so a refused parameter leaves boundary and
    // drawing as they were.
    if (marked.width() < 0 || marked.height() < 0 || n[4] < 0 || n[4] > 100)
        return;
    // A comment mark is drawn as a filled outline, so its colour sits in fillColor; the stroke
    // colour and then red are fallbacks.
    const QColor colour = a.appearance.fillColor.isValid() ? a.appearance.fillColor : a.appearance.strokeColor;
    const QPainterPath shape = commentShape(marked, a.remark, pen.fontFamily, fontUnits(pen), n[4]);
    // The boundary comes first, since the drawing below is shifted by its corner. The box follows
    // the new outline, so a changed remark can change its size.
    a.boundary = shape.boundingRect();
    a.appearanceXml.clear(); // the typed drawing below replaces the stored one
    a.appearance = drawing(shape.translated(-a.boundary.topLeft()), 0, QColor(),
                           colour.isValid() ? colour : QColor(Qt::red), a.appearance.alpha);
}

} // namespace

// The document is also the QObject parent, so it deletes the manager along with itself.
FVDocAnnotManager::FVDocAnnotManager(FVDocument* doc) : QObject(doc), m_doc(doc)
{
    if (!doc)
        return;
    // Every change to the document's annotations or pages ends in one of these.
    connect(doc, &FVDocument::docModifyed, this, &FVDocAnnotManager::dropCache);
    connect(doc, &FVDocument::documentSave, this, &FVDocAnnotManager::dropCache);
    connect(doc, &FVDocument::removePageFinished, this, &FVDocAnnotManager::dropCache);
    connect(doc, &FVDocument::insertPageFinished, this, &FVDocAnnotManager::dropCache);
    connect(doc, &FVDocument::movePageFinished, this, &FVDocAnnotManager::dropCache);
}

// The worker's read of one page, as the worker and the manager both see it.
struct FVDocAnnotManager::PageRead {
    // Set before the worker starts and left alone afterwards, so it is read without the mutex.
    int page = 0;
    std::atomic<bool> abort{false};
    QMutex mutex;
    // `finished` means that annots is complete; `ended` without it means that the worker gave up.
    bool ended = false, finished = false; // under mutex, with annots
    QList<fixdoc::Annotation> annots;
};

// A read in progress starts again with the same callback and a fresh time budget. The read it
// replaces is not reported, so the callback does not hear of the state before the change.
void FVDocAnnotManager::dropCache()
{
    m_cache.clear();
    // A read of every page that began before the change reads again.
    if (m_listRead)
        refreshAnnotListLater(m_listDone);
    if (m_pageRead)
        readPageLater(m_pageRead->page, m_pageDone);
}

// The worker's read of every page, as the worker and the manager both see it.
struct FVDocAnnotManager::ListRead {
    // Raised by the manager to stop the worker, and by the worker itself when its budget has run
    // out.
    std::atomic<bool> abort{false};
    QMutex mutex;
    bool finished = false; // under mutex, with pages
    QHash<int, QList<fixdoc::Annotation>> pages;
};

// Replaces a read in progress without calling that read's callback. On success m_list is rebuilt
// before `done` runs; on a timeout m_list keeps its former contents.
void FVDocAnnotManager::refreshAnnotListLater(std::function<void(bool, const QString&)> done)
{
    stopAnnotList();
    if (!m_doc)
        return;
    auto read = std::make_shared<ListRead>();
    m_listRead = read;
    m_listDone = std::move(done);
    m_listBudgetMs = FVDocRenderQueue::defaultBudget().msecs;
    m_listClock.start();
    if (!m_listTimer) {
        m_listTimer = new QTimer(this);
        m_listTimer->setInterval(30);
        connect(m_listTimer, &QTimer::timeout, this, &FVDocAnnotManager::pollAnnotList);
    }
    m_listTimer->start();
    // Page count and job are fetched here, on the caller's thread. The worker gets copies and the
    // shared state but not `this`, so the manager may be destroyed while it runs.
    const int pages = m_doc->getPageCount();
    const FVDocument::AnnotJob job = m_doc->annotationsJob();
    const qint64 budget = m_listBudgetMs;
    FVDocRenderQueue::runOnWorker([read, job, pages, budget] {
        QElapsedTimer clock;
        clock.start();
        // The test also goes into the job, so that a single heavy page can be cut short, not just
        // the loop between pages.
        const auto stop = [&] { return read->abort.load() || clock.elapsed() > budget; };
        QHash<int, QList<fixdoc::Annotation>> got;
        for (int page = 1; page <= pages && !stop(); ++page)
            got.insert(page, job(page, stop));
        // Locked after all pages are read, so a poll on the manager's thread does not wait for the
        // reading.
        QMutexLocker lock(&read->mutex);
        read->pages = std::move(got);
        // A page cut short may be incomplete, so the result counts only if the stop condition
        // still does not hold.
        read->finished = !stop();
        // Tells pollAnnotList() that the budget is used up; this state has no `ended` flag of its
        // own.
        if (stop())
            read->abort = true;
    });
}

// The worker holds its own reference, so dropping ours leaves it writing into a state that is no
// longer polled, and a late result has no effect.
void FVDocAnnotManager::stopAnnotList()
{
    if (m_listRead)
        m_listRead->abort = true;
    m_listRead.reset();
    if (m_listTimer)
        m_listTimer->stop();
}

void FVDocAnnotManager::pollAnnotList()
{
    // The local reference keeps the state alive once stopAnnotList() has reset the member.
    std::shared_ptr<ListRead> read = m_listRead;
    if (!read)
        return;
    bool finished = false, over = false;
    {
        QMutexLocker lock(&read->mutex);
        finished = read->finished;
        // The extra second lets the worker report for itself. With a budget of 5000 ms the wait
        // ends after 6000 ms, even if the worker has not started or its job has not looked at the
        // stop test.
        over = !finished && (read->abort.load() || m_listClock.elapsed() > m_listBudgetMs + 1000);
        // The cache is filled here, on the manager's thread, so the getPageAnnots() calls below
        // need no engine read for these pages.
        if (finished)
            for (auto it = read->pages.cbegin(); it != read->pages.cend(); ++it)
                m_cache.insert(it.key(), it.value());
    }
    if (!finished && !over)
        return;
    // Copied and cleared before the call, because `done` may start another read, which sets
    // m_listDone anew.
    const std::function<void(bool, const QString&)> done = m_listDone;
    stopAnnotList();
    m_listDone = nullptr;
    if (finished) {
        m_list.clear();
        for (int page = 1; m_doc && page <= m_doc->getPageCount(); ++page)
            m_list << getPageAnnots(page);
    }
    if (done)
        done(finished, finished ? QString() : tr("批注过多或内容过于复杂，读取超时"));
}

// A cached page, or a document without an engine, is answered before this returns; otherwise
// `done` is called later from the timer. Callers must cope with both.
void FVDocAnnotManager::readPageLater(int page, std::function<void(bool, const QString&)> done)
{
    stopPageRead();
    if (!m_doc)
        return;
    if (m_cache.contains(page) || !m_doc->engine()) {
        if (done)
            done(true, QString());
        return;
    }
    auto read = std::make_shared<PageRead>();
    read->page = page;
    m_pageRead = read;
    m_pageDone = std::move(done);
    m_pageClock.start();
    if (!m_pageTimer) {
        m_pageTimer = new QTimer(this);
        m_pageTimer->setInterval(30);
        connect(m_pageTimer, &QTimer::timeout, this, &FVDocAnnotManager::pollPageRead);
    }
    m_pageTimer->start();
    const FVDocument::AnnotJob job = m_doc->annotationsJob();
    const qint64 budget = FVDocRenderQueue::defaultBudget().msecs;
    FVDocRenderQueue::runOnWorker([read, job, budget] {
        QElapsedTimer clock;
        clock.start();
        const auto stop = [&] { return read->abort.load() || clock.elapsed() > budget; };
        QList<fixdoc::Annotation> got = job(read->page, stop);
        QMutexLocker lock(&read->mutex);
        read->annots = std::move(got);
        // Complete only if nothing stopped the job. `ended` is set either way, so the poll learns
        // of an early stop at once and need not wait for its own clock.
        read->finished = !stop();
        read->ended = true;
    });
}

void FVDocAnnotManager::stopPageRead()
{
    // The worker sees the flag at its next stop test; until then it runs on with its own reference
    // to the state.
    if (m_pageRead)
        m_pageRead->abort = true;
    m_pageRead.reset();
    if (m_pageTimer)
        m_pageTimer->stop();
}

void FVDocAnnotManager::pollPageRead()
{
    std::shared_ptr<PageRead> read = m_pageRead;
    if (!read)
        return;
    bool finished = false, over = false;
    {
        QMutexLocker lock(&read->mutex);
        finished = read->finished;
        // Gives up when the worker ended without a full result, or one second after the budget if
        // it has not reported.
        over = !finished && (read->ended || m_pageClock.elapsed() > FVDocRenderQueue::defaultBudget().msecs + 1000);
        // Only a complete list may enter the cache; a partial one would later pass for the whole
        // page.
        if (finished)
            m_cache.insert(read->page, read->annots);
    }
    if (!finished && !over)
        return;
    const std::function<void(bool, const QString&)> done = m_pageDone;
    stopPageRead();
    m_pageDone = nullptr;
    if (done)
        done(finished, finished ? QString() : tr("批注过多或内容过于复杂，读取超时"));
}

QList<fixdoc::Annotation> FVDocAnnotManager::pageAnnotations(int page) const
{
    // Without a document or engine the page simply has no annotations.
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return {};
    // The cache has no lock and belongs to the manager's thread, so any other thread reads from
    // the engine directly.
    if (QThread::currentThread() != thread())
        return eng->annotations(page);
    auto it = m_cache.find(page);
    if (it == m_cache.end())
        it = m_cache.insert(page, eng->annotations(page));
    return it.value();
}

FVDocAnnotManager::~FVDocAnnotManager()
{
    // Raises the abort flags, so workers still running do not read on for a result that will not
    // be collected.
    stopAnnotList();
    stopPageRead();
}

// Keeps the pointer, not a copy: the struct must stay alive as long as it is set. With null, new
// annotations use the defaults of stAnnotation.
void FVDocAnnotManager::setAnnotationArg(stAnnotation* arg) { m_arg = arg; }

stAnnotation* FVDocAnnotManager::getAnnotationArg() const { return m_arg; }

// One entry for each living pair of page and id, so the same annotation gives the same handle each
// time.
FVDocAnnotManager::Entry* FVDocAnnotManager::entryFor(int page, qint64 id)
{
    // A reference into m_alive: assigning `e` below is what stores the new entry.
    Entry*& e = m_alive[qMakePair(page, id)];
    if (!e) {
        // m_entries owns the entry and keeps it after the annotation is deleted. Its address is
        // therefore not reused, and an old handle cannot come to mean another annotation.
        m_entries.emplace_back(new Entry{page, id, true});
        e = m_entries.back().get();
        m_known.insert(e);
    }
    return e;
}

FVDocAnnotManager::Entry* FVDocAnnotManager::entryOf(void* handle) const
{
    // A handle that is not ours is never read.
    auto* e = static_cast<Entry*>(handle);
    // The entry of a deleted annotation is still known, so `alive` has to be tested as well.
    return m_known.contains(e) && e->alive ? e : nullptr;
}

bool FVDocAnnotManager::load(Entry* e, fixdoc::Annotation* out) const
{
    if (!e)
        return false;
    // Looks the annotation up by id on every call, so a handle whose annotation has gone from the
    // engine fails here instead of giving old data.
    for (const fixdoc::Annotation& a : pageAnnotations(e->page))
        if (a.id == e->id) {
            *out = a;
            return true;
        }
    return false;
}

bool FVDocAnnotManager::replace(Entry* e, const fixdoc::Annotation& a)
{
    fixdoc::Document* eng = m_doc->engine();
    fixdoc::Annotation old;
    // The kind is taken from the stored annotation and not from `a`, so a caller cannot get past
    // the test by changing the type.
    if (!load(e, &old) || typeOf(old) == kNotAnnotation)
        return false;
    // Id and page come from the entry, so whatever `a` carries, the change lands on the annotation
    // of the handle.
    fixdoc::Annotation n = a;
    n.id = e->id;
    n.page = e->page;
    n.lastModDate = QDateTime::currentDateTime().toString(Qt::ISODate);
    if (!eng->replaceAnnotation(n))
        return false;
    m_doc->changeDocStatus(true);
    return true;
}

stAnnotMark FVDocAnnotManager::markOf(const fixdoc::Annotation& a)
{
    stAnnotMark m;
    m.creator = a.creator;
    m.note = a.remark;
    m.detail = a.remark; // the panels show it under the time
    m.modifyTime = formatSignTime(a.lastModDate); // stored as ISO or PDF dates, shown in local time
    m.pageNo = a.page;
    m.visible = a.visible;
    m.type = typeOf(a);
    // Makes the entry if the annotation has none yet, so listing a page also creates its handles.
    m.handle = entryFor(a.page, a.id);
    m.reserved[0] = a.id;
    return m;
}

// Skips print areas and hidden annotations as well, so position-based calls cannot reach them.
// `out` may be null when only the handle is wanted.
FVDocAnnotManager::Entry* FVDocAnnotManager::hitTest(const QPointF& pt, int page, fixdoc::Annotation* out)
{
    const QList<fixdoc::Annotation> all = pageAnnotations(page);
    // The last one is drawn on top.
    for (int i = all.size() - 1; i >= 0; --i) {
        const fixdoc::Annotation& a = all[i];
        const int t = typeOf(a);
        if (t == kNotAnnotation || t == ANNOT_PRINT_AREA || !a.visible)
            continue;
        // The margin of 2 page units makes thin marks easier to hit: a box from x = 10 to 20
        // answers from 8 to 22.
        if (a.boundary.adjusted(-2, -2, 2, 2).contains(pt)) {
            if (out)
                *out = a;
            return entryFor(page, a.id);
        }
    }
    return nullptr;
}

QVariant FVDocAnnotManager::getAnnotProperty(void* handle, int id)
{
    // A dead or foreign handle gives an invalid QVariant, just as an unknown property does.
    fixdoc::Annotation a;
    if (!load(entryOf(handle), &a))
        return QVariant();
    const fixdoc::AnnotAppearance& ap = a.appearance;
    switch (id) {
    case ANNOT_PROP_LINE_WIDTH:
        return QVariant::fromValue<float>(float(ap.lineWidth));
    case ANNOT_PROP_FILL_COLOR:
        return ap.fillColor;
    case ANNOT_PROP_BORDER_COLOR:
        return ap.strokeColor;
    case ANNOT_PROP_OPACITY:
        return ap.alpha;
    case ANNOT_PROP_NOTE:
        return a.remark;
    case ANNOT_PROP_AUTHOR:
        return a.creator;
    case ANNOT_PROP_CREATION: {
        const QString c = param(a, kCreatedParam);
        // Annotations without our creation date fall back to their last change. Text that is not
        // an ISO date gives an invalid QDateTime.
        QDateTime t = QDateTime::fromString(c.isEmpty() ? a.lastModDate : c, Qt::ISODate);
        return t;
    }
    case ANNOT_PROP_RECT:
        return a.boundary;
    case ANNOT_PROP_PAGE:
        return a.page;
    default:
        return QVariant();
    }
}

// Returns 1 when the change was stored and 0 when it was refused. Appearance properties set
// `field` and go to the engine as a change of that one field; the note goes through replace(),
// which also renews the modification date.
int FVDocAnnotManager::setAnnotProperty(void* handle, int id, const QVariant& value)
{
    Entry* e = entryOf(handle);
    fixdoc::Annotation a;
    if (!load(e, &a))
        return 0;
    fixdoc::AnnotAppearance ap = a.appearance;
    // Stays 0 for the note, which selects the replace() path below.
    int field = 0;
    switch (id) {
    case ANNOT_PROP_LINE_WIDTH: {
        bool ok = false;
        ap.lineWidth = value.toDouble(&ok);
        if (!ok || ap.lineWidth < 0)
            return 0;
        field = fixdoc::AppearanceLineWidth;
        break;
    }
    case ANNOT_PROP_FILL_COLOR:
    case ANNOT_PROP_BORDER_COLOR: {
        const QColor c = value.value<QColor>();
        if (!c.isValid())
            return 0;
        if (id == ANNOT_PROP_FILL_COLOR)
            ap.fillColor = c;
        else
            ap.strokeColor = c;
        field = id == ANNOT_PROP_FILL_COLOR ? fixdoc::AppearanceFillColor : fixdoc::AppearanceStrokeColor;
        break;
    }
    case ANNOT_PROP_OPACITY: {
        bool ok = false;
        ap.alpha = value.toInt(&ok);
        // Opacity is 0 to 255 here, unlike the percentage in stAnnotation.
        if (!ok || ap.alpha < 0 || ap.alpha > 255)
            return 0;
        field = fixdoc::AppearanceAlpha;
        break;
    }
    case ANNOT_PROP_NOTE:
        a.remark = value.toString();
        // The remark is part of the drawing of a comment mark, so new text needs a new outline and
        // box.
        if (typeOf(a) == ANNOT_REVISE_COMMENT) {
            const stAnnotation def;
            redrawComment(a, m_arg ? *m_arg : def);
        }
        break;
    default:
        return 0;
    }
    if (field) {
        fixdoc::Document* eng = m_doc->engine();
        // The box follows the stroke's width; the engine keeps the drawing in place on the page.
        const QRectF box = field == fixdoc::AppearanceLineWidth ? strokedBox(a, ap) : a.boundary;
        // The box is changed before the appearance, and only if it differs, so a colour or opacity
        // change leaves it alone.
        const bool moved = !sameBox(box, a.boundary);
        if (moved && !eng->setAnnotationBoundary(e->page, e->id, box))
            return 0;
        if (!eng->setAnnotationAppearance(e->page, e->id, ap, field)) {
            // Puts the old box back when the engine refuses the appearance, so a failed call does
            // not leave a resized box around the old stroke.
            if (moved)
                eng->setAnnotationBoundary(e->page, e->id, a.boundary);
            return 0;
        }
        m_doc->changeDocStatus(true);
        return 1;
    }
    if (!replace(e, a))
        return 0;
    emit annotChanged(e->page, typeOf(a));
    return 1;
}

bool FVDocAnnotManager::getAnnotAtPos(const QPointF& pagePt, int page, stAnnotMark* out)
{
    fixdoc::Annotation a;
    if (!hitTest(pagePt, page, &a))
        return false;
    // `out` may be null when the caller just wants to know whether something is there.
    if (out)
        *out = markOf(a);
    return true;
}

bool FVDocAnnotManager::getAnnotInfoAt(const QPointF& pagePt, int page, stAnnotMark* out)
{
    return getAnnotAtPos(pagePt, page, out);
}

bool FVDocAnnotManager::deleteAnnotAtPos(const QPointF& pagePt, int page)
{
    Entry* e = hitTest(pagePt, page, nullptr);
    return e && deleteAnnot(e);
}

std::unique_ptr<fixdoc::Annotation> FVDocAnnotManager::takeAnnotAtPos(const QPointF& pagePt, int page)
{
    return takeAnnot(hitTest(pagePt, page, nullptr));
}

std::unique_ptr<fixdoc::Annotation> FVDocAnnotManager::takeAnnot(void* handle)
{
    auto a = std::make_unique<fixdoc::Annotation>();
    // Loaded before the deletion, because deleteAnnot() ends the handle. If either step fails the
    // caller gets null.
    if (!load(entryOf(handle), a.get()) || !deleteAnnot(handle))
        return nullptr;
    return a;
}

// The result is a new handle: the one from before the removal stays dead, even if the engine gives
// the same id again.
void* FVDocAnnotManager::putBackAnnot(const fixdoc::Annotation& a)
{
    return commit(a, typeOf(a));
}

// An empty result can mean no hit, a topmost annotation that is not a stamp, or a stamp stored
// without a seal id.
QString FVDocAnnotManager::getSealIdAtPos(const QPointF& pagePt, int page)
{
    fixdoc::Annotation a;
    if (!hitTest(pagePt, page, &a) || typeOf(a) != ANNOT_STAMP)
        return QString();
    return param(a, kSealParam);
}

void FVDocAnnotManager::getAnnotRectAtPos(const QPointF& pagePt, int page, QRectF& rect, QRectF& unused)
{
    Q_UNUSED(unused);
    fixdoc::Annotation a;
    // `rect` keeps the caller's value when nothing is hit.
    if (hitTest(pagePt, page, &a))
        rect = a.boundary;
}

// The common last step of adding: the engine assigns the id, with 0 for failure, and the handle
// exists before the signal goes out, so a slot can already look the annotation up.
void* FVDocAnnotManager::commit(const fixdoc::Annotation& a, int type)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return nullptr;
    const qint64 id = eng->addAnnotation(a);
    if (id == 0)
        return nullptr;
    m_doc->changeDocStatus(true);
    Entry* e = entryFor(a.page, id);
    emit addAnnotSuccess(a.page, type);
    return e;
}

// Works out shape, boundary and drawing for one annotation and commits it. Returns null for a bad
// type or page, or when the boundary ends up without area.
void* FVDocAnnotManager::addAnnot(int page, int type, const QRectF& rectIn, const QVector<QPointF>& points,
                                  const QString& text)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || type < 0 || type >= ANNOT_NONE || page < 1 || page > eng->pageCount())
        return nullptr;
    QRectF rect = rectIn.normalized();
    for (const QPointF& p : points)
        rect = rect.isNull() ? QRectF(p, QSizeF(0, 0)) : rect.united(QRectF(p, QSizeF(0, 0)));
    const stAnnotation def;
    const stAnnotation& pen = m_arg ? *m_arg : def;
    const double lw = qMax(0, pen.lineWidth);
    QPainterPath shape = shapeFor(type, rectIn.normalized(), points);
    // Only a comment mark with real text gets its text drawn; a blank one keeps the plain shape
    // from shapeFor().
    const bool comment = type == ANNOT_REVISE_COMMENT && !text.trimmed().isEmpty();
    if (comment)
        shape = commentShape(rectIn.normalized(), text, pen.fontFamily, fontUnits(pen), lw);
    if (type == ANNOT_FREETEXT) {
        // The text box grows downwards until its text fits.
        const double pad = lw + 2;
        const QPainterPath words =
            textOutline(text, pen.fontFamily, fontUnits(pen), rect.topLeft() + QPointF(pad, pad), rect.width() - 2 * pad);
        // The bottom only moves down: if the words end at y = 80 and the padding is 3, a box
        // ending at 60 is extended to 83, while one ending at 120 stays.
        if (!words.isEmpty())
            rect.setBottom(qMax(rect.bottom(), words.boundingRect().bottom() + pad));
        shape = frameOf(rect, qMax(1.0, lw / 2));
        shape.addPath(words);
    }
    if (!shape.isEmpty())
        rect = rect.united(shape.boundingRect()); // a cloud's arcs reach out of its vertices
    // Text boxes and comment marks are drawn as filled outlines that already contain their lines,
    // so they need no extra room.
    if (type != ANNOT_FREETEXT && !comment)
        rect.adjust(-lw, -lw, lw, lw); // room for the stroke
    // Has to agree with the last branch of the drawing code below, the one that strokes with `lw`.
    // A kind added to one and not to the other gets a box that does not fit its ink.
    const bool stroked = type != ANNOT_PRINT_AREA && type != ANNOT_LINK && type != ANNOT_NOTEBOX
                         && type != ANNOT_FREETEXT && !comment && !filled(type);
    if (stroked && !shape.isEmpty())
        rect = rect.united(strokeInk(shape, lw));
    if (rect.width() <= 0 || rect.height() <= 0)
        return nullptr;
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);

    fixdoc::Annotation a;
    a.page = page;
    a.type = ofdType(type);
    a.creator = pen.author;
    a.lastModDate = now;
    a.remark = text;
    a.boundary = rect;
    if (type >= ANNOT_HIGHLIGHT && type <= ANNOT_STRIKEOUT)
        a.quads = lineQuads(points);
    setParam(a, kTypeParam, QString::number(type));
    setParam(a, kCreatedParam, now);
    // Keeps the marked area as passed in, before the boundary grew, since redrawComment() starts
    // from it when the remark changes. It is stored for a blank remark too, so text added later
    // can still be drawn.
    if (type == ANNOT_REVISE_COMMENT) {
        const QRectF m = rectIn.normalized();
        setParam(a, kMarkedParam,
                 QStringLiteral("%1 %2 %3 %4 %5").arg(m.x()).arg(m.y()).arg(m.width()).arg(m.height()).arg(lw));
    }
    // These serve the screen or the program and are left out of the printed page.
    if (type == ANNOT_DISPLAY_MASK || type == ANNOT_PRINT_AREA || type == ANNOT_LINK)
        a.print = false;
    if (type != ANNOT_PRINT_AREA && type != ANNOT_LINK) {
        // Turns percent into 0 to 255: 40 becomes 102. Values outside 1 to 99, so also 0, mean
        // opaque.
        const int alpha = pen.opacity > 0 && pen.opacity < 100 ? qRound(pen.opacity * 2.55) : 255;
        const QColor colour = pen.penColor.isValid() ? pen.penColor : QColor(Qt::red);
        // Drawings are relative to the corner of the boundary: with the corner at (100, 200), the
        // page point (110, 205) becomes (10, 5).
        const QPainterPath local = shape.translated(-rect.topLeft());
        if (type == ANNOT_NOTEBOX)
            a.appearance = drawing(noteIcon(local.boundingRect()), 1, colour, QColor(255, 236, 139), alpha);
        else if (type == ANNOT_FREETEXT || comment)
            a.appearance = drawing(local, 0, QColor(), colour, alpha);
        else if (filled(type))
            a.appearance = drawing(local, 0, QColor(), colour, type == ANNOT_HIGHLIGHT ? qMin(alpha, 128) : alpha);
        else
            a.appearance = drawing(local, lw, colour, QColor(), alpha);
    }
    return commit(a, type);
}

void* FVDocAnnotManager::addStampAnnot(int page, const QRectF& rectIn, const QByteArray& picture, const QString& sealId)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const QRectF rect = rectIn.normalized();
    // Checked before the picture is added, so a refused call leaves no unused resource in the
    // document.
    if (!eng || page < 1 || page > eng->pageCount() || rect.isEmpty() || picture.isEmpty())
        return nullptr;
    // The picture becomes a document resource that the appearance shows over the whole boundary.
    const qint64 res = eng->addImageResource(picture);
    if (res == 0)
        return nullptr;
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    fixdoc::Annotation a;
    a.page = page;
    a.type = ofdType(ANNOT_STAMP);
    a.creator = m_arg ? m_arg->author : QString();
    a.lastModDate = now;
    a.boundary = rect;
    setParam(a, kTypeParam, QString::number(ANNOT_STAMP));
    setParam(a, kCreatedParam, now);
    if (!sealId.isEmpty())
        setParam(a, kSealParam, sealId);
    // The appearance has a picture and no paths, which is why strokedBox() leaves the box of a
    // stamp alone.
    a.appearance.imageId = res;
    return commit(a, ANNOT_STAMP);
}

void FVDocAnnotManager::addLinkAnnot(const QVector<QPoint>& area, int page, int kind, const QString& text,
                                     const QString& resource)
{
    // Kind 0 is a jump to the page number in `text` and 1 an address; 2 to 4 are stored as
    // parameters without an action.
    if (area.isEmpty() || kind < 0 || kind > 4)
        return;
    // Each point counts as a square of one unit, because united() ignores a rectangle without any
    // size. Points (10, 10) and (20, 15) give a box 11 wide and 6 high.
    QRectF r(area.first(), QSizeF(0, 0));
    for (const QPoint& p : area)
        r = r.united(QRectF(p, QSizeF(1, 1)));
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || page < 1 || page > eng->pageCount())
        return;
    fixdoc::Annotation a;
    a.page = page;
    a.type = QStringLiteral("Link");
    a.creator = m_arg ? m_arg->author : QString();
    a.boundary = r;
    a.print = false;
    setParam(a, kTypeParam, QString::number(ANNOT_LINK));
    setParam(a, kCreatedParam, QDateTime::currentDateTime().toString(Qt::ISODate));
    if (kind <= 1) {
        // Jumps and addresses are the format's own actions: a jump names the page itself, so it
        // follows the page through inserts and moves, and any reader follows it.
        fixdoc::DocAction act;
        act.event = QStringLiteral("CLICK");
        if (kind == 0) {
            bool ok = false;
            act.type = QStringLiteral("Goto");
            act.destType = QStringLiteral("XYZ");
            act.page = text.trimmed().toInt(&ok);
            // A link whose target page does not exist is not added at all. Nothing has reached the
            // engine yet, so there is nothing to undo.
            if (!ok || act.page < 1 || act.page > eng->pageCount())
                return;
        } else {
            act.type = QStringLiteral("URI");
            act.uri = text.trimmed();
            if (act.uri.isEmpty())
                return;
        }
        a.actions << act;
    } else {
        setParam(a, kLinkKind, QString::number(kind));
        setParam(a, kLinkText, text);
    }
    if (!resource.isEmpty())
        setParam(a, kLinkResource, resource);
    commit(a, ANNOT_LINK);
}

bool FVDocAnnotManager::followable(const QList<fixdoc::DocAction>& actions, FVDocActionManager::ActionInfo* out) const
{
    // The first action that can be followed wins; those of another type or with an unusable target
    // are passed over.
    for (const fixdoc::DocAction& d : actions) {
        FVDocActionManager::ActionInfo act;
        if (d.type == QLatin1String("Goto") && d.page >= 1 && m_doc && d.page <= m_doc->getPageCount()) {
            act.type = FVDocActionManager::GotoPage;
            act.page = d.page;
            act.pos = d.pos;
        } else if (d.type == QLatin1String("URI") && !d.uri.trimmed().isEmpty()) {
            act.type = FVDocActionManager::Uri;
            act.uri = d.uri.trimmed();
        } else {
            continue;
        }
        if (out)
            *out = act;
        return true;
    }
    return false;
}

bool FVDocAnnotManager::linkActionAt(const QPointF& pagePt, int page, FVDocActionManager::ActionInfo* out)
{
    const QList<fixdoc::Annotation> all = pageAnnotations(page);
    // Goes from the top down, and the first visible link under the point decides: if its target is
    // unusable the answer is false, and links beneath it are not tried. Unlike hitTest() there is
    // no margin.
    for (int i = all.size() - 1; i >= 0; --i) {
        const fixdoc::Annotation& a = all[i];
        if (typeOf(a) != ANNOT_LINK || !a.visible || !a.boundary.contains(pagePt))
            continue;
        // Links carry the format's Goto and URI actions; links made here by earlier versions
        // name their target in our parameters; links of other formats come with the page or
        // address the engine read from their destination or action.
        if (!a.actions.isEmpty())
            return followable(a.actions, out);
        const bool ours = !param(a, kLinkKind).isEmpty();
        // Our own links state their kind. For the others a "URI" parameter means an address, and
        // without one the link is taken as a jump to "Page".
        const int kind = ours ? param(a, kLinkKind).toInt() : !param(a, "URI").isEmpty() ? 1 : 0;
        const QString target = (ours ? param(a, kLinkText) : param(a, kind == 1 ? "URI" : "Page")).trimmed();
        FVDocActionManager::ActionInfo act;
        if (kind == 0) {
            bool ok = false;
            act.type = FVDocActionManager::GotoPage;
            act.page = target.toInt(&ok);
            // The page count may have changed since the link was made, so the target is checked
            // against the present one.
            if (!ok || act.page < 1 || !m_doc || act.page > m_doc->getPageCount())
                return false;
            const QStringList pos = param(a, "Position").split(QLatin1Char(' '));
            // A missing position splits into one empty part, so act.pos stays at its default and
            // only the page is given.
            if (!ours && pos.size() == 2)
                act.pos = QPointF(pos[0].toDouble(), pos[1].toDouble());
        } else if (kind == 1 && !target.isEmpty()) {
            act.type = FVDocActionManager::Uri;
            act.uri = target;
        } else {
            return false;
        }
        if (out)
            *out = act;
        return true;
    }
    return false;
}

void FVDocAnnotManager::addRectMask(int page, const QRectF& rect, int type)
{
    // Tested here because addAnnot() adds the pen's width around the rectangle, which would turn
    // an empty one into a small mask.
    if (rect.normalized().isEmpty())
        return;
    // Any type other than the print area becomes a rectangular mask.
    addAnnot(page, type == ANNOT_PRINT_AREA ? ANNOT_PRINT_AREA : ANNOT_RECT_MASK, rect);
}

int FVDocAnnotManager::addHandWritingAnnot(const QString& pathText, const QRectF& rectIn, int page)
{
    QPainterPath path;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    // Text that cannot be parsed adds nothing, and the caller gets 0.
    if (!eng || page < 1 || page > eng->pageCount() || !parseHandwriting(pathText, &path))
        return 0;
    const stAnnotation def;
    const stAnnotation& pen = m_arg ? *m_arg : def;
    const double lw = qMax(0, pen.lineWidth);
    // The box takes in both the given rectangle and the real outline, so strokes that leave the
    // rectangle are not cut off.
    QRectF rect = rectIn.normalized().united(path.boundingRect()).adjusted(-lw, -lw, lw, lw);
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    fixdoc::Annotation a;
    a.page = page;
    a.type = QStringLiteral("Path");
    a.creator = pen.author;
    a.lastModDate = now;
    a.boundary = rect;
    setParam(a, kTypeParam, QString::number(ANNOT_HANDWRITING));
    setParam(a, kCreatedParam, now);
    const int alpha = pen.opacity > 0 && pen.opacity < 100 ? qRound(pen.opacity * 2.55) : 255;
    // The pen engine's text is the filled outline of the strokes, not a centre line.
    a.appearance = drawing(path.translated(-rect.topLeft()), 0, QColor(), pen.penColor, alpha);
    return commit(a, ANNOT_HANDWRITING) ? 1 : 0;
}

// Removes what `pred` accepts on all pages. A refusal by the engine does not stop the run; the
// rest is still removed and the result is false.
bool FVDocAnnotManager::removeWhere(bool (*pred)(int))
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return false;
    bool ok = true;
    for (int page = 1; page <= eng->pageCount(); ++page) {
        bool any = false;
        for (const fixdoc::Annotation& a : eng->annotations(page)) {
            const int t = typeOf(a);
            if (t == kNotAnnotation || !pred(t))
                continue;
            if (eng->removeAnnotation(page, a.id)) {
                any = true;
                // take() gives null when no handle was ever made for the annotation; an existing
                // one is ended here, as deleteAnnot() does.
                if (Entry* e = m_alive.take(qMakePair(page, a.id)))
                    e->alive = false;
            } else {
                ok = false;
            }
        }
        // One status change and one signal for each page that lost something, not for each
        // annotation.
        if (any) {
            m_doc->changeDocStatus(true);
            emit deleteAnnotSuccess(page);
        }
    }
    return ok;
}

bool FVDocAnnotManager::removeAllRevisions(int) { return removeWhere(isRevision); }

bool FVDocAnnotManager::removeAllAnnots(int) { return removeWhere(isAnyType); }

void FVDocAnnotManager::clearPrintArea() { removeWhere(isPrintArea); }

QList<QRectF> FVDocAnnotManager::getPrintArea(int page)
{
    QList<QRectF> r;
    for (const fixdoc::Annotation& a : pageAnnotations(page))
        if (typeOf(a) == ANNOT_PRINT_AREA)
            r << a.boundary;
    return r;
}

QMap<int, QList<QRectF>> FVDocAnnotManager::getPrintAreas()
{
    QMap<int, QList<QRectF>> r;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    for (int page = 1; eng && page <= eng->pageCount(); ++page) {
        const QList<QRectF> areas = getPrintArea(page);
        // Pages without a print area are absent from the map, so an empty map means that the
        // document has none.
        if (!areas.isEmpty())
            r.insert(page, areas);
    }
    return r;
}

namespace {

// One read of every page's print areas on a worker, polled on its owner's thread. Going
// tells the worker to stop.
class PrintAreaRead : public QObject {
public:
    // The owner is the QObject parent, so a read still in progress is cancelled when its owner is
    // destroyed.
    PrintAreaRead(QObject* owner, FVDocAnnotManager::PrintAreasDone done)
        : QObject(owner), m_state(std::make_shared<State>()), m_done(std::move(done))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    }
    ~PrintAreaRead() override { m_state->abort = true; }

    void start(const FVDocument::AnnotJob& job, int pages)
    {
        m_budgetMs = FVDocRenderQueue::defaultBudget().msecs;
        m_clock.start();
        m_timer.start(30);
        // The worker gets the shared state and not `this`, since this object may be deleted while
        // the worker runs.
        const std::shared_ptr<State> state = m_state;
        const qint64 budget = m_budgetMs;
        FVDocRenderQueue::runOnWorker([state, job, pages, budget] {
            QElapsedTimer clock;
            clock.start();
            const auto stop = [&] { return state->abort.load() || clock.elapsed() > budget; };
            QMap<int, QList<QRectF>> got;
            for (int page = 1; page <= pages && !stop(); ++page) {
                QList<QRectF> areas;
                for (const fixdoc::Annotation& a : job(page, stop))
                    if (typeOf(a) == ANNOT_PRINT_AREA)
                        areas << a.boundary;
                if (!areas.isEmpty())
                    got.insert(page, areas);
            }
            QMutexLocker lock(&state->mutex);
            state->areas = std::move(got);
            // Areas from an interrupted run are not reported, as the missing pages would look like
            // pages without a print area.
            state->finished = !stop();
            state->ended = true;
        });
    }

private:
    struct State {
        std::atomic<bool> abort{false};
        QMutex mutex;
        bool ended = false, finished = false; // under mutex, with areas
        QMap<int, QList<QRectF>> areas;
    };

    void poll()
    {
        bool finished = false, over = false;
        QMap<int, QList<QRectF>> areas;
        {
            QMutexLocker lock(&m_state->mutex);
            finished = m_state->finished;
            // Ends the wait when the worker stopped early, or one second past the budget if it has
            // not reported.
            over = !finished && (m_state->ended || m_clock.elapsed() > m_budgetMs + 1000);
            if (finished)
                areas = m_state->areas;
        }
        if (!finished && !over)
            return;
        m_timer.stop();
        // On a timeout the worker may still be running; this makes it stop.
        m_state->abort = true;
        // Moved to the stack, so the callback runs from a local copy and cannot be called a second
        // time.
        const FVDocAnnotManager::PrintAreasDone done = std::move(m_done);
        m_done = nullptr;
        // Gone on its own, whatever `done` does with the owner.
        setParent(nullptr);
        deleteLater();
        if (done)
            done(finished, areas, finished ? QString() : FVDocAnnotManager::tr("批注过多或内容过于复杂，读取超时"));
    }

    std::shared_ptr<State> m_state;
    FVDocAnnotManager::PrintAreasDone m_done;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_budgetMs = 0;
};

} // namespace

// `done` runs once, from a timer and not from within this call. Deleting the returned object
// before then cancels the read without calling `done`; afterwards the object deletes itself, so
// the pointer must not be kept.
QObject* FVDocAnnotManager::readPrintAreasLater(QObject* owner, PrintAreasDone done)
{
    auto* read = new PrintAreaRead(owner, std::move(done));
    // Without a document the job is empty, but the page count of 0 keeps the worker from calling
    // it, and `done` gets an empty map as a success.
    read->start(m_doc ? m_doc->annotationsJob() : FVDocument::AnnotJob(), m_doc ? m_doc->getPageCount() : 0);
    return read;
}

// Does the same as refreshAnnotListLater() but on the calling thread and with no time limit, so it
// blocks until every page is read.
void FVDocAnnotManager::refreshAnnotList()
{
    m_list.clear();
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    for (int page = 1; eng && page <= eng->pageCount(); ++page)
        m_list << getPageAnnots(page);
}

int FVDocAnnotManager::annotCount() { return m_list.size(); }

stAnnotMark FVDocAnnotManager::getAnnotInfo(int index)
{
    // An index outside the list gives a default mark.
    return index >= 0 && index < m_list.size() ? m_list[index] : stAnnotMark();
}

QList<stAnnotMark> FVDocAnnotManager::getPageAnnots(int page)
{
    QList<stAnnotMark> r;
    for (const fixdoc::Annotation& a : pageAnnotations(page))
        if (typeOf(a) != kNotAnnotation)
            r << markOf(a);
    return r;
}

void FVDocAnnotManager::setAnnotVisible(void* handle, bool visible)
{
    Entry* e = entryOf(handle);
    fixdoc::Annotation a;
    // Setting the present state again is no change, so the document is not marked as modified and
    // the date is not renewed.
    if (!load(e, &a) || a.visible == visible)
        return;
    a.visible = visible;
    replace(e, a);
}

bool FVDocAnnotManager::deleteAnnot(void* handle)
{
    Entry* e = entryOf(handle);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    fixdoc::Annotation a;
    // The engine's removal comes last in the chain, so an earlier failure changes nothing, and if
    // the engine refuses the handle stays valid.
    if (!eng || !load(e, &a) || typeOf(a) == kNotAnnotation || !eng->removeAnnotation(e->page, e->id))
        return false;
    // The entry is marked dead but not freed, which is why e->page can still be read for the
    // signal below.
    e->alive = false;
    m_alive.remove(qMakePair(e->page, e->id));
    // Takes the annotation out of the snapshot too. Running backwards keeps the remaining indexes
    // right after each removal.
    for (int i = m_list.size() - 1; i >= 0; --i)
        if (m_list[i].handle == handle)
            m_list.removeAt(i);
    m_doc->changeDocStatus(true);
    emit deleteAnnotSuccess(e->page);
    return true;
}
