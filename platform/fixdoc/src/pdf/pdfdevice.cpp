#include "pdf/pdfdevice.h"

#include "fixdoc/fixdocument.h"
#include "core/log.h"
#include "pdf/pdfcjkface.h"
#include "pdf/pdfpictures.h"
#include "core/residentmemory.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <Page.h>
#include <Stream.h>
#include <goo/gmem.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashClip.h>
#include <splash/SplashFont.h>
#include <splash/SplashGlyphBitmap.h>
#include <splash/SplashMath.h>
#include <splash/SplashPattern.h>

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

namespace fixdoc {

namespace {

struct GFree {
    void operator()(unsigned char* p) const { gfree(p); }
};

// Positions beyond this many pixels are far outside any page; a glyph that failed there may
// have failed for its position alone (poppler's overflow check) and is not remembered.
const int kFarOut = 1 << 24;

// The key of a glyph within one font: its code and the quarter pixel it starts at.
quint64 glyphKey(CharCode code, int xFrac) { return (quint64(code) << 2) | quint64(xFrac & 3); }

} // namespace

// One glyph as the font rasterised it; no pixels for a glyph that draws nothing (a space).
struct PdfKeptGlyph {
    SplashGlyphBitmap bitmap{};
    std::unique_ptr<unsigned char, GFree> pixels;
};

// The glyphs of one font file at one size and slant. The same PDF font (its object) in the same
// font file of the device's font engine, at the same matrix, rasterises the same glyphs, whichever
// SplashFont object Splash made for it (the engine smooths every font of the device alike).
struct PdfFontGlyphs {
    Ref ref;
    const SplashFontFile* file;
    SplashCoord mat[4];
    bool fractional; // placed at quarter pixels across, as Splash places glyphs of small fonts
    std::unordered_map<quint64, PdfKeptGlyph> glyphs;
    size_t bytes = 0;
};

// The glyphs a device has rasterised, per font, up to PdfSplashDevice::kGlyphBytes.
class PdfGlyphStore {
public:
    // The glyphs of `font`, which Splash made for `gfxFont` and smooths when `aa`, added when
    // new; null when there is no font. Earlier results stay valid until the next call.
    PdfFontGlyphs* fontFor(SplashFont* font, const GfxFont* gfxFont, bool aa)
    {
        if (!font || !gfxFont)
            return nullptr;
        const Ref ref = *gfxFont->getID();
        const SplashCoord* mat = font->getMatrix();
        for (const std::unique_ptr<PdfFontGlyphs>& f : m_fonts)
            if (f->ref == ref && f->file == font->getFontFile() && std::memcmp(f->mat, mat, sizeof f->mat) == 0)
                return f.get();
        // A view zoomed through many sizes starts again rather than keep every size it met.
        if (m_fonts.size() >= kMaxFonts) {
            m_fonts.clear();
            m_bytes = 0;
        }
        std::unique_ptr<PdfFontGlyphs> f(new PdfFontGlyphs);
        f->ref = ref;
        f->file = font->getFontFile();
        std::memcpy(f->mat, mat, sizeof f->mat);
        // SplashFont::getGlyph: no quarter pixels for glyph boxes over 50 pixels high.
        int xMin, yMin, xMax, yMax;
        font->getBBox(&xMin, &yMin, &xMax, &yMax);
        f->fractional = aa && yMax - yMin + 3 <= 50;
        m_fonts.push_back(std::move(f));
        return m_fonts.back().get();
    }

    // Glyph `code` of `f` (rasterised by `font`) starting `xFrac` quarter pixels into device
    // pixel (x0, y0), made when new; null when it draws nothing there, or when it falls
    // wholly outside `clip` and was not made.
    const PdfKeptGlyph* glyph(PdfFontGlyphs* f, SplashFont* font, CharCode code, int xFrac, int x0, int y0,
                              SplashClip* clip)
    {
        const quint64 key = glyphKey(code, xFrac);
        const auto found = f->glyphs.find(key);
        if (found != f->glyphs.end())
            return found->second.pixels ? &found->second : nullptr;
        PdfKeptGlyph g;
        SplashClipResult clipRes = splashClipAllInside;
        // SplashFTFont places glyphs at quarter pixels across only.
        if (!font->makeGlyph(int(code), xFrac, 0, &g.bitmap, x0, y0, clip, &clipRes)) {
            if (qAbs(x0) < kFarOut && qAbs(y0) < kFarOut)
                f->glyphs.emplace(key, std::move(g));
            return nullptr;
        }
        // Left unmade outside the clip, as Splash leaves it.
        if (clipRes == splashClipAllOutside) {
            if (g.bitmap.freeData)
                gfree(g.bitmap.data);
            return nullptr;
        }
        const size_t bytes = size_t(g.bitmap.aa ? g.bitmap.w : (g.bitmap.w + 7) >> 3) * size_t(g.bitmap.h);
        if (!g.bitmap.freeData) {
            unsigned char* copy = static_cast<unsigned char*>(gmalloc(qMax<size_t>(bytes, 1)));
            std::memcpy(copy, g.bitmap.data, bytes);
            g.bitmap.data = copy;
        }
        g.pixels.reset(g.bitmap.data);
        g.bitmap.freeData = false;
        makeRoom(f, bytes);
        f->bytes += bytes;
        m_bytes += bytes;
        return &f->glyphs.emplace(key, std::move(g)).first->second;
    }

private:
    // Room for `bytes` more within the budget: the other fonts' glyphs go first, then those of
    // `keep` itself.
    void makeRoom(PdfFontGlyphs* keep, size_t bytes)
    {
        if (m_bytes + bytes <= PdfSplashDevice::kGlyphBytes)
            return;
        for (const std::unique_ptr<PdfFontGlyphs>& f : m_fonts) {
            if (f.get() == keep)
                continue;
            m_bytes -= f->bytes;
            f->bytes = 0;
            f->glyphs.clear();
        }
        if (m_bytes + bytes > PdfSplashDevice::kGlyphBytes) {
            m_bytes -= keep->bytes;
            keep->bytes = 0;
            keep->glyphs.clear();
        }
    }

    static const size_t kMaxFonts = 256;
    std::vector<std::unique_ptr<PdfFontGlyphs>> m_fonts;
    size_t m_bytes = 0;
};

PdfSplashDevice::PdfSplashDevice(SplashColorMode mode, PDFDoc* doc)
    : SplashOutputDev(mode, 4, false, nullptr, true), m_store(new PdfGlyphStore), m_doc(doc)
{
    setFontAntialias(true);
    setVectorAntialias(true);
    setFreeTypeHinting(false, false);
    startDoc(doc);
}

PdfSplashDevice::~PdfSplashDevice() = default;

bool PdfSplashDevice::checkPageSlice(Page* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                                     int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                                     bool (*abortCheckCbk)(void*), void* abortCheckCbkData,
                                     bool (*annotDisplayDecideCbk)(Annot*, void*), void* annotDisplayDecideCbkData)
{
    // poppler first asks after some ten drawing operations, once the page bitmap is cleared and
    // its first fonts loaded.
    if (stopped()) {
        qCDebug(lcFixdoc) << "page stopped before it was drawn";
        m_stopping = true;
        return false;
    }
    return SplashOutputDev::checkPageSlice(page, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                                           printing, abortCheckCbk, abortCheckCbkData, annotDisplayDecideCbk,
                                           annotDisplayDecideCbkData);
}

void PdfSplashDevice::startPage(int pageNum, GfxState* state, XRef* xref)
{
    m_chars = m_charsSinceAsked = 0;
    m_largePicture = false;
    m_stopping = stopped();
    // Splash allocates the page bitmap here and clears it at once. The device's first bitmap, or
    // its first since it let its bitmap go (Splash's stand-in is one pixel), lands on memory made
    // resident in one go; a bitmap of another size reuses the memory of the one it replaces.
    SplashBitmap* b = getBitmap();
    if (!m_stopping && state && b && b->getWidth() * b->getHeight() <= 1) {
        // The bitmap's size as Splash works it out: colour lines padded to 4 bytes, then alpha.
        const size_t w = size_t(qMax(1, int(state->getPageWidth() + 0.5)));
        const size_t h = size_t(qMax(1, int(state->getPageHeight() + 0.5)));
        const size_t pixel = b->getMode() == splashModeRGB8 ? 3 : 4;
        if (w * h > 1) {
            readyHeap(((w * pixel + 3) & ~size_t(3)) * h + w * h);
            m_stopping = stopped();
        }
    }
    // A page told to stop by now is drawn on one pixel: its image is thrown away.
    if (m_stopping) {
        qCDebug(lcFixdoc) << "page stopped before it was drawn";
        state = nullptr;
    }
    m_gbk.clear();
    m_xref = xref;
    SplashOutputDev::startPage(pageNum, state, xref);
}

void PdfSplashDevice::restoreState(GfxState* state)
{
    m_gbk.steer(state, m_xref);
    SplashOutputDev::restoreState(state);
    m_fontStale = true;
}

void PdfSplashDevice::updateAll(GfxState* state)
{
    m_gbk.steer(state, m_xref);
    SplashOutputDev::updateAll(state);
    m_fontStale = true;
}

void PdfSplashDevice::updateFont(GfxState* state)
{
    m_gbk.steer(state, m_xref);
    steerCjkFace(state->getFont().get());
    SplashOutputDev::updateFont(state);
    m_fontStale = true;
}

void PdfSplashDevice::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                               double originY, CharCode code, int nBytes, const Unicode* u, int uLen)
{
    if (stopText())
        return;
    ++m_chars;
    const int render = state->getRender();
    if (m_fontStale || !m_font || !m_keptGlyphs || render != 0 || state->getFillOverprint()) {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        // Splash settles its font for every character but an invisible one, from this state.
        if (m_fontStale && render != 3) {
            m_fontStale = false;
            m_font = m_store->fontFor(getCurrentFont(), state->getFont().get(), getFontAntialias());
        }
        return;
    }
    if (state->getFillColorSpace()->isNonMarking())
        return;
    fillKeptGlyph(state, SplashCoord(x - originX), SplashCoord(y - originY), code);
}

bool PdfSplashDevice::stopText()
{
    if (m_stopping)
        return true;
    // Splash may load the font for this character; a long run of text is drawn in one operation.
    if (!m_aborted || (!m_fontStale && ++m_charsSinceAsked < kCharsPerAsk))
        return false;
    m_charsSinceAsked = 0;
    m_stopping = stopped();
    if (m_stopping)
        qCDebug(lcFixdoc) << "text stopped after" << m_chars << "characters";
    return m_stopping;
}

bool PdfSplashDevice::tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* cat, GfxTilingPattern* tPat,
                                        const double* mat, int x0, int y0, int x1, int y1, double xStep, double yStep)
{
    if ((double(x1) - x0) * (double(y1) - y0) > 16e6)
        return true;
    return SplashOutputDev::tilingPatternFill(state, gfx, cat, tPat, mat, x0, y0, x1, y1, xStep, yStep);
}

// What Splash::fillChar does, with the glyph from the store.
void PdfSplashDevice::fillKeptGlyph(GfxState* state, SplashCoord x, SplashCoord y, CharCode code)
{
    Splash* splash = getSplash();
    // Splash fills without overprint unless overprint is asked for and previewed.
    splash->setOverprintMask(0xffffffff, false);
    const SplashCoord* m = splash->getMatrix();
    const SplashCoord xt = x * m[0] + y * m[2] + m[4];
    const SplashCoord yt = x * m[1] + y * m[3] + m[5];
    // Far outside any bitmap (or not finite): nothing to draw, and no integer pixel to name.
    if (!(std::fabs(xt) < 1e9 && std::fabs(yt) < 1e9))
        return;
    const int x0 = splashFloor(xt), y0 = splashFloor(yt);
    const int xFrac = m_font->fractional ? splashFloor((xt - x0) * splashFontFraction) : 0;
    const PdfKeptGlyph* g = m_store->glyph(m_font, getCurrentFont(), code, xFrac, x0, y0, splash->getClip());
    if (!g)
        return;
    if (blendKeptGlyph(state, splash, x0, y0, g->bitmap))
        return;
    SplashGlyphBitmap b = g->bitmap;
    splash->fillGlyph(x, y, &b);
}

namespace {

// Splash's division of a value in [0, 255 * 255] by 255.
inline int div255(int v) { return (v + (v >> 8) + 0x80) >> 8; }

// One pixel of colour `src` at coverage `aSrc` over colour `dest` of coverage `*alpha`, as
// Splash's pipe for smoothed shapes on a bitmap with alpha works it out (identity transfer).
// R, G, B sit at `r`, `g`, `b` within the pixel; a fourth byte `x` (below 0: none) is set to 255.
template <int r, int g, int b, int x>
inline void blendPixel(const unsigned char* src, int aSrc, unsigned char* dest, unsigned char* alpha)
{
    if constexpr (x >= 0)
        dest[x] = 255;
    const int aDest = *alpha;
    if (aSrc == 255 || aDest == 0) {
        // Nothing beneath shows: the colour itself (Splash's sum reduces to it).
        if (aSrc == 0) {
            dest[r] = dest[g] = dest[b] = 0;
        } else {
            dest[r] = src[0];
            dest[g] = src[1];
            dest[b] = src[2];
        }
        *alpha = (unsigned char)aSrc;
        return;
    }
    const int aResult = aSrc + aDest - div255(aSrc * aDest);
    const int under = aResult - aSrc;
    dest[r] = (unsigned char)((under * dest[r] + aSrc * src[0]) / aResult);
    dest[g] = (unsigned char)((under * dest[g] + aSrc * src[1]) / aResult);
    dest[b] = (unsigned char)((under * dest[b] + aSrc * src[2]) / aResult);
    *alpha = (unsigned char)aResult;
}

// The rows [y0, y1) and columns [x0, x1) of the page at (xStart, yStart) from the glyph's
// pixels `p` (`w` a row), at source coverage `aSrcOf[pixel]`, `step` bytes a page pixel.
template <int step, int r, int g, int b, int x>
void blendRows(SplashBitmap* page, const unsigned char* p, int w, int xStart, int yStart, int x0, int x1, int y0,
               int y1, const unsigned char* src, const unsigned char* aSrcOf)
{
    const int rowSize = page->getRowSize(), width = page->getWidth();
    for (int y = y0; y < y1; ++y) {
        const unsigned char* in = p + size_t(y - yStart) * size_t(w) + (x0 - xStart);
        unsigned char* out = page->getDataPtr() + y * rowSize + step * x0;
        unsigned char* alpha = page->getAlphaPtr() + size_t(y) * size_t(width) + x0;
        for (int col = x0; col < x1; ++col, ++in, out += step, ++alpha)
            if (*in)
                blendPixel<r, g, b, x>(src, aSrcOf[*in], out, alpha);
    }
}

// SplashClip::testRect (which libpoppler keeps to itself) for the pixels [x0, x1) x [y0, y1).
SplashClipResult boxAgainstClip(SplashClip* clip, int x0, int y0, int x1, int y1)
{
    if (SplashCoord(x1) <= clip->getXMin() || SplashCoord(x0) >= clip->getXMax() || SplashCoord(y1) <= clip->getYMin()
        || SplashCoord(y0) >= clip->getYMax())
        return splashClipAllOutside;
    if (SplashCoord(x0) >= clip->getXMin() && SplashCoord(x1) <= clip->getXMax() && SplashCoord(y0) >= clip->getYMin()
        && SplashCoord(y1) <= clip->getYMax() && clip->getNumPaths() == 0)
        return splashClipAllInside;
    return splashClipPartial;
}

} // namespace

bool PdfSplashDevice::blendKeptGlyph(GfxState* state, Splash* splash, int x0, int y0, const SplashGlyphBitmap& g)
{
    SplashBitmap* page = splash->getBitmap();
    // Not in a group (another bitmap) and on the page's own colour and alpha.
    if (!g.aa || !page || page != getBitmap() || !page->getAlphaPtr() || splash->getSoftMask()
        || splash->getInNonIsolatedGroup() || splash->getBlendFunc())
        return false;
    const SplashColorMode mode = page->getMode();
    if (mode != splashModeRGB8 && mode != splashModeXBGR8)
        return false;
    Function** transfer = state->getTransfer();
    if (transfer[0] || transfer[1] || transfer[2] || transfer[3])
        return false;
    SplashPattern* pattern = splash->getFillPattern();
    if (!pattern || !pattern->isStatic())
        return false;
    SplashClip* clip = splash->getClip();
    // Splash::fillGlyph: the glyph's box against the clip, then every pixel tested unless all
    // inside.
    const int xStart = x0 - g.x, yStart = y0 - g.y;
    const SplashClipResult res = boxAgainstClip(clip, xStart, yStart, xStart + g.w, yStart + g.h);
    if (res == splashClipAllOutside)
        return true;
    if (res != splashClipAllInside && clip->getNumPaths() != 0)
        return false;
    // Splash::fillGlyph2's bounds: the glyph within the page.
    int xa = std::max(xStart, 0), ya = std::max(yStart, 0);
    int xb = xStart + g.w, yb = yStart + g.h;
    if (xb >= page->getWidth())
        xb = page->getWidth();
    if (yb >= page->getHeight())
        yb = page->getHeight();
    // A clip of a rectangle only: its pixels.
    if (res != splashClipAllInside) {
        xa = std::max(xa, clip->getXMinI()), ya = std::max(ya, clip->getYMinI());
        xb = std::min(xb, clip->getXMaxI() + 1), yb = std::min(yb, clip->getYMaxI() + 1);
    }
    if (xa >= xb || ya >= yb)
        return true;
    SplashColor src = {};
    pattern->getColor(std::max(xStart, 0), std::max(yStart, 0), src);
    // The source's coverage of each glyph pixel (Splash: div255(aInput * shape)); for opaque text
    // the glyph pixel itself.
    static const std::array<unsigned char, 256> opaque = [] {
        std::array<unsigned char, 256> a{};
        for (int shape = 0; shape < 256; ++shape)
            a[size_t(shape)] = (unsigned char)shape;
        return a;
    }();
    const int aInput = (unsigned char)splashRound(splash->getFillAlpha() * 255);
    std::array<unsigned char, 256> translucent;
    const unsigned char* aSrcOf = opaque.data();
    if (aInput != 255) {
        for (int shape = 0; shape < 256; ++shape)
            translucent[size_t(shape)] = (unsigned char)div255(aInput * shape);
        aSrcOf = translucent.data();
    }
    if (mode == splashModeRGB8)
        blendRows<3, 0, 1, 2, -1>(page, g.data, g.w, xStart, yStart, xa, xb, ya, yb, src, aSrcOf);
    else
        blendRows<4, 2, 1, 0, 3>(page, g.data, g.w, xStart, yStart, xa, xb, ya, yb, src, aSrcOf);
    return true;
}

namespace {

// A picture's stream that ends (as if the file ended) once the render is told to stop; asked
// every 64 kB read, so that the question costs nothing beside the decoding.
class StoppableStream : public Stream {
public:
    StoppableStream(Stream* s, bool (*aborted)(void*), void* data) : str(s), m_aborted(aborted), m_data(data) {}
    StreamKind getKind() const override { return str->getKind(); }
    void close() override { str->close(); }
    Goffset getPos() override { return str->getPos(); }
    void setPos(Goffset pos, int dir = 0) override { str->setPos(pos, dir); }
    BaseStream* getBaseStream() override { return str->getBaseStream(); }
    Stream* getUndecodedStream() override { return str->getUndecodedStream(); }
    Dict* getDict() override { return str->getDict(); }
    Object* getDictObject() override { return str->getDictObject(); }
    Stream* getNextStream() const override { return str; }
    int getUnfilteredChar() override { return str->getUnfilteredChar(); }
    void unfilteredReset() override { str->unfilteredReset(); }
    void reset() override { str->reset(); }
    int getChar() override { return count(1) ? str->getChar() : EOF; }
    int lookChar() override { return m_stopped ? EOF : str->lookChar(); }
    bool hasGetChars() override { return true; }
    int getChars(int n, unsigned char* buffer) override { return count(n) ? str->doGetChars(n, buffer) : 0; }
    GooString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool last = true) const override { return str->isBinary(last); }

private:
    // False once the render is to stop; `n` more bytes are about to be read.
    bool count(int n)
    {
        if (m_stopped)
            return false;
        m_sinceAsked += n;
        if (m_sinceAsked >= kAskEvery) {
            m_sinceAsked = 0;
            m_stopped = m_aborted(m_data);
        }
        return !m_stopped;
    }
    static const int kAskEvery = 64 * 1024;
    Stream* str; // not owned
    bool (*m_aborted)(void*);
    void* m_data;
    int m_sinceAsked = 0;
    bool m_stopped = false;
};

using PictureBytes = PdfScaledPictures::Bytes;

// Bytes a row of a picture `width` pixels wide of `comps` components of `bits` takes, as Splash's
// image stream reads it; 0 beyond what an int holds.
int rowBytesOf(int width, int comps, int bits)
{
    const qint64 n = (qint64(width) * comps * bits + 7) >> 3;
    return width > 0 && comps > 0 && bits > 0 && n <= std::numeric_limits<int>::max() ? int(n) : 0;
}

// A stream over `bytes` (null: none) in place of `str`, with its dictionary.
std::unique_ptr<Stream> memoryStream(const PictureBytes& bytes, Stream* str)
{
    if (!bytes)
        return nullptr;
    return std::make_unique<MemStream>(reinterpret_cast<const char*>(bytes->data.get()), 0, Goffset(bytes->size),
                                       str->getDictObject()->copy());
}

} // namespace

void PdfSplashDevice::chargeArea(GfxState* state, const double* bbox, int bytesPerPixel)
{
    SplashBitmap* b = getBitmap();
    if (!m_account || !b)
        return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int corner = 0; corner < 4; ++corner) {
        double x, y;
        state->transform(bbox[corner & 1 ? 2 : 0], bbox[corner & 2 ? 3 : 1], &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const double w = std::max(0.0, std::min(x1, double(b->getWidth())) - std::max(x0, 0.0));
    const double h = std::max(0.0, std::min(y1, double(b->getHeight())) - std::max(y0, 0.0));
    m_account->add(qint64(std::ceil(w) * std::ceil(h)) * bytesPerPixel);
}

void PdfSplashDevice::chargePicture(GfxState* state, Stream* str, int width, int height, int comps)
{
    m_largePicture = m_largePicture || qint64(width) * height >= kWholeFromPixels;
    if (!m_account)
        return;
    // JPEG, JPEG 2000 and JBIG2 may be decoded whole; other pictures are read a line at a time.
    const StreamKind kind = str->getKind();
    const bool whole = kind == strDCT || kind == strJPX || kind == strJBIG2;
    m_account->add((whole ? qint64(width) * height : qint64(width)) * std::max(1, comps));
    // Splash scales the picture to its pixels on the page, in colour and alpha.
    const double unit[4] = {0, 0, 1, 1};
    chargeArea(state, unit, 5);
}

void PdfSplashDevice::beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace,
                                             bool isolated, bool knockout, bool forSoftMask)
{
    // The group's own bitmap over its box, colour and alpha.
    if (SplashBitmap* b = getBitmap())
        chargeArea(state, bbox, (b->getMode() == splashModeRGB8 ? 3 : 4) + 1);
    SplashOutputDev::beginTransparencyGroup(state, bbox, blendingColorSpace, isolated, knockout, forSoftMask);
}

void PdfSplashDevice::setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                                  GfxColor* backdropColor)
{
    // A mask of the whole page, a byte a pixel.
    if (SplashBitmap* b = getBitmap(); b && m_account)
        m_account->add(qint64(b->getWidth()) * b->getHeight());
    SplashOutputDev::setSoftMask(state, bbox, alpha, transferFunc, backdropColor);
}

void PdfSplashDevice::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                    bool interpolate, bool inlineImg)
{
    chargePicture(state, str, width, height, 1);
    if (!m_aborted)
        return SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    if (stopped())
        return;
    PictureBytes rows;
    // An inline picture's stream is the page's own, read to its end by Splash.
    if (!inlineImg && !readPicture(ref, PdfScaledPictures::Rows, str, rowBytesOf(width, 1, 1), height, &rows))
        return;
    const std::unique_ptr<Stream> mem = memoryStream(rows, str);
    StoppableStream s(str, m_aborted, m_abortData);
    SplashOutputDev::drawImageMask(state, ref, mem ? mem.get() : &s, width, height, invert, interpolate, inlineImg);
}

bool PdfSplashDevice::drawReduced(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  GfxImageColorMap* colorMap, bool interpolate)
{
    // Device pixels the picture's sides take; read at about twice that, every k-th pixel.
    const double* m = state->getCTM();
    const double across = std::hypot(m[0], m[1]), down = std::hypot(m[2], m[3]);
    const int kx = int(width / std::max(1.0, 2 * across)), ky = int(height / std::max(1.0, 2 * down));
    const int comps = colorMap->getNumPixelComps();
    if (qint64(width) * height < kReduceFromPixels || kx < 2 || ky < 2 || colorMap->getBits() != 8 || comps < 1
        || comps > 4)
        return false;
    const int w = (width + kx - 1) / kx, h = (height + ky - 1) / ky;
    std::vector<char> pixels(size_t(w) * h * comps);
    ImageStream in(str, width, comps, 8);
    in.reset();
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = in.getLine();
        // A render stopped inside the picture draws none of it.
        if (!line || ((y & 63) == 0 && stopped())) {
            m_stopping = m_stopping || line != nullptr;
            in.close();
            return true;
        }
        if (y % ky || y / ky >= h)
            continue;
        char* out = pixels.data() + size_t(y / ky) * w * comps;
        for (int x = 0; x < w; ++x)
            std::memcpy(out + size_t(x) * comps, line + size_t(x) * kx * comps, size_t(comps));
    }
    in.close();
    MemStream reduced(pixels.data(), 0, Goffset(pixels.size()), Object(objNull));
    SplashOutputDev::drawImage(state, ref, &reduced, w, h, colorMap, interpolate, nullptr, false);
    return true;
}

namespace {

// A picture's rows in the page's pixels (`n` bytes a pixel: RGB, or RGB and 255), as Splash's
// own image source converts them for the device.
class PictureRows {
public:
    PictureRows(Stream* str, int width, GfxImageColorMap* colorMap, int n)
        : m_in(str, width, colorMap->getNumPixelComps(), colorMap->getBits()), m_map(colorMap), m_width(width), m_n(n)
    {
        // One component: every value looked up once (Splash's lookup table).
        if (colorMap->getNumPixelComps() == 1) {
            const int values = 1 << colorMap->getBits();
            m_lookup.resize(size_t(values) * size_t(n));
            for (int i = 0; i < values; ++i) {
                unsigned char pix = (unsigned char)i;
                GfxRGB rgb;
                colorMap->getRGB(&pix, &rgb);
                unsigned char* out = m_lookup.data() + size_t(i) * size_t(n);
                out[0] = colToByte(rgb.r), out[1] = colToByte(rgb.g), out[2] = colToByte(rgb.b);
                if (n == 4)
                    out[3] = 255;
            }
        }
        m_in.reset();
    }
    ~PictureRows() { m_in.close(); }

    // The next row into `out` (width * n bytes); zeros past the stream's end.
    void next(unsigned char* out)
    {
        unsigned char* p = m_in.getLine();
        if (!p) {
            std::memset(out, 0, size_t(m_width) * size_t(m_n));
            return;
        }
        if (!m_lookup.empty()) {
            for (int x = 0; x < m_width; ++x, out += m_n)
                std::memcpy(out, m_lookup.data() + size_t(p[x]) * size_t(m_n), size_t(m_n));
        } else if (m_map->useRGBLine()) {
            if (m_n == 3)
                m_map->getRGBLine(p, out, m_width);
            else
                m_map->getRGBXLine(p, out, m_width);
        } else {
            const int comps = m_map->getNumPixelComps();
            for (int x = 0; x < m_width; ++x, p += comps) {
                GfxRGB rgb;
                m_map->getRGB(p, &rgb);
                *out++ = colToByte(rgb.r), *out++ = colToByte(rgb.g), *out++ = colToByte(rgb.b);
                if (m_n == 4)
                    *out++ = 255;
            }
        }
    }

private:
    ImageStream m_in;
    GfxImageColorMap* m_map;
    const int m_width, m_n;
    std::vector<unsigned char> m_lookup;
};

// Splash's matrix for a picture drawn under `state`, its top row first, into `mat`: false unless
// every entry is finite and the picture lies upright (neither turned nor mirrored).
bool uprightPictureMatrix(GfxState* state, SplashCoord mat[6])
{
    const double* ctm = state->getCTM();
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(ctm[i]))
            return false;
    const SplashCoord m[6] = {ctm[0], ctm[1], -ctm[2], -ctm[3], ctm[2] + ctm[4], ctm[3] + ctm[5]};
    std::copy(m, m + 6, mat);
    return mat[0] > 0 && mat[1] == 0 && mat[2] == 0 && mat[3] > 0;
}

} // namespace

bool PdfSplashDevice::drawScaledDown(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap)
{
    Splash* splash = getSplash();
    SplashBitmap* page = getBitmap();
    if (!splash || !page || !splash->getBitmap() || state->getFillOverprint())
        return false;
    const SplashColorMode mode = page->getMode();
    if ((mode != splashModeRGB8 && mode != splashModeXBGR8) || splash->getBitmap()->getMode() != mode)
        return false;
    // Device grey and RGB only: Splash may colour-manage other spaces through its own source.
    const GfxColorSpaceMode space = colorMap->getColorSpace()->getMode();
    const int comps = colorMap->getNumPixelComps(), bits = colorMap->getBits();
    if (!(space == csDeviceGray && comps == 1 && bits >= 1 && bits <= 8)
        && !(space == csDeviceRGB && comps == 3 && bits == 8))
        return false;
    // Only an upright picture scaled down both ways, which Splash averages over boxes of its
    // pixels, is drawn here.
    SplashCoord mat[6];
    if (!uprightPictureMatrix(state, mat) || !splashCheckDet(mat[0], mat[1], mat[2], mat[3], 0.000001))
        return false;
    const int x0 = splashFloor(mat[4]), y0 = splashFloor(mat[5]);
    const int scaledWidth = splashFloor(mat[0] + mat[4]) + 1 - x0, scaledHeight = splashFloor(mat[3] + mat[5]) + 1 - y0;
    if (scaledWidth >= width || scaledHeight >= height
        || boxAgainstClip(splash->getClip(), x0, y0, x0 + scaledWidth, y0 + scaledHeight) == splashClipAllOutside)
        return false;
    SplashBitmap scaled(scaledWidth, scaledHeight, 1, mode, false, true, nullptr);
    if (!scaled.getDataPtr())
        return true; // as Splash: nothing drawn
    if (qint64(width) * height >= kWholeFromPixels)
        qCDebug(lcFixdoc) << "picture of" << width << "x" << height << "pixels scaled to" << scaledWidth << "x"
                          << scaledHeight;
    const int n = mode == splashModeRGB8 ? 3 : 4;
    PictureRows rows(str, width, colorMap, n);
    std::vector<unsigned char> line(size_t(width) * size_t(n));
    std::vector<unsigned int> sums(size_t(width) * size_t(n));
    const int yp = height / scaledHeight, yq = height % scaledHeight;
    const int xp = width / scaledWidth, xq = width % scaledWidth;
    unsigned char* dest = scaled.getDataPtr();
    int yt = 0, read = 0;
    for (int y = 0; y < scaledHeight; ++y) {
        // A render told to stop leaves the rest of the picture unread and unscaled.
        if (stopped()) {
            qCDebug(lcFixdoc) << "picture stopped after" << read << "of" << height << "rows";
            m_stopping = true;
            return true;
        }
        int yStep = yp;
        if ((yt += yq) >= scaledHeight) {
            yt -= scaledHeight;
            yStep = yp + 1;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int i = 0; i < yStep; ++i, ++read) {
            rows.next(line.data());
            for (size_t j = 0; j < line.size(); ++j)
                sums[j] += line[j];
        }
        // Each pixel the mean of its box, by Splash's fixed-point division.
        const int d0 = (1 << 23) / (yStep * xp), d1 = (1 << 23) / (yStep * (xp + 1));
        int xt = 0;
        const unsigned int* s = sums.data();
        for (int x = 0; x < scaledWidth; ++x) {
            int xStep = xp;
            unsigned int d = unsigned(d0);
            if ((xt += xq) >= scaledWidth) {
                xt -= scaledWidth;
                xStep = xp + 1;
                d = unsigned(d1);
            }
            unsigned int r = 0, g = 0, b = 0;
            for (int i = 0; i < xStep; ++i, s += n)
                r += s[0], g += s[1], b += s[2];
            r = (r * d) >> 23, g = (g * d) >> 23, b = (b * d) >> 23;
            if (n == 3) {
                *dest++ = (unsigned char)r, *dest++ = (unsigned char)g, *dest++ = (unsigned char)b;
            } else {
                *dest++ = (unsigned char)b, *dest++ = (unsigned char)g, *dest++ = (unsigned char)r;
                *dest++ = 255;
            }
        }
    }
    // Laid on the page by Splash itself, through the clip, transfer and blending in force.
    splash->setOverprintMask(0xffffffff, false);
    splash->blitImage(&scaled, false, x0, y0);
    return true;
}

void PdfSplashDevice::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg)
{
    chargePicture(state, str, width, height, colorMap->getNumPixelComps());
    if (!maskColors && !inlineImg && drawKeptPicture(state, ref, str, width, height, colorMap, interpolate))
        return;
    if (!m_aborted)
        return SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    if (stopped())
        return;
    if (!maskColors && !inlineImg && drawReduced(state, ref, str, width, height, colorMap, interpolate))
        return;
    if (!maskColors && !inlineImg && drawScaledDown(state, str, width, height, colorMap))
        return;
    PictureBytes rows;
    if (!inlineImg
        && !readPicture(ref, PdfScaledPictures::Rows, str,
                        rowBytesOf(width, colorMap->getNumPixelComps(), colorMap->getBits()), height, &rows))
        return;
    const std::unique_ptr<Stream> mem = memoryStream(rows, str);
    StoppableStream s(str, m_aborted, m_abortData);
    SplashOutputDev::drawImage(state, ref, mem ? mem.get() : &s, width, height, colorMap, interpolate, maskColors,
                               inlineImg);
}

void PdfSplashDevice::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                      GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                                      int maskHeight, bool maskInvert, bool maskInterpolate)
{
    chargePicture(state, str, width, height, colorMap->getNumPixelComps());
    chargePicture(state, maskStr, maskWidth, maskHeight, 1);
    if (!m_aborted)
        return SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                                maskWidth, maskHeight, maskInvert, maskInterpolate);
    if (stopped())
        return;
    // Splash reads the mask whole, then the picture.
    PictureBytes maskRows, rows;
    if (!readPicture(ref, PdfScaledPictures::MaskRows, maskStr, rowBytesOf(maskWidth, 1, 1), maskHeight, &maskRows)
        || !readPicture(ref, PdfScaledPictures::Rows, str,
                        rowBytesOf(width, colorMap->getNumPixelComps(), colorMap->getBits()), height, &rows))
        return;
    const std::unique_ptr<Stream> mem = memoryStream(rows, str), maskMem = memoryStream(maskRows, maskStr);
    StoppableStream s(str, m_aborted, m_abortData), m(maskStr, m_aborted, m_abortData);
    SplashOutputDev::drawMaskedImage(state, ref, mem ? mem.get() : &s, width, height, colorMap, interpolate,
                                     maskMem ? maskMem.get() : &m, maskWidth, maskHeight, maskInvert, maskInterpolate);
}

void PdfSplashDevice::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                          GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                                          int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate)
{
    chargePicture(state, str, width, height, colorMap->getNumPixelComps());
    chargePicture(state, maskStr, maskWidth, maskHeight, 1);
    if (!m_aborted)
        return SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                                    maskWidth, maskHeight, maskColorMap, maskInterpolate);
    if (stopped())
        return;
    // Splash reads the mask whole, then the picture.
    PictureBytes maskRows, rows;
    if (!readPicture(ref, PdfScaledPictures::MaskRows, maskStr,
                     rowBytesOf(maskWidth, maskColorMap->getNumPixelComps(), maskColorMap->getBits()), maskHeight,
                     &maskRows)
        || !readPicture(ref, PdfScaledPictures::Rows, str,
                        rowBytesOf(width, colorMap->getNumPixelComps(), colorMap->getBits()), height, &rows))
        return;
    const std::unique_ptr<Stream> mem = memoryStream(rows, str), maskMem = memoryStream(maskRows, maskStr);
    StoppableStream s(str, m_aborted, m_abortData), m(maskStr, m_aborted, m_abortData);
    SplashOutputDev::drawSoftMaskedImage(state, ref, mem ? mem.get() : &s, width, height, colorMap, interpolate,
                                         maskMem ? maskMem.get() : &m, maskWidth, maskHeight, maskColorMap,
                                         maskInterpolate);
}

bool PdfSplashDevice::readPicture(Object* ref, int kind, Stream* str, int rowBytes, int rows, PictureBytes* out)
{
    out->reset();
    const qint64 bytes = qint64(rowBytes) * rows;
    if (!m_aborted || rowBytes <= 0 || rows <= 0 || bytes < kRowsFromBytes || bytes > kRowsToBytes)
        return true;
    bool noMemory = false;
    const auto read = [&]() -> PictureBytes {
        auto data = std::make_shared<PdfScaledPictures::Decoded>();
        // On memory made resident in one go, in huge pages where it can: a fault a page costs
        // more than the decoding in a virtual machine.
        readyHeap(size_t(bytes));
        data->data.reset(new (std::nothrow) unsigned char[size_t(bytes)]);
        if (!data->data) {
            noMemory = true;
            return nullptr;
        }
        qCDebug(lcFixdoc) << "reading" << rows << "rows of" << rowBytes << "bytes";
        // Decoded a row at a time, as Splash's image stream reads it.
        str->reset();
        size_t got = 0;
        for (int row = 0; row < rows; ++row) {
            if (stopped()) {
                qCDebug(lcFixdoc) << "picture stopped after" << row << "of" << rows << "rows";
                str->close();
                return nullptr;
            }
            const int n = str->doGetChars(rowBytes, data->data.get() + got);
            got += size_t(std::max(n, 0));
            // A short stream ends here; Splash fills the rest as it would from the stream.
            if (n < rowBytes)
                break;
        }
        str->close();
        data->size = got;
        qCDebug(lcFixdoc) << "PDF picture decoded" << rows << "rows";
        // JPEG, JPEG 2000 and JBIG2 are counted whole already (chargePicture).
        const StreamKind k = str->getKind();
        if (m_account && k != strDCT && k != strJPX && k != strJBIG2)
            m_account->add(qint64(got));
        return data;
    };
    if (m_pictures && ref && ref->isRef()) {
        // The tiles of a page decode the picture once.
        const PdfScaledPictures::Key key{ref->getRef(), rowBytes, rows, splashModeMono8, PdfScaledPictures::Kind(kind)};
        *out = m_pictures->rows(key, read, [this]() { return stopped(); });
    } else {
        *out = read();
    }
    // Without room for the rows, Splash reads them from the stream as before.
    if (!*out && !noMemory) {
        m_stopping = true;
        return false;
    }
    return true;
}

bool PdfSplashDevice::drawKeptPicture(GfxState* state, Object* ref, Stream* str, int width, int height,
                                      GfxImageColorMap* colorMap, bool interpolate)
{
    SplashBitmap* page = getBitmap();
    Splash* splash = getSplash();
    // On the page's own bitmap (not a group's), a picture of its own object.
    if (!m_pictures || !ref || !ref->isRef() || qint64(width) * height < kWholeFromPixels || !page || !splash
        || splash->getBitmap() != page)
        return false;
    const SplashColorMode mode = page->getMode();
    if (mode != splashModeRGB8 && mode != splashModeXBGR8)
        return false;
    // Splash scales a picture laid upright to the pixels from the floor of its left (top) edge to
    // one past the floor of its right (bottom) one.
    SplashCoord mat[6];
    if (!uprightPictureMatrix(state, mat))
        return false;
    // Edges within rounding of a whole pixel count as on it: the tiles of a page, whose
    // corners are whole pixels, then agree on one size (Splash alone may scale one tile's
    // picture a row taller than the next's).
    const auto edge = [](SplashCoord v) {
        const SplashCoord whole = std::round(v);
        return splashFloor(std::fabs(v - whole) < 1e-6 ? whole : v);
    };
    const int x0 = edge(mat[4]), y0 = edge(mat[5]);
    const int w = edge(mat[0] + mat[4]) + 1 - x0, h = edge(mat[3] + mat[5]) + 1 - y0;
    // At most four bytes a pixel, within what may be kept.
    if (w < 2 || h < 2 || qint64(w) * h * 4 > PdfScaledPictures::kMaxPictureBytes)
        return false;
    if (boxAgainstClip(splash->getClip(), x0, y0, x0 + w, y0 + h) == splashClipAllOutside)
        return true;
    const PdfScaledPictures::Key key{ref->getRef(), w, h, mode};
    const PdfScaledPictures::Picture picture = m_pictures->get(
        key,
        [&]() {
            return PdfScaledPictures::Picture(scalePicture(ref, str, width, height, colorMap, interpolate, w, h, mode));
        },
        [this]() { return stopped(); });
    // Stopped: the render's result is not used.
    if (picture && !copyPicture(state, splash, picture.get(), x0, y0))
        splash->blitImage(picture.get(), false, x0, y0);
    return true;
}

namespace {

// Splash's blit of the part [xa, xb) x [ya, yb) (device pixels) of `picture`, whose corner lies
// at (x0, y0).
void blitPart(Splash* splash, SplashBitmap* picture, int x0, int y0, int xa, int ya, int xb, int yb)
{
    if (xa >= xb || ya >= yb)
        return;
    const size_t pixel = picture->getMode() == splashModeRGB8 ? 3 : 4;
    SplashBitmap part(xb - xa, yb - ya, 1, picture->getMode(), false);
    for (int y = ya; y < yb; ++y)
        std::memcpy(part.getDataPtr() + size_t(y - ya) * size_t(part.getRowSize()),
                    picture->getDataPtr() + size_t(y - y0) * size_t(picture->getRowSize()) + pixel * size_t(xa - x0),
                    pixel * size_t(xb - xa));
    splash->blitImage(&part, false, xa, ya);
}

} // namespace

bool PdfSplashDevice::copyPicture(GfxState* state, Splash* splash, SplashBitmap* picture, int x0, int y0)
{
    SplashBitmap* page = splash->getBitmap();
    SplashClip* clip = splash->getClip();
    Function** transfer = state->getTransfer();
    if (!page->getAlphaPtr() || picture->getMode() != page->getMode() || splash->getSoftMask()
        || splash->getInNonIsolatedGroup() || splash->getBlendFunc() || splash->getFillAlpha() != 1 || transfer[0]
        || transfer[1] || transfer[2] || transfer[3] || clip->getNumPaths() != 0)
        return false;
    // Splash's blit of an opaque picture copies each pixel wholly inside the clip as it is (four-
    // byte pixels with their spare byte 255, as the picture has it too), the page covered there;
    // the partly covered pixels along the clip's edges are blitted by Splash itself.
    const int right = x0 + picture->getWidth(), bottom = y0 + picture->getHeight();
    const int width = page->getWidth(), height = page->getHeight();
    const int ix0 = std::max({x0, splashCeil(clip->getXMin()), 0});
    const int ix1 = std::min({right, splashFloor(clip->getXMax()), width});
    const int iy0 = std::max({y0, splashCeil(clip->getYMin()), 0});
    const int iy1 = std::min({bottom, splashFloor(clip->getYMax()), height});
    if (ix0 >= ix1 || iy0 >= iy1)
        return false;
    const size_t pixel = page->getMode() == splashModeRGB8 ? 3 : 4;
    for (int y = iy0; y < iy1; ++y) {
        std::memcpy(page->getDataPtr() + size_t(y) * size_t(page->getRowSize()) + pixel * size_t(ix0),
                    picture->getDataPtr() + size_t(y - y0) * size_t(picture->getRowSize()) + pixel * size_t(ix0 - x0),
                    pixel * size_t(ix1 - ix0));
        std::memset(page->getAlphaPtr() + size_t(y) * size_t(width) + size_t(ix0), 255, size_t(ix1 - ix0));
    }
    const int ox0 = std::max({x0, splashFloor(clip->getXMin()), 0});
    const int ox1 = std::min({right, splashCeil(clip->getXMax()), width});
    const int oy0 = std::max({y0, splashFloor(clip->getYMin()), 0});
    const int oy1 = std::min({bottom, splashCeil(clip->getYMax()), height});
    blitPart(splash, picture, x0, y0, ox0, oy0, ox1, iy0);
    blitPart(splash, picture, x0, y0, ox0, iy1, ox1, oy1);
    blitPart(splash, picture, x0, y0, ox0, iy0, ix0, iy1);
    blitPart(splash, picture, x0, y0, ix1, iy0, ox1, iy1);
    return true;
}

SplashBitmap* PdfSplashDevice::scalePicture(Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                            bool interpolate, int w, int h, SplashColorMode mode)
{
    // A page of the picture's size on a device of its own, the picture laid on it so that
    // Splash scales it to exactly that size and lays its pixels as they are on bare paper.
    PdfSplashDevice maker(mode, m_doc);
    maker.setAbort(m_aborted, m_abortData);
    // The picture's decoding is counted already (drawImage); the sheet is counted here.
    if (m_account)
        m_account->add(qint64(w) * h * (mode == splashModeRGB8 ? 4 : 5));
    const PDFRectangle box(0, 0, w, h);
    GfxState sheet(72, 72, &box, 0, true);
    maker.startPage(0, &sheet, nullptr);
    GfxState drawn(72, 72, &box, 0, true);
    drawn.setCTM(w - 0.5, 0, 0, -(h - 0.5), 0.25, h - 0.25);
    std::vector<char> bytes;
    const std::unique_ptr<Stream> inMemory = pictureInMemory(str, &bytes);
    maker.drawImage(&drawn, ref, inMemory ? inMemory.get() : str, width, height, colorMap, interpolate, nullptr, false);
    // A picture left unfinished is neither kept nor drawn, and the page it was for is unfinished too.
    if (maker.gaveUp() || stopped()) {
        m_stopping = true;
        return nullptr;
    }
    qCDebug(lcFixdoc) << "PDF picture scaled" << ref->getRef().num << w << h;
    // Kept without the sheet's alpha, which the picture covers whole.
    const std::unique_ptr<SplashBitmap> drawnOn(maker.takeBitmap());
    auto* picture = new SplashBitmap(w, h, 1, mode, false);
    const size_t line = size_t(w) * (mode == splashModeRGB8 ? 3 : 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(picture->getDataPtr() + size_t(y) * size_t(picture->getRowSize()),
                    drawnOn->getDataPtr() + size_t(y) * size_t(drawnOn->getRowSize()), line);
    return picture;
}

std::unique_ptr<Stream> PdfSplashDevice::pictureInMemory(Stream* str, std::vector<char>* bytes)
{
    // poppler reads a picture in the file 256 bytes a call: thousands of reads for a scan.
    const long long kMaxBytes = 64LL * 1024 * 1024;
    Stream* under = str->getNextStream();
    if (!m_readFile || str->getKind() != strDCT || !under || under->getKind() != strFile)
        return nullptr;
    auto* stored = static_cast<BaseStream*>(under);
    const long long start = stored->getStart(), length = stored->getLength();
    if (length <= 0 || length > kMaxBytes)
        return nullptr;
    bytes->resize(size_t(length));
    if ((*m_readFile)(start, bytes->data(), length) != length)
        return nullptr;
    // The same filters over the same bytes; the decoder owns the stream beneath it.
    auto* mem = new MemStream(bytes->data(), 0, length, stored->getDictObject()->copy());
    Stream* decoded = mem->addFilters(mem->getDict());
    if (decoded->getKind() != strDCT || decoded->getNextStream() != mem) {
        delete decoded;
        return nullptr;
    }
    return std::unique_ptr<Stream>(decoded);
}

} // namespace fixdoc
