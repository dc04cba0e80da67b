#ifndef BRANTEL_HANDWRITING_H
#define BRANTEL_HANDWRITING_H
// Pen engine: strokes of points with pressure become a filled outline whose width follows
// pressure x pen width, reported through a listener inside btInvalidate. Coordinates are in
// the space of the points fed (the caller's pixels). Every call answers 0 on success.

#if defined(BTHW_LIBRARY)
#define BTHW_EXPORT __attribute__((visibility("default")))
#else
#define BTHW_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* BTHANDLE;

// The outline report: preparePath, then addMoveTo / addCurve (closePath per closed shape),
// then fillPath, framed by strokeBeginning / strokeEnd. `user` is the pointer registered.
struct LineListener {
    void (*strokeBeginning)(void* user);
    void (*preparePath)(void* user);
    void (*addMoveTo)(float x, float y, void* user);
    void (*addCurve)(float x1, float y1, float x2, float y2, float x3, float y3, void* user);
    void (*closePath)(void* user);
    void (*fillPath)(void* user);
    void (*strokeEnd)(void* user);
};

// Creates an instance into *handle (left untouched on failure); pen width 5.0.
BTHW_EXPORT int btCreateHandwriting(BTHANDLE* handle);
// The outline's width at pressure 1.0, in pixels; values <= 0 are refused.
BTHW_EXPORT int btSetPenWidth(BTHANDLE h, float width);
// Keeps both pointers (not owned) until replaced or the instance is freed.
BTHW_EXPORT int btSetLineListener(BTHANDLE h, LineListener* listener, void* user);
// Starts the stroke anew at (x, y) with pressure 0..1 (earlier points are forgotten).
BTHW_EXPORT int btLineDown(BTHANDLE h, float x, float y, float pressure);
BTHW_EXPORT int btLineMove(BTHANDLE h, float x, float y, float pressure, int reserved);
// Adds the last point and ends the stroke.
BTHW_EXPORT int btLineUp(BTHANDLE h, float x, float y, float pressure, int reserved);
// Reports the outline of the stroke fed so far, synchronously on the calling thread. A stroke fed
// again with more points costs only its new end: the outline reported before stays as it was
// except for its last two pieces (move-to and four curves each), and the new ones follow. Once
// the stroke has ended (btLineUp), the report covers the same ink in few pieces, each along both
// sides of a stretch of the stroke with round ends.
BTHW_EXPORT int btInvalidate(BTHANDLE h);
BTHW_EXPORT void btFreeHandwriting(BTHANDLE h);

#ifdef __cplusplus
}
#endif

#endif
