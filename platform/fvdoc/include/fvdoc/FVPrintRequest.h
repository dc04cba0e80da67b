#pragma once
#include "FVDocRecords.h"

// A render request for FVDocument::printPage: flags, scale (pixels per page unit), rotation in
// degrees, the resolutions in dots per inch and the page rectangle in page units.
inline stPrintParam fvPrintRequest(int flags, float scale, float rotation, float dpiX, float dpiY, const QRectF& rect)
{
    stPrintParam r;
    r.flags = flags;
    r.scale = scale;
    r.rotation = rotation;
    r.dpiY = dpiY;
    r.dpiX = dpiX;
    r.pageRect = rect;
    return r;
}
