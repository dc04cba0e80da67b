// Whole documents into OFD: pages read ahead on worker threads and written in order, with the
// source's outline, bookmarks, information and links re-pointed at the converted pages.
#include "fvbase/cores.h"
#include "core/log.h"
#include "ofd/ofd.h"

#include <QCoreApplication>
#include <QHash>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace fixdoc {
namespace {

// Outline items re-pointed at the converted pages; items whose page was left out go, unless
// something under them stays (they then keep their title without a target).
QList<OutlineItem> remapOutline(const QList<OutlineItem>& items, const QHash<int, int>& pageMap)
{
    QList<OutlineItem> out;
    for (const OutlineItem& it : items) {
        OutlineItem o = it;
        o.children = remapOutline(it.children, pageMap);
        const int to = pageMap.value(it.page, 0);
        const bool titleOnly = it.page == 0 && it.children.isEmpty();
        if (to == 0 && o.children.isEmpty() && !titleOnly)
            continue;
        o.page = to;
        o.pos = to ? it.pos : QPointF();
        out << o;
    }
    return out;
}

const int kConvertPackLevel = 6;

// How often a writer waiting for a page asks whether the conversion was given up.
const int kAskEveryMs = 50;

// Threads reading pages for one conversion: past a few, the writer is the slower side.
const int kMaxReaders = 3;

// A PDF's pages read as drawing objects on worker threads ahead of the writer, which takes
// them in list order: poppler's reading of the next pages overlaps the writing of this one.
// Reads stay at most a few pages ahead, so memory holds a few pages' content at a time
// whatever the document's length; each stops at the page's budget. Destruction stops the
// workers and waits for them.
class ContentPrefetch {
public:
    ContentPrefetch(const Document& source, const QList<int>& pages, int workers, const PageBudget& budget)
        : m_source(source), m_pages(pages), m_ahead(workers + 1), m_budget(budget), m_slots(size_t(pages.size()))
    {
        try {
            for (int i = 0; i < workers; ++i)
                m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer readers where the system gives no more threads; none: the writer reads.
        }
    }
    ~ContentPrefetch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    // Whether any reader runs (the system may give no thread).
    bool running() const { return !m_threads.empty(); }
    // Entry `index` of the page list, read as sourcePageContent reads it, and the time its read
    // took; waits for it. Entries are taken once each, in order. `givenUp` is asked while
    // waiting: true stops every read.
    bool take(int index, pagemodel::PageContent* out, QString* why, qint64* spentMs,
              const std::function<bool()>& givenUp)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_taken = index + 1;
        m_wake.notify_all();
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(kAskEveryMs),
                                [&] { return m_slots[size_t(index)].ready; })) {
            if (m_stop)
                continue;
            // Asked without the lock: the readers store their pages meanwhile.
            lock.unlock();
            const bool stop = givenUp();
            lock.lock();
            if (stop) {
                m_stop = true;
                m_wake.notify_all();
            }
        }
        Slot s = std::move(m_slots[size_t(index)]);
        m_slots[size_t(index)] = Slot();
        *out = std::move(s.content);
        *why = std::move(s.why);
        *spentMs = s.spentMs;
        return s.ok;
    }

private:
    struct Slot {
        bool ready = false;
        bool ok = false;
        pagemodel::PageContent content;
        QString why;
        qint64 spentMs = 0;
    };
    void work()
    {
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // A page listed twice is read by one thread at a time: a read fills that page's
                // own caches in poppler (its annotation list).
                m_wake.wait(lock, [&] {
                    return m_stop || m_next >= m_pages.size()
                           || (m_next < m_taken + m_ahead && !m_reading.contains(m_pages[m_next]));
                });
                if (m_stop || m_next >= m_pages.size())
                    return;
                index = m_next++;
                m_reading.insert(m_pages[index]);
            }
            Slot s;
            {
                const PageSpend spend(m_budget);
                const std::function<bool()> stop = [this, &spend] { return m_stop.load() || spend.over(); };
                s.ok = sourcePageContent(m_source, m_pages[index], &s.content, &s.why, &stop);
                if (!s.ok && !m_stop && spend.over()) {
                    s.content.undrawable = true;
                    s.why = QStringLiteral("past its budget");
                }
                s.spentMs = spend.elapsedMs();
            }
            s.ready = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_reading.remove(m_pages[index]);
                m_slots[size_t(index)] = std::move(s);
            }
            m_wake.notify_all();
        }
    }

    const Document& m_source;
    const QList<int> m_pages;
    const int m_ahead; // entries read beyond the one the writer waits for
    const PageBudget m_budget;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Slot> m_slots;
    int m_next = 0;  // the next entry a worker reads
    int m_taken = 0; // entries the writer has asked for
    QSet<int> m_reading; // source pages being read now
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

namespace {

enum class Carried { Done, Cancelled, Failed };

// Fonts are cut down once every page that draws them is in, whichever source it came from: a
// program that several sources share is then stored once.
struct FontCuts {
    OfdBackend* ofd;
    explicit FontCuts(OfdBackend* o) : ofd(o) { ofd->importer().deferFontCuts(true); }
    ~FontCuts()
    {
        ofd->importer().deferFontCuts(false);
        ofd->importer().finishImportedFonts();
    }
};

// The source's bookmarks re-pointed at the converted pages; those whose page was left out go,
// counted in `rep`.
QList<Bookmark> remapBookmarks(const QList<Bookmark>& marks, const QHash<int, int>& pageMap, ConvertReport& rep)
{
    QList<Bookmark> out;
    for (Bookmark b : marks) {
        b.page = pageMap.value(b.page, 0);
        if (b.page == 0) {
            ++rep.bookmarksDropped;
            continue;
        }
        out << b;
    }
    return out;
}

// The links of a converted PDF or image page `from`, now page `to`, as the format's own links
// on it; go-tos re-pointed at the converted pages. Links that lead nowhere then are counted in `rep`.
void carryLinks(OfdBackend* ofd, const Document& source, int from, int to, const QHash<int, int>& pageMap,
                ConvertReport& rep)
{
    for (const Annotation& a : source.annotations(from)) {
        if (a.type != QLatin1String("Link"))
            continue;
        QList<DocAction> actions;
        for (DocAction act : a.actions) {
            if (act.type == QLatin1String("Goto")) {
                act.page = pageMap.value(act.page, 0);
                if (act.page == 0)
                    continue;
            } else if (act.type != QLatin1String("URI") || act.uri.isEmpty()) {
                continue;
            }
            actions << act;
        }
        if (actions.isEmpty()) {
            ++rep.linksDropped;
            continue;
        }
        // Any OFD reader follows it.
        Annotation link;
        link.page = to;
        link.type = QStringLiteral("Link");
        link.print = false;
        link.boundary = a.boundary;
        link.actions = actions;
        if (!ofd->annots().addAnnotation(link))
            ++rep.linksDropped;
    }
}

// `pages` of `source` appended to `ofd` after its first `at - 1` pages, with their links; the
// source's outline and bookmarks re-pointed at them go to *outline and *bookmarks. `progress`
// is told of pages done counting from `doneBefore` of `total`; source pages that came in as
// pictures are noted in `rep` as the pages they became when `asPlaced`, else as source pages.
Carried carrySource(OfdBackend* ofd, const Document& source, const QList<int>& pages, int at, int doneBefore, int total,
                    bool asPlaced, const ConvertProgress& progress, const PageBudget& budget, ConvertReport& rep,
                    QList<OutlineItem>* outline, QList<Bookmark>* bookmarks, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Carried::Failed;
    };
    const bool fromOfd = source.format() == Format::Ofd;
    const int count = pages.size();
    ConvertReport met;
    if (fromOfd) {
        // OFD pages share their document's resources: they come over in one go.
        ConvertReport one;
        if (!ofd->insertPages(at, source, pages, &one))
            return fail(QCoreApplication::translate("fixdoc", "页面转换失败"));
        for (int p : one.annotationPages)
            rep.annotationPages << (asPlaced ? at + pages.indexOf(p) : p);
        if (progress && !progress(doneBefore + count, total))
            return Carried::Cancelled;
    } else {
        // Pages are read on the other cores while this thread writes them, in list order.
        const int workers = qMin(fvbase::usableCores() - 1, kMaxReaders);
        std::unique_ptr<ContentPrefetch> ahead;
        if (source.format() == Format::Pdf && workers > 0 && count > 1)
            ahead.reset(new ContentPrefetch(source, pages, workers, budget));
        if (ahead && !ahead->running())
            ahead.reset();
        for (int i = 0; i < count; ++i) {
            // Asked inside the page too, with the pages done so far: a stop reaches a long page.
            bool gaveUp = false;
            const std::function<bool()> givenUp = [&, i] {
                gaveUp = gaveUp || (progress && !progress(doneBefore + i, total));
                return gaveUp;
            };
            PageContentReader read;
            if (ahead)
                read = [&ahead, &givenUp, i](int, pagemodel::PageContent* out, QString* why, qint64* spentMs) {
                    return ahead->take(i, out, why, spentMs, givenUp);
                };
            ConvertReport one;
            const bool inserted = ofd->insertPages(at + i, source, {pages[i]}, &one, read, &givenUp, budget);
            if (gaveUp)
                return Carried::Cancelled;
            if (!inserted)
                return fail(QCoreApplication::translate("fixdoc", "第 %1 页转换失败").arg(pages[i]));
            for (int p : one.picturePages)
                rep.picturePages << (asPlaced ? at + i : p);
            for (int p : one.blankPages)
                rep.blankPages << (asPlaced ? at + i : p);
            rep.pictureAreas += one.pictureAreas;
            rep.boxedTextClips += one.boxedTextClips;
            if (progress && !progress(doneBefore + i + 1, total))
                return Carried::Cancelled;
        }
    }

    // Source page -> converted page (the first where a page is listed twice).
    QHash<int, int> pageMap;
    for (int i = count - 1; i >= 0; --i)
        pageMap.insert(pages[i], at + i);
    // Positions stay as they are: every format measures pages in the same page units.
    *outline = remapOutline(source.outline(), pageMap);
    *bookmarks = remapBookmarks(source.bookmarks(), pageMap, rep);

    // An OFD's links came with its pages' annotations.
    if (!fromOfd)
        for (int i = 0; i < count; ++i)
            carryLinks(ofd, source, pages[i], at + i, pageMap, rep);
    rep.signaturesDropped = rep.signaturesDropped || !source.signatures().isEmpty();
    rep.attachmentsDropped = rep.attachmentsDropped || !source.attachments().isEmpty();
    return Carried::Done;
}

// The document information of `from` on `ofd`, its identifier and the format's own entries kept.
void carryInfo(OfdBackend* ofd, const Document& from)
{
    const DocInfo src = from.docInfo();
    DocInfo info = ofd->docInfo();
    info.title = src.title;
    info.author = src.author;
    info.subject = src.subject;
    info.abstract = src.abstract;
    info.keywords = src.keywords;
    info.creator = src.creator;
    info.creatorVersion = src.creatorVersion;
    // setDocInfo stores them as the format's dates.
    info.creationDate = src.creationDate;
    info.modDate = src.modDate;
    ofd->setDocInfo(info);
}

// The new OFD that conversions fill, written fast; null with *error set when it cannot be made.
std::unique_ptr<Document> newConverted(OfdBackend** ofd, QString* error)
{
    std::unique_ptr<Document> out = Document::createOfd(QSizeF(210, 297), 1, error);
    if (!out)
        return nullptr;
    *ofd = editableOfd(*out);
    if (!*ofd) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法创建 OFD 文档");
        return nullptr;
    }
    // zlib's default level: on converted pages (runs of like markup) it is about as fast as the
    // fastest and a fifth smaller.
    (*ofd)->setPackLevel(kConvertPackLevel);
    return out;
}

} // namespace

std::unique_ptr<Document> Document::convertToOfd(const Document& source, const QList<int>& pages,
                                                 const ConvertProgress& progress, ConvertReport* report, QString* error,
                                                 const PageBudget& budget)
{
    ConvertReport local;
    ConvertReport& rep = report ? *report : local;
    rep = ConvertReport();
    auto fail = [&](const QString& why) -> std::unique_ptr<Document> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (pages.isEmpty())
        return fail(QCoreApplication::translate("fixdoc", "没有要转换的页面"));
    for (int p : pages)
        if (p < 1 || p > source.pageCount())
            return fail(QCoreApplication::translate("fixdoc", "页码超出范围"));
    OfdBackend* ofd = nullptr;
    std::unique_ptr<Document> out = newConverted(&ofd, error);
    if (!out)
        return nullptr;
    QList<OutlineItem> outline;
    QList<Bookmark> bookmarks;
    Carried c;
    {
        FontCuts cuts(ofd);
        c = carrySource(ofd, source, pages, 1, 0, pages.size(), false, progress, budget, rep, &outline, &bookmarks,
                        error);
    }
    if (c == Carried::Cancelled)
        rep.cancelled = true;
    if (c != Carried::Done)
        return nullptr;
    // The blank page the new document was made with.
    if (!ofd->deletePage(ofd->pageCount()))
        return fail(QCoreApplication::translate("fixdoc", "页面转换失败"));
    if (!outline.isEmpty())
        ofd->setOutline(outline);
    if (!bookmarks.isEmpty())
        ofd->setBookmarks(bookmarks);
    carryInfo(ofd, source);
    return out;
}

std::unique_ptr<Document> Document::convertToOfd(const QList<const Document*>& sources, const ConvertProgress& progress,
                                                 ConvertReport* report, QString* error, int* failedSource,
                                                 const PageBudget& budget)
{
    ConvertReport local;
    ConvertReport& rep = report ? *report : local;
    rep = ConvertReport();
    if (failedSource)
        *failedSource = -1;
    int total = 0;
    for (const Document* d : sources)
        total += d ? d->pageCount() : 0;
    if (sources.isEmpty() || sources.contains(nullptr) || total < 1) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "没有要转换的页面");
        return nullptr;
    }
    OfdBackend* ofd = nullptr;
    std::unique_ptr<Document> out = newConverted(&ofd, error);
    if (!out)
        return nullptr;
    QList<OutlineItem> outline;
    QList<Bookmark> bookmarks;
    int done = 0;
    std::unique_ptr<FontCuts> cuts(new FontCuts(ofd));
    for (int k = 0; k < sources.size(); ++k) {
        const Document& source = *sources[k];
        QList<int> pages;
        for (int p = 1; p <= source.pageCount(); ++p)
            pages << p;
        QList<OutlineItem> own;
        QList<Bookmark> ownMarks;
        const Carried c = pages.isEmpty() ? Carried::Done
                                          : carrySource(ofd, source, pages, done + 1, done, total, true, progress,
                                                        budget, rep, &own, &ownMarks, error);
        if (c == Carried::Cancelled)
            rep.cancelled = true;
        if (c == Carried::Failed && failedSource)
            *failedSource = k;
        if (c != Carried::Done)
            return nullptr;
        // Each source's outline and bookmarks after the one before, in the order the sources came.
        outline += own;
        bookmarks += ownMarks;
        done += pages.size();
    }
    cuts.reset();
    if (!ofd->deletePage(ofd->pageCount())) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面转换失败");
        return nullptr;
    }
    if (!outline.isEmpty())
        ofd->setOutline(outline);
    if (!bookmarks.isEmpty())
        ofd->setBookmarks(bookmarks);
    carryInfo(ofd, *sources.first());
    return out;
}

} // namespace fixdoc
