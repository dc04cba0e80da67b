/*
 * Keeps a document's bookmarks as objects, read from the engine on first use and written back as a
 * whole list after a change. The public lookups and edits call load() first; an edit changes
 * m_marks, then calls commit(), and is undone if that fails.
 */
#include "FVDocBookmarkManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

FVDocBookmarkManager::FVDocBookmarkManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

void FVDocBookmarkManager::load()
{
    if (m_loaded)
        return;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    // Set only once an engine is there, so a call made too early is tried again later.
    m_loaded = true;
    for (const fixdoc::Bookmark& b : eng->bookmarks())
        m_marks << new FVDocBookmark(this, b.name, b.type, b.page, b.pos.toPoint(), b.endPos.toPoint(),
                                     float(b.zoom));
}

void FVDocBookmarkManager::reread()
{
    if (!m_loaded)
        return;
    // Deletion waits for the event loop, so pointers still in use by the running code don't dangle
    // at once.
    for (FVDocBookmark* m : qAsConst(m_marks))
        m->deleteLater();
    m_marks.clear();
    m_loaded = false;
    load();
    emit bookmarksReread();
}

bool FVDocBookmarkManager::validPage(int page) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    return eng && page >= 1 && page <= eng->pageCount();
}

// Replaces the engine's whole list from m_marks. Positions were rounded by load(), so a stored
// 10.6 is written back as 11, even for untouched bookmarks.
bool FVDocBookmarkManager::commit()
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return false;
    QList<fixdoc::Bookmark> list;
    for (const FVDocBookmark* m : qAsConst(m_marks)) {
        fixdoc::Bookmark b;
        b.name = m->m_name;
        b.page = m->m_page;
        b.type = m->m_type.isEmpty() ? QStringLiteral("XYZ") : m->m_type;
        b.pos = m->m_pos;
        b.endPos = m->m_endPos;
        b.zoom = m->m_zoom;
        list << b;
    }
    eng->setBookmarks(list);
    m_doc->changeDocStatus(true);
    return true;
}

int FVDocBookmarkManager::getBookmarkCount()
{
    load();
    return m_marks.size();
}

FVDocBookmark* FVDocBookmarkManager::getBookmark(int index)
{
    load();
    return index >= 0 && index < m_marks.size() ? m_marks[index] : nullptr;
}

FVDocBookmark* FVDocBookmarkManager::getBookmarkByName(const QString& name)
{
    load();
    // Case matters, and the first match wins if loaded bookmarks share a name.
    for (FVDocBookmark* m : qAsConst(m_marks))
        if (m->getName() == name)
            return m;
    return nullptr;
}

FVDocBookmark* FVDocBookmarkManager::createBookmark(int, int page, const QString& name, const QPoint& pos)
{
    load();
    const QString n = name.trimmed();
    // Pages count from 1, and a name may be used only once.
    if (n.isEmpty() || !validPage(page) || getBookmarkByName(n))
        return nullptr;
    FVDocBookmark* m = new FVDocBookmark(this, n, QStringLiteral("XYZ"), page, pos, QPoint(), 0);
    // Appended before commit(), which writes whatever m_marks holds.
    m_marks << m;
    if (!commit()) {
        m_marks.removeLast();
        delete m;
        return nullptr;
    }
    return m;
}

bool FVDocBookmarkManager::removeBookmark(int index)
{
    load();
    if (index < 0 || index >= m_marks.size())
        return false;
    FVDocBookmark* m = m_marks.takeAt(index);
    if (!commit()) {
        // Goes back to its old index, so the order is unchanged after a failure.
        m_marks.insert(index, m);
        return false;
    }
    m->deleteLater();
    return true;
}
