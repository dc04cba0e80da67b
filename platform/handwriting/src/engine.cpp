#include "handwriting/BrantelHandWriting.h"
#include "outline.h"

#include <algorithm>
#include <new>

namespace {

// Points closer than this are pen jitter, in pixels.
const float kJitter = 0.5f;

struct Engine {
    float width = 5.0f;
    LineListener* listener = nullptr;
    void* user = nullptr;
    std::vector<bthw::PenPoint> points;
};

Engine* engine(BTHANDLE h)
{
    return static_cast<Engine*>(h);
}

void report(const Engine& e)
{
    const LineListener& l = *e.listener;
    const float step = std::max(0.5f, bthw::halfWidth(e.width, 0) * 0.75f);
    const auto shapes = bthw::strokeOutline(bthw::smoothStroke(bthw::dropJitter(e.points, kJitter), step), e.width);
    if (l.strokeBeginning)
        l.strokeBeginning(e.user);
    if (l.preparePath)
        l.preparePath(e.user);
    for (const bthw::OutlineShape& s : shapes) {
        if (l.addMoveTo)
            l.addMoveTo(s.startX, s.startY, e.user);
        for (size_t i = 0; l.addCurve && i + 5 < s.curves.size(); i += 6)
            l.addCurve(s.curves[i], s.curves[i + 1], s.curves[i + 2], s.curves[i + 3], s.curves[i + 4],
                       s.curves[i + 5], e.user);
        if (l.closePath)
            l.closePath(e.user);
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
    engine(h)->points.assign(1, {x, y, pressure});
    return 0;
}

int btLineMove(BTHANDLE h, float x, float y, float pressure, int)
{
    if (!h)
        return -1;
    engine(h)->points.push_back({x, y, pressure});
    return 0;
}

int btLineUp(BTHANDLE h, float x, float y, float pressure, int)
{
    return btLineMove(h, x, y, pressure, 0);
}

int btInvalidate(BTHANDLE h)
{
    if (!h || !engine(h)->listener)
        return -1;
    report(*engine(h));
    return 0;
}

void btFreeHandwriting(BTHANDLE h)
{
    delete engine(h);
}

} // extern "C"
