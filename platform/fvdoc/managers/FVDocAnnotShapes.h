#pragma once
// The drawings of the annotation tools: the shapes a tool draws, their ink and boxes, as
// the annotation manager stores them (page units).
#include "FVDocRecords.h"

#include <fixdoc/fixdocument.h>

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>

namespace FVDocAnnotShapes {

// Whether `t` is a revision mark's type.
bool isRevision(int t);

// A drawn appearance of one path (page units relative to the boundary's top-left).
fixdoc::AnnotAppearance drawing(const QPainterPath& path, double lineWidthPx, const QColor& stroke,
                                const QColor& fill, int alpha);

// The lines of a text mark, from its four corners per line; none when the points are no such list.
QList<QPolygonF> lineQuads(const QVector<QPointF>& points);

// The shape a tool of `type` draws over `rect` through `points` (page units).
QPainterPath shapeFor(int type, const QRectF& rect, const QVector<QPointF>& points);

// A frame `w` wide just inside `r`, as one path to fill: the inner edge runs the other way.
QPainterPath frameOf(const QRectF& r, double w);

// The note's icon over `r`: a sheet with its top right corner folded and three lines of text.
QPainterPath noteIcon(const QRectF& r);

// Outlines of `text` in lines `size` units high from `origin` (page units), each line broken
// to fit `width`: at the last blank where there is one, else between any two characters.
QPainterPath textOutline(const QString& text, const QString& family, double size, const QPointF& origin,
                         double width);

// The comment mark over `marked` with `text` written in its balloon, as outlines to fill
// (page units): the text needs a fill, and an appearance has one paint for all its paths.
QPainterPath commentShape(const QRectF& marked, const QString& text, const QString& family, double size, double lw);

// Font size of the pen settings (points) in page units.
double fontUnits(const stAnnotation& pen);

// Whether a shape of `type` is filled rather than stroked.
bool filled(int type);

// Where `shape` stroked `lw` wide puts ink (page units): miter joins and arrow tips reach
// beyond the stroke's half width.
QRectF strokeInk(const QPainterPath& shape, double lw);

// Whether two boxes are the same but for rounding.
bool sameBox(const QRectF& a, const QRectF& b);

// Handwriting path text ("M x y " / "B x1 y1 x2 y2 x3 y3 ", page units) as a path.
bool parseHandwriting(const QString& text, QPainterPath* out);

} // namespace FVDocAnnotShapes
