#pragma once

#include "DiffLoc.h"
#include "FVDocPageColumn.h"

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class CompareScene;
class FVDocViewPageCached;
class FVDocument;
class QMouseEvent;
class QPainter;

// State of CompareScene: layout, zoom, blocks, marks and mouse tools.
class CompareScenePrivate {
public:
    CompareScenePrivate(CompareScene* view, FVDocument* document);
    ~CompareScenePrivate();

    // Size in page units; (-1, -1) out of range, 793 x 1122 while not read.
    QSize getPageSize(int page) const;
    // Reads the document's sizes of pages [from, to], lays out from `from` and renders it again.
    void updatePageSize(int from, int to);
    void loadPageSize(int from);
    void setScale(float s);
    void changeZoomMode(int mode);
    void gotoPage(int page, QPoint pos);
    QPointF viewToPage(int page, QPointF pos) const;
    QPointF pageToView(int page, QPointF pos) const;
    int pageNoByPos(QPoint pos) const;
    // The page's rectangle moved into viewport coordinates; empty without one.
    QRect viewRect(int page) const;

    // Blocks and painting.
    void updateView(int from, int to);
    void postRenderTask(bool clearAll);
    void buildBlockPage(long page, const QRect& pageInViewport, const QRect& viewRect);
    void paintPage(QPainter& painter);
    void paintBlockPage(QPainter& painter, int page);
    void paintMarks(QPainter& painter);
    static int getRenderBlockCount(const QSize& size);
    static QRect getRenderBlockRect(const QSize& size, int index);

    // Mouse tools.
    void setMouseStatus(int t);
    void handleMousePressEvent(QMouseEvent* event);
    void handleMouseMoveEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);

    CompareScene* q;
    FVDocument* doc;
    FVDocViewPageCached* pageCache;
    int curPage = 1;
    int zoomMode = 1;
    int sealIndex = -1;
    float scale = 1.0f;
    int mouseStatus = 0;
    QPoint pressPos;
    QMap<int, QRect> pageRects;
    QMap<int, QSize> pageSizes;
    QTimer delayScrollTimer;
    QPixmap sealPixmap;
    QMap<int, QImage> diffImages;
    _diff_loc curDiff{0, 0, 0, 0, 0, 0};
    QList<_diff_loc>* sharedDiff = nullptr;

private:
    FVDocPageColumn m_column;
};
