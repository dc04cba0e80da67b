#pragma once
#include <vector>

namespace bthw {

struct PenPoint {
    float x, y, pressure;
};

// One closed piece of the outline: a start point and cubic segments (c1, c2, end) each.
struct OutlineShape {
    float startX, startY;
    std::vector<float> curves; // 6 floats per cubic segment
};

float distance(const PenPoint& a, const PenPoint& b);

// Appends the samples of the Catmull-Rom segment p0 -> p1 (neighbours pm and pp), p1 included,
// p0 not: close enough that the polyline stays within a quarter pixel of the curve. Pressure is
// interpolated linearly.
void sampleSegment(const PenPoint& pm, const PenPoint& p0, const PenPoint& p1, const PenPoint& pp,
                   std::vector<PenPoint>& out);

// Half-width in pixels at `pressure` (clamped 0..1) for pen width `width`; never below a visible minimum.
float halfWidth(float width, float pressure);

// Appends the outline pieces of sample `a` (non-zero winding, counter-clockwise in y-down pixels):
// with a sample `prev` before it, the tapered quad joining the two, then a round disc at `a`.
void sampleOutline(const PenPoint* prev, const PenPoint& a, float width, std::vector<OutlineShape>& out);

// Appends the outline of a finished stroke through `samples`: the same ink as sampleOutline
// gives sample by sample, in few pieces, each along both sides of a stretch with round ends.
void strokeEnvelope(const std::vector<PenPoint>& samples, float width, std::vector<OutlineShape>& out);

} // namespace bthw
