#include "CompareScene.h"
#include "CompareScenePrivate.h"

#include "FVDocument.h"

#include <QPainter>
#include <algorithm>

namespace {

QColor markColor(int type)
{
    switch (type) {
    case 0: return QColor(230, 36, 36);
    case 1: return QColor(72, 127, 253);
    case 2: return QColor(10, 187, 216);
    case kPageAddedDiff: return markColor(1);
    case kPageRemovedDiff: return markColor(0);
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
    if (type != 4) {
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

QColor currentDiffRing() { return QColor(230, 0, 230); }

void CompareScenePrivate::paintPage(QPainter& painter)
{
    const QRect visible = q->viewport()->rect();
    const int count = doc ? doc->getPageCount() : 0;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (!rect.intersects(visible))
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

bool CompareScenePrivate::onLayoutMark(const _diff_loc& d) const
{
    if (!sharedDiff)
        return false;
    return std::any_of(sharedDiff->cbegin(), sharedDiff->cend(), [&d](const _diff_loc& r) {
        return r.type == 4 && r.page == d.page && r.x == d.x && r.y == d.y && r.w == d.w && r.h == d.h;
    });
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
    if (sharedDiff) {
        // A page record of the other document names a page this pane does not have.
        const int pages = doc ? doc->getPageCount() : 0;
        for (const _diff_loc& r : *sharedDiff) {
            if (r.page <= pages)
                drawMark(painter, place(r, r.w), r.type, true);
        }
    }
    // The current difference goes over the marks, ringed in a colour no mark uses, so that it
    // stands out from a layout mark's own yellow; over a layout mark it is not filled again,
    // which would hide what changed.
    if (curDiff.page != 0 && curDiff.page == curPageNo) {
        const QRectF r = place(curDiff, qMax(curDiff.w, 4));
        if (curDiff.type != 4 && !onLayoutMark(curDiff))
            painter.fillRect(r, QColor(255, 255, 0, 200));
        painter.setPen(QPen(currentDiffRing(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(-1, -1, 1, 1));
    }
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
