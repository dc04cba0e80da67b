/*
 * Stacks pages into one column, centred across the viewport, and fits the area's scroll bars to
 * it. The rectangles live in the caller's map, while the object keeps page bottoms and the last
 * centring shift so that a later pass can begin further down. Start from page 1 after a change of
 * scale or viewport width, because pages above the start are not measured again. pageAt then
 * searches the finished map in the same content coordinates.
 */
#include "FVDocPageColumn.h"

#include "FVUtil.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QtGlobal>

void FVDocPageColumn::layout(QAbstractScrollArea* area, int start, int count, float scale,
                             const std::function<QSize(int)>& pageSize, QMap<int, QRect>* rects)
{
    const int G = FVUtil_scalePixel(10);
    const int vw = area->viewport()->width();
    const int vh = area->viewport()->height();
    start = qBound(1, start, qMax(count, 1));
    // Continue from the unshifted bottom of the page above, so that a pass from any page
    // gives the same rectangles as a pass from page 1.
    m_bottoms.resize(qMax(count, 0));
    // m_bottoms[p - 1] belongs to page p, so the page above start is at start - 2.
    float y = start >= 2 ? m_bottoms.value(start - 2) : 0.0f;
    int lastHeight = 0;
    for (int p = start; p <= count; ++p) {
        const QSize size = pageSize(p);
        const int W = qRound(double(size.width()) * scale);
        const int H = qRound(double(size.height()) * scale);
        y += G;
        const int top = int(y);
        y += H;
        const int left = int((vw - W) * 0.5);
        rects->insert(p, QRect(left, top, W, H));
        m_bottoms[p - 1] = y;
        lastHeight = H;
    }
    // Pages above the start keep their unshifted place; the shift is applied below anew.
    for (int p = 1; p < start && p <= count; ++p) {
        auto it = rects->find(p);
        if (it != rects->end())
            it->translate(0, -m_shift);
    }
    for (auto it = rects->begin(); it != rects->end();) {
        // After the count shrinks, the map still holds pages past the end, which would widen the
        // horizontal range measured below.
        if (it.key() > count || it.key() < 1)
            it = rects->erase(it);
        else
            ++it;
    }

    int minLeft = G;
    int maxRight = vw - G;
    for (auto it = rects->cbegin(); it != rects->cend(); ++it) {
        maxRight = qMax(maxRight, it->left() + it->width());
        minLeft = qMin(minLeft, it->left());
    }
    if (minLeft < G)
        minLeft -= G;
    if (vw - G < maxRight)
        maxRight += G;

    QScrollBar* vbar = area->verticalScrollBar();
    QScrollBar* hbar = area->horizontalScrollBar();
    m_shift = 0;
    if (G + y < vh) {
        // Equal space above and below: with G = 10, vh = 800 and one page 580 high, y is 590 and
        // the shift 100, so the page runs from 110 to 690.
        m_shift = int((G + vh - y) * 0.5 - G);
        for (int p = 1; p <= count; ++p) {
            auto it = rects->find(p);
            if (it == rects->end())
                rects->insert(p, QRect(0, m_shift, 0, 0));
            else
                it->translate(0, m_shift);
        }
        vbar->setRange(0, 0);
    } else {
        vbar->setRange(0, qMax(0, int(G + y) - vh));
        vbar->setPageStep(vh);
        vbar->setSingleStep(lastHeight / 70);
    }
    const int cw = maxRight - minLeft;
    const int extra = qMax(0, cw - vw);
    // A page wider than the viewport has a negative left edge, so the range starts below zero:
    // with vw = 800, G = 10 and a page of 1000, left is -100, cw is 1020 and the range is -110 to
    // 110.
    if (minLeft <= 0)
        hbar->setRange(minLeft, minLeft + extra);
    else
        hbar->setRange(0, extra);
    hbar->setPageStep(vw);
    hbar->setSingleStep(cw / 70);
}

int FVDocPageColumn::pageAt(const QMap<int, QRect>& rects, int count, const QPoint& content)
{
    for (int p = 1; p <= count; ++p) {
        const QRect rect = rects.value(p);
        if (!rect.isValid())
            continue;
        if (rect.contains(content))
            return p;
        // Pages are stacked downwards: none further down can hold the point.
        if (content.y() < rect.top())
            return 0;
    }
    return 0;
}
