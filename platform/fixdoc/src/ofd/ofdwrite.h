// How the engine writes OFD values and small elements: numbers, boxes, matrices, colours and path
// data, one way for the converter and for every edit, so that a value reads the same wherever it
// was written.
//
// Lengths are millimetres to six decimals, trailing zeros dropped: the engine's own values (page
// units, points) come out without conversion noise, and a value written from page units reads
// back within 0.000002 units of it (a line width set to 3 reads 3, not 2.9998).
// The scale and turn parts of a matrix keep six significant digits, so that a length of the
// object's size still lands within a micrometre.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace fixdoc {
namespace ofdwrite {

const int kLengthDecimals = 6;

// Appends the length `v` (mm); non-finite values and those that round to zero give "0".
void appendNum(QString& out, double v);
QString numText(double v);
// Lengths separated by single spaces.
QString numList(const QVector<double>& values);
// A factor without a unit (a matrix's scale and turn, a zoom): six significant digits, never
// fewer decimals than a length, never an exponent.
QString ratioText(double v);
// "x y width height".
QString boxOf(const QRectF& r);
// "a b c d e f": the first four as ratios, the move as lengths.
QString matrixText(const QTransform& t);
// A colour's "r g b" value; its alpha goes in an Alpha attribute of its own.
QString colourValue(const QColor& c);
// Abbreviated path data of `p` moved by -`origin` and scaled by `scale` (page units to mm:
// 1 / kMmToPx): M, L and B, with a line back to its subpath's start that ends it written as C.
QString pathData(const QPainterPath& p, const QPointF& origin = QPointF(), double scale = 1);

// ` name="value"`; `value` must be XML-safe already (numbers, ids, escaped text).
QString attr(const char* name, const QString& value);
// `<ofd:FillColor .../>` or `<ofd:StrokeColor .../>`; empty for an invalid colour, and for
// opaque black where black is the format's default (`blackByDefault`).
QString colourElement(const char* name, const QColor& c, bool blackByDefault = true);

} // namespace ofdwrite
} // namespace fixdoc
