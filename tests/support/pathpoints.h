// The points a drawn path passes through, for tests that compare stored shapes with the
// pointer path that made them.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QVector>

// The end points of a path's elements: the vertices a polyline is drawn through, the ends of arcs.
inline QVector<QPointF> fvPathVertices(const QPainterPath& path)
{
    QVector<QPointF> v;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            v << QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
        } else {
            v << QPointF(e.x, e.y);
        }
    }
    return v;
}
