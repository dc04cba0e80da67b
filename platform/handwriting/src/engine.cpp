#include "handwriting/BrantelHandWriting.h"
#include "outline.h"

#include <algorithm>
#include <new>

namespace {

using bthw::OutlineShape;
using bthw::PenPoint;

// Points closer than this are pen jitter, in pixels.
const float kJitter = 0.5f;

// The caller feeds the whole stroke again before every report. The fed points are matched
// against the last feed, and what later points cannot change is kept: the jitter-free points,
// the samples of every segment but the last (its end tangent waits for the next point, so it is
// drawn straight until then) and their outline pieces. A report computes only the last segment,
// and the outline only grows at its end: all but its last two pieces are final.
struct Engine {
    float width = 5.0f;
    LineListener* listener = nullptr;
    void* user = nullptr;
    std::vector<PenPoint> points; // the feed
    size_t cursor = 0;            // next position of the current feed in `points`
    std::vector<PenPoint> kept;   // jitter-free points of points[0, keptIn)
    size_t keptIn = 0;
    std::vector<PenPoint> samples; // kept[0] and the samples of the first curvedSegments segments
    size_t curvedSegments = 0;
    std::vector<OutlineShape> shapes; // pieces of samples[0, shaped)
    size_t shaped = 0;
    bool finished = false; // the feed ended with the pen's lift: the next report is the stroke's last
};

Engine* engine(BTHANDLE h)
{
    return static_cast<Engine*>(h);
}

bool samePoint(const PenPoint& a, const PenPoint& b) { return a.x == b.x && a.y == b.y && a.pressure == b.pressure; }

void dropHead(Engine& e)
{
    e.kept.clear();
    e.keptIn = 0;
    e.samples.clear();
    e.curvedSegments = 0;
    e.shapes.clear();
    e.shaped = 0;
}

// Forgets the feed from `n` on; the head's work goes with any point it was made of.
void truncateFeed(Engine& e, size_t n)
{
    e.points.resize(n);
    if (n < e.keptIn)
        dropHead(e);
}

void feedPoint(Engine& e, const PenPoint& p)
{
    if (e.cursor < e.points.size()) {
        if (samePoint(e.points[e.cursor], p)) {
            ++e.cursor;
            return;
        }
        truncateFeed(e, e.cursor);
    }
    e.points.push_back(p);
    e.cursor = e.points.size();
}

void keepPoints(Engine& e)
{
    for (; e.keptIn < e.points.size(); ++e.keptIn) {
        const PenPoint& p = e.points[e.keptIn];
        if (e.kept.empty() || bthw::distance(e.kept.back(), p) >= kJitter)
            e.kept.push_back(p);
    }
}

// Samples the segments that have a point after them: Catmull-Rom through their neighbours.
void curveSegments(Engine& e)
{
    const std::vector<PenPoint>& k = e.kept;
    const size_t target = k.size() >= 3 ? k.size() - 2 : 0;
    if (e.curvedSegments < target && e.samples.empty())
        e.samples.push_back(k[0]);
    for (; e.curvedSegments < target; ++e.curvedSegments) {
        const size_t i = e.curvedSegments;
        bthw::sampleSegment(k[i == 0 ? 0 : i - 1], k[i], k[i + 1], k[i + 2], e.samples);
    }
    for (; e.shaped < e.samples.size(); ++e.shaped)
        bthw::sampleOutline(e.shaped ? &e.samples[e.shaped - 1] : nullptr, e.samples[e.shaped], e.width, e.shapes);
}

// The pieces after the final ones: the last segment, straight, or the whole stroke while it has
// fewer than three points.
std::vector<OutlineShape> tailShapes(const Engine& e)
{
    std::vector<OutlineShape> out;
    if (e.samples.empty()) {
        for (size_t i = 0; i < e.kept.size(); ++i)
            bthw::sampleOutline(i ? &e.kept[i - 1] : nullptr, e.kept[i], e.width, out);
    } else {
        bthw::sampleOutline(&e.samples.back(), e.kept.back(), e.width, out);
    }
    return out;
}

void reportShapes(const Engine& e, const std::vector<OutlineShape>& shapes)
{
    const LineListener& l = *e.listener;
    for (const OutlineShape& s : shapes) {
        if (l.addMoveTo)
            l.addMoveTo(s.startX, s.startY, e.user);
        for (size_t i = 0; l.addCurve && i + 5 < s.curves.size(); i += 6)
            l.addCurve(s.curves[i], s.curves[i + 1], s.curves[i + 2], s.curves[i + 3], s.curves[i + 4],
                       s.curves[i + 5], e.user);
        if (l.closePath)
            l.closePath(e.user);
    }
}

// The finished stroke's outline in few pieces: the same ink as the growing reports, without a
// shape per sample, so that what is kept of the stroke stays small.
std::vector<OutlineShape> finalShapes(const Engine& e)
{
    std::vector<PenPoint> all = e.samples.empty() ? e.kept : e.samples;
    if (!e.samples.empty())
        all.push_back(e.kept.back());
    std::vector<OutlineShape> out;
    bthw::strokeEnvelope(all, e.width, out);
    return out;
}

void report(Engine& e)
{
    keepPoints(e);
    curveSegments(e);
    const LineListener& l = *e.listener;
    if (l.strokeBeginning)
        l.strokeBeginning(e.user);
    if (l.preparePath)
        l.preparePath(e.user);
    if (e.finished) {
        reportShapes(e, finalShapes(e));
    } else {
        reportShapes(e, e.shapes);
        reportShapes(e, tailShapes(e));
    }
    if (l.fillPath)
        l.fillPath(e.user);
    if (l.strokeEnd)
        l.strokeEnd(e.user);
}

} // namespace

extern "C" {

int btCreateHandwriting(BTHANDLE* handle)
{
    if (!handle)
        return -1;
    Engine* e = new (std::nothrow) Engine;
    if (!e)
        return -1;
    *handle = e;
    return 0;
}

int btSetPenWidth(BTHANDLE h, float width)
{
    if (!h || !(width > 0))
        return -1;
    if (engine(h)->width != width)
        dropHead(*engine(h));
    engine(h)->width = width;
    return 0;
}

int btSetLineListener(BTHANDLE h, LineListener* listener, void* user)
{
    if (!h)
        return -1;
    engine(h)->listener = listener;
    engine(h)->user = user;
    return 0;
}

int btLineDown(BTHANDLE h, float x, float y, float pressure)
{
    if (!h)
        return -1;
    Engine& e = *engine(h);
    const PenPoint p{x, y, pressure};
    if (e.points.empty() || !samePoint(e.points.front(), p)) {
        e.points.assign(1, p);
        dropHead(e);
    }
    e.cursor = 1;
    e.finished = false;
    return 0;
}

int btLineMove(BTHANDLE h, float x, float y, float pressure, int)
{
    if (!h)
        return -1;
    feedPoint(*engine(h), {x, y, pressure});
    engine(h)->finished = false;
    return 0;
}

int btLineUp(BTHANDLE h, float x, float y, float pressure, int)
{
    const int r = btLineMove(h, x, y, pressure, 0);
    if (r == 0)
        engine(h)->finished = true;
    return r;
}

int btInvalidate(BTHANDLE h)
{
    if (!h || !engine(h)->listener)
        return -1;
    Engine& e = *engine(h);
    if (e.cursor < e.points.size())
        truncateFeed(e, e.cursor);
    report(e);
    return 0;
}

void btFreeHandwriting(BTHANDLE h)
{
    delete engine(h);
}

} // extern "C"
