#include "ofd/ofd.h"
#include "paint/glyphink.h"
#include "core/log.h"
#include "ofd/ofdutil.h"
#include "convert/pdfoutput.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace fixdoc {

static const int kMaxDepth = 32;
// Units nest and repeat, so a few kilobytes can name billions of objects; real pages
// draw far fewer than this from their units.
static const qint64 kMaxUnitObjects = 200000;

static qint64 idOf(const QString& s) { return s.trimmed().toLongLong(); }
// ---- paths --------------------------------------------------------------

static void arcTo(QPainterPath& path, QPointF p0, double rx, double ry, double angleDeg, bool large, bool sweep,
                  QPointF p1)
{
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx < 1e-9 || ry < 1e-9 || p0 == p1) {
        path.lineTo(p1);
        return;
    }
    const double phi = angleDeg * M_PI / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double co = den > 0 ? std::sqrt(qMax(0.0, num / den)) : 0;
    if (large == sweep)
        co = -co;
    const double cx1 = co * rx * y1 / ry, cy1 = -co * ry * x1 / rx;
    const double cx = cs * cx1 - sn * cy1 + (p0.x() + p1.x()) / 2;
    const double cy = sn * cx1 + cs * cy1 + (p0.y() + p1.y()) / 2;
    auto ang = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double t1 = ang(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = ang((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && dt > 0)
        dt -= 2 * M_PI;
    else if (sweep && dt < 0)
        dt += 2 * M_PI;
    const int segs = qBound(1, int(std::ceil(std::fabs(dt) / (M_PI / 2))), 16);
    const double step = dt / segs;
    for (int i = 0; i < segs; ++i) {
        const double a1 = t1 + i * step, a2 = a1 + step;
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        // control points of the unit arc, scaled
        double e1x = std::cos(a1) - k * std::sin(a1), e1y = std::sin(a1) + k * std::cos(a1);
        double e2x = std::cos(a2) + k * std::sin(a2), e2y = std::sin(a2) - k * std::cos(a2);
        auto map = [&](double ux, double uy) {
            double ex = rx * ux, ey = ry * uy;
            return QPointF(cs * ex - sn * ey + cx, sn * ex + cs * ey + cy);
        };
        path.cubicTo(map(e1x, e1y), map(e2x, e2y), i == segs - 1 ? p1 : map(std::cos(a2), std::sin(a2)));
    }
}

QPainterPath parseAbbreviated(const QString& data)
{
    QPainterPath path;
    // Read as it goes: an unreadable number ends the path, whatever follows it.
    TokenReader toks(data, false);
    QStringRef t;
    auto num = [&](bool* ok) -> double {
        bool k = false;
        double v = toks.next(&t) ? tokenValue(t, &k) : 0;
        if (!k) {
            *ok = false;
            return 0;
        }
        if (!std::isfinite(v))
            v = 0;
        return qBound(-kMaxCoord, v, kMaxCoord);
    };
    QPointF cur;
    int elements = 0;
    QStringRef op;
    while (elements < 2000000 && toks.next(&op)) {
        bool ok = true;
        ++elements;
        // Operators are one letter: compared as a character, not as a string per operator.
        switch (op.size() == 1 ? op.at(0).unicode() : 0) {
        case 'M':
        case 'S': {
            double x = num(&ok), y = num(&ok);
            if (!ok)
                return path;
            cur = QPointF(x, y);
            path.moveTo(cur);
            break;
        }
        case 'L': {
            double x = num(&ok), y = num(&ok);
            if (!ok)
                return path;
            cur = QPointF(x, y);
            path.lineTo(cur);
            break;
        }
        case 'Q': {
            double x1 = num(&ok), y1 = num(&ok), x = num(&ok), y = num(&ok);
            if (!ok)
                return path;
            cur = QPointF(x, y);
            path.quadTo(QPointF(x1, y1), cur);
            break;
        }
        case 'B': {
            double x1 = num(&ok), y1 = num(&ok), x2 = num(&ok), y2 = num(&ok), x = num(&ok), y = num(&ok);
            if (!ok)
                return path;
            cur = QPointF(x, y);
            path.cubicTo(QPointF(x1, y1), QPointF(x2, y2), cur);
            break;
        }
        case 'A': {
            double rx = num(&ok), ry = num(&ok), a = num(&ok), large = num(&ok), sweep = num(&ok), x = num(&ok),
                   y = num(&ok);
            if (!ok)
                return path;
            arcTo(path, cur, rx, ry, a, large != 0, sweep != 0, QPointF(x, y));
            cur = QPointF(x, y);
            break;
        }
        case 'C':
            path.closeSubpath();
            cur = path.currentPosition();
            break;
        default:
            // Some producers run numbers on after an operator; skip what we do not know.
            break;
        }
    }
    return path;
}

// ---- colours and draw parameters ---------------------------------------

static QColor colourOf(const XNode& c, const OfdColorSpace* cs, double alpha)
{
    QString value = c.attr(QStringLiteral("Value"));
    const QString type = cs ? cs->type : QStringLiteral("RGB");
    const int bpc = cs ? cs->bpc : 8;
    if (c.hasAttr(QStringLiteral("Index")) && cs && !cs->palette.isEmpty()) {
        int idx = c.attr(QStringLiteral("Index")).toInt();
        if (idx >= 0 && idx < cs->palette.size())
            value = cs->palette[idx];
    }
    QVector<double> v;
    const auto toks = splitTokens(value, false);
    for (const QStringRef& t : toks) {
        bool ok = false;
        double d = t.startsWith(QLatin1Char('#')) ? double(t.mid(1).toInt(&ok, 16)) : t.toDouble(&ok);
        v << (ok && std::isfinite(d) ? d : 0);
    }
    const double maxv = bpc >= 16 ? 65535.0 : double((1 << bpc) - 1);
    auto comp = [&](int i) { return i < v.size() ? qBound(0.0, v[i] / maxv, 1.0) : 0.0; };
    QColor col;
    if (type == QLatin1String("GRAY"))
        col = QColor::fromRgbF(comp(0), comp(0), comp(0));
    else if (type == QLatin1String("CMYK"))
        col = QColor::fromRgbF((1 - comp(0)) * (1 - comp(3)), (1 - comp(1)) * (1 - comp(3)),
                               (1 - comp(2)) * (1 - comp(3)));
    else
        col = QColor::fromRgbF(comp(0), comp(1), comp(2));
    double a = qBound(0.0, parseNumber(c.attr(QStringLiteral("Alpha"), QStringLiteral("255")), 255) / 255.0, 1.0);
    col.setAlphaF(a * alpha);
    return col;
}

// How far apart (mm) a radial shading's circles may be from touching and still count as
// touching: its numbers are written to a micrometre.
static double touchTolerance(double r0, double r1) { return qMax(0.003, 1e-4 * qMax(r0, r1)); }

// Whether one circle of a radial shading touches the other from inside (the focal point on
// the edge), as far as its written numbers tell.
static bool touchesInside(const QPointF& c0, double r0, const QPointF& c1, double r1)
{
    const double d = QLineF(c0, c1).length(), tol = touchTolerance(r0, r1);
    return d > tol && std::fabs(d - std::fabs(r1 - r0)) <= tol;
}

// The start circle's centre moved a hair towards the end circle's where one circle touches the
// other from inside: Qt's gradient has no solution there (black, or a flat colour), and a
// rounded number may even put the circles a hair apart. The move is far below a pixel.
static QPointF focalInside(const QPointF& start, double r0, const QPointF& end, double r1)
{
    if (!touchesInside(start, r0, end, r1))
        return start;
    const double d = QLineF(start, end).length(), gap = 2 * touchTolerance(r0, r1);
    const double want = std::fabs(r1 - r0) - gap;
    return want > 0 ? end + (start - end) * (want / d) : start;
}

QBrush OfdWalker::brushFor(const XNode* c, const QBrush& def, double alpha) const
{
    if (!c)
        return def;
    const OfdColorSpace* cs = nullptr;
    if (c->hasAttr(QStringLiteral("ColorSpace")))
        cs = m_doc->colorSpace(m_res, idOf(c->attr(QStringLiteral("ColorSpace"))));
    if (!cs)
        cs = m_doc->defaultColorSpace();
    const XNode* ax = c->child(QStringLiteral("AxialShd"));
    const XNode* rad = c->child(QStringLiteral("RadialShd"));
    const XNode* shd = ax ? ax : rad;
    if (shd) {
        QVector<double> s = parseNumbers(shd->attr(QStringLiteral("StartPoint")));
        QVector<double> e = parseNumbers(shd->attr(QStringLiteral("EndPoint")));
        if (s.size() >= 2 && e.size() >= 2) {
            QGradient* g;
            QLinearGradient lg(s[0], s[1], e[0], e[1]);
            const double r0 = parseNumber(shd->attr(QStringLiteral("StartRadius")), 0);
            const double r1 = parseNumber(shd->attr(QStringLiteral("EndRadius")), 0);
            QRadialGradient rg(QPointF(e[0], e[1]), r1, focalInside(QPointF(s[0], s[1]), r0, QPointF(e[0], e[1]), r1),
                               r0);
            g = ax ? static_cast<QGradient*>(&lg) : static_cast<QGradient*>(&rg);
            auto segs = shd->childrenNamed(QStringLiteral("Segment"));
            for (size_t i = 0; i < segs.size(); ++i) {
                const XNode* col = segs[i]->child(QStringLiteral("Color"));
                if (!col)
                    continue;
                double pos = segs.size() > 1 ? double(i) / double(segs.size() - 1) : 0;
                pos = qBound(0.0, parseNumber(segs[i]->attr(QStringLiteral("Position")), pos), 1.0);
                g->setColorAt(pos, colourOf(*col, cs, alpha));
            }
            g->setSpread(QGradient::PadSpread);
            return QBrush(*g);
        }
    }
    if (!c->hasAttr(QStringLiteral("Value")) && !c->hasAttr(QStringLiteral("Index"))) {
        // Patterns and other shadings: use the first colour we can find.
        for (const XNode& k : c->children)
            for (const XNode& seg : k.children)
                if (const XNode* col = seg.child(QStringLiteral("Color")))
                    return QBrush(colourOf(*col, cs, alpha));
        QColor d = def.color();
        d.setAlphaF(d.alphaF() * alpha);
        return def.style() == Qt::NoBrush ? def : QBrush(d);
    }
    return QBrush(colourOf(*c, cs, alpha));
}

// Whether the start circle of a radial shading lies within the end circle (or touches it from
// inside): Qt's focal gradient draws only those as PDF and OFD define them.
static bool startInsideEnd(const QPointF& c0, double r0, const QPointF& c1, double r1)
{
    return r0 <= r1 && (touchesInside(c0, r0, c1, r1) || QLineF(c0, c1).length() + r0 <= r1);
}

// A radial shading as its circles define it: s runs from 0 (start) to 1 (end), below 0 or
// above 1 where it extends, while the radius stays at or above 0.
struct RadialShading {
    QPointF c0, c1;
    double r0 = 0, r1 = 0;
    bool before = false, after = false;

    // The largest s whose circle passes through `p`; false when none does.
    bool sAt(const QPointF& p, double* s) const;
};

bool RadialShading::sAt(const QPointF& p, double* s) const
{
    // |p - c(s)| = r(s) with c(s) = c0 + s (c1 - c0), r(s) = r0 + s (r1 - r0): a s^2 - 2 b s + c = 0.
    const double cx = c1.x() - c0.x(), cy = c1.y() - c0.y(), dr = r1 - r0;
    const double px = p.x() - c0.x(), py = p.y() - c0.y();
    const double a = cx * cx + cy * cy - dr * dr, b = px * cx + py * cy + r0 * dr, c = px * px + py * py - r0 * r0;
    const auto fits = [&](double t) {
        return std::isfinite(t) && (before || t >= 0) && (after || t <= 1) && r0 + t * dr >= 0;
    };
    if (std::fabs(a) <= 1e-12 * (cx * cx + cy * cy + dr * dr)) {
        // One circle touches the other from inside: the equation is linear.
        const double t = b != 0 ? c / (2 * b) : std::nan("");
        *s = t;
        return fits(t);
    }
    const double disc = b * b - a * c;
    if (disc < 0)
        return false;
    const double root = std::sqrt(disc);
    const double t1 = (b + root) / a, t2 = (b - root) / a;
    const double hi = qMax(t1, t2), lo = qMin(t1, t2);
    *s = fits(hi) ? hi : lo;
    return fits(*s);
}

// The radial shading of fill colour `c` when Qt's gradient cannot draw it (the start circle
// not within the end circle); false otherwise.
static bool generalRadial(const XNode* c, RadialShading* out)
{
    const XNode* shd = c && !c->child(QStringLiteral("AxialShd")) ? c->child(QStringLiteral("RadialShd")) : nullptr;
    if (!shd)
        return false;
    const QVector<double> s = parseNumbers(shd->attr(QStringLiteral("StartPoint")));
    const QVector<double> e = parseNumbers(shd->attr(QStringLiteral("EndPoint")));
    if (s.size() < 2 || e.size() < 2)
        return false;
    out->c0 = QPointF(s[0], s[1]);
    out->c1 = QPointF(e[0], e[1]);
    out->r0 = qMax(0.0, parseNumber(shd->attr(QStringLiteral("StartRadius")), 0));
    out->r1 = qMax(0.0, parseNumber(shd->attr(QStringLiteral("EndRadius")), 0));
    const int extend = shd->attr(QStringLiteral("Extend")).trimmed().toInt();
    out->before = extend & 1;
    out->after = extend & 2;
    const double span = std::fabs(out->c0.x()) + std::fabs(out->c0.y()) + std::fabs(out->c1.x())
                        + std::fabs(out->c1.y()) + out->r0 + out->r1;
    return std::isfinite(span) && !startInsideEnd(out->c0, out->r0, out->c1, out->r1);
}

// Premultiplied colours of `stops` at n even steps from 0 to 1.
static QVector<QRgb> colourTable(const QGradientStops& stops, int n)
{
    QVector<QRgb> out(n, 0);
    if (stops.isEmpty())
        return out;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        int k = 0;
        while (k + 1 < stops.size() && stops[k + 1].first < t)
            ++k;
        QColor col = stops[k].second;
        if (t > stops[k].first && k + 1 < stops.size()) {
            const QColor& a = stops[k].second;
            const QColor& b = stops[k + 1].second;
            const double w = (t - stops[k].first) / qMax(1e-12, stops[k + 1].first - stops[k].first);
            col = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * w, a.greenF() + (b.greenF() - a.greenF()) * w,
                                   a.blueF() + (b.blueF() - a.blueF()) * w, a.alphaF() + (b.alphaF() - a.alphaF()) * w);
        }
        out[i] = qPremultiply(col.rgba());
    }
    return out;
}

// The most pixels a shading is computed in; larger areas are computed coarser and scaled.
static const double kMaxShadingPixels = 16e6;

// Fills `area` (the painter's current space) with `shd` computed for each device pixel, in
// order of s so that larger s covers smaller: the cone of circles apart, not only rings.
static void fillRadial(QPainter* p, const QPainterPath& area, const RadialShading& shd, const QGradientStops& stops)
{
    // The device transform ends in the device's own pixels, a high-DPI screen's included.
    const QTransform dev = p->deviceTransform();
    bool invertible = false;
    const QTransform back = dev.inverted(&invertible);
    if (!invertible || !p->device())
        return;
    // A bound, not the exact device: its size is in pixels or in units of the pixel ratio.
    const double dpr = qMax(1.0, p->device()->devicePixelRatioF());
    QRectF box =
        dev.mapRect(area.controlPointRect()) & QRectF(0, 0, p->device()->width() * dpr, p->device()->height() * dpr);
    if (p->hasClipping())
        box &= dev.mapRect(p->clipBoundingRect());
    const QRect pixels = box.toAlignedRect();
    if (pixels.isEmpty())
        return;
    const double k = qMin(1.0, std::sqrt(kMaxShadingPixels / (double(pixels.width()) * pixels.height())));
    const int w = qMax(1, qCeil(pixels.width() * k)), h = qMax(1, qCeil(pixels.height() * k));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return;
    const int levels = 1024;
    const QVector<QRgb> table = colourTable(stops, levels);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPointF at = back.map(QPointF(pixels.left() + (x + 0.5) / k, pixels.top() + (y + 0.5) / k));
            double s = 0;
            row[x] = shd.sAt(at, &s) ? table[qRound(qBound(0.0, s, 1.0) * (levels - 1))] : 0;
        }
    }
    p->save();
    p->setClipPath(area, Qt::IntersectClip);
    p->resetTransform();
    p->setWorldTransform(p->deviceTransform().inverted());
    p->setRenderHint(QPainter::SmoothPixmapTransform, k < 1);
    p->drawImage(QRectF(pixels), img);
    p->restore();
}

// Convex hull of `pts` (Andrew's monotone chain), as a closed polygon.
static QPolygonF convexHull(QVector<QPointF> pts)
{
    std::sort(pts.begin(), pts.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    const auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    QVector<QPointF> h(2 * pts.size());
    int k = 0;
    for (int i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    for (int i = pts.size() - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    h.resize(qMax(0, k - 1));
    return QPolygonF(h);
}

// Where a shading of fill colour `c` paints within `bounds` (the shading's own space), when its
// Extend leaves out the side before its start or after its end (OFD: 0 neither, 1 before the
// start, 2 after the end, 3 both); false when it paints everywhere.
static bool shadingArea(const XNode* c, const QRectF& bounds, QPainterPath* area)
{
    if (!c)
        return false;
    const XNode* ax = c->child(QStringLiteral("AxialShd"));
    const XNode* shd = ax ? ax : c->child(QStringLiteral("RadialShd"));
    if (!shd)
        return false;
    const int extend = shd->attr(QStringLiteral("Extend")).trimmed().toInt();
    const bool before = extend & 1, after = extend & 2;
    // Extended both ways, only circles that touch leave part of the plane unpainted.
    if (before && after && ax)
        return false;
    const QVector<double> s = parseNumbers(shd->attr(QStringLiteral("StartPoint")));
    const QVector<double> e = parseNumbers(shd->attr(QStringLiteral("EndPoint")));
    if (s.size() < 2 || e.size() < 2)
        return false;
    const QPointF p0(s[0], s[1]), p1(e[0], e[1]);
    // Far enough to hold the bounds wherever the shading lies.
    const double far =
        2
            * (std::fabs(bounds.left()) + std::fabs(bounds.right()) + std::fabs(bounds.top())
               + std::fabs(bounds.bottom()) + std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(e[0]) + std::fabs(e[1]))
        + 1;
    if (ax) {
        const QLineF axis(p0, p1);
        const double len = axis.length();
        if (!(len > 0) || !std::isfinite(len))
            return false;
        // The band between the lines through start and end across the axis, open where it extends.
        const double t0 = before ? -far / len : 0, t1 = after ? far / len : 1;
        const QPointF u = (p1 - p0) / len, n(-u.y(), u.x());
        const QPointF a = p0 + (p1 - p0) * t0, b = p0 + (p1 - p0) * t1;
        area->addPolygon(QPolygonF({a - n * far, b - n * far, b + n * far, a + n * far}));
        area->closeSubpath();
        return true;
    }
    const double r0 = qMax(0.0, parseNumber(shd->attr(QStringLiteral("StartRadius")), 0));
    const double r1 = qMax(0.0, parseNumber(shd->attr(QStringLiteral("EndRadius")), 0));
    const double d = QLineF(p0, p1).length();
    const bool touching = touchesInside(p0, r0, p1, r1);
    if (before && after && !touching)
        return false;
    QPainterPath c0, c1;
    c0.addEllipse(p0, r0, r0);
    c1.addEllipse(p1, r1, r1);
    QPainterPath all;
    all.addRect(QRectF(-far, -far, 2 * far, 2 * far));
    if (touching || d + qMin(r0, r1) <= qMax(r0, r1)) {
        // One circle inside the other: the shading fills the ring between them, the inner
        // circle from the side that extends inwards, the plane outside from the outer side.
        // Circles that touch all pass through the point where they touch: growing, they fill
        // the half plane on the outer circle's side of the tangent there, not the plane.
        const bool endOuter = r1 >= r0;
        const QPainterPath& outer = endOuter ? c1 : c0;
        const QPainterPath& inner = endOuter ? c0 : c1;
        const bool outward = endOuter ? after : before, inward = endOuter ? before : after;
        QPainterPath grown = all;
        if (touching) {
            const QPointF po = endOuter ? p1 : p0, pi = endOuter ? p0 : p1;
            const QPointF u = (pi - po) / d, n(-u.y(), u.x());
            const QPointF t = po + u * qMax(r0, r1);
            grown = QPainterPath();
            grown.addPolygon(QPolygonF({t + n * far, t - n * far, t - n * far - u * far, t + n * far - u * far}));
            grown.closeSubpath();
        }
        *area = outward ? grown : outer;
        if (!inward)
            *area = area->subtracted(inner);
        return true;
    }
    // Circles apart: the cone that joins them.
    QVector<QPointF> pts;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        const QPointF dir(std::cos(a), std::sin(a));
        pts << p0 + dir * r0 << p1 + dir * r1;
    }
    area->addPolygon(convexHull(pts));
    area->closeSubpath();
    return true;
}

static void applyDrawParamNode(OfdBackend* doc, const ResSet* res, const XNode& n, DrawParamState& s, int depth)
{
    if (depth > 16)
        return;
    if (n.name == QLatin1String("DrawParam") && n.hasAttr(QStringLiteral("Relative"))) {
        if (const XNode* rel = doc->drawParam(res, idOf(n.attr(QStringLiteral("Relative")))))
            if (rel != &n)
                applyDrawParamNode(doc, res, *rel, s, depth + 1);
    }
    if (n.hasAttr(QStringLiteral("LineWidth")))
        s.lineWidth = qBound(0.0, parseNumber(n.attr(QStringLiteral("LineWidth")), s.lineWidth), 1000.0);
    const QString join = n.attr(QStringLiteral("Join"));
    if (join == QLatin1String("Round"))
        s.join = Qt::RoundJoin;
    else if (join == QLatin1String("Bevel"))
        s.join = Qt::BevelJoin;
    else if (join == QLatin1String("Miter"))
        s.join = Qt::MiterJoin;
    const QString cap = n.attr(QStringLiteral("Cap"));
    if (cap == QLatin1String("Round"))
        s.cap = Qt::RoundCap;
    else if (cap == QLatin1String("Square"))
        s.cap = Qt::SquareCap;
    else if (cap == QLatin1String("Butt"))
        s.cap = Qt::FlatCap;
    if (n.hasAttr(QStringLiteral("DashPattern"))) {
        s.dash.clear();
        for (double d : parseNumbers(n.attr(QStringLiteral("DashPattern"))))
            s.dash << qMax(0.0, d);
        s.dashOffset = parseNumber(n.attr(QStringLiteral("DashOffset")), 0);
    }
    if (n.hasAttr(QStringLiteral("MiterLimit")))
        s.miter = qBound(1.0, parseNumber(n.attr(QStringLiteral("MiterLimit")), 4.234), 100.0);
    if (n.name == QLatin1String("DrawParam")) {
        if (const XNode* f = n.child(QStringLiteral("FillColor")))
            s.fill = f;
        if (const XNode* st = n.child(QStringLiteral("StrokeColor")))
            s.stroke = st;
    }
}

DrawParamState OfdWalker::resolve(const XNode& o, const DrawParamState& inherited) const
{
    DrawParamState s = inherited;
    if (o.hasAttr(QStringLiteral("DrawParam")))
        if (const XNode* dp = m_doc->drawParam(m_res, idOf(o.attr(QStringLiteral("DrawParam")))))
            applyDrawParamNode(m_doc, m_res, *dp, s, 0);
    if (o.name != QLatin1String("Layer"))
        applyDrawParamNode(m_doc, m_res, o, s, 0);
    return s;
}

// ---- objects --------------------------------------------------------------

void OfdWalker::walkContainer(const XNode& n, const QTransform& t, const DrawParamState& dp, double alpha, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const XNode& c : n.children) {
        if (m_job && m_job->aborted())
            return;
        object(c, t, dp, alpha, depth);
    }
}

static QPainterPath clipAreaPath(const XNode& area)
{
    QPainterPath result;
    for (const XNode& k : area.children) {
        if (k.name == QLatin1String("Path")) {
            QPainterPath p;
            if (const XNode* ad = k.child(QStringLiteral("AbbreviatedData")))
                p = parseAbbreviated(ad->text);
            QRectF b;
            QTransform pt;
            if (parseBox(k.attr(QStringLiteral("Boundary")), &b))
                pt = QTransform::fromTranslate(b.x(), b.y());
            QTransform ctm;
            if (parseCtm(k.attr(QStringLiteral("CTM")), &ctm))
                pt = ctm * pt;
            if (k.attr(QStringLiteral("Rule")) == QLatin1String("Even-Odd"))
                p.setFillRule(Qt::OddEvenFill);
            else
                p.setFillRule(Qt::WindingFill);
            result.addPath(pt.map(p));
        } else if (k.name == QLatin1String("Text")) {
            QRectF b;
            if (parseBox(k.attr(QStringLiteral("Boundary")), &b))
                result.addRect(b);
        }
    }
    return result;
}

bool OfdWalker::applyClips(const XNode& o, const QTransform& boundaryT, const QTransform& objT, const DrawParamState&)
{
    const XNode* clips = o.child(QStringLiteral("Clips"));
    if (!clips || !m_p)
        return false;
    bool any = false;
    // Clips intersect; the areas of one clip unite.
    for (const XNode* clip : clips->childrenNamed(QStringLiteral("Clip"))) {
        QPainterPath u;
        for (const XNode* area : clip->childrenNamed(QStringLiteral("Area"))) {
            QTransform at;
            parseCtm(area->attr(QStringLiteral("CTM")), &at);
            const bool trans = parseBool(clips->attr(QStringLiteral("TransFlag")), false)
                               || parseBool(clip->attr(QStringLiteral("TransFlag")), false);
            const QTransform base = trans ? objT : boundaryT;
            QPainterPath p = (at * base).map(clipAreaPath(*area));
            u = u.isEmpty() ? p : u.united(p);
        }
        if (!any)
            m_p->save();
        any = true;
        m_p->setTransform(QTransform());
        m_p->setClipPath(u, Qt::IntersectClip);
    }
    return any;
}

void OfdWalker::object(const XNode& o, const QTransform& t, const DrawParamState& dp, double alpha, int depth)
{
    const QString& n = o.name;
    const bool isText = n == QLatin1String("TextObject");
    const bool isPath = n == QLatin1String("PathObject");
    const bool isImage = n == QLatin1String("ImageObject");
    const bool isComp = n == QLatin1String("CompositeObject");
    const bool isBlock = n == QLatin1String("PageBlock");
    if (!isText && !isPath && !isImage && !isComp && !isBlock)
        return;
    if (!parseBool(o.attr(QStringLiteral("Visible")), true))
        return;
    if (isBlock) {
        walkContainer(o, t, dp, alpha, depth + 1);
        return;
    }
    if (!m_p && !isText && !isComp)
        return;
    QRectF b;
    parseBox(o.attr(QStringLiteral("Boundary")), &b);
    QTransform ctm;
    parseCtm(o.attr(QStringLiteral("CTM")), &ctm);
    const QTransform boundaryT = QTransform::fromTranslate(b.x(), b.y()) * t;
    const QTransform objT = ctm * boundaryT;
    if (!objT.isInvertible() && !isText)
        return;
    double a = alpha;
    if (o.hasAttr(QStringLiteral("Alpha")))
        a *= qBound(0.0, parseNumber(o.attr(QStringLiteral("Alpha")), 255) / 255.0, 1.0);
    const DrawParamState s = resolve(o, dp);
    const bool clipped = applyClips(o, boundaryT, objT, s);
    if (isText)
        text(o, objT, s, a);
    else if (isPath)
        path(o, objT, s, a);
    else if (isImage)
        image(o, objT, a);
    else if (isComp) {
        const OfdUnit* u = m_doc->unit(m_res, idOf(o.attr(QStringLiteral("ResourceID"))));
        if (u && u->node)
            unit(*u, objT, s, a, depth);
    }
    if (clipped)
        m_p->restore();
}

void OfdWalker::unit(const OfdUnit& u, const QTransform& t, const DrawParamState& dp, double alpha, int depth)
{
    if (std::find(m_openUnits.begin(), m_openUnits.end(), &u) != m_openUnits.end())
        return;
    const qint64 before = m_unitObjects;
    m_unitObjects += qint64(u.node->children.size());
    if (m_unitObjects > kMaxUnitObjects) {
        if (before <= kMaxUnitObjects)
            qCWarning(lcFixdoc) << "composite graphic units draw more than" << kMaxUnitObjects
                                << "objects; the rest is left out";
        return;
    }
    m_openUnits.push_back(&u);
    walkContainer(*u.node, t, dp, alpha, depth + 1);
    m_openUnits.pop_back();
}

void OfdWalker::path(const XNode& o, const QTransform& t, const DrawParamState& s, double alpha)
{
    const XNode* ad = o.child(QStringLiteral("AbbreviatedData"));
    if (!ad)
        return;
    QPainterPath p = parseAbbreviated(ad->text);
    if (p.isEmpty())
        return;
    p.setFillRule(o.attr(QStringLiteral("Rule")) == QLatin1String("Even-Odd") ? Qt::OddEvenFill : Qt::WindingFill);
    const bool fill = parseBool(o.attr(QStringLiteral("Fill")), false);
    const bool stroke = parseBool(o.attr(QStringLiteral("Stroke")), true);
    m_p->setTransform(t);
    if (fill) {
        const XNode* fc = o.child(QStringLiteral("FillColor"));
        QBrush br = brushFor(fc ? fc : s.fill, QBrush(Qt::black), alpha);
        QPainterPath area;
        RadialShading radial;
        if (br.gradient() && generalRadial(fc ? fc : s.fill, &radial)) {
            fillRadial(m_p, p, radial, br.gradient()->stops());
        } else if (shadingArea(fc ? fc : s.fill, p.controlPointRect(), &area)) {
            m_p->save();
            m_p->setClipPath(area, Qt::IntersectClip);
            m_p->fillPath(p, br);
            m_p->restore();
        } else {
            m_p->fillPath(p, br);
        }
    }
    if (stroke) {
        const XNode* sc = o.child(QStringLiteral("StrokeColor"));
        QBrush br = brushFor(sc ? sc : s.stroke, QBrush(Qt::black), alpha);
        QPen pen(br, s.lineWidth, Qt::SolidLine, s.cap, s.join);
        pen.setMiterLimit(s.miter);
        if (s.lineWidth <= 0)
            pen.setCosmetic(true);
        if (!s.dash.isEmpty() && s.lineWidth > 0) {
            QVector<qreal> d;
            bool nonzero = false;
            for (qreal v : s.dash) {
                d << qMax<qreal>(v / s.lineWidth, 0.01);
                nonzero = nonzero || v > 0;
            }
            if (d.size() % 2)
                d += d;
            if (nonzero) {
                pen.setDashPattern(d);
                pen.setDashOffset(s.dashOffset / s.lineWidth);
            }
        }
        m_p->strokePath(p, pen);
    }
}

void OfdWalker::image(const XNode& o, const QTransform& t, double alpha)
{
    // The unit square's sides on the device: what the picture needs to be decoded to.
    // Nested units can scale past int (and to infinity): anything that large needs it whole.
    const QPointF o0 = t.map(QPointF(0, 0));
    auto side = [&](const QPointF& to) { return int(std::ceil(qBound(0.0, QLineF(o0, t.map(to)).length(), 1e6))); };
    // An export to PDF keeps the picture's own pixels: the page's units say nothing of its reader's.
    PdfOutput* const out =
        m_p->paintEngine() && m_p->paintEngine()->type() == QPaintEngine::Pdf ? PdfOutput::current() : nullptr;
    const bool vector = out != nullptr;
    const QSize onPage(side(QPointF(1, 0)), side(QPointF(0, 1)));
    const QSize drawn = vector ? QSize() : onPage;
    QImage img = m_doc->image(m_res, idOf(o.attr(QStringLiteral("ResourceID"))), drawn);
    if (img.isNull())
        return;
    const bool ownJpeg = out && out->notePicture(img, [&] {
        return m_doc->jpegBytes(m_res, idOf(o.attr(QStringLiteral("ResourceID"))));
    });
    if (o.hasAttr(QStringLiteral("ImageMask"))) {
        QImage mask = m_doc->image(m_res, idOf(o.attr(QStringLiteral("ImageMask"))), drawn);
        if (!mask.isNull()) {
            mask = mask.convertToFormat(QImage::Format_Grayscale8).scaled(img.size());
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                const uchar* m = mask.constScanLine(y);
                for (int x = 0; x < img.width(); ++x)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), m[x]);
            }
        }
    }
    m_p->save();
    m_p->setTransform(t);
    m_p->setOpacity(m_p->opacity() * alpha);
    if (ownJpeg)
        m_p->setRenderHint(QPainter::LosslessImageRendering, false);
    // A picture drawn at four times its size or more shows its pixels sharp, as PDF viewers draw
    // it: small stencils and patterns would blur into grey otherwise.
    if (onPage.width() / img.width() >= 4 || onPage.height() / img.height() >= 4)
        m_p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_p->drawImage(QRectF(0, 0, 1, 1), img, QRectF(img.rect()));
    m_p->restore();
}

} // namespace fixdoc
