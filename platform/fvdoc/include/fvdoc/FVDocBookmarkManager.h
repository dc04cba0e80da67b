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
    // Reads the bookmarks again after pages were deleted, moved or inserted: the document keeps
    // them by page ID, this list by page number. Earlier pointers live until control returns
    // to the event loop.
    void reread();

signals:
    // The list was read again: views showing it rebuild their rows.
    void bookmarksReread();

private:
    friend class FVDocBookmark;
    void load();
    bool commit();
    bool validPage(int page) const;

    FVDocument* m_doc;
    QList<FVDocBookmark*> m_marks;
    bool m_loaded = false;
};
