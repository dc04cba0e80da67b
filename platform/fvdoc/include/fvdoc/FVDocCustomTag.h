/*
 * Models a tree of named tags: parent and child pointers give the structure, and each tag carries
 * text, attributes and page-object links. Manager and tag share private access, so the manager can
 * fill or walk nodes directly.
 */
#pragma once
#include "FVDocRecords.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QString>

class FVDocCustomTagManager;

// One element of the document's custom tag tree; owned by the manager.
class FVDocCustomTag : public QObject
{
    Q_OBJECT
public:
    FVDocCustomTag(FVDocCustomTagManager* manager, FVDocCustomTag* parent, const QString& name);
    ~FVDocCustomTag() override;

    int childCount() const { return m_children.size(); }
    FVDocCustomTag* child(int index) const
    {
        // With three children, indexes 0 to 2 return a tag, while -1 and 3 return null instead of
        // reading out of range.
        return index >= 0 && index < m_children.size() ? m_children[index] : nullptr;
    }
    QString getName() const { return m_name; }
    int getIndex() const;
    int linkPageNo() const;
    QPoint linkPos();
    FVDocCustomTag* parentTag() const { return m_parent; }
    QString text() const { return m_text; }
    // (page, object ID) pairs of the linked text objects.
    QList<QPair<int, qint64>> links() const { return m_links; }

    virtual FVDocCustomTag* insertBefore(const QString& name);
    virtual FVDocCustomTag* insertAfter(const QString& name);
    virtual FVDocCustomTag* addChild(QString name);
    virtual void setLinkObject(int page, int objectId, bool append);
    virtual void remove();
    // Owned by the tag; null when nothing is linked.
    virtual FVTextInfo* linkTextInfo();

private:
    friend class FVDocCustomTagManager;
    FVDocCustomTag* insertAt(int index, const QString& name);
    void dropText();
    FVDocCustomTagManager* m_manager;
    FVDocCustomTag* m_parent;
    // Raw pointers: taking one out of the list does not delete the tag.
    QList<FVDocCustomTag*> m_children;
    QString m_name, m_text;
    // A list of pairs, unlike a map, keeps attribute order and permits repeated names.
    QList<QPair<QString, QString>> m_attrs;
    QList<QPair<int, qint64>> m_links;
    FVTextInfo* m_textInfo = nullptr;
};
