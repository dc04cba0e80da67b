/*
 * Holds one bookmark and edits it in place: a change goes into the fields first, then the
 * manager's commit() runs, and a failed commit puts the old values back.
 */
#include "FVDocBookmark.h"
#include "FVDocBookmarkManager.h"

FVDocBookmark::FVDocBookmark(FVDocBookmarkManager* manager, const QString& name, const QString& type, int page,
                             const QPoint& pos, const QPoint& endPos, float zoom)
    : QObject(manager), m_manager(manager), m_name(name), m_type(type), m_page(page), m_pos(pos),
      m_endPos(endPos), m_zoom(zoom)
{
}

bool FVDocBookmark::rename(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    if (n == m_name)
        return true;
    // Comes after the same-name test, since the lookup could otherwise find this very bookmark and
    // refuse.
    if (m_manager->getBookmarkByName(n))
        return false;
    const QString old = m_name;
    m_name = n;
    if (!m_manager->commit()) {
        m_name = old;
        return false;
    }
    return true;
}

bool FVDocBookmark::resetPosition(int page, const QPoint& pos)
{
    // Checked before any field changes, so a refused page needs no rollback.
    if (!m_manager->validPage(page))
        return false;
    const int oldPage = m_page;
    const QPoint oldPos = m_pos;
    m_page = page;
    m_pos = pos;
    if (!m_manager->commit()) {
        m_page = oldPage;
        m_pos = oldPos;
        return false;
    }
    return true;
}
