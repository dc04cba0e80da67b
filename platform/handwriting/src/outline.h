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

// Drops points closer than `minStep` pixels to the previous kept one (the last point is kept).
std::vector<PenPoint> dropJitter(const std::vector<PenPoint>& in, float minStep);

// Samples the Catmull-Rom curve through `pts` so that neighbours are at most `step` pixels apart;
// pressure is interpolated linearly. A single point stays a single point.
std::vector<PenPoint> smoothStroke(const std::vector<PenPoint>& pts, float step);

// Half-width in pixels at `pressure` (clamped 0..1) for pen width `width`; never below a visible minimum.
float halfWidth(float width, float pressure);

// The filled outline (non-zero winding, all shapes counter-clockwise in y-down pixels):
// a round disc at every sample and a tapered quad between neighbours.
std::vector<OutlineShape> strokeOutline(const std::vector<PenPoint>& samples, float width);

} // namespace bthw
