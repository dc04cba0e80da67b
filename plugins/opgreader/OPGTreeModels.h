#ifndef OPGTREEMODELS_H
#define OPGTREEMODELS_H

#include "ContentComponent.h"
#include "OPGDocument.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QTreeView>

// Navigation shared by the package trees: one column, no header, an index per node; a
// subclass tells the nodes apart only by how it finds children and parents.
class OPGTreeModelBase : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit OPGTreeModelBase(OPGDocument* document);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The package shown; null once the document is gone.
    OPGDocument* document() const { return m_doc; }

protected:
    // The invisible root; null when there is nothing to show.
    virtual void* rootNode() const = 0;
    virtual int childCount(void* node) const = 0;
    virtual void* childAt(void* node, int row) const = 0;
    virtual void* parentOf(void* node) const = 0;
    // The position of child under node; -1 when it is not there.
    virtual int rowOf(void* node, void* child) const = 0;

private:
    QPointer<OPGDocument> m_doc;
};

// The package's component tree, read live from the document's nodes.
class OPGComponentModel : public OPGTreeModelBase {
    Q_OBJECT
public:
    explicit OPGComponentModel(OPGDocument* document);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The node of a row; null for an index without one.
    ContentComponent* component(const QModelIndex& index) const;
    // Tells the views to read the tree again.
    void reset();
    // A row's text: the component's name, with the titles of its separator page and catalogue.
    static QString componentText(const ContentComponent* c);

protected:
    void* rootNode() const override;
    int childCount(void* node) const override;
    void* childAt(void* node, int row) const override;
    void* parentOf(void* node) const override;
    int rowOf(void* node, void* child) const override;
};

// The package outline: file entries and the documents' own entries.
class OPGOutlineModel : public OPGTreeModelBase {
    Q_OBJECT
public:
    explicit OPGOutlineModel(OPGDocument* document);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Re-reads the outline root; call after every document reset.
    void reset();

protected:
    void* rootNode() const override;
    int childCount(void* node) const override;
    void* childAt(void* node, int row) const override;
    void* parentOf(void* node) const override;
    int rowOf(void* node, void* child) const override;

private:
    void init();
    void* m_root = nullptr;
};

// Rows of a copied tree: a node owns its children.
struct OPGTreeItem {
    virtual ~OPGTreeItem() { qDeleteAll(children); }
    OPGTreeItem* parent = nullptr;
    QList<OPGTreeItem*> children;
};

// A tree model over its own copied rows; the root is never shown.
class OPGItemTreeModel : public OPGTreeModelBase {
    Q_OBJECT
public:
    explicit OPGItemTreeModel(OPGDocument* document);
    ~OPGItemTreeModel() override;

protected:
    void* rootNode() const override;
    int childCount(void* node) const override;
    void* childAt(void* node, int row) const override;
    void* parentOf(void* node) const override;
    int rowOf(void* node, void* child) const override;
    // The row's node; null for an index without one.
    OPGTreeItem* node(const QModelIndex& index) const;
    // Fills m_root from the document.
    virtual void init() = 0;
    // Frees the rows and copies them again, as one model reset.
    void rebuild();

    OPGTreeItem* m_root = nullptr;
};

// The components with their attachments first, then their nested components.
class OPGAttachedModel : public OPGItemTreeModel {
    Q_OBJECT
public:
    struct OPGAttachedItem : OPGTreeItem {
        bool isComponent = false;
        QPointer<ContentComponent> component;
    };

    explicit OPGAttachedModel(OPGDocument* document);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row's node; null for an index without one.
    OPGAttachedItem* item(const QModelIndex& index) const;
    // After the component of a component row received one attachment: shows it.
    void addAttachedFile(const QModelIndex& componentIndex);
    // After the attachment of an attachment row was removed: takes the row out.
    void delAttachedFile(const QModelIndex& attachmentIndex);
    void reset();

private:
    void init() override;
    void loadAttached(OPGTreeItem* node, ContentComponent* component);
};

// The package signatures: one row per signature with a detail row under it.
class OPGSignatureModel : public OPGItemTreeModel {
    Q_OBJECT
public:
    struct OPGSignatureItem : OPGTreeItem {
        bool isSignature = false;
        int index = -1;
    };

    // view: the page view; its addSignatureSuccess(QString) rebuilds the list. May be null.
    OPGSignatureModel(OPGDocument* document, QObject* view = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row's node; null for an index without one.
    OPGSignatureItem* item(const QModelIndex& index) const;

public slots:
    void reset();

private:
    void init() override;
};

class OPGComponentView : public QTreeView {
    Q_OBJECT
public:
    explicit OPGComponentView(QWidget* parent = nullptr);
};

class OPGOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit OPGOutlineView(QWidget* parent = nullptr);
};

class OPGAttachedView : public QTreeView {
    Q_OBJECT
public:
    explicit OPGAttachedView(QWidget* parent = nullptr);
};

class OPGSignatureView : public QTreeView {
    Q_OBJECT
public:
    explicit OPGSignatureView(QWidget* parent = nullptr);
};

#endif
