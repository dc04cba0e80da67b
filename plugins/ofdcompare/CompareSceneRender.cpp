#include "CompareScene.h"
#include "CompareScenePrivate.h"

#include "FVDocRenderBlocks.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "FVUtil.h"
#include "Log.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <memory>

void compareViewLog(const char* function, int line, const QString& text);

namespace {

int blockEdge() { return FVUtil_scalePixel(1000); }

QColor markColor(int type)
{
    switch (type) {
    case 0: return QColor(230, 36, 36);
    case 1: return QColor(72, 127, 253);
    case 2: return QColor(10, 187, 216);
    default: return QColor(255, 0, 0);
    }
}

// Draws one record's mark over `r`; with `clampEdges` a layout outline's edge that would lie
// left of or above the painter's origin is kept at -1.
void drawMark(QPainter& painter, const QRectF& r, int type, bool clampEdges)
{
    QPointF topLeft(r.left() - 1, r.top() - 1);
    const QPointF bottomRight(r.left() + r.width(), r.top() + r.height());
    painter.setBrush(Qt::NoBrush);
    if (type == 0 || type == 1 || type == 2) {
        painter.setPen(QPen(markColor(type), 2));
    } else {
        painter.fillRect(r, QColor(255, 255, 0, 150));
        painter.setPen(QPen(markColor(type), 1));
        if (clampEdges && r.left() < 0)
            topLeft.setX(-1);
        if (clampEdges && r.top() < 0)
            topLeft.setY(-1);
    }
    painter.drawRect(QRectF(topLeft, bottomRight));
}

} // namespace

int CompareScenePrivate::getRenderBlockCount(const QSize& size) { return FVDoc_renderBlockCount(size, blockEdge()); }

QRect CompareScenePrivate::getRenderBlockRect(const QSize& size, int index)
{
    return FVDoc_renderBlockRect(size, index, blockEdge());
}

void CompareScenePrivate::updateView(int from, int to)
{
    if (!doc || !pageCache)
        return;
    const int count = doc->getPageCount();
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

void CompareScenePrivate::postRenderTask(bool clearAll)
{
    if (!pageCache)
        return;
    compareViewLog(
        __func__, __LINE__,
        QCoreApplication::translate("CompareScene", "OPGScenePrivate postRenderTask(%1)").arg(clearAll ? 1 : 0));
    if (clearAll)
        pageCache->clearAllPageBlockPixmap();
    const QRect view = q->viewport()->rect();
    const int count = doc ? doc->getPageCount() : 0;
    bool seen = false;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (rect.intersects(view)) {
            buildBlockPage(page, rect, view);
            seen = true;
        } else {
            pageCache->removePagePixmap(page);
            if (seen)
                break;
        }
    }
    q->viewport()->update();
}

void CompareScenePrivate::buildBlockPage(long page, const QRect& pageInViewport, const QRect& visible)
{
    const QSize size = pageInViewport.size();
    const int count = getRenderBlockCount(size);
    bool inserted = false;
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(size, i);
        if (block.isEmpty() || !block.translated(pageInViewport.topLeft()).intersects(visible))
            continue;
        const QPointF a = viewToPage(int(page), QPointF(block.left(), block.top()));
        const QPointF b = viewToPage(int(page), QPointF(block.right() + 1, block.bottom() + 1));
        const QRectF unitRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), qAbs(b.x() - a.x()), qAbs(b.y() - a.y()));
        if (pageCache->hasPageBlockPixmap(int(page), i))
            continue;
        std::unique_ptr<QImage> image(doc->getPageImage(int(page), unitRect));
        if (!image || image->isNull())
            continue;
        // Rendering can load the page, whose report may have rendered this block already.
        if (pageCache->hasPageBlockPixmap(int(page), i))
            continue;
        auto* pixmap = new QPixmap;
        pixmap->convertFromImage(*image);
        pageCache->insertPagePixmap(int(page), i, scale, 0.0f, unitRect, pixmap);
        inserted = true;
    }
    if (inserted)
        q->viewport()->update();
}

void CompareScenePrivate::paintPage(QPainter& painter)
{
    const QRect view = q->viewport()->rect();
    const int count = doc ? doc->getPageCount() : 0;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (!rect.intersects(view))
            continue;
        const QImage image = diffImages.value(page);
        if (!image.isNull())
            painter.drawImage(rect, image);
        else
            paintBlockPage(painter, page);
    }
    // The marks lie over the whole viewport, not clipped to one page.
    painter.setClipping(false);
    paintMarks(painter);
}

void CompareScenePrivate::paintBlockPage(QPainter& painter, int page)
{
    if (!doc || !pageCache)
        return;
    const QRect R = viewRect(page);
    painter.fillRect(R, Qt::white);
    const QRect frame(QPoint(R.left() - 1, R.top() - 1), R.bottomRight());
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setClipRect(frame);
    const QRect view = q->viewport()->rect();
    const int count = getRenderBlockCount(R.size());
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(R.size(), i).translated(R.topLeft());
        if (!block.intersects(view))
            continue;
        std::unique_ptr<QPixmap> pixmap(pageCache->pageBlockPixmap(page, i));
        if (pixmap)
            painter.drawPixmap(block, *pixmap);
    }
}

void CompareScenePrivate::paintMarks(QPainter& painter)
{
    const float docScale = doc ? doc->getScale() : scale;
    auto place = [&](const _diff_loc& r, int width) {
        const QRect page = viewRect(r.page);
        const QPointF at = pageToView(r.page, QPointF(r.x, r.y));
        return QRectF(page.left() + qRound(at.x()), page.top() + qRound(at.y()), qRound(width * docScale),
                      qRound(r.h * docScale));
    };
    if (curDiff.page != 0 && curDiff.page == curPage) {
        const QRectF r = place(curDiff, qMax(curDiff.w, 4));
        painter.fillRect(r, QColor(255, 255, 0, 200));
        painter.setPen(QPen(QColor(255, 255, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRectF(QPointF(r.left() - 1, r.top() - 1), QPointF(r.left() + r.width(), r.top() + r.height())));
    }
    if (!sharedDiff)
        return;
    for (const _diff_loc& r : *sharedDiff)
        drawMark(painter, place(r, r.w), r.type, true);
}

QImage* CompareScene::getDiffPage(int page)
{
    if (!d || !d->doc)
        return nullptr;
    stPrintParam request;
    request.flags = 0x127;
    request.scale = 1.0f;
    request.rotation = 0;
    request.dpiY = 72;
    request.dpiX = 72;
    request.pageRect = QRectF(d->doc->getPageBox(page, BOX_PAGE));
    QImage* image = d->doc->printPage(page, request);
    if (!image)
        return nullptr;
    if (d->sharedDiff) {
        QPainter painter(image);
        for (const _diff_loc& r : *d->sharedDiff) {
            if (r.page == page)
                drawMark(painter, QRectF(r.x, r.y, r.w, r.h), r.type, false);
        }
    }
    return image;
}

void CompareScene::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(QStringLiteral("#a0a0a0")));
    if (d)
        d->paintPage(painter);
}

void CompareScene::updateView(int page)
{
    if (!d || !d->doc || !d->pageCache)
        return;
    if (page == -1)
        d->postRenderTask(true);
    else
        d->updateView(page, page);
}
