/*
 * Shows a document's pages as a scrollable grid of thumbnail cells, painted by hand, with the
 * images rendered in the background. The layout step turns the widget's width into a column count,
 * cell positions and a scroll range; the render pass, the scan for visible cells and the painting
 * all rely on these, so layout comes first. A render pass asks the queue for the visible pages
 * that are not cached, and finished images come back through a slot that stores them, trims the
 * cache and repaints the cell. The generation counter and the set of pending pages decide which
 * results are still accepted.
 */
#include "PageEditScene.h"

#include "FVMainWindow.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QtMath>

namespace {
int sp(int n)
{
    return FVUtil_scalePixel(n);
}
}

PageEditScene::PageEditScene(FVMainWindow* mainWindow, QWidget* parent)
    : QScrollArea(parent), m_mainWindow(mainWindow), m_queue(new FVDocRenderQueue(this))
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    setMouseTracking(true);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageEditScene::onVscrollBarChange);
    // Single shot: while this timer runs, onVscrollBarChange ignores further scroll steps, and its
    // timeout renders the position reached in the meantime.
    m_delayScrollTimer.setInterval(20);
    m_delayScrollTimer.setSingleShot(true);
    connect(&m_delayScrollTimer, &QTimer::timeout, this, &PageEditScene::onDelayScrollTimeOut);
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("qss/qscrollbar_common.qss")));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &PageEditScene::onCustomContextMenuRequested);
    m_borderScrollTimer.setInterval(500);
    m_borderScrollTimer.setSingleShot(true);
    connect(&m_borderScrollTimer, &QTimer::timeout, this, &PageEditScene::onBorderScrollTimeout);
    // The end of a border scroll animation starts a half-second pause before onBorderScrollTimeout
    // runs. The cast picks the overload of QTimer::start that takes no argument.
    connect(&m_scrollAnimation, &QAbstractAnimation::finished, &m_borderScrollTimer,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(m_queue, &FVDocRenderQueue::tileReady, this, &PageEditScene::onTileReady);
}

PageEditScene::~PageEditScene()
{
    // The workers read the document: they end before the grid does.
    m_queue->stop();
}

void PageEditScene::load(FVDocument* doc)
{
    // The first document given stays: a later call with another one merely lays out again. The
    // guarded pointer becomes null when the document is destroyed, after which a new one can be
    // taken.
    if (!m_doc && doc) {
        m_doc = doc;
        m_queue->setDocument(doc);
        connect(doc, &FVDocument::rotateChanged, this, &PageEditScene::onRotateChanged);
        connect(doc, &FVDocument::docModifyed, this, &PageEditScene::onDocModifyed);
        // Stops the workers while the document still exists, since they read from it.
        connect(doc, &FVDocument::aboutToBeDestroyed, m_queue, &FVDocRenderQueue::stop);
    }
    layout();
}

void PageEditScene::updateContent()
{
    if (m_docModified || m_thumbnails.isEmpty()) {
        layout();
        postRenderTask(true);
    }
    m_docModified = false;
}

int PageEditScene::columnCount() const
{
    return m_columns;
}

void PageEditScene::layout()
{
    if (!m_doc)
        return;
    const int w = width();
    // With unscaled pixels and m_scale 1, a width of 1200 leaves 1040 after the side margins, and
    // 1040 / 410 gives 2 columns. If not one column fits, the method returns and the previous
    // layout stays in force.
    const int columns = int(float(w - sp(80) - sp(80)) / (float(sp(410)) * m_scale));
    if (columns <= 0)
        return;
    m_columns = columns;
    const int count = m_doc->getPageCount();
    // Rounds up so that a partly filled last row counts: 5 pages in 2 columns give 3 rows.
    // Positions are made for whole rows, so the list can be longer than the page count.
    const int rows = (count + columns - 1) / columns;
    m_cellPositions.clear();
    const float cellW = float(sp(410)) * m_scale;
    const float cellH = float(sp(570)) * m_scale;
    const int x0 = int((w - cellW * columns - (columns - 1) * sp(25)) * 0.5);
    int y = sp(25);
    for (int r = 0; r < rows; ++r) {
        int x = x0;
        for (int c = 0; c < columns; ++c) {
            m_cellPositions << QPoint(x, y);
            x = int(float(sp(25)) + cellW + float(x));
        }
        // A row takes the cell height, the label strip of sp(20) and a gap of sp(25): unscaled,
        // the rows start at 25, 640 and 1255. After the loop y is the full content height, from
        // which the scroll range is taken.
        y = int(float(sp(25) + sp(20)) + cellH + float(y));
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(cellH * 0.05));
    // The range is 0 if the content is shorter than the viewport. Shrinking the range can move the
    // bar's value, which then triggers onVscrollBarChange and with it a render pass.
    bar->setRange(0, qMax(0, y - viewport()->height()));
}

// Turns an unrotated page size into the size as displayed: 200 x 300 at 90 degrees becomes about
// 300 x 200. The absolute values remove the signs that rotation brings in; cutting to whole
// numbers can lose a pixel.
void PageEditScene::convertToViewSize(QSize& size) const
{
    const double a = (m_doc ? m_doc->getRotate() : 0) * 3.1415926535898 / 180;
    const double w = size.width(), h = size.height();
    size = QSize(int(qAbs(w * qCos(a) - h * qSin(a))), int(qAbs(w * qSin(a) + h * qCos(a))));
}

// Gives a cheap starting point for the scans, at or before the first visible cell. Unscaled, with
// 2 columns and a scroll value of 1280, it is 1230 * 2 / 615 - 2 = 2, while the top visible row
// starts at index 4. Callers must skip cells until one intersects the view.
int PageEditScene::firstCellIndex() const
{
    if (m_columns <= 0)
        return 0;
    const int v = verticalScrollBar()->value();
    const float rowH = float(sp(25) + sp(20)) + float(sp(570)) * m_scale;
    return qMax(0, int(float((v - sp(25) - sp(25)) * m_columns) / rowH - m_columns));
}

QRect PageEditScene::cellRect(int page) const
{
    // The list is 0-based and pages are 1-based. A page outside the layout yields the default
    // point (0, 0), not an error.
    const QPoint pos = m_cellPositions.value(page - 1);
    return QRect(pos.x(), pos.y() - verticalScrollBar()->value(), int(float(sp(410)) * m_scale),
                 int(float(sp(570)) * m_scale));
}

QList<int> PageEditScene::pagesInView() const
{
    QList<int> pages;
    if (!m_doc || m_columns <= 0)
        return pages;
    const QRect view = viewport()->rect();
    const int count = m_doc->getPageCount();
    for (int page = firstCellIndex() + 1; page <= count; ++page) {
        if (cellRect(page).intersects(view))
            pages << page;
        else if (!pages.isEmpty())
            break;
    }
    return pages;
}

// The byte count must be reset together with the images, or trimCache would work from a wrong
// total. Raising the generation makes onTileReady drop renders that are still under way.
void PageEditScene::clearCache()
{
    m_thumbnails.clear();
    m_cacheBytes = 0;
    m_pending.clear();
    ++m_generation;
}

// Asks for the visible pages without a cached image. The new list replaces the earlier one in the
// queue and in m_pending, so a result for a page that has left the view is no longer accepted.
void PageEditScene::postRenderTask(bool clearCacheFirst)
{
    if (!m_doc)
        return;
    ++m_renderPasses;
    if (clearCacheFirst)
        clearCache();
    if (m_columns <= 0)
        return;
    if (firstCellIndex() >= m_doc->getPageCount()) {
        viewport()->update();
        return;
    }
    // Only the cells in view are asked for; a render of a cell scrolled away stops.
    QList<FVDocRenderQueue::Tile> wanted;
    QSet<int> pending;
    for (int page : pagesInView()) {
        if (m_thumbnails.contains(page))
            continue;
        const QRect inner = cellRect(page).adjusted(sp(5), sp(5), -sp(5), -sp(5));
        const QSizeF unit = m_doc->getPageSizeF(page);
        QSize size = unit.toSize();
        // Guards the divisions below against a page size that rounds to 0.
        if (size.width() < 1 || size.height() < 1)
            continue;
        convertToViewSize(size);
        // The smaller ratio makes the whole page fit: a displayed size of 200 x 300 in an inner
        // area of 400 x 560 gives min(2, 1.87) = 1.87. The fit uses the rotated size, while the
        // tile carries the unrotated rectangle and the rotation separately.
        const float zoom = qMin(float(inner.width()) / size.width(), float(inner.height()) / size.height());
        if (zoom < 0.00001f)
            continue;
        FVDocRenderQueue::Tile tile;
        tile.page = page;
        tile.scale = zoom;
        tile.rotation = m_doc->getRotate();
        tile.unitRect = QRectF(QPointF(0, 0), unit);
        tile.generation = m_generation;
        wanted << tile;
        pending.insert(page);
        // A page already waiting is put in the list again but not counted as a new request.
        if (!m_pending.contains(page))
            ++m_thumbnailRequests;
    }
    m_pending = pending;
    m_queue->setWanted(wanted);
    viewport()->update();
}

void PageEditScene::onTileReady(const FVDocRenderQueue::Tile& tile, const QImage& image)
{
    // Drops a result from before the last clearCache, and one for a page no longer awaited. The
    // removal also ends the page's pending state, so after a failed render the next pass can ask
    // for it again.
    if (tile.generation != m_generation || !m_pending.remove(tile.page))
        return;
    if (image.isNull())
        return;   // stays white; the next pass asks again
    // For a page not yet cached, value() gives a null image of 0 bytes, so the same subtraction
    // serves both a new and a replaced thumbnail.
    m_cacheBytes -= m_thumbnails.value(tile.page).sizeInBytes();
    m_thumbnails.insert(tile.page, image);
    m_cacheBytes += image.sizeInBytes();
    trimCache();
    viewport()->update(cellRect(tile.page));
}

void PageEditScene::trimCache()
{
    if (m_cacheBytes <= m_cacheLimit)
        return;
    const QList<int> inView = pagesInView();
    const int first = inView.isEmpty() ? 1 : inView.first();
    const int last = inView.isEmpty() ? 1 : inView.last();
    // Distance is counted in pages from the visible range: with pages 5 to 8 in view, page 2 is 3
    // away and page 12 is 4 away, so 12 goes first.
    auto distance = [first, last](int page) { return page < first ? first - page : page > last ? page - last : 0; };
    while (m_cacheBytes > m_cacheLimit) {
        int farthest = 0, best = 0;
        for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it) {
            if (distance(it.key()) > best) {
                best = distance(it.key());
                farthest = it.key();
            }
        }
        // 0 can mean "none found" because pages count from 1. Cells in view have distance 0 and
        // never beat best, so the cache may stay above its limit.
        if (!farthest)
            return;   // only cells in view are left: they stay
        m_cacheBytes -= m_thumbnails.take(farthest).sizeInBytes();
    }
}

void PageEditScene::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    QColor background;
    background.setNamedColor(
        m_mainWindow ? m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("PageBG")}).toString()
                     : QString());
    p.fillRect(viewport()->rect(), background);
    // A document still being downloaded shows the background alone.
    if (!m_doc || (m_doc->isUrl() && !m_doc->isDownloadCloudFileFinished()) || m_columns <= 0)
        return;
    const QRect view = viewport()->rect();
    const int count = m_doc->getPageCount();
    bool drawn = false;
    for (int page = firstCellIndex() + 1; page <= count; ++page) {
        const QRect cell = cellRect(page);
        if (!cell.intersects(view)) {
            if (drawn)
                break;
            continue;
        }
        drawn = true;
        paintCell(p, page, cell);
    }
    // Drawn after the cells so that the dragged page floats over them, half transparent and
    // centred on the cursor. Without a cached thumbnail nothing is drawn for it.
    if (m_dragging && m_thumbnails.contains(m_pressedPage)) {
        const QImage img = m_thumbnails.value(m_pressedPage);
        const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
        const QRect box(int(cursor.x() - float(sp(410)) * m_scale * 0.5),
                        int(cursor.y() - float(sp(570)) * m_scale * 0.5), int(float(sp(410)) * m_scale),
                        int(float(sp(570)) * m_scale));
        p.setOpacity(0.5);
        p.fillRect(box, QColor(160, 160, 160, 80));
        p.drawImage(int((box.width() - img.width()) * 0.5 + box.left()),
                    int((box.height() - img.height()) * 0.5 + box.top()), img);
    }
}

// The order of drawing matters: the thumbnail or white area covers the middle last, leaving a
// border of sp(5) in which the selection colour or the red of an exchange target stays visible.
void PageEditScene::paintCell(QPainter& p, int page, const QRect& cell)
{
    p.fillRect(cell, m_selectedPages.contains(page) ? QColor(86, 143, 255, 80) : QColor(160, 160, 160, 80));
    p.drawText(QRect(cell.left(), cell.bottom(), cell.width(), sp(20)), Qt::AlignHCenter | Qt::AlignVCenter,
               tr("第 %1 页").arg(page));
    if (m_dragging && page == m_dropPage) {
        if (m_pageOperator == OpeExchange) {
            p.fillRect(cell, Qt::red);
        } else {
            // For a move or copy, a bar in the gap marks the insertion side. Unscaled, a cell
            // starting at 300 gets its left bar from 285 to 290, the middle of the 25 pixel gap.
            const int left = m_dropBefore ? int(cell.left() - (sp(25) + sp(5)) * 0.5)
                                          : int(cell.right() + (sp(25) + sp(5)) * 0.5);
            p.fillRect(QRect(left, cell.top() + sp(10), sp(5), cell.height() - 2 * sp(10)), Qt::red);
        }
    }
    const QRect inner = cell.adjusted(sp(5), sp(5), -sp(5), -sp(5));
    const auto it = m_thumbnails.constFind(page);
    if (it == m_thumbnails.constEnd()) {
        p.fillRect(inner, Qt::white);
        return;
    }
    p.drawImage(int((inner.width() - it->width()) * 0.5 + inner.left()),
                int((inner.height() - it->height()) * 0.5 + inner.top()), *it);
}

void PageEditScene::onDocModifyed(bool)
{
    // Set whatever value the signal carries; the work waits until updateContent is called.
    m_docModified = true;
}

void PageEditScene::onRotateChanged(int)
{
    layout();
    // The cached images were rendered with the old rotation, so the cache is cleared.
    postRenderTask(true);
}

void PageEditScene::onVscrollBarChange(int)
{
    // The first scroll step renders at once; steps in the next 20 ms are left to the timer, which
    // limits the passes during a fast scroll.
    if (m_delayScrollTimer.isActive())
        return;
    postRenderTask(false);
    m_delayScrollTimer.start();
}

void PageEditScene::onDelayScrollTimeOut()
{
    m_delayScrollTimer.stop();
    postRenderTask(false);
}

void PageEditScene::resizeEvent(QResizeEvent* e)
{
    layout();
    QScrollArea::resizeEvent(e);
}

void PageEditScene::scrollContentsBy(int, int)
{
    // Nothing is a child widget here: every scroll step is a repaint.
    viewport()->update();
}
