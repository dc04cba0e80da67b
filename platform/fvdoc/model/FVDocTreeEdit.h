#pragma once
// The one edit the outline and custom tag trees share: a new node stays only once the document took it.
#include <QList>

namespace FVDocTree {

// Puts `node` at `index` of `children` and keeps it when `commit` (writing the tree into the
// document) succeeds; otherwise takes it out again and deletes it. The node, or null.
template <typename Node, typename Commit>
Node* insertCommitted(QList<Node*>& children, int index, Node* node, Commit commit)
{
    children.insert(index, node);
    if (!commit()) {
        children.removeAt(index);
        delete node;
        return nullptr;
    }
    return node;
}

} // namespace FVDocTree
