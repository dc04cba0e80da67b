/*
 * Turns the engine's page characters into linked records and finds text in them. Page chains and
 * the whole-document chain are built on first demand and stay owned by the manager until
 * invalidate() frees them. Searches flatten a chain into a string, map each hit back to its
 * records and return copies, which belong to the caller. Within a chain, next joins the
 * characters, while matchLink leads from the first record of one match to the first record of the
 * following match.
 */
#include "FVDocTextManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

FVDocTextManager::FVDocTextManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocTextManager::~FVDocTextManager() { invalidate(); }

// Pointers handed out earlier by getPageText() and wholeText() dangle after this; the copies
// returned by searches stay valid.
void FVDocTextManager::invalidate()
{
    for (FVTextInfo* c : m_pages)
        freeChain(c);
    m_pages.clear();
    freeChain(m_whole);
    m_whole = nullptr;
}

// Follows next only. matchLink is left alone, so freeing one match keeps the others.
void FVDocTextManager::freeChain(FVTextInfo* first)
{
    while (first) {
        FVTextInfo* n = first->next;
        delete first;
        first = n;
    }
}

FVTextInfo* FVDocTextManager::copyChain(const FVTextInfo* first)
{
    FVTextInfo* head = nullptr;
    FVTextInfo** tail = &head;
    for (; first; first = first->next) {
        FVTextInfo* c = new FVTextInfo(*first);
        // The copied links still lead into the source chain; the loop relinks next, and matchLink
        // stays null.
        c->next = nullptr;
        c->matchLink = nullptr;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

FVTextInfo* FVDocTextManager::buildPage(int page) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || page < 1 || page > eng->pageCount())
        return nullptr;
    return chainOf(page, eng->pageText(page));
}

// One record per UTF-16 unit; a character of two units shares its rectangle.
FVTextInfo* FVDocTextManager::chainOf(int page, const QList<fixdoc::TextChar>& chars)
{
    FVTextInfo* head = nullptr;
    FVTextInfo** tail = &head;
    for (const fixdoc::TextChar& ch : chars) {
        // One record per unit makes a record's place in the chain equal to its place in the string
        // built by matchesIn().
        for (const QChar u : ch.text) {
            FVTextInfo* r = new FVTextInfo;
            r->pageNo = page;
            r->charCode = u.unicode();
            r->rect = ch.rect;
            r->objectId = int(ch.objectId);
            *tail = r;
            tail = &r->next;
        }
    }
    return head;
}

FVTextInfo* FVDocTextManager::getPageText(int page)
{
    auto it = m_pages.find(page);
    if (it != m_pages.end())
        return it.value();
    // A page without text gives null, which is not cached, so such a page is read again on the
    // next call.
    FVTextInfo* c = buildPage(page);
    if (c)
        m_pages.insert(page, c);
    return c;
}

FVTextInfo* FVDocTextManager::wholeText()
{
    if (m_whole)
        return m_whole;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return nullptr;
    // The engine reads the pages a few ahead on the usable cores, as a search does.
    FVTextInfo** tail = &m_whole;
    // tail outlives the single callback, so a page is appended where the last one ended; a page
    // without text leaves it unmoved.
    eng->readPageTexts(1, eng->pageCount(), [&](int page, const QList<fixdoc::TextChar>& chars) {
        *tail = chainOf(page, chars);
        while (*tail)
            tail = &(*tail)->next;
    });
    return m_whole;
}

QString FVDocTextManager::wholeString() const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return QString();
    QString all;
    eng->readPageTexts(1, eng->pageCount(), [&all](int, const QList<fixdoc::TextChar>& chars) {
        for (const fixdoc::TextChar& ch : chars)
            all += ch.text;
    });
    return all;
}

QList<FVTextInfo*> FVDocTextManager::matches(const QString& text, int page, bool matchCase)
{
    if (text.isEmpty())
        return {};
    // A search keeps no page's records: one page's at a time, whatever the document's length.
    FVTextInfo* own = m_pages.contains(page) ? nullptr : buildPage(page);
    // A cached page is searched in place and must not be freed: own is null then, and freeChain()
    // accepts null.
    const QList<FVTextInfo*> out = matchesIn(text, own ? own : m_pages.value(page), matchCase);
    freeChain(own);
    return out;
}

QList<FVTextInfo*> FVDocTextManager::matchesIn(const QString& text, const FVTextInfo* chain, bool matchCase)
{
    QList<FVTextInfo*> out;
    QVector<const FVTextInfo*> recs;
    QString s;
    for (const FVTextInfo* r = chain; r; r = r->next) {
        recs << r;
        s += QChar(ushort(r->charCode & 0xffff));
    }
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Hits do not overlap: "aa" in "aaaa" is found at 0 and 2. text must not be empty, or the
    // search would stay at one position forever; both callers check this.
    for (int at = s.indexOf(text, 0, cs); at >= 0; at = s.indexOf(text, at + text.size(), cs)) {
        FVTextInfo* head = nullptr;
        FVTextInfo** tail = &head;
        for (int i = at; i < at + text.size(); ++i) {
            FVTextInfo* c = new FVTextInfo(*recs[i]);
            c->next = c->matchLink = nullptr;
            *tail = c;
            tail = &c->next;
        }
        if (!out.isEmpty())
            out.last()->matchLink = head;
        out << head;
    }
    return out;
}

FVTextInfo* FVDocTextManager::searchPage(const QString& text, int page, int, bool flag, int)
{
    QList<FVTextInfo*> all = matches(text, page, flag);
    if (all.isEmpty())
        return nullptr;
    FVTextInfo* first = all.takeFirst();
    // The match it points to is about to be freed, so the link has to go.
    first->matchLink = nullptr;
    for (FVTextInfo* c : all)
        freeChain(c);
    return first;
}

QList<FVTextInfo*> FVDocTextManager::searchDoc(const QString& text, int, int)
{
    QList<FVTextInfo*> out;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || text.isEmpty())
        return out;
    // Pages stream past: the engine reads a few ahead and keeps none, so memory stays that of a
    // few pages whatever the document's length.
    eng->readPageTexts(1, eng->pageCount(), [&](int page, const QList<fixdoc::TextChar>& chars) {
        FVTextInfo* own = m_pages.contains(page) ? nullptr : chainOf(page, chars);
        const QList<FVTextInfo*> m = matchesIn(text, own ? own : m_pages.value(page), false);
        freeChain(own);
        // matchesIn() has linked the hits within this page; this joins them to the last hit of the
        // earlier callbacks.
        if (!m.isEmpty() && !out.isEmpty())
            out.last()->matchLink = m.first();
        out << m;
    });
    return out;
}
