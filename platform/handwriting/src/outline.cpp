#include "outline.h"

#include <algorithm>
#include <cmath>

namespace bthw {
namespace {

const float kPi = 3.14159265358979f;
// Cubic arc handle length for a quarter circle.
const float kArc = 0.5522847f;
// Largest distance of the sampled polyline from the smoothed curve, in pixels.
const float kFlatness = 0.25f;
const int kMaxPieces = 64;

float dist(const PenPoint& a, const PenPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

PenPoint bezierAt(const PenPoint& p0, const PenPoint& c1, const PenPoint& c2, const PenPoint& p1, float t)
{
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y,
            p0.pressure + (p1.pressure - p0.pressure) * t};
}

void addLine(OutlineShape& s, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0;
    s.curves.insert(s.curves.end(), {x0 + dx / 3, y0 + dy / 3, x0 + 2 * dx / 3, y0 + 2 * dy / 3, x1, y1});
}

OutlineShape disc(float cx, float cy, float r)
{
    OutlineShape s{cx + r, cy, {}};
    for (int q = 0; q < 4; ++q) {
        const float a0 = q * kPi / 2, a1 = (q + 1) * kPi / 2;
        const float x0 = std::cos(a0), y0 = std::sin(a0), x1 = std::cos(a1), y1 = std::sin(a1);
        s.curves.insert(s.curves.end(), {cx + r * (x0 - kArc * y0), cy + r * (y0 + kArc * x0),
                                         cx + r * (x1 + kArc * y1), cy + r * (y1 - kArc * x1), cx + r * x1,
                                         cy + r * y1});
    }
    return s;
}

// The quad joining two discs; corners ordered like the discs (positive signed area).
OutlineShape joint(const PenPoint& a, float ra, const PenPoint& b, float rb)
{
    const float len = dist(a, b);
    const float nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
    float px[4] = {a.x - nx * ra, b.x - nx * rb, b.x + nx * rb, a.x + nx * ra};
    float py[4] = {a.y - ny * ra, b.y - ny * rb, b.y + ny * rb, a.y + ny * ra};
    float area = 0;
    for (int i = 0; i < 4; ++i)
        area += px[i] * py[(i + 1) % 4] - px[(i + 1) % 4] * py[i];
    if (area < 0) {
        std::swap(px[1], px[3]);
        std::swap(py[1], py[3]);
    }
    OutlineShape s{px[0], py[0], {}};
    for (int i = 0; i < 4; ++i)
        addLine(s, px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4]);
    return s;
}

struct Vec {
    float x, y;
};

Vec unit(const PenPoint& from, const PenPoint& to)
{
    const float len = dist(from, to);
    return {(to.x - from.x) / len, (to.y - from.y) / len};
}

// A half circle of radius r around c from c + r*m past c + r*t to c - r*m (m at right angles to t).
void addHalfCircle(OutlineShape& s, const PenPoint& c, float r, Vec m, Vec t)
{
    s.curves.insert(s.curves.end(), {c.x + r * (m.x + kArc * t.x), c.y + r * (m.y + kArc * t.y),
                                     c.x + r * (t.x + kArc * m.x), c.y + r * (t.y + kArc * m.y), c.x + r * t.x,
                                     c.y + r * t.y});
    s.curves.insert(s.curves.end(), {c.x + r * (t.x - kArc * m.x), c.y + r * (t.y - kArc * m.y),
                                     c.x + r * (-m.x + kArc * t.x), c.y + r * (-m.y + kArc * t.y), c.x - r * m.x,
                                     c.y - r * m.y});
}

// One piece along samples [a, b]: one side forward, a round end, the other side back, a round
// start; counter-clockwise like the discs, so that pieces add up under the non-zero rule.
OutlineShape ribbon(const std::vector<PenPoint>& s, size_t a, size_t b, float width)
{
    std::vector<Vec> side(b - a + 1); // offset of each sample's first side, half-width included
    for (size_t k = a; k <= b; ++k) {
        const Vec t1 = unit(s[k == a ? a : k - 1], s[k == a ? a + 1 : k]);
        const Vec t2 = unit(s[k == b ? b - 1 : k], s[k == b ? b : k + 1]);
        // The mitred normal keeps the width through a bend: length 1 / cos(half the turn).
        const float n1x = -t1.y, n1y = t1.x, n2x = -t2.y, n2y = t2.x;
        const float scale = 1 / (1 + n1x * n2x + n1y * n2y);
        const float r = halfWidth(width, s[k].pressure);
        side[k - a] = {(n1x + n2x) * scale * r, (n1y + n2y) * scale * r};
    }
    float area = 0; // twice the signed area of the polygon of both sides
    auto corner = [&](size_t i, bool first) {
        const Vec o = side[i];
        return Vec{s[a + i].x + (first ? o.x : -o.x), s[a + i].y + (first ? o.y : -o.y)};
    };
    const size_t n = b - a + 1;
    for (size_t i = 0; i < 2 * n; ++i) {
        const size_t j = (i + 1) % (2 * n);
        const Vec p = i < n ? corner(i, true) : corner(2 * n - 1 - i, false);
        const Vec q = j < n ? corner(j, true) : corner(2 * n - 1 - j, false);
        area += p.x * q.y - q.x * p.y;
    }
    const float sign = area < 0 ? -1.0f : 1.0f; // which side goes first
    auto sidePoint = [&](size_t i, float which) {
        return Vec{s[a + i].x + which * sign * side[i].x, s[a + i].y + which * sign * side[i].y};
    };
    const Vec start = sidePoint(0, 1);
    OutlineShape piece{start.x, start.y, {}};
    for (size_t i = 1; i < n; ++i) {
        const Vec p0 = sidePoint(i - 1, 1), p1 = sidePoint(i, 1);
        addLine(piece, p0.x, p0.y, p1.x, p1.y);
    }
    const Vec tEnd = unit(s[b - 1], s[b]), tStart = unit(s[a], s[a + 1]);
    const float rEnd = halfWidth(width, s[b].pressure), rStart = halfWidth(width, s[a].pressure);
    addHalfCircle(piece, s[b], rEnd, {-tEnd.y * sign, tEnd.x * sign}, tEnd);
    for (size_t i = n - 1; i > 0; --i) {
        const Vec p0 = sidePoint(i, -1), p1 = sidePoint(i - 1, -1);
        addLine(piece, p0.x, p0.y, p1.x, p1.y);
    }
    addHalfCircle(piece, s[a], rStart, {tStart.y * sign, -tStart.x * sign}, {-tStart.x, -tStart.y});
    return piece;
}

} // namespace

float distance(const PenPoint& a, const PenPoint& b) { return dist(a, b); }

void strokeEnvelope(const std::vector<PenPoint>& samples, float width, std::vector<OutlineShape>& out)
{
    std::vector<PenPoint> s;
    for (const PenPoint& p : samples)
        if (s.empty() || dist(s.back(), p) > 1e-3f)
            s.push_back(p);
    if (s.size() < 2) {
        for (const PenPoint& p : s)
            out.push_back(disc(p.x, p.y, halfWidth(width, p.pressure)));
        return;
    }
    size_t start = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        bool sharp = false;
        if (i + 1 < s.size()) {
            // A sharp turn, or one whose inner side would fold back over the shorter segment,
            // starts a new piece; the round ends fill the corner.
            const Vec t1 = unit(s[i - 1], s[i]), t2 = unit(s[i], s[i + 1]);
            const float c = t1.x * t2.x + t1.y * t2.y;
            const float halfTurnTan = std::sqrt(std::max(0.0f, (1 - c) / std::max(1e-6f, 1 + c)));
            const float shorter = std::min(dist(s[i - 1], s[i]), dist(s[i], s[i + 1]));
            sharp = c < 0.5f || halfWidth(width, s[i].pressure) * halfTurnTan > shorter;
        }
        if (sharp || i + 1 == s.size()) {
            out.push_back(ribbon(s, start, i, width));
            start = i;
        }
    }
}

void sampleSegment(const PenPoint& pm, const PenPoint& p0, const PenPoint& p1, const PenPoint& pp,
                   std::vector<PenPoint>& out)
{
    // Catmull-Rom through the points as a cubic Bezier.
    const PenPoint c1{p0.x + (p1.x - pm.x) / 6, p0.y + (p1.y - pm.y) / 6, 0};
    const PenPoint c2{p1.x - (pp.x - p0.x) / 6, p1.y - (pp.y - p0.y) / 6, 0};
    // A cubic cut into n pieces strays from its chords by at most 3/4 * max|second difference| / n^2.
    const float bend = std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y));
    const int pieces = std::min(kMaxPieces, std::max(1, int(std::ceil(std::sqrt(0.75f * bend / kFlatness)))));
    for (int k = 1; k <= pieces; ++k)
        out.push_back(k == pieces ? p1 : bezierAt(p0, c1, c2, p1, float(k) / pieces));
}

float halfWidth(float width, float pressure)
{
    const float p = std::min(1.0f, std::max(0.0f, pressure));
    return std::max(0.75f, width / 2 * (0.2f + 0.8f * p));
}

void sampleOutline(const PenPoint* prev, const PenPoint& a, float width, std::vector<OutlineShape>& out)
{
    const float r = halfWidth(width, a.pressure);
    if (prev && dist(*prev, a) > 1e-3f)
        out.push_back(joint(*prev, halfWidth(width, prev->pressure), a, r));
    out.push_back(disc(a.x, a.y, r));
}

} // namespace bthw
