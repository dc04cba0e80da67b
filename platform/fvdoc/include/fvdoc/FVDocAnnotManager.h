#pragma once
// The document's annotations: listing, lookup at a point, adding and removing.
#include "FVDocOutlineManager.h"
#include "FVDocRecords.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class FVDocument;
namespace fixdoc {
struct Annotation;
struct DocAction;
} // namespace fixdoc

class FVDocAnnotManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocAnnotManager(FVDocument* doc);
    ~FVDocAnnotManager() override;

    // Keeps the pointer: later changes to *arg reach the drawing tools.
    void setAnnotationArg(stAnnotation* arg);
    stAnnotation* getAnnotationArg() const;

    virtual QVariant getAnnotProperty(void* handle, int id);
    virtual int setAnnotProperty(void* handle, int id, const QVariant& value);
    virtual bool getAnnotAtPos(const QPointF& pagePt, int page, stAnnotMark* out);
    bool getAnnotInfoAt(const QPointF& pagePt, int page, stAnnotMark* out);
    virtual bool deleteAnnotAtPos(const QPointF& pagePt, int page);
    virtual QString getSealIdAtPos(const QPointF& pagePt, int page);
    virtual void getAnnotRectAtPos(const QPointF& pagePt, int page, QRectF& rect, QRectF& unused);
    // Removes an annotation and answers it whole (null when none), so that putBackAnnot can
    // restore it when the step it made room for is refused. Its picture resource stays.
    std::unique_ptr<fixdoc::Annotation> takeAnnotAtPos(const QPointF& pagePt, int page);
    std::unique_ptr<fixdoc::Annotation> takeAnnot(void* handle);
    void* putBackAnnot(const fixdoc::Annotation& a);
    virtual void addLinkAnnot(const QVector<QPoint>& area, int page, int kind, const QString& text,
                              const QString& resource);
    // The action of the link annotation under the point (page units): a page to go to or an
    // address to open. False when no link lies there or its target is none of these.
    bool linkActionAt(const QPointF& pagePt, int page, FVDocActionManager::ActionInfo* out);
    virtual void addRectMask(int page, const QRectF& rect, int type);
    virtual int addHandWritingAnnot(const QString& pathText, const QRectF& rect, int page);
    virtual bool removeAllRevisions(int);
    virtual bool removeAllAnnots(int);

    void clearPrintArea();
    QList<QRectF> getPrintArea(int page);
    QMap<int, QList<QRectF>> getPrintAreas();
    // getPrintAreas without holding up this thread: every page is read on a worker within the
    // page view's time budget, and `done` runs here with the areas by page once all are read
    // (true), or with the reason once the read was given up over its budget (false). The read
    // is a child of `owner`; deleting it stops it, and `done` then never runs.
    using PrintAreasDone =
        std::function<void(bool complete, const QMap<int, QList<QRectF>>& areas, const QString& reason)>;
    QObject* readPrintAreasLater(QObject* owner, PrintAreasDone done);

    void refreshAnnotList();
    // refreshAnnotList without holding up this thread: the pages are read on a worker within
    // the page view's time budget, and `done` runs here once the list is filled (true), or
    // with the reason once the read was given up over its budget (false). Never after
    // stopAnnotList() or the manager's end; a new read stops the one before.
    void refreshAnnotListLater(std::function<void(bool complete, const QString& reason)> done);
    void stopAnnotList();
    bool isReadingAnnotList() const { return bool(m_listRead); }
    // getPageAnnots(page) made ready without holding up this thread: an uncached page is read on
    // a worker within the page view's time budget, and `done` runs here once it is in (true; at
    // once when it was in already), or with the reason once the read was given up (false).
    // Never after stopPageRead() or the manager's end; a new read stops the one before.
    void readPageLater(int page, std::function<void(bool complete, const QString& reason)> done);
    void stopPageRead();
    int annotCount();
    stAnnotMark getAnnotInfo(int index);
    QList<stAnnotMark> getPageAnnots(int page);
    void setAnnotVisible(void* handle, bool visible);
    bool deleteAnnot(void* handle);

    // Adds an annotation of `type` (enAnnotType) over `rect` (page units) with the
    // current pen settings; `points` (page units) give its shape where it has one (a stroke,
    // a segment's two ends, vertices). `text` is the note; a text box also shows it, growing
    // downwards to hold it. Returns its handle, null when refused. Used by the view's drawing tools.
    void* addAnnot(int page, int type, const QRectF& rect, const QVector<QPointF>& points = {},
                   const QString& text = QString());
    // Adds a stamp annotation (type 28) showing `picture` (encoded image) for seal `sealId`.
    void* addStampAnnot(int page, const QRectF& rect, const QByteArray& picture, const QString& sealId);

signals:
    void addAnnotSuccess(int page, int type);
    void deleteAnnotSuccess(int page);
    // An annotation's text or shape changed (page from 1, enAnnotType).
    void annotChanged(int page, int type);

private:
    struct Entry {
        int page = 0;
        qint64 id = 0;
        bool alive = true;
    };
    Entry* entryFor(int page, qint64 id);
    Entry* entryOf(void* handle) const;
    bool load(Entry* e, fixdoc::Annotation* out) const;
    // The page's annotations from the cache, read from the engine once after each change;
    // other threads read the engine.
    QList<fixdoc::Annotation> pageAnnotations(int page) const;
    void dropCache();
    struct ListRead;
    void pollAnnotList();
    struct PageRead;
    void pollPageRead();
    bool replace(Entry* e, const fixdoc::Annotation& a);
    // The first of a link's actions the view can carry out, into *out; false when none is.
    bool followable(const QList<fixdoc::DocAction>& actions, FVDocActionManager::ActionInfo* out) const;
    stAnnotMark markOf(const fixdoc::Annotation& a);
    Entry* hitTest(const QPointF& pt, int page, fixdoc::Annotation* out);
    void* commit(const fixdoc::Annotation& a, int type);
    bool removeWhere(bool (*pred)(int type));

    FVDocument* m_doc;
    stAnnotation* m_arg = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries; // handles stay valid for the manager's life
    QHash<QPair<int, qint64>, Entry*> m_alive;     // the living entries by page and id
    QSet<const Entry*> m_known;                    // every entry made, for checking handles
    QList<stAnnotMark> m_list;
    // What the view paints and hit-tests, by page; emptied on every change signal of the
    // document (a new engine comes with new managers).
    mutable QHash<int, QList<fixdoc::Annotation>> m_cache;
    std::shared_ptr<ListRead> m_listRead; // the worker's read of every page, while it runs
    std::function<void(bool, const QString&)> m_listDone;
    class QTimer* m_listTimer = nullptr;
    QElapsedTimer m_listClock;
    qint64 m_listBudgetMs = 0;
    std::shared_ptr<PageRead> m_pageRead; // the worker's read of one page, while it runs
    std::function<void(bool, const QString&)> m_pageDone;
    class QTimer* m_pageTimer = nullptr;
    QElapsedTimer m_pageClock;
};
