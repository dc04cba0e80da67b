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

} // namespace

float distance(const PenPoint& a, const PenPoint& b) { return dist(a, b); }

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
