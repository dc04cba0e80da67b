// A Splash page laid on white paper as Splash composites it, into the image a render hands out.
#include "pdf/pdfonwhite.h"

#include <SplashOutputDev.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <cstring>
#include <memory>

namespace fixdoc {

namespace {

void freeData(void* data) { gfree(data); }

// Splash's rounded division by 255 (its compositing arithmetic, to the bit).
inline unsigned char div255(int x) { return static_cast<unsigned char>((x + (x >> 8) + 0x80) >> 8); }

// Every colour byte `c` of coverage `a` on white as Splash composites it over its paper,
// div255(255 * (255 - a) + a * c), worked out once per process: a page's partly covered pixels
// then cost a look-up per byte.
struct OnWhiteTable {
    unsigned char v[256][256]; // [a][c]
    OnWhiteTable()
    {
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                v[a][c] = div255(255 * (255 - a) + a * c);
    }
};

const OnWhiteTable& onWhiteTable()
{
    static const OnWhiteTable table;
    return table;
}

// One pixel `p` (N bytes: red, green, blue in Splash's order, and a spare byte when N is 4) of
// coverage `a` on white, written to `out` (which may be `p`). Bare and fully covered pixels, the
// most of any page, keep paper or the colour as it is.
template <int N>
inline void onWhite(const OnWhiteTable& t, const unsigned char* p, unsigned char a, unsigned char* out)
{
    if (a == 0) {
        std::memset(out, 0xff, N);
        return;
    }
    if (a == 255) {
        if (out != p)
            std::memcpy(out, p, 3);
    } else {
        const unsigned char* row = t.v[a];
        out[0] = row[p[0]];
        out[1] = row[p[1]];
        out[2] = row[p[2]];
    }
    if (N == 4)
        out[3] = 255;
}

// Lays one line of `w` N-byte pixels `p` (`a` their coverage) on white paper into `out`, which
// is `p` itself or a line of its own, to the bit what Splash's own pass gives: bare paper and
// covered runs are told apart eight pixels at a time, where Splash weighs every pixel, and most
// of a page is one or the other. (Whitening a whole stretch of bare paper at once measured no
// faster: the partly covered pixels cost most.)
template <int N>
void layLineOnWhite(const OnWhiteTable& t, const unsigned char* p, const unsigned char* a, unsigned char* out, int w)
{
    int x = 0;
    while (x + 8 <= w) {
        quint64 run;
        std::memcpy(&run, a + x, sizeof run);
        if (run == 0) {
            std::memset(out + N * x, 0xff, 8 * N);
        } else if (run != ~quint64(0)) {
            for (int i = x; i < x + 8; ++i)
                onWhite<N>(t, p + N * i, a[i], out + N * i);
        } else if (N == 4) {
            for (int i = x; i < x + 8; ++i) {
                if (out != p)
                    std::memcpy(out + 4 * i, p + 4 * i, 3);
                out[4 * i + 3] = 255;
            }
        } else if (out != p) {
            std::memcpy(out + N * x, p + N * x, 8 * N);
        }
        x += 8;
    }
    for (; x < w; ++x)
        onWhite<N>(t, p + N * x, a[x], out + N * x);
}

// Lays the N-byte pixels of `b` (its alpha their coverage, one byte each) on white paper into
// `out`, an image of the bitmap's size whose lines hold N-byte pixels; `out` may be on the
// bitmap's own memory. Line padding of `out` is zeroed.
template <int N>
void layOnWhite(SplashBitmap* b, unsigned char* out, size_t outRow)
{
    const OnWhiteTable& table = onWhiteTable();
    const int w = b->getWidth(), h = b->getHeight();
    const size_t row = size_t(b->getRowSize());
    const unsigned char* alpha = b->getAlphaPtr();
    const unsigned char* data = b->getDataPtr();
    const size_t used = size_t(N) * size_t(w);
    for (int y = 0; y < h; ++y) {
        unsigned char* line = out + y * outRow;
        layLineOnWhite<N>(table, data + y * row, alpha + size_t(y) * size_t(w), line, w);
        if (line != data + y * row && outRow > used)
            std::memset(line + used, 0, outRow - used);
    }
}

// One RGB8 pixel `p` (red, green, blue) of coverage `a` on white, written to `out` as an RGB32
// pixel (blue, green, red and 255 in memory): what an XBGR8 device gives for it, to the bit.
inline void onWhiteWide(const OnWhiteTable& t, const unsigned char* p, unsigned char a, unsigned char* out)
{
    if (a == 0) {
        std::memset(out, 0xff, 4);
        return;
    }
    const unsigned char* row = t.v[a];
    out[0] = a == 255 ? p[2] : row[p[2]];
    out[1] = a == 255 ? p[1] : row[p[1]];
    out[2] = a == 255 ? p[0] : row[p[0]];
    out[3] = 255;
}

// Lays one line of `w` RGB8 pixels `p` (`a` their coverage) on white paper into `out` as RGB32,
// bare paper told apart eight pixels at a time as in layLineOnWhite.
void layLineOnWhiteWide(const OnWhiteTable& t, const unsigned char* p, const unsigned char* a, unsigned char* out,
                        int w)
{
    int x = 0;
    while (x + 8 <= w) {
        quint64 run;
        std::memcpy(&run, a + x, sizeof run);
        if (run == 0) {
            std::memset(out + 4 * x, 0xff, 32);
        } else {
            for (int i = x; i < x + 8; ++i)
                onWhiteWide(t, p + 3 * i, a[i], out + 4 * i);
        }
        x += 8;
    }
    for (; x < w; ++x)
        onWhiteWide(t, p + 3 * x, a[x], out + 4 * x);
}

// Lays the RGB8 pixels of `b` on white paper into `out`, an RGB32 image of the bitmap's size
// with `outRow` bytes a line; line padding of `out` is zeroed.
void layOnWhiteWide(SplashBitmap* b, unsigned char* out, size_t outRow)
{
    const OnWhiteTable& table = onWhiteTable();
    const int w = b->getWidth(), h = b->getHeight();
    const size_t row = size_t(b->getRowSize());
    const unsigned char* alpha = b->getAlphaPtr();
    const unsigned char* data = b->getDataPtr();
    const size_t used = size_t(4) * size_t(w);
    for (int y = 0; y < h; ++y) {
        unsigned char* line = out + y * outRow;
        layLineOnWhiteWide(table, data + y * row, alpha + size_t(y) * size_t(w), line, w);
        if (outRow > used)
            std::memset(line + used, 0, outRow - used);
    }
}

} // namespace

// The device's page on white: RGB32 from an XBGR8 device; from an RGB8 one, RGB888, or RGB32
// where `want` asks for it and `pageImage` gives the image. On an image `pageImage` gives when
// there is one, the device keeping its bitmap for the next page; otherwise on the bitmap's own
// pixels (no copy, in the device's own form), which the device then lets go. Null when none.
QImage takeImage(SplashOutputDev* dev, const std::function<QImage(int, int, QImage::Format)>* pageImage,
                 QImage::Format want)
{
    SplashBitmap* b = dev->getBitmap();
    if (!b || !b->getDataPtr() || !b->getAlphaPtr())
        return QImage();
    const bool rgb = b->getMode() == splashModeRGB8;
    const bool wide = rgb && want == QImage::Format_RGB32;
    const QImage::Format format = rgb && !wide ? QImage::Format_RGB888 : QImage::Format_RGB32;
    const int w = b->getWidth(), h = b->getHeight();
    QImage img = pageImage ? (*pageImage)(w, h, format) : QImage();
    if (!img.isNull() && img.width() == w && img.height() == h && img.format() == format) {
        if (wide)
            layOnWhiteWide(b, img.bits(), size_t(img.bytesPerLine()));
        else if (rgb)
            layOnWhite<3>(b, img.bits(), size_t(img.bytesPerLine()));
        else
            layOnWhite<4>(b, img.bits(), size_t(img.bytesPerLine()));
        return img;
    }
    std::unique_ptr<SplashBitmap> own(dev->takeBitmap());
    const int row = own->getRowSize();
    if (rgb)
        layOnWhite<3>(own.get(), own->getDataPtr(), size_t(row));
    else
        layOnWhite<4>(own.get(), own->getDataPtr(), size_t(row));
    unsigned char* data = own->takeData();
    return QImage(data, w, h, row, rgb ? QImage::Format_RGB888 : QImage::Format_RGB32, &freeData, data);
}

} // namespace fixdoc
