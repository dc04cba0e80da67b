/*
 * Fills and paints the page blocks of the column view. postRenderTask() walks the visible pages
 * and lists the blocks the cache lacks; a source with a document gets them from a render queue,
 * whose tiles come back through onTileReady(), while other sources render at once in
 * renderBlockNow(). Either way a block ends in the page cache, and painting reads only from there.
 * The scale and generation counters tell a late tile from a current one, so a change of content
 * must raise a counter when it drops blocks.
 */
#include "FVDocColumnView.h"
#include "FVDocColumnViewPrivate.h"

#include "FVDocPageSource.h"
#include "FVDocRenderBlocks.h"
#include "FVDocViewPageCached.h"
#include "FVStatusBar.h"
#include "FVUtil.h"
#include "Log.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <memory>

namespace {

int blockEdge() { return FVUtil_scalePixel(1000); }

} // namespace

int FVDocColumnViewPrivate::getRenderBlockCount(const QSize& size) { return FVDoc_renderBlockCount(size, blockEdge()); }

// Indexes count from 1 and depend on the page's size in view pixels, so the same index can cover
// another part of the page at another scale.
QRect FVDocColumnViewPrivate::getRenderBlockRect(const QSize& size, int index)
{
    return FVDoc_renderBlockRect(size, index, blockEdge());
}

void FVDocColumnViewPrivate::updateView(int from, int to)
{
    if (!source || !pageCache)
        return;
    const int count = source->pageCount();
    if (from == -1 && to == -1) {
        from = 1;
        to = count;
    }
    // With 10 pages, (3, -1) becomes 3 to 10 and (0, 25) becomes 1 to 10.
    from = qMin(qMax(from, 1), count);
    to = to == -1 ? count : qBound(1, to, count);
    for (int page = from; page <= to; ++page) {
        pageCache->removePagePixmap(page);
        // Forgotten so that the same refusal is reported again if the new content brings it.
        refused.remove(page);
        // Tiles of this page still being rendered no longer match in onTileReady() and are
        // dropped.
        ++m_pageGenerations[page];
    }
    postRenderTask(false);
}

void FVDocColumnViewPrivate::postRenderTask(bool clearAll)
{
    if (!pageCache)
        return;
    view->logDebug(__func__, __LINE__, "OPGScenePrivate postRenderTask(%1)", QString::number(clearAll ? 1 : 0));
    if (clearAll) {
        pageCache->clearAllPageBlockPixmap();
        ++m_generation;
    }
    m_wanted.clear();
    const QRect visible = view->viewport()->rect();
    const int count = source ? source->pageCount() : 0;
    bool seen = false;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (rect.intersects(visible)) {
            buildBlockPage(page, rect, visible);
            seen = true;
        } else {
            // Pages lie in order down the column, so the first one out of view after a visible one
            // ends the walk.
            pageCache->removePagePixmap(page);
            if (seen)
                break;
        }
    }
    // Blocks no longer in view stop rendering.
    if (FVDocRenderQueue* queue = renderQueue())
        queue->setWanted(m_wanted);
    m_wanted.clear();
    view->viewport()->update();
}

// Null as long as there is no source, and for good once a source without a document was seen;
// blocks are then rendered on the spot.
FVDocRenderQueue* FVDocColumnViewPrivate::renderQueue()
{
    // Asked late: the derived part's source is made after this part.
    if (!m_queueChecked && source) {
        m_queueChecked = true;
        if (FVDocument* doc = source->document()) {
            m_queue = new FVDocRenderQueue;
            m_queue->setDocument(doc);
            QObject::connect(m_queue, &FVDocRenderQueue::tileReady, m_queue,
                             [this](const FVDocRenderQueue::Tile& t, const QImage& image, const QString& reason) {
                                 onTileReady(t, image, reason);
                             });
        }
    }
    return m_queue;
}

void FVDocColumnViewPrivate::buildBlockPage(long page, const QRect& pageInViewport, const QRect& visible)
{
    const QSize size = pageInViewport.size();
    const int count = getRenderBlockCount(size);
    FVDocRenderQueue* queue = renderQueue();
    bool inserted = false;
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(size, i);
        if (block.isEmpty() || !block.translated(pageInViewport.topLeft()).intersects(visible))
            continue;
        const QPointF a = viewToPage(int(page), QPointF(block.left(), block.top()));
        // right() and bottom() name the last pixel inside, hence the + 1: a block from 1000 to
        // 1999 at scale 2 covers units 500 to 1000, and neighbours meet without a seam.
        const QPointF b = viewToPage(int(page), QPointF(block.right() + 1, block.bottom() + 1));
        const QRectF unitRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), qAbs(b.x() - a.x()), qAbs(b.y() - a.y()));
        if (pageCache->hasPageBlockPixmap(int(page), i))
            continue;
        if (queue) {
            FVDocRenderQueue::Tile t;
            t.page = int(page);
            t.block = i;
            t.scale = scale;
            t.unitRect = unitRect;
            t.generation = generation(int(page));
            m_wanted << t;
            continue;
        }
        const int before = pageCache->count();
        // False means the page was laid out anew during the render, so the rectangles of this loop
        // are stale.
        if (!renderBlockNow(int(page), i, block, unitRect, pageInViewport))
            return;
        inserted = inserted || pageCache->count() != before;
    }
    if (inserted)
        view->viewport()->update();
}

// Answers whether the caller may go on with the page's next block. A null image caches nothing, so
// the block is asked for again on the next pass.
bool FVDocColumnViewPrivate::renderBlockNow(int page, int index, const QRect& block, const QRectF& unitRect,
                                            const QRect& pageInViewport)
{
    ++pixelRequests;
    QImage image = source->renderRegion(page, unitRect, scale, block.size());
    if (image.isNull())
        return true;
    // Rendering can load the page, whose report lays out and renders again: the block made
    // there wins, and a page that moved or changed size is done.
    if (viewRect(page) != pageInViewport)
        return false;
    if (!pageCache->hasPageBlockPixmap(page, index))
        cacheBlock(page, index, image, block, unitRect);
    return true;
}

void FVDocColumnViewPrivate::cacheBlock(int page, int index, QImage image, const QRect& block, const QRectF& unitRect)
{
    decorateBlock(&image, block, page);
    auto* pixmap = new QPixmap;
    pixmap->convertFromImage(image);
    pageCache->insertPagePixmap(page, index, scale, 0.0f, unitRect, pixmap);
}

void FVDocColumnViewPrivate::onTileReady(const FVDocRenderQueue::Tile& t, const QImage& image, const QString& reason)
{
    // Tiles of another zoom or content are no longer of use.
    if (t.generation != generation(t.page) || t.scale != scale || pageCache->hasPageBlockPixmap(t.page, t.block))
        return;
    const QRect page = viewRect(t.page);
    if (!reason.isEmpty())
        notePageRefused(t.page, reason);
    if (image.isNull()) {
        // A block that cannot render is not asked again and again.
        QImage blank(1, 1, QImage::Format_RGB32);
        // One white pixel is enough, as paintBlockPage() stretches a pixmap over its block's
        // rectangle.
        blank.fill(Qt::white);
        cacheBlock(t.page, t.block, blank, getRenderBlockRect(page.size(), t.block), t.unitRect);
    } else {
        cacheBlock(t.page, t.block, image, getRenderBlockRect(page.size(), t.block), t.unitRect);
    }
    // Asks for what is still missing in view: the view may have moved meanwhile.
    postRenderTask(false);
}

// Several blocks of a page can bring the same reason; only a changed one is logged and shown.
void FVDocColumnViewPrivate::notePageRefused(int page, const QString& reason)
{
    if (refused.value(page) == reason)
        return;
    refused.insert(page, reason);
    const QString text = refusalText(page);
    Log::instance()->info(1, QStringLiteral("%1: %2").arg(QString::fromLatin1(view->logTag()), text));
    FVStatusBar::showMessage(text, view);
}

QString FVDocColumnViewPrivate::refusalText(int page) const
{
    const QString reason = refused.value(page);
    if (reason.isEmpty())
        return QString();
    return QCoreApplication::translate("FVDocColumnView", "第 %1 页的内容无法显示：%2").arg(page).arg(reason);
}

void FVDocColumnViewPrivate::paintRefusal(QPainter& painter, int page, const QRect& R) const
{
    const QString text = refusalText(page);
    if (text.isEmpty())
        return;
    painter.setPen(QColor(160, 0, 0));
    // `R` is the visible part of the page, which keeps the text in view; 800 by 600 pixels leave a
    // border of 60.
    const int pad = qMin(R.width(), R.height()) / 10;
    painter.drawText(R.adjusted(pad, pad, -pad, -pad), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void FVDocColumnViewPrivate::paintPage(QPainter& painter)
{
    const QRect visible = view->viewport()->rect();
    const int count = source ? source->pageCount() : 0;
    for (int page = 1; page <= count; ++page) {
        if (viewRect(page).intersects(visible))
            paintBlockPage(painter, page);
    }
}

// Later steps lie over earlier ones: white ground, frame, blocks, refusal, then whatever
// paintOverPage() adds. Blocks not yet cached stay white.
void FVDocColumnViewPrivate::paintBlockPage(QPainter& painter, int page)
{
    if (!source || !pageCache)
        return;
    const QRect R = viewRect(page);
    painter.fillRect(R, Qt::white);
    // drawRect() with a one-pixel pen reaches one pixel past the right and bottom, so starting one
    // pixel up and left puts the lines just outside the page: for x from 10 to 109 they fall on 9
    // and 110.
    const QRect frame(QPoint(R.left() - 1, R.top() - 1), R.bottomRight());
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setClipRect(frame);
    const QRect visible = view->viewport()->rect();
    const int count = getRenderBlockCount(R.size());
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(R.size(), i).translated(R.topLeft());
        if (!block.intersects(visible))
            continue;
        // The pixmap handed out belongs to the caller and is deleted after drawing.
        std::unique_ptr<QPixmap> pixmap(pageCache->pageBlockPixmap(page, i));
        if (pixmap)
            painter.drawPixmap(block, *pixmap);
    }
    paintRefusal(painter, page, R.intersected(visible));
    paintOverPage(painter, page, R);
    // Left on, this clip would cut off the next page's ground and frame.
    painter.setClipping(false);
}
