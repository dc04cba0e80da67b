#pragma once

#include "FVDocPageColumn.h"
#include "FVDocRenderQueue.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class FVDocColumnView;
class FVDocPageSource;
class FVDocViewPageCached;
class QMouseEvent;
class QPainter;

// State of a column page view: layout, zoom, cached blocks and mouse tools. The derived views'
// private parts add their document and what they draw over the pages.
class FVDocColumnViewPrivate {
public:
    // `source` (not owned) outlives this part; the block cache is a Qt child of `view`.
    FVDocColumnViewPrivate(FVDocColumnView* view, FVDocPageSource* source);
    virtual ~FVDocColumnViewPrivate();

    // Size in page units; (-1, -1) out of range, 793 x 1122 while not read.
    QSize getPageSize(int page) const;
    // Reads the sizes of pages [from, to], lays out from `from` and renders it again.
    void updatePageSize(int from, int to);
    // Lays pages out from `from`; every page ends where a pass from page 1 would put it.
    void loadPageSize(int from);
    void setScale(float s);
    void changeZoomMode(int mode);
    // Scrolls so that the current page shows from its top gap down, centred across.
    void showCurrentPageWhole();
    // Goes to a page: its top gap pixels below the viewport's top (pos (-1, -1)), else the page
    // point `pos` at the viewport's top-left corner; always announces the page.
    virtual void gotoPage(int page, QPoint pos);
    QPointF viewToPage(int page, QPointF pos) const;
    QPointF pageToView(int page, QPointF pos) const;
    int pageNoByPos(QPoint pos) const;
    // The page's rectangle moved into viewport coordinates; empty without one.
    QRect viewRect(int page) const;

    // Blocks and painting.
    void updateView(int from, int to);
    void postRenderTask(bool clearAll);
    void buildBlockPage(long page, const QRect& pageInViewport, const QRect& visible);
    // True while blocks asked of the source's document are rendering on workers.
    bool isRendering() const { return m_queue && m_queue->isBusy(); }
    // "第 N 页的内容无法显示：…" for a page whose render was given up; empty otherwise.
    QString refusalText(int page) const;
    // The visible pages from their blocks.
    virtual void paintPage(QPainter& painter);
    void paintBlockPage(QPainter& painter, int page);
    static int getRenderBlockCount(const QSize& size);
    static QRect getRenderBlockRect(const QSize& size, int index);

    // Mouse tools: 0 move (a press starts a drag), 1 hover cursor, 4 seal placement.
    void setMouseStatus(int t);
    // The move tool: a press starts a drag; a move drags, or else returns to the move tool.
    virtual void handleMousePressEvent(QMouseEvent* event);
    virtual void handleMouseMoveEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);

    FVDocColumnView* view;
    FVDocPageSource* source;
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
    // Blocks asked of the document, for tests of the render pass.
    int pixelRequests = 0;
    // Pages whose render was given up, with the reason.
    QMap<int, QString> refused;

protected:
    // Follows the scroll position with the current page, for views that do; called after every
    // layout and vertical scroll.
    virtual void trackCurrentPage() {}
    // The new scale, for views whose document must know it.
    virtual void scaleApplied(float s) { Q_UNUSED(s); }
    // Draws over a freshly rendered block (`block` in the page's view pixels) before it is cached.
    virtual void decorateBlock(QImage* image, const QRect& block, int page)
    {
        Q_UNUSED(image);
        Q_UNUSED(block);
        Q_UNUSED(page);
    }
    // Draws over a page painted from its blocks, `R` its viewport rectangle, inside the page's clip.
    virtual void paintOverPage(QPainter& painter, int page, const QRect& R)
    {
        Q_UNUSED(painter);
        Q_UNUSED(page);
        Q_UNUSED(R);
    }

private:
    // The source's document's render queue, made on first use; null for a source without one.
    FVDocRenderQueue* renderQueue();
    // Renders the block on the calling thread through the source; false when the page moved.
    bool renderBlockNow(int page, int index, const QRect& block, const QRectF& unitRect, const QRect& pageInViewport);
    void cacheBlock(int page, int index, QImage image, const QRect& block, const QRectF& unitRect);
    void onTileReady(const FVDocRenderQueue::Tile& tile, const QImage& image, const QString& reason);
    void notePageRefused(int page, const QString& reason);
    void paintRefusal(QPainter& painter, int page, const QRect& R) const;

    FVDocPageColumn m_column;
    FVDocRenderQueue* m_queue = nullptr; // owned
    bool m_queueChecked = false;
    // The content generation of a page's tiles: it grows whenever the page's cached blocks are
    // dropped, so that tiles asked for before are of no use.
    quint64 generation(int page) const { return m_generation + m_pageGenerations.value(page); }
    // Bumped when every block is dropped; a page's own count when only its blocks are.
    quint64 m_generation = 0;
    QHash<int, quint64> m_pageGenerations;
    // Tiles the current render pass asks the queue for.
    QList<FVDocRenderQueue::Tile> m_wanted;

    friend class FVDocColumnView;
};
