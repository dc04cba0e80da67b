/*
 * Feeds the package's components, outline, attachments and signatures to Qt tree views as
 * one-column models. The shared base turns node pointers into model indexes and back, asking a
 * subclass for children, parents and row positions, so each index carries its node as the internal
 * pointer. The component and outline models walk the document's own nodes, while the attachment
 * and signature models walk rows they copy in init() and own. Either way an index holds a raw
 * pointer, so a model must be reset when the nodes behind it are replaced. The view classes are
 * plain tree views, except that the signature view sizes its rows by their text.
 */
#include "OPGTreeModels.h"

#include "ContentComponent.h"
#include "FVSignTime.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"

#include <QFileInfo>
#include <QStyledItemDelegate>
#include <QIcon>
#include <QSize>

namespace {

// Without a current theme this gives an empty icon, so rows still show their text.
QIcon themeIcon(const QString& name)
{
    FVTheme* theme = FVThemeManager::instance()->theme();
    return theme ? QIcon(theme->resource(name)) : QIcon();
}

// The type icon of a component row; none for other kinds.
QVariant componentIcon(const ContentComponent* c)
{
    switch (c->type()) {
    case ContentComponent::OFD: return themeIcon(QStringLiteral("ofd.png"));
    case ContentComponent::PDF: return themeIcon(QStringLiteral("pdf.png"));
    case ContentComponent::OPG: return themeIcon(QStringLiteral("opg.png"));
    default: return QVariant();
    }
}

} // namespace

// ---- shared navigation ----

OPGTreeModelBase::OPGTreeModelBase(OPGDocument* document) : QAbstractItemModel(nullptr), m_doc(document) {}

// The node pointer stored in the index is what parent(), rowCount() and data() later cast back, so
// childAt() must return the same pointer type that the subclass casts to.
QModelIndex OPGTreeModelBase::index(int row, int column, const QModelIndex& parent) const
{
    // An invalid parent stands for the hidden root, so top-level rows are the root's children.
    void* node = parent.isValid() ? parent.internalPointer() : rootNode();
    // Rows past the end get no index at all, so that views never hold one without a node.
    if (!node || row < 0 || column != 0 || row >= childCount(node))
        return QModelIndex();
    return createIndex(row, column, childAt(node, row));
}

// Builds the parent's index by finding the parent's own row under the grandparent. Take a root
// with rows A and B, and C under B: for C, up is B, grand is the root and rowOf() gives 1, so the
// result is row 1 holding B. For B, up is the root and the result is an invalid index.
QModelIndex OPGTreeModelBase::parent(const QModelIndex& child) const
{
    void* node = child.isValid() ? child.internalPointer() : nullptr;
    void* root = rootNode();
    if (!node || !root)
        return QModelIndex();
    void* up = parentOf(node);
    // The root must not leak out as an index: views expect top-level rows to have an invalid
    // parent.
    if (!up || up == root)
        return QModelIndex();
    void* grand = parentOf(up);
    // A row of -1, for a parent that is not found under the grandparent, makes the created index
    // invalid.
    return createIndex(grand ? rowOf(grand, up) : -1, 0, up);
}

int OPGTreeModelBase::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    void* node = parent.isValid() ? parent.internalPointer() : rootNode();
    return node ? childCount(node) : 0;
}

int OPGTreeModelBase::columnCount(const QModelIndex&) const { return 1; }

QVariant OPGTreeModelBase::headerData(int, Qt::Orientation, int) const { return QVariant(); }

// ---- components ----

OPGComponentModel::OPGComponentModel(OPGDocument* document) : OPGTreeModelBase(document) {}

// Asked from the document on each call and not cached, so a document that is gone gives null here
// and the tree counts zero rows.
void* OPGComponentModel::rootNode() const { return document() ? document()->getComponentRoot() : nullptr; }

int OPGComponentModel::childCount(void* node) const
{
    return static_cast<ContentComponent*>(node)->childrenComponent().size();
}

void* OPGComponentModel::childAt(void* node, int row) const
{
    // value() yields null for a row out of range, where operator[] would assert or read past the
    // end.
    return static_cast<ContentComponent*>(node)->childrenComponent().value(row);
}

void* OPGComponentModel::parentOf(void* node) const { return static_cast<ContentComponent*>(node)->parentComponent(); }

int OPGComponentModel::rowOf(void* node, void* child) const
{
    return static_cast<ContentComponent*>(node)->childrenComponent().indexOf(static_cast<ContentComponent*>(child));
}

ContentComponent* OPGComponentModel::component(const QModelIndex& index) const
{
    // The model check keeps out indexes of other models, such as a proxy's, whose internal pointer
    // is not a ContentComponent and would be miscast.
    return index.isValid() && index.model() == this ? static_cast<ContentComponent*>(index.internalPointer()) : nullptr;
}

QVariant OPGComponentModel::data(const QModelIndex& index, int role) const
{
    const ContentComponent* c = component(index);
    if (!c)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return componentText(c);
    if (role == Qt::DecorationRole)
        return componentIcon(c);
    return QVariant();
}

// Collects the titles that are set and puts them in brackets after the name. A component "A" with
// separator title "S" and catalogue title "C" gives "A（分隔页：S；目录：C）"; with neither title it gives
// plain "A".
QString OPGComponentModel::componentText(const ContentComponent* c)
{
    // Separator pages and catalogues draw nothing of their own: their titles show here, beside
    // the component they govern, so that the settings dialogs' effect is seen.
    QStringList settings;
    const QString section = c->getSectionSetting().title;
    if (!section.isEmpty())
        settings << tr("分隔页：%1").arg(section);
    const QString catalogue = c->getCatalogSetting().title;
    if (!catalogue.isEmpty())
        settings << tr("目录：%1").arg(catalogue);
    if (settings.isEmpty())
        return c->name();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the component's name
    // is not taken for a placeholder.
    return tr("%1（%2）").arg(c->name(), settings.join(tr("；")));
}

// Nothing is re-read here, because this model keeps no copy: the signals make views drop their
// indexes, with the node pointers in them, and query the tree afresh.
void OPGComponentModel::reset()
{
    beginResetModel();
    endResetModel();
}

// ---- outline ----

using OutlineItem = OPGDocument::OPGOutlineItem;

OPGOutlineModel::OPGOutlineModel(OPGDocument* document) : OPGTreeModelBase(document) { init(); }

// The root is cached as a plain pointer, unlike in the component model, so it stays as it was
// until the next reset().
void OPGOutlineModel::init() { m_root = document() ? document()->getOutlineRoot() : nullptr; }

void OPGOutlineModel::reset()
{
    // The root changes between the two signals, so that views have let go of indexes into the old
    // outline before they ask about the new one.
    beginResetModel();
    init();
    endResetModel();
}

void* OPGOutlineModel::rootNode() const { return m_root; }

int OPGOutlineModel::childCount(void* node) const { return static_cast<OutlineItem*>(node)->children.size(); }

void* OPGOutlineModel::childAt(void* node, int row) const
{
    return static_cast<OutlineItem*>(node)->children.value(row);
}

void* OPGOutlineModel::parentOf(void* node) const { return static_cast<OutlineItem*>(node)->parent; }

int OPGOutlineModel::rowOf(void* node, void* child) const
{
    return static_cast<OutlineItem*>(node)->children.indexOf(static_cast<OutlineItem*>(child));
}

// A file entry shows its title without folder and suffix, so "report.pdf" reads "report"; other
// entries show their title unchanged.
QVariant OPGOutlineModel::data(const QModelIndex& index, int role) const
{
    const auto* item = index.isValid() ? static_cast<OutlineItem*>(index.internalPointer()) : nullptr;
    if (!item)
        return QVariant();
    // The tip shows a title that the narrow panel cuts.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return item->fileEntry ? QFileInfo(item->title).baseName() : item->title;
    // The icon is named after the file's suffix in lower case: "A.PDF" asks the theme for
    // "pdf.png". Entries inside a document have no icon.
    if (role == Qt::DecorationRole && item->fileEntry)
        return themeIcon(QStringLiteral("%1.png").arg(QFileInfo(item->fileName).suffix().toLower()));
    return QVariant();
}

// ---- copied trees ----

OPGItemTreeModel::OPGItemTreeModel(OPGDocument* document) : OPGTreeModelBase(document) {}

// Deleting the root frees the whole copy, since each item deletes its children.
OPGItemTreeModel::~OPGItemTreeModel() { delete m_root; }

void* OPGItemTreeModel::rootNode() const { return m_root; }

// The navigation casts every node to OPGTreeItem, the base of the row structs, so the pointers
// handed out must be OPGTreeItem pointers as well. Subclasses cast down to their own row type in
// item().
int OPGItemTreeModel::childCount(void* node) const { return static_cast<OPGTreeItem*>(node)->children.size(); }

void* OPGItemTreeModel::childAt(void* node, int row) const
{
    return static_cast<OPGTreeItem*>(node)->children.value(row);
}

void* OPGItemTreeModel::parentOf(void* node) const { return static_cast<OPGTreeItem*>(node)->parent; }

int OPGItemTreeModel::rowOf(void* node, void* child) const
{
    return static_cast<OPGTreeItem*>(node)->children.indexOf(static_cast<OPGTreeItem*>(child));
}

// Replaces the rows inside one model reset. The old rows are freed only after beginResetModel(),
// and m_root is nulled before init() so that it does not point at freed memory while the new rows
// are built. The first fill is done by the subclass constructors, because init() is pure virtual
// and cannot be called from this class's constructor.
void OPGItemTreeModel::rebuild()
{
    beginResetModel();
    delete m_root;
    m_root = nullptr;
    init();
    endResetModel();
}

OPGTreeItem* OPGItemTreeModel::node(const QModelIndex& index) const
{
    // An index of another model would carry a pointer to something other than an OPGTreeItem.
    return index.isValid() && index.model() == this ? static_cast<OPGTreeItem*>(index.internalPointer()) : nullptr;
}

// ---- attachments ----

OPGAttachedModel::OPGAttachedModel(OPGDocument* document) : OPGItemTreeModel(document) { init(); }

// The root row stands for the document's root component and is not shown, so the visible rows
// start with that component's children. Without a document the root stays, with no children.
void OPGAttachedModel::init()
{
    auto* root = new OPGAttachedItem;
    m_root = root;
    root->component = document() ? document()->getComponentRoot() : nullptr;
    if (root->component)
        loadAttached(root, root->component);
}

// Copies the components below the given one, depth first. Each component row first receives one
// row per attachment and then, through the recursion, its nested components.
void OPGAttachedModel::loadAttached(OPGTreeItem* node, ContentComponent* component)
{
    for (ContentComponent* c : component->childrenComponent()) {
        if (!c)
            continue;
        auto* row = new OPGAttachedItem;
        row->isComponent = true;
        row->component = c;
        row->parent = node;
        node->children.append(row);
        // Attachments must fill the first rows, in order, because data() passes an attachment's
        // row number to attachedName(). With two attachments and one nested component, rows 0 and
        // 1 are the attachments and row 2 is the component.
        for (int i = 0; i < c->attachedCount(); ++i) {
            auto* attachment = new OPGAttachedItem;
            attachment->component = c;
            attachment->parent = row;
            row->children.append(attachment);
        }
        loadAttached(row, c);
    }
}

void OPGAttachedModel::reset() { rebuild(); }

OPGAttachedModel::OPGAttachedItem* OPGAttachedModel::item(const QModelIndex& index) const
{
    return static_cast<OPGAttachedItem*>(node(index));
}

QVariant OPGAttachedModel::data(const QModelIndex& index, int role) const
{
    const OPGAttachedItem* n = item(index);
    // The component is held by a QPointer, so a row whose component has been deleted shows blank
    // instead of reading freed memory.
    if (!n || !n->component)
        return QVariant();
    if (n->isComponent) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return n->component->name();
        if (role == Qt::DecorationRole)
            return componentIcon(n->component);
        return QVariant();
    }
    // An attachment row stores no name or number of its own: its position under the component is
    // the attachment's number.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return n->component->attachedName(index.row());
    return QVariant();
}

// Call this after the component has taken the attachment, once per attachment, because the
// position comes from the new count. With two old attachments and one nested component the count
// is now 3, so k is 2 and the nested component moves to row 3.
void OPGAttachedModel::addAttachedFile(const QModelIndex& componentIndex)
{
    OPGAttachedItem* n = item(componentIndex);
    if (!n || !n->component)
        return;
    // The new attachment row goes after the other attachments, before nested components.
    const int k = qBound(0, n->component->attachedCount() - 1, n->children.size());
    // Views must hear of the row before the list changes, and the matching end call must follow
    // the change.
    beginInsertRows(componentIndex, k, k);
    auto* attachment = new OPGAttachedItem;
    attachment->component = n->component;
    attachment->parent = n;
    n->children.insert(k, attachment);
    endInsertRows();
}

// Removes one row without rebuilding, so expanded rows and the selection elsewhere survive. The
// later attachments move up by one, which keeps row numbers and attachment numbers equal. The
// index passed in is no longer usable afterwards.
void OPGAttachedModel::delAttachedFile(const QModelIndex& attachmentIndex)
{
    OPGTreeItem* n = node(attachmentIndex);
    OPGTreeItem* up = n ? n->parent : nullptr;
    if (!up)
        return;
    const int r = attachmentIndex.row();
    if (r < 0 || r >= up->children.size())
        return;
    beginRemoveRows(attachmentIndex.parent(), r, r);
    // takeAt() unlinks the item before it is deleted; left in the list, it would be deleted again
    // with its parent.
    delete up->children.takeAt(r);
    endRemoveRows();
}

// ---- signatures ----

OPGSignatureModel::OPGSignatureModel(OPGDocument* document, QObject* view) : OPGItemTreeModel(document)
{
    init();
    // The connection is made by signature text, so view may be any QObject that has this signal.
    // Its string argument is dropped, as reset() takes none.
    if (view)
        connect(view, SIGNAL(addSignatureSuccess(QString)), this, SLOT(reset()));
}

// Both rows of a signature carry its number in the manager, since a detail row is always row 0
// under its parent and could not tell it by position. Two signatures give top-level rows 0 and 1,
// each with one child. Without a manager the tree is empty.
void OPGSignatureModel::init()
{
    m_root = new OPGSignatureItem;
    OPGSignManager* manager = document() ? document()->signManager() : nullptr;
    const int n = manager ? manager->signCount() : 0;
    for (int i = 0; i < n; ++i) {
        auto* row = new OPGSignatureItem;
        row->isSignature = true;
        row->index = i;
        row->parent = m_root;
        m_root->children.append(row);
        auto* detail = new OPGSignatureItem;
        detail->index = i;
        detail->parent = row;
        row->children.append(detail);
    }
}

void OPGSignatureModel::reset() { rebuild(); }

OPGSignatureModel::OPGSignatureItem* OPGSignatureModel::item(const QModelIndex& index) const
{
    return static_cast<OPGSignatureItem*>(node(index));
}

QVariant OPGSignatureModel::data(const QModelIndex& index, int role) const
{
    const OPGSignatureItem* n = item(index);
    if (!n)
        return QVariant();
    // Answered before the record is looked up, so a row keeps its height even when its record is
    // missing.
    if (role == Qt::SizeHintRole)
        return QSize(FVUtil_scalePixel(50), FVUtil_scalePixel(n->isSignature ? 25 : 40));
    // A narrow panel cuts the vendor and the time: the whole text is a hover away.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    // The record is looked up on every read: a document reset replaces the manager's records.
    OPGSignManager* manager = document() ? document()->signManager() : nullptr;
    const OPGCore::FVSignInfo* info = manager ? manager->getSignInfo(n->index) : nullptr;
    if (!info)
        return QVariant();
    if (n->isSignature)
        return tr("签章厂商：%1").arg(info->company);
    // The pages are joined by commas, so "1" and "3" read "1,3". The empty line between range and
    // time makes this a text of three lines, which is why detail rows ask for more height.
    return tr("签章范围：位于第%1页\n\n签章时间：%2")
        .arg(QStringList(info->pages).join(QLatin1Char(',')), formatSignTime(info->dateTime));
}

// ---- views ----

namespace {

// Rows at least as high as the model asks, and as high as their text in the view's font:
// a detail row of three lines in a larger font would otherwise lose its last line to "…".
class WholeTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Once the model answers SizeHintRole, the base class returns that size as it is and does
        // not measure the text.
        const QSize asked = QStyledItemDelegate::sizeHint(option, index);
        // Laid out as the style draws it: Chinese lines take the fallback font's taller lines.
        const QRect text = option.fontMetrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                                                           index.data(Qt::DisplayRole).toString());
        // Only the height can grow, as the width offered is 0. At a scale of 1, a text 51 pixels
        // high needs 57 and replaces an asked height of 40, while a text 20 pixels high needs 26
        // and leaves the 40.
        return asked.expandedTo(QSize(0, text.height() + FVUtil_scalePixel(6)));
    }
};

} // namespace

OPGComponentView::OPGComponentView(QWidget* parent) : QTreeView(parent) {}
OPGOutlineView::OPGOutlineView(QWidget* parent) : QTreeView(parent) {}
OPGAttachedView::OPGAttachedView(QWidget* parent) : QTreeView(parent) {}
OPGSignatureView::OPGSignatureView(QWidget* parent) : QTreeView(parent)
{
    // A view does not take ownership of its delegate; the parent given here frees it.
    setItemDelegate(new WholeTextDelegate(this));
}
