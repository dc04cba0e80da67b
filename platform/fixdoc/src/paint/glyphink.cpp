#include "paint/glyphink.h"

#include <QImage>
#include <QPainter>
#include <QThreadStorage>
#include <algorithm>
#include <cstring>
#include <vector>

namespace fixdoc {

namespace {
// Glyphs are painted on one image per thread: a painter on a fresh image sets up a paint engine
// and its buffers every time, which cost more than the glyph's pixels. The image grows to the
// largest glyph met, so that a line of small text touches little memory.
struct Scratch {
    QImage canvas;            // premultiplied, painted in opaque white
    std::vector<uchar> cover; // the coverage handed out
    std::vector<QRgb> pixels; // a glyph's pixels in one colour, while it is drawn
};
QThreadStorage<Scratch*> g_scratch;
const int kScratchSide = 256; // pixels; larger glyphs are painted on an image of their own
const int kScratchStep = 32;  // the scratch grows in steps of this many pixels

Scratch& scratch()
{
    if (!g_scratch.hasLocalData())
        g_scratch.setLocalData(new Scratch);
    return *g_scratch.localData();
}

// Qt's BYTE_MUL: each 8-bit channel of `x` times `a` / 255, rounded as Qt's raster engine rounds.
QRgb byteMul(QRgb x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(t | (t >> 24));
}
} // namespace

const uchar* rasteriseCoverage(const QPainterPath& path, const QRect& area)
{
    if (area.isEmpty())
        return nullptr;
    Scratch& s = scratch();
    QImage own;
    QImage* canvas = &own;
    if (area.width() <= kScratchSide && area.height() <= kScratchSide) {
        canvas = &s.canvas;
        if (canvas->width() < area.width() || canvas->height() < area.height()) {
            auto step = [](int n) { return qMin(kScratchSide, (n + kScratchStep - 1) / kScratchStep * kScratchStep); };
            *canvas = QImage(step(qMax(canvas->width(), area.width())), step(qMax(canvas->height(), area.height())),
                             QImage::Format_ARGB32_Premultiplied);
        }
    } else {
        own = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    }
    {
        QPainter p(canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(QPoint(0, 0), area.size()), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        // Opaque white: the alpha of every pixel is the rasteriser's coverage itself.
        p.fillPath(path, Qt::white);
    }
    const int w = area.width();
    s.cover.resize(size_t(w) * size_t(area.height()));
    uchar* to = s.cover.data();
    for (int y = 0; y < area.height(); ++y, to += w) {
        const QRgb* line = reinterpret_cast<const QRgb*>(canvas->constScanLine(y));
        for (int x = 0; x < w; ++x)
            to[x] = uchar(qAlpha(line[x]));
    }
    return s.cover.data();
}

GlyphInk::GlyphInk(const QColor& colour)
{
    // The pixel the rasteriser fills with: the colour premultiplied through 16 bits per channel,
    // from its premultiplied 8-bit form, as glyph pictures were always painted.
    const QRgb premultiplied = colour.rgba64().premultiplied().toArgb32();
    const QRgb full = QColor::fromRgba(qUnpremultiply(premultiplied)).rgba64().premultiplied().toArgb32();
    // A partly covered pixel is the colour times its coverage (Qt's solid fills onto transparent
    // pixels); a fully covered one the colour itself, which byteMul gives for 255 too.
    for (uint a = 0; a < 256; ++a)
        m_pixel[a] = byteMul(full, a);
}

void GlyphInk::draw(QPainter* p, const QPoint& at, const uchar* coverage, int width, int height) const
{
    if (!coverage || width <= 0 || height <= 0)
        return;
    Scratch& s = scratch();
    const size_t n = size_t(width) * size_t(height);
    if (s.pixels.size() < n)
        s.pixels.resize(n);
    QRgb* to = s.pixels.data();
    size_t i = 0;
    // Eight at a time where a glyph's box is bare or its strokes are covered whole.
    for (; i + 8 <= n; i += 8) {
        quint64 eight;
        memcpy(&eight, coverage + i, 8);
        if (eight == 0) {
            std::fill(to + i, to + i + 8, m_pixel[0]);
        } else if (eight == ~quint64(0)) {
            std::fill(to + i, to + i + 8, m_pixel[255]);
        } else {
            for (size_t k = i; k < i + 8; ++k)
                to[k] = m_pixel[coverage[k]];
        }
    }
    for (; i < n; ++i)
        to[i] = m_pixel[coverage[i]];
    const QImage picture(reinterpret_cast<const uchar*>(to), width, height, width * 4,
                         QImage::Format_ARGB32_Premultiplied);
    p->drawImage(at, picture);
}

} // namespace fixdoc
