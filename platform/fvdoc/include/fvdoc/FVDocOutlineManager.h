#pragma once
// The document outline as a tree of nodes, and the actions the nodes carry.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class FVDocument;
class FVDocOutlineManager;

// One outline node; owned by the outline manager of its document.
class FVDocOutline : public QObject
{
    Q_OBJECT
public:
    FVDocOutline(FVDocOutlineManager* manager, FVDocOutline* parent, const QString& name);

    int childCount() const { return m_children.size(); }
    FVDocOutline* child(int index) const { return index >= 0 && index < m_children.size() ? m_children[index] : nullptr; }
    QString getName() const { return m_name; }
    bool isExpanded() const { return m_expanded; }
    int getIndex() const;
    int linkPageNo() const { return m_page; }
    QPointF linkPos() const { return m_pos; }
    FVDocOutline* parentNode() const { return m_parent; }

    virtual FVDocOutline* insertBefore(const QString& name);
    virtual FVDocOutline* insertAfter(const QString& name);
    virtual FVDocOutline* addChild(QString name);
    virtual void setLink(int page, const QPointF& pos);
    virtual void remove();

    bool rename(const QString& name);
    void setExpanded(bool expanded);

private:
    friend class FVDocOutlineManager;
    FVDocOutline* insertAt(int index, const QString& name);
    FVDocOutlineManager* m_manager;
    FVDocOutline* m_parent;
    QList<FVDocOutline*> m_children;
    QString m_name;
    bool m_expanded = true;
    int m_page = 0;
    QPointF m_pos;
};

class FVDocOutlineManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocOutlineManager(FVDocument* doc);

    // The invisible root; its children are the top-level entries. Null without a document.
    FVDocOutline* getOutlineRoot();
    // Writes the tree into the document (done after every change).
    bool commit();
    // Re-reads the tree from the document; earlier node pointers become invalid.
    void reload();
    // Reads the tree again after pages were deleted, moved or inserted: the document keeps the
    // entries' pages by ID, the tree by number. Earlier nodes live until control returns to the
    // event loop.
    void reread();

signals:
    // The tree was read again: views showing it rebuild their rows.
    void outlineReread();

private:
    FVDocument* m_doc;
    FVDocOutline* m_root = nullptr;
};

class FVDocActionManager : public QObject
{
    Q_OBJECT
public:
    enum ActionType { None = 0, GotoPage = 1, Uri = 2 };
    struct ActionInfo {
        int type = None;
        int page = 0;     // GotoPage: the target page
        QPointF pos;      // GotoPage: the position on it (page units)
        float zoom = 0;   // 0: keep
        QString uri;      // Uri
    };

    explicit FVDocActionManager(FVDocument* doc);
    QList<ActionInfo> getActions(FVDocOutline* node);

private:
    FVDocument* m_doc;
};

Q_DECLARE_METATYPE(FVDocActionManager::ActionInfo)
