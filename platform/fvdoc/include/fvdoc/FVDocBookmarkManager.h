#pragma once
#include "FVDocBookmark.h"

#include <QList>
#include <QObject>

class FVDocument;

class FVDocBookmarkManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocBookmarkManager(FVDocument* doc);

    int getBookmarkCount();
    FVDocBookmark* getBookmark(int index);
    FVDocBookmark* getBookmarkByName(const QString& name);
    // Appends; null when refused (empty or duplicate name, no such page).
    FVDocBookmark* createBookmark(int kind, int page, const QString& name, const QPoint& pos);
    bool removeBookmark(int index);

private:
    friend class FVDocBookmark;
    void load();
    bool commit();
    bool validPage(int page) const;

    FVDocument* m_doc;
    QList<FVDocBookmark*> m_marks;
    bool m_loaded = false;
};
