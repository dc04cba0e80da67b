// The Splash device that draws PDF pages (pdf.cpp), with the glyphs it rasterised kept for
// every later page. Splash keeps eight glyphs per font and size once the font's box exceeds
// 32 x 32 pixels (a CJK font at body size on screen), so a page of Chinese text rasterised most
// characters again through FreeType; here each glyph is rasterised once, by the font as Splash
// rasterises it, and drawn as Splash draws it: the pixels are Splash's own to the bit.
#pragma once

#include "pdf/pdfgbkfont.h"
#include "pdf/pdfpictures.h"

#include <SplashOutputDev.h>

#include <functional>
#include <memory>

struct SplashGlyphBitmap;

namespace fixdoc {

class PdfGlyphStore;
class RenderAccount;
struct PdfFontGlyphs;

// A Splash device for the pages of one document. Plain filled text is drawn from the kept
// glyphs; any other text (outlines, clips, invisible, overprinted) and the first character after
// the font may have changed go through Splash's own path. One thread at a time.
class PdfSplashDevice : public SplashOutputDev {
public:
    // Pixels of `mode` (splashModeXBGR8 or splashModeRGB8) on a see-through page, smoothed text
    // and shapes without hinting, for pages of `doc` (not owned, outlives the device).
    PdfSplashDevice(SplashColorMode mode, PDFDoc* doc);
    ~PdfSplashDevice() override;

    // Whether the next renders draw text from the kept glyphs (the default) or every character
    // through Splash's own path, the reference the kept glyphs are checked against.
    void setKeptGlyphs(bool on) { m_keptGlyphs = on; }

    // False, so that poppler draws nothing of the page, when the render is to stop.
    bool checkPageSlice(Page* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, bool printing, bool (*abortCheckCbk)(void*),
                        void* abortCheckCbkData, bool (*annotDisplayDecideCbk)(Annot*, void*),
                        void* annotDisplayDecideCbkData) override;
    // Splash's own start of a page, on memory made ready for the page bitmap it allocates; on a
    // bitmap of one pixel when the render is to stop.
    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;
    void updateFont(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override;
    // Splash's pattern fill; a pattern of more tiles than any page has pixels (which Splash leaves
    // to Gfx, one form a tile) draws nothing.
    bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* cat, GfxTilingPattern* tPat, const double* mat, int x0,
                           int y0, int x1, int y1, double xStep, double yStep) override;

    // What the next renders ask whether to stop (null: never), where poppler asks nothing: before
    // the page is begun, within runs of text, and inside a picture, which stops being read (and
    // scaled) once it answers true, so that a render given up ends at once.
    void setAbort(bool (*aborted)(void*), void* data)
    {
        m_aborted = aborted;
        m_abortData = data;
    }
    // Whether the page last rendered stopped being drawn when the render was told to stop: it is
    // unfinished, whatever the render is told later.
    bool gaveUp() const { return m_stopping; }
    // Where the next renders count the pictures and layers they allocate (null: nowhere).
    void setAccount(RenderAccount* account) { m_account = account; }
    // Where the next renders keep large pictures as scaled for the page, or as decoded, for the
    // page's other tiles (null: nowhere, every render decodes and scales its own).
    void setPictures(PdfScaledPictures* pictures) { m_pictures = pictures; }
    // How the next renders read `n` bytes of the file at `pos` into `out` (the count read), for a
    // picture read whole at once rather than through poppler's small reads (null: poppler's).
    using FileReader = std::function<long long(long long pos, char* out, long long n)>;
    void setFileReader(const FileReader* read) { m_readFile = read; }
    void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace, bool isolated,
                                bool knockout, bool forSoftMask) override;
    void setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                     GfxColor* backdropColor) override;
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override;

    // Whether the page last rendered drew a picture of kWholeFromPixels or more, which is
    // decoded and scaled whole however little of it the render asks for.
    bool drewLargePicture() const { return m_largePicture; }
    static const long long kWholeFromPixels = 1024LL * 1024;

    // Glyph pixels kept at most, in bytes.
    static const size_t kGlyphBytes = 2 * 1024 * 1024;

private:
    void fillKeptGlyph(GfxState* state, SplashCoord x, SplashCoord y, CharCode code);
    // Draws smoothed glyph `g` at device pixel (x0, y0) as Splash::fillGlyph would, where the
    // text is painted plainly (one colour, normal blend, no soft mask, transfer or group, clipped
    // at most to a rectangle where the glyph crosses the clip); false, drawing nothing, otherwise.
    bool blendKeptGlyph(GfxState* state, Splash* splash, int x0, int y0, const SplashGlyphBitmap& g);

    std::unique_ptr<PdfGlyphStore> m_store;
    PdfFontGlyphs* m_font = nullptr; // the glyphs of Splash's current font; null: Splash draws
    // Set where Splash marks its font for an update before the next character (state restored,
    // font or matrix changed): the next character goes through Splash, which settles it.
    bool m_fontStale = true;
    GbkFonts m_gbk;         // fonts of GBK text read as such
    XRef* m_xref = nullptr; // the page's, as Splash keeps it to itself
    bool m_keptGlyphs = true;
    bool (*m_aborted)(void*) = nullptr;
    void* m_abortData = nullptr;
    bool stopped() const { return m_aborted && m_aborted(m_abortData); }
    // Whether the render is to stop, asked before a character whose font may load and every
    // kCharsPerAsk characters; once true, no more text is drawn.
    bool stopText();
    static const int kCharsPerAsk = 32;
    int m_charsSinceAsked = 0;
    int m_chars = 0; // drawn on the page so far
    bool m_stopping = false;
    RenderAccount* m_account = nullptr;
    bool m_largePicture = false;
    // Counts what a picture of `width` x `height` in `comps` components drawn on the page takes.
    void chargePicture(GfxState* state, Stream* str, int width, int height, int comps);
    // Counts what a bitmap over `bbox` (user space) clipped to the page takes at `bytesPerPixel`.
    void chargeArea(GfxState* state, const double* bbox, int bytesPerPixel);
    // A picture of more than kReduceFromPixels drawn at under half its resolution is read here,
    // asking whether to stop as it goes, and only every pixel that shows is handed to Splash,
    // which would read and scale down every one without asking. False (nothing read) for other
    // pictures and formats.
    bool drawReduced(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                     bool interpolate);
    static const long long kReduceFromPixels = 16LL * 1024 * 1024;
    // An upright picture of device grey or RGB drawn smaller both ways (a scanned page) is read,
    // scaled and laid on the page here as Splash would, to the bit, asking whether to stop at
    // every row it makes: Splash reads and scales every row without asking. False (nothing read)
    // for other pictures.
    bool drawScaledDown(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap);

    // The bytes a picture's stream `str` decodes to, `rowBytes` a row and `rows` rows, read into
    // memory asking whether to stop at every row, or kept for the page (under `ref` and `kind`),
    // so that Splash draws them from there: false, with `out` null and nothing drawn, when the
    // render stops meanwhile. True with `out` null for a picture Splash reads from its stream,
    // small (read before it would ask) or too large to hold.
    bool readPicture(Object* ref, int kind, Stream* str, int rowBytes, int rows,
                     std::shared_ptr<const PdfScaledPictures::Decoded>* out);
    // Read into memory from this many bytes of a picture's rows, up to the most the heap is made
    // resident for at once: fresh memory beyond, a fault a page, costs more than the decoding.
    static const long long kRowsFromBytes = 256 * 1024;
    static const long long kRowsToBytes = 32LL * 1024 * 1024;

    PDFDoc* m_doc;
    PdfScaledPictures* m_pictures = nullptr;
    const FileReader* m_readFile = nullptr;
    // A JPEG picture read from the file at once into `bytes`, decoded from there as poppler
    // decodes `str`; null for other pictures (encrypted, filtered twice, not in a file).
    std::unique_ptr<Stream> pictureInMemory(Stream* str, std::vector<char>* bytes);
    // Draws a large picture laid upright on the page from the one kept at the size Splash scales
    // it to here, made when not kept: the same pixels Splash draws, one decoding and scaling for
    // every tile of the page. False, drawing nothing, for other pictures or where none is kept.
    bool drawKeptPicture(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate);
    // Lays `picture` with its corner at device pixel (x0, y0) by copying its pixels, where Splash's
    // blit would copy them as they are (the whole page unclipped, opaque, plain); false, copying
    // nothing, otherwise.
    bool copyPicture(GfxState* state, Splash* splash, SplashBitmap* picture, int x0, int y0);
    // The picture scaled by Splash to `w` x `h` pixels of `mode`, as Splash::drawImage scales it
    // before it lays it on the page; null when the render stops meanwhile.
    SplashBitmap* scalePicture(Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                               bool interpolate, int w, int h, SplashColorMode mode);
};

} // namespace fixdoc
