/*
 * Keeps an editable tree of outline nodes in step with the engine's outline. The tree is built
 * when the root is first asked for; a node edit changes it in memory and then calls commit(),
 * which writes the whole outline back from the root and marks the document changed. The root is a
 * nameless container without a parent, so renaming, linking, removing or adding siblings does
 * nothing on it. A reread replaces all nodes, so pointers to old ones must not be kept.
 */
#include "FVDocOutlineManager.h"
#include "FVDocTreeEdit.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <functional>

// ---- FVDocOutline ------------------------------------------------------

FVDocOutline::FVDocOutline(FVDocOutlineManager* manager, FVDocOutline* parent, const QString& name)
    : QObject(parent ? static_cast<QObject*>(parent) : manager), m_manager(manager), m_parent(parent), m_name(name)
{
}

int FVDocOutline::getIndex() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<FVDocOutline*>(this)) : 0;
}

FVDocOutline* FVDocOutline::insertAt(int index, const QString& name)
{
    // An index equal to the child count is allowed and appends, which is what addChild() relies
    // on.
    if (name.trimmed().isEmpty() || index < 0 || index > m_children.size())
        return nullptr;
    return FVDocTree::insertCommitted(m_children, index, new FVDocOutline(m_manager, this, name),
                                      [this] { return m_manager->commit(); });
}

FVDocOutline* FVDocOutline::insertBefore(const QString& name)
{
    return m_parent ? m_parent->insertAt(getIndex(), name) : nullptr;
}

FVDocOutline* FVDocOutline::insertAfter(const QString& name)
{
    return m_parent ? m_parent->insertAt(getIndex() + 1, name) : nullptr;
}

FVDocOutline* FVDocOutline::addChild(QString name) { return insertAt(m_children.size(), name); }

void FVDocOutline::setLink(int page, const QPointF& pos)
{
    if (!m_parent)
        return;
    m_page = page;
    m_pos = pos;
    m_manager->commit();
}

void FVDocOutline::remove()
{
    if (!m_parent)
        return;
    // Taken out of the parent's list first, so the walk in commit() no longer meets it. Its own
    // children go with it.
    m_parent->m_children.removeOne(this);
    m_manager->commit();
    deleteLater();
}

bool FVDocOutline::rename(const QString& name)
{
    if (!m_parent || name.trimmed().isEmpty())
        return false;
    m_name = name;
    // The new name stays in the tree even when the commit returns false.
    return m_manager->commit();
}

void FVDocOutline::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_manager->commit();
}

// ---- FVDocOutlineManager ----------------------------------------------

FVDocOutlineManager::FVDocOutlineManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

void FVDocOutlineManager::reload()
{
    // Nodes are QObject children of their parent node, so deleting the root frees the whole tree.
    delete m_root;
    m_root = nullptr;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    m_root = new FVDocOutline(this, nullptr, QString());
    // A std::function because the lambda has to call itself by name for nested items.
    std::function<void(FVDocOutline*, const QList<fixdoc::OutlineItem>&)> run =
        [&](FVDocOutline* parent, const QList<fixdoc::OutlineItem>& items) {
            for (const fixdoc::OutlineItem& it : items) {
                FVDocOutline* n = new FVDocOutline(this, parent, it.title);
                n->m_expanded = it.expanded;
                n->m_page = it.page;
                n->m_pos = it.pos;
                parent->m_children << n;
                run(n, it.children);
            }
        };
    run(m_root, eng->outline());
}

void FVDocOutlineManager::reread()
{
    if (!m_root)
        return;
    // The old tree is detached before reload(), which would otherwise delete it at once;
    // deleteLater() keeps its nodes alive until control returns to the event loop.
    FVDocOutline* old = m_root;
    m_root = nullptr;
    reload();
    old->deleteLater();
    emit outlineReread();
}

FVDocOutline* FVDocOutlineManager::getOutlineRoot()
{
    if (!m_root)
        reload();
    return m_root;
}

bool FVDocOutlineManager::commit()
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    // Without a loaded tree there is nothing to write, and the engine's outline must not be
    // replaced by an empty one.
    if (!eng || !m_root)
        return false;
    struct Walk {
        static QList<fixdoc::OutlineItem> run(const FVDocOutline* parent)
        {
            QList<fixdoc::OutlineItem> r;
            for (int i = 0; i < parent->childCount(); ++i) {
                const FVDocOutline* c = parent->child(i);
                fixdoc::OutlineItem it;
                it.title = c->getName();
                it.expanded = c->isExpanded();
                it.page = c->linkPageNo();
                it.pos = c->linkPos();
                it.children = run(c);
                r << it;
            }
            return r;
        }
    };
    eng->setOutline(Walk::run(m_root));
    m_doc->changeDocStatus(true);
    return true;
}

// ---- FVDocActionManager -----------------------------------------------

FVDocActionManager::FVDocActionManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

QList<FVDocActionManager::ActionInfo> FVDocActionManager::getActions(FVDocOutline* node)
{
    QList<ActionInfo> r;
    // A page of 0 or less means the node has no target, so the list stays empty.
    if (!node || node->linkPageNo() <= 0)
        return r;
    ActionInfo a;
    a.type = GotoPage;
    a.page = node->linkPageNo();
    a.pos = node->linkPos();
    r << a;
    return r;
}
