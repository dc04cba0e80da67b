// Glyph pictures kept as coverage, one byte a pixel, and drawn in a colour. What is drawn is
// exactly the premultiplied picture Qt's antialiasing rasteriser makes of the glyph filled in that
// colour, so one coverage picture serves every colour at a quarter of the memory.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRect>

class QPainter;

namespace fixdoc {

// Coverage (0..255) of `path` filled by Qt's antialiasing rasteriser, over `area` of device
// pixels: area.width() bytes a row, rows packed. Valid until this thread rasterises again;
// null when the area is empty.
const uchar* rasteriseCoverage(const QPainterPath& path, const QRect& area);

// One fill colour's premultiplied pixel for every coverage value.
class GlyphInk {
public:
    explicit GlyphInk(const QColor& colour);
    // The colour's premultiplied pixel at full coverage.
    QRgb pixel() const { return m_pixel[255]; }
    // Draws `coverage` (`width` x `height` bytes, rows packed) with its top left at device pixel
    // `at` of `p`, which must paint untransformed: clip, opacity and composition as set on `p`.
    void draw(QPainter* p, const QPoint& at, const uchar* coverage, int width, int height) const;

private:
    QRgb m_pixel[256];
};

} // namespace fixdoc
