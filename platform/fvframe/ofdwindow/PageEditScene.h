#pragma once
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include "FVDocRenderQueue.h"
#include "FVDocument.h"

class FVMainWindow;
class FVFixedChildFrame;
class QImage;

// The page-management grid: every page of the document as a painted thumbnail cell with its
// label, selected by clicks, dragged to move, copy or exchange pages, zoomed with Ctrl+wheel.
// Thumbnails of the cells in view are rendered on the render queue's workers and kept in a
// cache bounded in bytes.
class PageEditScene : public QScrollArea
{
    Q_OBJECT
public:
    // What a dropped page does with the target page.
    enum PageOperator { OpeMove = 0, OpeCopy = 1, OpeExchange = 2 };

    // mainWindow is not owned; the grid is a child of parent.
    PageEditScene(FVMainWindow* mainWindow, QWidget* parent);
    ~PageEditScene() override;

    // First call: keeps the document (not owned) and follows its rotation and changes; every
    // call lays the grid out again.
    void load(FVDocument* doc);
    // Lays out and renders anew when the document changed since the last call or nothing is cached.
    void updateContent();
    // The drag operation; the selection stays.
    void setPageOpe(PageOperator op) { m_pageOperator = op; }
    PageOperator pageOpe() const { return m_pageOperator; }

    // Page operations; an empty list stands for the selection, -1 for the last selected page.
    // Page numbers are 1-based.
    void deletePages(QList<int> pages);
    // Rotates the selected pages by angle degrees (-90 or 90).
    void setRotate(int angle);
    void extractPages(QList<int> pages);
    void clipPage(QList<int> pages);
    void insertEmptyPage(int page);
    void insertFile(int page);
    void replacePage(int page);
    void appendFile();

    FVDocument* document() const { return m_doc; }
    QList<int> selectedPages() const { return m_selectedPages; }
    float scale() const { return m_scale; }
    int columnCount() const;
    QList<QPoint> cellPositions() const { return m_cellPositions; }
    // Pages whose cells intersect the viewport, ascending.
    QList<int> pagesInView() const;
    // The cell of page (1-based) in viewport pixels.
    QRect cellRect(int page) const;
    // Thumbnail cache: pages held, bytes held and the byte bound.
    QList<int> cachedPages() const { return m_thumbnails.keys(); }
    QImage cachedThumbnail(int page) const { return m_thumbnails.value(page); }
    qint64 cacheBytes() const { return m_cacheBytes; }
    qint64 cacheLimit() const { return m_cacheLimit; }
    void setCacheLimit(qint64 bytes) { m_cacheLimit = bytes; }
    // Renders asked for since construction, rendering passes run, and whether renders are out.
    int thumbnailRequests() const { return m_thumbnailRequests; }
    int renderPasses() const { return m_renderPasses; }
    bool isRendering() const { return !m_pending.isEmpty(); }
    bool isBorderScrolling() const { return m_scrollAnimation.state() == QAbstractAnimation::Running; }
    FVDocRenderQueue* renderQueue() const { return m_queue; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private slots:
    void onDocModifyed(bool modified);
    void onRotateChanged(int rotate);
    void onVscrollBarChange(int iVal);
    void onDelayScrollTimeOut();
    void onCustomContextMenuRequested(QPoint pos);
    void onBorderScrollTimeout();

private:
    void layout();
    void convertToViewSize(QSize& size) const;
    void postRenderTask(bool clearCache);
    void clearCache();
    void onTileReady(const FVDocRenderQueue::Tile& tile, const QImage& image);
    // Drops the images farthest from the cells in view until the cache is within its bound.
    void trimCache();
    // First cell index of a scan (one row above the view); pages in view.
    int firstCellIndex() const;
    int pageAt(const QPoint& viewportPos) const;
    bool canEdit() const;
    // The active OFD window with a view, and the grid with a document; null otherwise.
    FVFixedChildFrame* activeFrame() const;
    // The grid, the view and the ribbon after pages were added, removed or reordered.
    void refreshAfterChange(FVFixedChildFrame* frame, FVDocument* changed);
    bool performDrop(int source, int target);
    QString sortedPageList(QList<int> pages) const;
    int lastSelectedOr(int none) const;
    QString chooseSourceFile();
    void notice(const QString& text);
    void paintCell(QPainter& p, int page, const QRect& cell);

    FVMainWindow* m_mainWindow;
    QPointer<FVDocument> m_doc;
    float m_scale = 1.0f;
    bool m_docModified = false;
    bool m_dragging = false;
    bool m_dropBefore = false;
    int m_anchorPage = 0;
    int m_pressedPage = 0;
    int m_dropPage = 0;
    PageOperator m_pageOperator = OpeMove;
    QPoint m_pressPos;
    QPoint m_movePos;
    QTimer m_borderScrollTimer;
    QPropertyAnimation m_scrollAnimation;
    QMap<int, QImage> m_thumbnails;
    QList<QPoint> m_cellPositions;
    QTimer m_delayScrollTimer;
    QList<int> m_selectedPages;

    FVDocRenderQueue* m_queue;
    // Bumped whenever the cache is cleared: renders asked for before are stale.
    quint64 m_generation = 1;
    QSet<int> m_pending;
    qint64 m_cacheBytes = 0;
    qint64 m_cacheLimit = 96ll * 1024 * 1024;
    int m_columns = 0;
    int m_thumbnailRequests = 0;
    int m_renderPasses = 0;
};
