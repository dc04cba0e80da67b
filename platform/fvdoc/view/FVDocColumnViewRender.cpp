/*
 * Shows document pages from cached pixmaps, each covering one block of a page. postRenderTask
 * renders the blocks in sight that the cache lacks and asks for a repaint; painting then draws
 * only what is cached, so a block not yet rendered shows as white paper. updateView first drops
 * the cached pixmaps of a page range so that they are rendered anew. Rendering and painting must
 * cut a page with the same block functions, as the cache knows a block only by page and number.
 */
#include "FVDocColumnView.h"
#include "FVDocColumnViewPrivate.h"

#include "FVDocPageSource.h"
#include "FVDocRenderBlocks.h"
#include "FVDocViewPageCached.h"
#include "FVUtil.h"

#include <QPainter>
#include <QScrollBar>
#include <memory>

namespace {

int blockEdge() { return FVUtil_scalePixel(1000); }

} // namespace

int FVDocColumnViewPrivate::getRenderBlockCount(const QSize& size) { return FVDoc_renderBlockCount(size, blockEdge()); }

QRect FVDocColumnViewPrivate::getRenderBlockRect(const QSize& size, int index)
{
    return FVDoc_renderBlockRect(size, index, blockEdge());
}

void FVDocColumnViewPrivate::updateView(int from, int to)
{
    if (!source || !pageCache)
        return;
    const int count = source->pageCount();
    // Both at -1 mean all pages; -1 for `to` alone means up to the last page, so 3 and -1 in a
    // document of 10 pages cover 3 to 10.
    if (from == -1 && to == -1) {
        from = 1;
        to = count;
    }
    from = qMin(qMax(from, 1), count);
    to = to == -1 ? count : qBound(1, to, count);
    for (int page = from; page <= to; ++page)
        pageCache->removePagePixmap(page);
    postRenderTask(false);
}

void FVDocColumnViewPrivate::postRenderTask(bool clearAll)
{
    if (!pageCache)
        return;
    view->logDebug(__func__, __LINE__, "OPGScenePrivate postRenderTask(%1)", QString::number(clearAll ? 1 : 0));
    if (clearAll)
        pageCache->clearAllPageBlockPixmap();
    const QRect visible = view->viewport()->rect();
    const int count = source ? source->pageCount() : 0;
    bool seen = false;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (rect.intersects(visible)) {
            buildBlockPage(page, rect, visible);
            seen = true;
        } else {
            pageCache->removePagePixmap(page);
            // Visible pages are taken to follow one another, so the first unseen page after them
            // ends the walk.
            if (seen)
                break;
        }
    }
    view->viewport()->update();
}

void FVDocColumnViewPrivate::buildBlockPage(long page, const QRect& pageInViewport, const QRect& visible)
{
    const QSize size = pageInViewport.size();
    const int count = getRenderBlockCount(size);
    bool inserted = false;
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(size, i);
        if (block.isEmpty() || !block.translated(pageInViewport.topLeft()).intersects(visible))
            continue;
        const QPointF a = viewToPage(int(page), QPointF(block.left(), block.top()));
        // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the
        // block's far edge: a block at 0 that is 100 wide has right() 99 and ends at 100.
        const QPointF b = viewToPage(int(page), QPointF(block.right() + 1, block.bottom() + 1));
        // The mapped corners may come back in either order; taking the minimum and the absolute
        // difference keeps the size from going negative.
        const QRectF unitRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), qAbs(b.x() - a.x()), qAbs(b.y() - a.y()));
        if (pageCache->hasPageBlockPixmap(int(page), i))
            continue;
        ++pixelRequests;
        QImage image = source->renderRegion(int(page), unitRect, scale, block.size());
        if (image.isNull())
            continue;
        // Rendering can load the page, whose report lays out and renders again: the block made
        // there wins, and a page that moved or changed size is done.
        if (viewRect(int(page)) != pageInViewport)
            return;
        if (pageCache->hasPageBlockPixmap(int(page), i))
            continue;
        decorateBlock(&image, block, int(page));
        auto* pixmap = new QPixmap;
        pixmap->convertFromImage(image);
        pageCache->insertPagePixmap(int(page), i, scale, 0.0f, unitRect, pixmap);
        inserted = true;
    }
    if (inserted)
        view->viewport()->update();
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

void FVDocColumnViewPrivate::paintBlockPage(QPainter& painter, int page)
{
    if (!source || !pageCache)
        return;
    const QRect R = viewRect(page);
    painter.fillRect(R, Qt::white);
    const QRect frame(QPoint(R.left() - 1, R.top() - 1), R.bottomRight());
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // Set only after the outline is drawn, as its right and bottom lines fall just outside this
    // clip: for a page at 10 that is 100 wide, the frame starts at 9 and its right line is at 110.
    painter.setClipRect(frame);
    const QRect visible = view->viewport()->rect();
    const int count = getRenderBlockCount(R.size());
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(R.size(), i).translated(R.topLeft());
        if (!block.intersects(visible))
            continue;
        // The pixmap is deleted after each block, so the cache must hand over one that the caller
        // owns.
        std::unique_ptr<QPixmap> pixmap(pageCache->pageBlockPixmap(page, i));
        if (pixmap)
            painter.drawPixmap(block, *pixmap);
    }
    paintOverPage(painter, page, R);
    painter.setClipping(false);
}
