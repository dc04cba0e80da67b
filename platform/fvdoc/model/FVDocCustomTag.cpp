/*
 * Keeps a tree of named tags linked to page objects. A change to the tree or the links is made in
 * memory first, passed to the manager's commit(), and undone when that fails. The text behind a
 * tag's links is copied from the text manager on first use and dropped when the links are set
 * again.
 */
#include "FVDocCustomTag.h"
#include "FVDocCustomTagManager.h"
#include "FVDocTextManager.h"
#include "FVDocTreeEdit.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QRegularExpression>

FVDocCustomTag::FVDocCustomTag(FVDocCustomTagManager* manager, FVDocCustomTag* parent, const QString& name)
    : QObject(parent ? static_cast<QObject*>(parent) : manager), m_manager(manager), m_parent(parent), m_name(name)
{
}

FVDocCustomTag::~FVDocCustomTag() { dropText(); }

void FVDocCustomTag::dropText()
{
    FVDocTextManager::freeChain(m_textInfo);
    m_textInfo = nullptr;
}

int FVDocCustomTag::getIndex() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<FVDocCustomTag*>(this)) : 0;
}

// Page numbers start at 1 here, so 0 tells that the tag has no link.
int FVDocCustomTag::linkPageNo() const { return m_links.isEmpty() ? 0 : m_links.first().first; }

QPoint FVDocCustomTag::linkPos()
{
    const FVTextInfo* t = linkTextInfo();
    return t ? t->rect.topLeft().toPoint() : QPoint();
}

FVDocCustomTag* FVDocCustomTag::insertAt(int index, const QString& name)
{
    // Tag names become element names.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_\\x{80}-\\x{FFFF}][\\w.\\-:\\x{80}-\\x{FFFF}]*$"));
    // An index equal to the child count is allowed and appends. A name such as "1a" is refused,
    // because a digit may not come first.
    if (!valid.match(name).hasMatch() || index < 0 || index > m_children.size())
        return nullptr;
    return FVDocTree::insertCommitted(m_children, index, new FVDocCustomTag(m_manager, this, name),
                                      [this] { return m_manager->commit(); });
}

FVDocCustomTag* FVDocCustomTag::insertBefore(const QString& name)
{
    return m_parent ? m_parent->insertAt(getIndex(), name) : nullptr;
}

FVDocCustomTag* FVDocCustomTag::insertAfter(const QString& name)
{
    return m_parent ? m_parent->insertAt(getIndex() + 1, name) : nullptr;
}

FVDocCustomTag* FVDocCustomTag::addChild(QString name) { return insertAt(m_children.size(), name); }

void FVDocCustomTag::setLinkObject(int page, int objectId, bool append)
{
    fixdoc::Document* eng = m_manager->document() ? m_manager->document()->engine() : nullptr;
    if (!eng || page < 1 || page > eng->pageCount() || objectId <= 0)
        return;
    const auto old = m_links;
    if (!append)
        m_links.clear();
    const QPair<int, qint64> link(page, objectId);
    if (!m_links.contains(link))
        m_links << link;
    // Dropped even if the commit then fails: linkTextInfo() builds the copy again from whichever
    // links remain.
    dropText();
    if (!m_manager->commit())
        m_links = old;
}

void FVDocCustomTag::remove()
{
    if (!m_parent)
        return;
    const int at = getIndex();
    m_parent->m_children.removeAt(at);
    if (!m_manager->commit()) {
        m_parent->m_children.insert(at, this);
        return;
    }
    // Deferred, so that a caller still working with this tag in the current event does not hold a
    // dead pointer. Its child tags are QObject children and go with it.
    deleteLater();
}

FVTextInfo* FVDocCustomTag::linkTextInfo()
{
    if (m_textInfo || m_links.isEmpty())
        return m_textInfo;
    FVDocTextManager* tm = m_manager->document() ? m_manager->document()->getTextManager() : nullptr;
    if (!tm)
        return nullptr;
    FVTextInfo** tail = &m_textInfo;
    for (const auto& link : qAsConst(m_links)) {
        for (const FVTextInfo* r = tm->getPageText(link.first); r; r = r->next) {
            if (r->objectId != link.second)
                continue;
            FVTextInfo* c = new FVTextInfo(*r);
            // The copied pointers lead into the page's own chain, so they are cut before the copy
            // joins this tag's chain, which dropText() frees.
            c->next = c->matchLink = nullptr;
            *tail = c;
            tail = &c->next;
        }
    }
    return m_textInfo;
}
