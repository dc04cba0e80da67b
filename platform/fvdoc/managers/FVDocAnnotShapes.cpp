#include "FVDocAnnotShapes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>
#include <QtMath>
#include <cmath>

namespace FVDocAnnotShapes {

namespace {
// How wide a comment's balloon grows before its text wraps (page units).
const double kBalloonWidth = 180;
} // namespace

bool isRevision(int t) { return t >= ANNOT_REVISE_INCREASE_SPACING && t <= ANNOT_REVISE_GROUP_MEMBER; }

// A drawn appearance of one path (page units relative to the boundary's top-left).
fixdoc::AnnotAppearance drawing(const QPainterPath& path, double lineWidthPx, const QColor& stroke,
                                const QColor& fill, int alpha)
{
    fixdoc::AnnotAppearance ap;
    ap.paths = {path};
    ap.lineWidth = lineWidthPx;
    ap.strokeColor = stroke;
    ap.fillColor = fill;
    ap.alpha = alpha;
    return ap;
}

// Twice the signed area of the closed polygon: its sign tells the winding.
double signedArea(const QVector<QPointF>& pts)
{
    double a = 0;
    for (int i = 0; i < pts.size(); ++i) {
        const QPointF& p = pts[i];
        const QPointF& q = pts[(i + 1) % pts.size()];
        a += p.x() * q.y() - q.x() * p.y();
    }
    return a;
}

// A cloud around the closed polygon: each edge becomes a row of outward arcs about `arc` long.
QPainterPath cloudThrough(const QVector<QPointF>& pts, double arc)
{
    QPainterPath p;
    if (pts.size() < 2)
        return p;
    // Page space has y down: a positive area walks clockwise on the page, its outside to the left.
    const double side = signedArea(pts) >= 0 ? 1 : -1;
    p.moveTo(pts.first());
    for (int i = 0; i < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % pts.size()];
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        if (len < 1e-6)
            continue;
        const int n = qMax(1, qRound(len / arc));
        const QPointF step = d / n;
        const QPointF normal = QPointF(d.y(), -d.x()) / len * side;
        for (int k = 0; k < n; ++k) {
            const QPointF from = a + step * k, to = a + step * (k + 1);
            const QPointF bulge = normal * (len / n) * 0.55;
            p.cubicTo(from + bulge, to + bulge, to);
        }
    }
    p.closeSubpath();
    return p;
}

// An arrow head at `tip` for a shaft coming from `from`, `len` long.
void arrowHead(QPainterPath& p, const QPointF& from, const QPointF& tip, double len)
{
    const double ang = qAtan2(tip.y() - from.y(), tip.x() - from.x());
    p.moveTo(tip - QPointF(len * qCos(ang - 0.4), len * qSin(ang - 0.4)));
    p.lineTo(tip);
    p.lineTo(tip - QPointF(len * qCos(ang + 0.4), len * qSin(ang + 0.4)));
}

// The proofreading mark of revision `type` over the text in `r` (page units).
QPainterPath revisionMark(int type, const QRectF& r)
{
    QPainterPath p;
    const double h = qMax(6.0, r.height());
    const double cy = r.center().y(), cx = r.center().x();
    switch (type) {
    case ANNOT_REVISE_DELETION: // struck through, with a loop at its end
        p.moveTo(r.left(), cy);
        p.lineTo(r.right(), cy);
        p.cubicTo(r.right() + h * 0.5, cy - h * 0.8, r.right() - h * 0.3, cy - h * 0.8, r.right() + h * 0.4, cy + h * 0.2);
        break;
    case ANNOT_REVISE_INSERTION: // a caret under the place
        p.moveTo(cx - h * 0.4, r.bottom() + h * 0.5);
        p.lineTo(cx, r.bottom());
        p.lineTo(cx + h * 0.4, r.bottom() + h * 0.5);
        break;
    case ANNOT_REVISE_REPLACEMENT: // circled, with a line out to the new text
        p.addEllipse(r.adjusted(-h * 0.15, -h * 0.15, h * 0.15, h * 0.15));
        p.moveTo(r.right() + h * 0.15, cy);
        p.lineTo(r.right() + h, r.top() - h * 0.5);
        break;
    case ANNOT_REVISE_MOVE: // boxed, with an arrow to where it goes
        p.addRect(r);
        p.moveTo(r.right(), cy);
        p.lineTo(r.right() + h * 1.5, cy);
        arrowHead(p, QPointF(r.right(), cy), QPointF(r.right() + h * 1.5, cy), h * 0.4);
        break;
    case ANNOT_REVISE_COMMENT: // underlined, with a line to a speech bubble
        p.moveTo(r.bottomLeft());
        p.lineTo(r.bottomRight());
        p.lineTo(r.right() + h * 0.8, r.top() - h * 0.2);
        p.addRoundedRect(QRectF(r.right() + h * 0.8, r.top() - h * 0.8, h * 1.4, h * 0.9), h * 0.2, h * 0.2);
        break;
    case ANNOT_REVISE_INCREASE_SPACING: // arrows apart from a bar under the gap
    case ANNOT_REVISE_REDUCE_SPACING: { // arrows towards it
        const double y = r.bottom() + h * 0.3, w = qMax(h * 0.6, r.width() / 2);
        p.moveTo(cx, y - h * 0.25);
        p.lineTo(cx, y + h * 0.25);
        const bool apart = type == ANNOT_REVISE_INCREASE_SPACING;
        for (const double side : {-1.0, 1.0}) {
            const QPointF inner(cx + side * h * 0.1, y), outer(cx + side * w, y);
            p.moveTo(inner);
            p.lineTo(outer);
            arrowHead(p, apart ? inner : outer, apart ? outer : inner, h * 0.3);
        }
        break;
    }
    case ANNOT_REVISE_MOVE_FORWARD: // a bracket before the text, an arrow out to the left
    case ANNOT_REVISE_MOVE_BACK: {  // one after it, an arrow out to the right
        const bool forward = type == ANNOT_REVISE_MOVE_FORWARD;
        const double x = forward ? r.left() : r.right(), in = forward ? h * 0.3 : -h * 0.3;
        p.moveTo(x + in, r.top());
        p.lineTo(x, r.top());
        p.lineTo(x, r.bottom());
        p.lineTo(x + in, r.bottom());
        const QPointF tip(forward ? x - h * 1.2 : x + h * 1.2, cy);
        p.moveTo(x, cy);
        p.lineTo(tip);
        arrowHead(p, QPointF(x, cy), tip, h * 0.4);
        break;
    }
    default:
        p.addRect(r);
        break;
    }
    return p;
}

// The mark of text markup `type` over one line of text whose corners `q` run clockwise from
// the text's top-left as read (page units), so turned and vertical lines are marked along them.
QPainterPath textMark(int type, const QPolygonF& q)
{
    QPainterPath p;
    const QPointF tl = q[0], tr = q[1], br = q[2], bl = q[3];
    switch (type) {
    case ANNOT_UNDERLINE:
        p.moveTo(bl);
        p.lineTo(br);
        break;
    case ANNOT_STRIKEOUT:
        p.moveTo((tl + bl) / 2);
        p.lineTo((tr + br) / 2);
        break;
    case ANNOT_SQUIGGLY: {
        const QPointF run = br - bl, rise = tl - bl;
        const double length = qSqrt(QPointF::dotProduct(run, run));
        const double height = qSqrt(QPointF::dotProduct(rise, rise));
        if (length <= 0 || height <= 0) {
            p.moveTo(bl);
            p.lineTo(br);
            break;
        }
        const QPointF along = run / length, up = rise / height;
        const double step = qMax(2.0, height / 4);
        p.moveTo(bl);
        bool high = true;
        double x = step;
        for (; x <= length; x += step, high = !high)
            p.lineTo(bl + along * x + (high ? up * step : QPointF()));
        // The wave runs to the line's last character, however the steps fall.
        if (x - step < length)
            p.lineTo(br + up * (high ? step * (length - x + step) / step : step * (x - length) / step));
        break;
    }
    default: p.addPolygon(QPolygonF(q) << q.first());
    }
    return p;
}

// The lines of a text mark, from its four corners per line; none when the points are no such list.
QList<QPolygonF> lineQuads(const QVector<QPointF>& points)
{
    QList<QPolygonF> quads;
    if (points.size() % 4 == 0)
        for (int i = 0; i + 4 <= points.size(); i += 4)
            quads << QPolygonF(points.mid(i, 4));
    return quads;
}

// The shape a tool of `type` draws over `rect` through `points` (page units).
QPainterPath shapeFor(int type, const QRectF& rect, const QVector<QPointF>& points)
{
    if (isRevision(type))
        return revisionMark(type, rect);
    QPainterPath p;
    switch (type) {
    case ANNOT_CIRCLE:
        p.addEllipse(rect);
        break;
    case ANNOT_LINE:
    case ANNOT_ARROW: {
        const QPointF a = points.size() >= 2 ? points.first() : rect.topLeft();
        const QPointF b = points.size() >= 2 ? points.last() : rect.bottomRight();
        p.moveTo(a);
        p.lineTo(b);
        if (type == ANNOT_ARROW) {
            const double ang = qAtan2(b.y() - a.y(), b.x() - a.x());
            const double len = 10;
            p.moveTo(b - QPointF(len * qCos(ang - 0.4), len * qSin(ang - 0.4)));
            p.lineTo(b);
            p.lineTo(b - QPointF(len * qCos(ang + 0.4), len * qSin(ang + 0.4)));
        }
        break;
    }
    case ANNOT_CLOUD:
        if (points.size() >= 3) {
            p = cloudThrough(points, 12);
            break;
        }
        p.addRect(rect);
        break;
    case ANNOT_PEN:
    case ANNOT_HANDWRITING:
    case ANNOT_POLYGON:
    case ANNOT_POLYLINE:
        if (points.size() >= 2) {
            p.moveTo(points.first());
            for (int i = 1; i < points.size(); ++i)
                p.lineTo(points[i]);
            if (type == ANNOT_POLYGON)
                p.closeSubpath();
        } else {
            p.addRect(rect);
        }
        break;
    case ANNOT_HIGHLIGHT:
    case ANNOT_UNDERLINE:
    case ANNOT_SQUIGGLY:
    case ANNOT_STRIKEOUT:
        // Text marks come as one quadrilateral per line; without them the rectangle is the line.
        if (points.size() >= 4 && points.size() % 4 == 0) {
            for (const QPolygonF& q : lineQuads(points))
                p.addPath(textMark(type, q));
        } else {
            p = textMark(type, QPolygonF({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}));
        }
        break;
    default:
        p.addRect(rect);
        break;
    }
    return p;
}

// A frame `w` wide just inside `r`, as one path to fill: the inner edge runs the other way.
QPainterPath frameOf(const QRectF& r, double w)
{
    QPainterPath p;
    p.addRect(r);
    const QRectF in = r.adjusted(w, w, -w, -w);
    if (in.width() > 0 && in.height() > 0) {
        p.moveTo(in.topLeft());
        p.lineTo(in.bottomLeft());
        p.lineTo(in.bottomRight());
        p.lineTo(in.topRight());
        p.closeSubpath();
    }
    return p;
}

// The note's icon over `r`: a sheet with its top right corner folded and three lines of text.
QPainterPath noteIcon(const QRectF& r)
{
    const double fold = r.width() * 0.3;
    QPainterPath p;
    p.moveTo(r.topLeft());
    p.lineTo(r.right() - fold, r.top());
    p.lineTo(r.right(), r.top() + fold);
    p.lineTo(r.bottomRight());
    p.lineTo(r.bottomLeft());
    p.closeSubpath();
    p.moveTo(r.right() - fold, r.top());
    p.lineTo(r.right() - fold, r.top() + fold);
    p.lineTo(r.right(), r.top() + fold);
    for (int i = 1; i <= 3; ++i) {
        const double y = r.top() + r.height() * (0.25 + 0.18 * i);
        p.moveTo(r.left() + r.width() * 0.2, y);
        p.lineTo(r.right() - r.width() * 0.2, y);
    }
    return p;
}

// Outlines of `text` in lines `size` units high from `origin` (page units), each line broken
// to fit `width`: at the last blank where there is one, else between any two characters.
QPainterPath textOutline(const QString& text, const QString& family, double size, const QPointF& origin,
                         double width)
{
    QFont font(family);
    font.setPixelSize(100); // outlines at a size the font hints well, scaled down below
    const double k = size / 100;
    const QFontMetricsF fm(font);
    const double room = width / k;
    QPainterPath out;
    double y = fm.ascent();
    for (const QString& para : text.split(QLatin1Char('\n'))) {
        QString rest = para;
        do {
            int n = rest.size();
            while (n > 1 && fm.horizontalAdvance(rest.left(n)) > room)
                --n;
            if (n < rest.size()) {
                const int blank = rest.left(n).lastIndexOf(QLatin1Char(' '));
                if (blank > 0)
                    n = blank + 1;
                else if (rest.at(n - 1).isHighSurrogate() && n > 1)
                    --n;
            }
            out.addText(0, y, font, rest.left(n).trimmed());
            rest = rest.mid(n);
            y += fm.lineSpacing();
        } while (!rest.isEmpty());
    }
    return QTransform::fromTranslate(origin.x(), origin.y()).scale(k, k).map(out);
}

// The comment mark over `marked` with `text` written in its balloon, as outlines to fill
// (page units): the text needs a fill, and an appearance has one paint for all its paths.
QPainterPath commentShape(const QRectF& marked, const QString& text, const QString& family, double size, double lw)
{
    const double h = qMax(6.0, marked.height());
    const QPointF tip(marked.right() + h * 0.8, marked.top() - h * 0.2);
    QPainterPath line;
    line.moveTo(marked.bottomLeft());
    line.lineTo(marked.bottomRight());
    line.lineTo(tip);
    QRectF balloon(tip.x(), marked.top() - h * 0.8, h * 1.4, h * 0.9);
    QPainterPath words;
    if (!text.trimmed().isEmpty()) {
        const double pad = qMax(2.0, size * 0.3);
        words = textOutline(text.trimmed(), family, size, QPointF(0, 0), kBalloonWidth);
        const QRectF wb = words.boundingRect();
        // The balloon grows up and to the right from where the leader meets it.
        balloon =
            QRectF(0, 0, qMax(balloon.width(), wb.width() + 2 * pad), qMax(balloon.height(), wb.height() + 2 * pad));
        balloon.moveBottomLeft(QPointF(tip.x(), tip.y() + h * 0.3));
        if (balloon.top() < 0)
            balloon.moveTop(0);
        words.translate(balloon.topLeft() + QPointF(pad, pad) - wb.topLeft());
    }
    QPainterPathStroker pen;
    pen.setWidth(qMax(1.0, lw));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    QPainterPath frame;
    frame.addRoundedRect(balloon, h * 0.2, h * 0.2);
    QPainterPath out = pen.createStroke(line);
    out.addPath(pen.createStroke(frame));
    out.addPath(words);
    return out;
}

// Font size of the pen settings (points) in page units.
double fontUnits(const stAnnotation& pen)
{
    return (pen.fontSize > 0 ? pen.fontSize : 10) * 96.0 / 72.0;
}

bool filled(int type)
{
    return type == ANNOT_HIGHLIGHT || type == ANNOT_PRINT_MASK || type == ANNOT_DISPLAY_MASK
        || type == ANNOT_RECT_MASK;
}

// Where `shape` stroked `lw` wide puts ink (page units): miter joins and arrow tips reach
// beyond the stroke's half width.
QRectF strokeInk(const QPainterPath& shape, double lw)
{
    return fixdoc::Document::appearanceInk(drawing(shape, lw, QColor(Qt::black), QColor(), 255));
}

bool sameBox(const QRectF& a, const QRectF& b)
{
    const double e = 1e-6;
    return qAbs(a.left() - b.left()) < e && qAbs(a.top() - b.top()) < e && qAbs(a.right() - b.right()) < e
           && qAbs(a.bottom() - b.bottom()) < e;
}

// Handwriting path text ("M x y " / "B x1 y1 x2 y2 x3 y3 ", page units) as a path.
bool parseHandwriting(const QString& text, QPainterPath* out)
{
    const QStringList t = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QPainterPath p;
    int i = 0;
    const auto number = [&](double* v) {
        bool ok = false;
        *v = i < t.size() ? t[i++].toDouble(&ok) : 0;
        return ok;
    };
    while (i < t.size()) {
        const QString op = t[i++];
        double v[6];
        if (op == QLatin1String("M") || op == QLatin1String("L")) {
            if (!number(&v[0]) || !number(&v[1]))
                return false;
            if (op == QLatin1String("M"))
                p.moveTo(v[0], v[1]);
            else
                p.lineTo(v[0], v[1]);
        } else if (op == QLatin1String("B")) {
            for (double& x : v)
                if (!number(&x))
                    return false;
            p.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else {
            return false;
        }
    }
    if (p.elementCount() == 0)
        return false;
    *out = p;
    return true;
}

} // namespace FVDocAnnotShapes
