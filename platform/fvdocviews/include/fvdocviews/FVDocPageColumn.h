#pragma once
// Pages stacked top to bottom in one column centred in a scroll area's viewport, with a gap
// around and between them, as the page views lay them out.

#include <QMap>
#include <QRect>
#include <QSize>
#include <QVector>
#include <functional>

class QAbstractScrollArea;

class FVDocPageColumn {
public:
    // Lays pages [start, count] out at `scale` view pixels per page unit into `rects` (content
    // pixels, key = page from 1) and sets the area's scroll ranges and steps. `pageSize` gives a
    // page's size in page units. Every page ends where a pass from page 1 would put it.
    void layout(QAbstractScrollArea* area, int start, int count, float scale, const std::function<QSize(int)>& pageSize,
                QMap<int, QRect>* rects);

    // The page of `rects` (pages 1..count) containing the content point, edges included; 0 for none.
    static int pageAt(const QMap<int, QRect>& rects, int count, const QPoint& content);

private:
    // Running y after each page before the short-column shift, index page - 1.
    QVector<float> m_bottoms;
    int m_shift = 0;
};
