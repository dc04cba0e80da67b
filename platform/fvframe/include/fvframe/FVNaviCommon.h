#pragma once
// Small pieces every navigation view shares: the menu look, the edit permission, the
// title label, the icon buttons and the model addresses kept in tree rows.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class FVDocument;
class FVDocViewScene;
class FVButton;
class FVPushButton;
class QLabel;
class QAction;
class QMenu;
class QPoint;
class QPointF;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace FVNavi {

// Theme file for a relative resource name; empty without a theme.
QString themeResource(const QString& name);
// The views' context-menu style sheet (sizes scaled).
QString menuStyle();
// A styled menu; owned by the caller (parent may be null).
QMenu* newMenu(QWidget* parent);
// Runs the menu at the given screen point through the kit's menu seam; null when dismissed.
QAction* runMenu(QMenu* menu, const QPoint& globalPos);

// The document's edit permission; granted when there is no document.
bool editPermitted(const FVDocument* doc);
// "提示" / "当前文档不允许编辑".
void refuseEdit(QWidget* parent);

// The grey centred title at the top of a view; maxHeight is the style's max-height.
QLabel* newTitle(QWidget* parent, const QString& text, int maxHeight);
// One of the small icon buttons of a view ("panel/nav_add.svg" and the like).
FVPushButton* newIconButton(QWidget* parent, const QString& icon, const QString& tip);

// A navigation tab of `size` square pixels: `image` for state 0, `hover` for states 3 and 1
// (theme names; a name the theme lacks draws nothing), on a transparent ground. Unparented.
FVButton* newTabButton(int size, const QString& image, const QString& hover, Qt::Alignment alignment);

// Nearest integer, halves upward (-2.5 gives -2).
int roundHalfUp(double v);

// The model object a row stands for (Qt::UserRole of column 0); null for 0 or no row.
template <typename T>
T* rowObject(const QTreeWidgetItem* row);
void setRowObject(QTreeWidgetItem* row, const void* object);
quint64 rowAddress(const QTreeWidgetItem* row);

// Where a node made by an edit command goes relative to the row it was asked on.
enum class Place { LastChild, Before, After };
// Makes the row for a new node `object` named `name` next to `row` and makes it current.
// Top-level siblings go to `newIndex` (the new node's own index among its siblings).
QTreeWidgetItem* addRowFor(QTreeWidget* tree, QTreeWidgetItem* row, Place place, const QString& name,
                           const void* object, int newIndex);
// Makes the row standing for `object` current; false when there is none.
bool selectRowFor(QTreeWidget* tree, const void* object);
// Deletes a row with its children.
void deleteRow(QTreeWidget* tree, QTreeWidgetItem* row);
// A row showing `text`, the last child of `parent`, or the last top-level row of `tree` without one.
QTreeWidgetItem* addTextRow(QTreeWidget* tree, const QString& text, QTreeWidgetItem* parent);
// A row for `object` named `name`, the last child of `parent`.
QTreeWidgetItem* addObjectRow(QTreeWidgetItem* parent, const QString& name, const void* object);

// Rows for the children of the model node `node` under `parent`, theirs below them; `each` sees
// every new row with its node once the row is in the tree, before the rows below it are made.
template <typename Node, typename Each>
void addChildRows(Node* node, QTreeWidgetItem* parent, Each each)
{
    for (int i = 0; i < node->childCount(); ++i) {
        Node* child = node->child(i);
        if (!child)
            continue;
        QTreeWidgetItem* row = addObjectRow(parent, child->getName(), child);
        each(row, child);
        addChildRows(child, row, each);
    }
}

// Makes the model node `name` at `place` (LastChild: the last child of `node`; Before, After: its
// sibling) and shows it next to `row`, the row of `node` (null for the invisible root). A change
// that rebuilt the view (`rebuilds`, the view's count of them, moved on) only selects the new row.
// Null when the model refused the name.
template <typename Node>
Node* addNodeRow(QTreeWidget* tree, QTreeWidgetItem* row, Node* node, Place place, const QString& name,
                 const quint64& rebuilds)
{
    const quint64 before = rebuilds;
    Node* created = place == Place::Before  ? node->insertBefore(name)
                    : place == Place::After ? node->insertAfter(name)
                                            : node->addChild(name);
    if (!created)
        return nullptr;
    if (rebuilds != before)
        selectRowFor(tree, created); // the rebuilt tree already shows it
    else
        addRowFor(tree, row, place, name, created, created->getIndex());
    return created;
}

} // namespace FVNavi

template <typename T>
T* FVNavi::rowObject(const QTreeWidgetItem* row)
{
    return reinterpret_cast<T*>(static_cast<quintptr>(rowAddress(row)));
}

struct stAnnotMark;
class FVDocAnnotManager;

namespace FVNavi {

// Disconnects, then connects: one connection however often a view refreshes.
template <typename S, typename Signal, typename R, typename Slot>
void reconnect(S* sender, Signal signal, R* receiver, Slot slot)
{
    QObject::disconnect(sender, signal, receiver, slot);
    QObject::connect(sender, signal, receiver, slot);
}

// The name of an annotation kind (enAnnotType) as the ribbon calls it; empty for revision marks.
QString annotKindName(int type);
// An annotation's row of `type`: its kind and creator with a check box for its visibility and its
// handle under Qt::UserRole, above two rows with its local time and its text. Owned by the caller.
QTreeWidgetItem* newAnnotRow(const stAnnotMark& r, int type);
// Shows or hides the annotation of `row` by its check box, turns the page view to it and selects it.
void turnToAnnotRow(FVDocViewScene* scene, FVDocAnnotManager* m, QTreeWidgetItem* row);

} // namespace FVNavi
