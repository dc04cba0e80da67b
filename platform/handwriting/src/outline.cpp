#include "outline.h"

#include <algorithm>
#include <cmath>

namespace bthw {
namespace {

const float kPi = 3.14159265358979f;
// Cubic arc handle length for a quarter circle.
const float kArc = 0.5522847f;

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

std::vector<PenPoint> dropJitter(const std::vector<PenPoint>& in, float minStep)
{
    std::vector<PenPoint> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const bool last = i + 1 == in.size();
        if (out.empty() || dist(out.back(), in[i]) >= minStep)
            out.push_back(in[i]);
        else if (last && out.size() > 1)
            out.back() = in[i]; // the pen's end point is where the stroke ends
        else if (last)
            out.back().pressure = std::max(out.back().pressure, in[i].pressure);
    }
    return out;
}

std::vector<PenPoint> smoothStroke(const std::vector<PenPoint>& pts, float step)
{
    if (pts.size() < 2)
        return pts;
    std::vector<PenPoint> out{pts.front()};
    const size_t n = pts.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const PenPoint& p0 = pts[i];
        const PenPoint& p1 = pts[i + 1];
        const PenPoint& pm = pts[i == 0 ? 0 : i - 1];
        const PenPoint& pp = pts[i + 2 < n ? i + 2 : n - 1];
        // Catmull-Rom through the points as a cubic Bezier.
        const PenPoint c1{p0.x + (p1.x - pm.x) / 6, p0.y + (p1.y - pm.y) / 6, 0};
        const PenPoint c2{p1.x - (pp.x - p0.x) / 6, p1.y - (pp.y - p0.y) / 6, 0};
        const float chord = dist(p0, c1) + dist(c1, c2) + dist(c2, p1);
        const int pieces = std::max(1, int(std::ceil(chord / step)));
        for (int k = 1; k <= pieces; ++k)
            out.push_back(k == pieces ? p1 : bezierAt(p0, c1, c2, p1, float(k) / pieces));
    }
    return out;
}

float halfWidth(float width, float pressure)
{
    const float p = std::min(1.0f, std::max(0.0f, pressure));
    return std::max(0.75f, width / 2 * (0.2f + 0.8f * p));
}

std::vector<OutlineShape> strokeOutline(const std::vector<PenPoint>& samples, float width)
{
    std::vector<OutlineShape> shapes;
    for (size_t i = 0; i < samples.size(); ++i) {
        const float r = halfWidth(width, samples[i].pressure);
        shapes.push_back(disc(samples[i].x, samples[i].y, r));
        if (i + 1 < samples.size() && dist(samples[i], samples[i + 1]) > 1e-3f)
            shapes.push_back(joint(samples[i], r, samples[i + 1], halfWidth(width, samples[i + 1].pressure)));
    }
    return shapes;
}

} // namespace bthw
