#ifndef OPGSCENEPRIVATE_H
#define OPGSCENEPRIVATE_H

#include "FVDocPageColumn.h"

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QVector>

class FVDocViewPageCached;
class OPGDocument;
class OPGScene;
class QMouseEvent;
class QPainter;

// State of OPGScene: layout, zoom, tiles and mouse tools.
class OPGScenePrivate
{
public:
    OPGScenePrivate(OPGScene* view, OPGDocument* document);
    ~OPGScenePrivate();

    // Size in page units; (-1, -1) out of range, 793 x 1122 while not read.
    QSize getPageSize(int page) const;
    // Reads the core's sizes of pages [from, to], lays out from `from` and renders it again.
    void updatePageSize(int from, int to);
    // Lays pages out from `start`; every page ends where a pass from page 1 would put it.
    void loadPageSize(int start);
    void setScale(float s);
    void updateCurPageNo();
    bool isCurPage(int page) const;
    void gotoPage(int page, QPoint pos);
    QPointF viewToPage(int page, QPointF pos) const;
    QPointF pageToView(int page, QPointF pos) const;
    int pageNoByPos(QPoint pos) const;

    // Tiles and painting.
    void updateView(int from, int to);
    void postRenderTask(bool clearAll);
    void buildBlockPage(int page, const QRect& pageRect, const QRect& visible);
    void buildSignPixmap(QImage* tile, const QRectF& tileRect, int page);
    static QImage toGray(const QImage& image);
    void paintPage(QPainter& painter);
    void paintBlockPage(QPainter& painter, int page);
    static int getRenderBlockCount(const QSize& size);
    static QRect getRenderBlockRect(const QSize& size, int index);
    // The page's rectangle moved into viewport coordinates; empty without one.
    QRect viewRect(int page) const;

    // Mouse tools.
    void setMouseStatus(int t);
    bool updateMousePointer(QMouseEvent* event);
    void handleMousePressEvent(QMouseEvent* event);
    void handleMouseMoveEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);
    void placeSeal(QMouseEvent* event);

    OPGScene* q;
    OPGDocument* doc;
    FVDocViewPageCached* pageCache;
    int curPageNo = 1;
    int zoomMode = 1;
    int sealIndex = -1;
    float scale = 1.0f;
    int tool = 0;
    QPoint dragPos;
    QMap<int, QRect> pageRects;
    QMap<int, QSize> pageSizes;
    QTimer delayScrollTimer;
    QPixmap sealPixmap;

    // Pixel requests made of the core, for tests of the render pass.
    int pixelRequests = 0;

private:
    FVDocPageColumn m_column;
};

#endif
