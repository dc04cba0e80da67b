// The output device that reads a PDF page as drawing objects: callbacks, paths and clips
// (pdfcontent.cpp), fonts and text (contentfonts.cpp), pictures (contentimages.cpp).
#pragma once

#include "convert/pdfpagecontent.h"
#include "core/backend.h"
#include "pdf/pdfareas.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdflayers.h"

#include <Annot.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <QVector>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

const int kMaxItems = 500000;
const double kMaxTiles = 16e6; // tiles of one pattern fill past which no rasteriser draws the page
const int kMaxClips = 32;      // clips in force at once; deeper ones are intersected with the last
const qint64 kMaxJpegBytes = 64LL * 1024 * 1024;
const int kMaxImageSide = 1000000; // wider or taller pictures are not read at all
const int kMaxStops = 17;          // sampled along a shading, fewer kept where it is linear
const double kOutlineScale = 10;   // glyph outlines are taken at 10 device units per mm
// Glyph bounds a page may test against the objects drawn under its text clips.
const qint64 kMaxClipTests = 50000000;

inline QColor rgbColor(const GfxRGB& rgb, double alpha)
{
    return QColor::fromRgbF(qBound(0.0, colToDbl(rgb.r), 1.0), qBound(0.0, colToDbl(rgb.g), 1.0),
                            qBound(0.0, colToDbl(rgb.b), 1.0), qBound(0.0, alpha, 1.0));
}

// How far a length in user space goes on the page, for dashes: the mean scale of the CTM.
inline double ctmScale(const double* m) { return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2])); }

class GlyphOutlines;

// What the device knows of one PDF font.
struct FontUse {
    enum Mode { Program, Named, Outlined } mode = Named;
    int index = -1;        // into PageContent::fonts
    QVector<int> gids;     // code to glyph; empty: the code is the glyph (CID fonts)
    bool identity = false; // CID font whose CIDs are glyph ids
};

// A document's fonts as its pages' devices read them, keyed by the font's object, its program's
// object, type and name (a repaired table may give a number another font).
struct SharedFont {
    Font font;
    FontUse use; // index unset
};

// An image's pixels read row by row, every `step`-th row and column when it is too large.
struct Sampling {
    int width = 0, height = 0, step = 1;
    const PaintJob* job = nullptr; // its reading stops once the job is given up
    int outWidth() const { return (width + step - 1) / step; }
    int outHeight() const { return (height + step - 1) / step; }
};

class ContentDevice : public OutputDev {
public:
    ContentDevice(PDFDoc* doc, PageContent* out, const PaintJob& job, FontCache* shared);
    ~ContentDevice() override;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return true; }
    bool useTilingPatternFill() override { return true; }
    // Gfx draws the tiles itself when this returns false, one form each, and only its top level
    // asks shouldStop: a pattern of more tiles than a page may hold items ends the page there
    // (a picture then), and one of more tiles than a page picture has pixels is undrawable.
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int x0, int y0, int x1, int y1,
                           double, double) override;
    // Function and mesh shadings come as one picture each (shadedArea), not as Gfx's many fills.
    bool useShadedFills(int type) override { return type >= 1 && type <= 7; }
    bool axialShadedSupportExtend(GfxState*, GfxAxialShading*) override { return true; }
    bool radialShadedSupportExtend(GfxState*, GfxRadialShading*) override { return true; }

    // Whether Gfx should stop: the job was cancelled or the page went over a bound.
    static bool shouldStop(void* self);
    bool tooMuch() const { return m_tooMuch; }
    bool undrawable() const { return m_undrawable; }

    void startPage(int pageNum, GfxState* state, XRef* xref) override;

    // Asked by poppler right before it draws each annotation: what it draws from now on belongs
    // to that annotation when OFD carries its kind, else to the page. Always drawn (poppler
    // itself leaves out hidden ones).
    static bool annotStarts(::Annot* annot, void* self);

    void saveState(GfxState* state) override;
    void restoreState(GfxState* state) override;

    void updateFont(GfxState* state) override { m_gbk.steer(state, m_xref); }

    void stroke(GfxState* state) override { drawPath(state, false, true, false); }
    void fill(GfxState* state) override { drawPath(state, true, false, false); }
    void eoFill(GfxState* state) override { drawPath(state, true, false, true); }

    void clip(GfxState* state) override { addClip(pagePath(state->getPath(), state, false)); }
    void eoClip(GfxState* state) override { addClip(pagePath(state->getPath(), state, true)); }
    void clipToStrokePath(GfxState* state) override;

    bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double, double) override;

    bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double, double) override;

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int, const Unicode* u, int uLen) override;

    // A text object's clip starts empty and applies at its end (or, for text filled with a
    // pattern, when Gfx ends the string to paint the pattern inside it).
    void beginTextObject(GfxState*) override;
    void endTextObject(GfxState*) override;

    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                        int uLen) override;
    void endType3Char(GfxState*) override;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;

    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                   bool interpolate, const int* maskColors, bool inlineImg) override;

    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;

    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                             bool interpolate, Stream* maskStr, int maskWidth, int maskHeight,
                             GfxImageColorMap* maskMap, bool maskInterpolate) override;

    // ---- Transparency and shadings OFD cannot carry: each becomes an area, which
    // makePictureAreas turns into a picture of the page there.

    void updateBlendMode(GfxState* state) override;
    void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override;
    void clearSoftMask(GfxState*) override;

    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool knockout,
                                bool forSoftMask) override;
    // A soft mask's own content draws nothing on the page: it only says where what follows shows.
    void endTransparencyGroup(GfxState*) override;
    // The group's items stay as they are unless it is painted in a way OFD has no means for: a
    // blend mode, a soft mask, an alpha of the group as a whole, or knocking out see-through
    // items within it.
    void paintTransparencyGroup(GfxState* state, const double*) override;

    bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override;
    bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override;
    bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override;

    // Areas made so far, each with the count of annotations poppler had begun when it was made
    // (0: the page's own content), so that its picture shows what lay under it and no more.
    const QVector<int>& areaAnnotCounts() const { return m_areaAnnots; }

private:
    static Qt::PenCapStyle capOf(int cap) { return cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap; }
    static Qt::PenJoinStyle joinOf(int join);
    static QPointF devicePoint(const GfxState* state, double x, double y);

    // `path` (user space) on the page in mm; every element counts against the page's bound.
    QPainterPath pagePath(const GfxPath* path, const GfxState* state, bool evenOdd);

    void addClip(const QPainterPath& p);

    // Adds `it` with the clips in force; false once the page is over its bound.
    bool addItem(Item&& it);

    // A text clip in force, its place in m_clips and its subpaths (elements and bounds).
    struct Subpath {
        int from, to; // its elements
        QRectF bounds;
    };

    struct TextClip {
        int at; // its place in m_clips
        QPainterPath path;
        QVector<Subpath> parts;
    };

    // Narrows the text clips among the clips of path or picture `it` to the glyphs that reach
    // it, so that a pattern's tiles do not each carry the whole text; false when they leave
    // nothing of it to see (the tiles between the letters). A shading painted inside text fills
    // the glyphs themselves and needs no clip by them.
    bool underTextClips(Item* it);

    // Elements `from` to `to` (excluded) of `path`, a whole number of subpaths, added to `out`.
    static void appendElements(const QPainterPath& path, int from, int to, QPainterPath* out);

    // Each subpath of `path` with its bounds: a subpath whose bounds miss an area leaves the
    // clip there as it is, whatever the fill rule.
    static QVector<Subpath> subpathsOf(const QPainterPath& path);

    void setStroke(GfxState* state, Item* it);

    void drawPath(GfxState* state, bool fill, bool stroke, bool evenOdd);

    // A path item that the shading fills: the innermost clip, or the whole page without one.
    Item shadingItem(GfxState* state, GfxUnivariateShading* shading);

    // What the page's text does with font `gf`, registering it on first use.
    const FontUse& fontUse(const GfxFont* gf);
    // Keeps `read` for the document's other pages.
    void share(const QByteArray& key, const SharedFont& read);
    // What font `gf` is and how its codes draw, as the page's text uses it.
    void readFont(const GfxFont* gf, Font* fontOut, FontUse* useOut);
    // How many two-byte codes of CID font `gf` may read as text: with an identity encoding and a
    // ToUnicode map, a code past the map's end reads as nothing.
    static int codesWithText(XRef* xref, GfxFont* gf);
    // Whether the font dictionary of `gf` names Identity-H or Identity-V as its encoding.
    static bool identityEncoded(XRef* xref, const GfxFont* gf);

    // The font's OpenType/TrueType bytes and how its codes map to glyphs, as poppler's Splash
    // device maps them for that font type.
    bool readProgram(GfxFont* gf, QByteArray* program, FontUse* use);

    // A Type 1 or bare CFF program as an OpenType font in f->program, its codes mapped to its
    // glyphs as poppler's Splash device maps them, its text to them through a cmap.
    bool convertProgram(GfxFont* gf, Font* f, FontUse* use);

    // Character -> glyph as the font's codes read as text and draw, the first code for a
    // character winning. A CID font's codes are many: what they read as is worked out once per font.
    QMap<uint, quint32> textGlyphs(GfxFont* gf, const FontUse& fontUse, const unsigned char* data, int len, bool cid);

    static bool finishConverted(GfxFont* gf, const unsigned char* data, int len, const QMap<uint, quint32>& cmap,
                                Font* f);

    // What makes a font's codes and their text besides its program: its encoding and ToUnicode
    // map as its dictionary gives them; empty when there is no dictionary to read or a map is huge.
    static QByteArray codeMapsOf(XRef* xref, const GfxFont* gf);

    // An 8-bit OpenType CFF font: codes reach glyphs through the encoding's glyph names.
    static bool mapByNames(Gfx8BitFont* gf, const unsigned char* data, int len, FontUse* use);

    static quint32 glyphOf(const FontUse& use, CharCode code);

    // One glyph whose origin is (x, y) in user space: added to the text run going on when it
    // shares its font, size, direction, colours and clips, else it starts one.
    void addGlyph(GfxState* state, double x, double y, CharCode code, const Unicode* u, int uLen, const FontUse& use,
                  double dx = 0, double dy = 0);

    // The outline of `code` whose origin is (x, y) in user space, added to the run's path.
    void addOutline(GfxState* state, CharCode code, double x, double y);

    // The outline of `code` whose origin is (x, y) in user space, added to the text clip in
    // page space. Type 3 glyphs are drawn, not outlined: they do not clip (as in pdftoppm).
    void addToTextClip(GfxState* state, double x, double y, CharCode code, double dx, double dy);

    // The box a glyph of `state` whose advance is (dx, dy) in user space takes, from the font's
    // descent to its ascent: user space, relative to the glyph's origin.
    static QPainterPath glyphBox(GfxState* state, double dx, double dy);

    // A Type 3 glyph now drawn: its first item, the space its drawing is gathered in (see
    // Composite) onto the page, the clips in force outside it and the text run before it.
    struct Type3Glyph {
        int first = 0;
        QTransform place;
        QVector<QPainterPath> clips;
        int run = -1;
    };

    // The text of a Type 3 glyph whose origin is (x, y) in user space, placed as other fonts'
    // text: under the CTM the text was shown with, not the glyph's own that Gfx has set.
    void addType3Text(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                      int uLen);

    // The space a Type 3 glyph's drawing is kept in, onto the page: its em as 100 units, y down,
    // from the glyph's CTM `ctm` (glyph space onto the page) and the font's matrix.
    static QTransform glyphSpace(const GfxFont* gf, const QTransform& ctm);

    // The items glyph `g`'s procedure drew, made into one Composite placed where they were drawn;
    // false when they stay as they are (drawn under effects or with text, shadings or drawings
    // of their own, or clipped in ways the page changed).
    bool placeType3Glyph(const Type3Glyph& g);

    // Colour samples of a picture as RGB32, or ARGB32 with colour-key masking.
    QImage readColour(Stream* str, const Sampling& s, GfxImageColorMap* map, const int* maskColors);

    static QImage withAlpha(QImage img, QImage mask);

    static QImage applyOpacity(QImage img, double opacity);

    // A baseline JPEG in grey or RGB that the reader can show as it is: its own bytes.
    bool passJpeg(GfxState* state, Stream* str, GfxImageColorMap* map);

    void addImage(GfxState* state, const QByteArray& data, const QString& format);

    // The kind a PDF annotation is carried as; false for kinds drawn into the page.
    static bool carriedKind(::Annot::AnnotSubtype t, AnnotKind* kind);

    static QString pdfText(const GooString* s);

    // A PDF date as ISO date and time in UTC; empty when unreadable.
    static QString pdfDate(const GooString* s);

    void beginAnnot(::Annot* annot);

    PDFDoc* m_doc;
    PageContent* m_out;
    const PaintJob& m_job;
    PdfAnnotBudget m_annotBudget; // appearance bytes this pass may still draw
    XRef* m_xref = nullptr;
    GbkFonts m_gbk; // fonts of GBK text read as such
    int m_page = 0;
    QTransform m_pageCtm; // the page's default user space onto the device's (mm)
    int m_annot = -1;     // the annotation now drawn; -1: the page's own content
    bool m_tooMuch = false;
    bool m_undrawable = false; // one path no rasteriser draws within bounded memory
    qint64 m_elements = 0;
    QVector<QPainterPath> m_clips;
    int m_clipId = 0, m_nextClipId = 0;
    QVector<QPair<QVector<QPainterPath>, int>> m_clipStack;
    QHash<QPair<int, int>, FontUse> m_fonts;
    FontCache* m_shared = nullptr; // the document's, when the caller keeps one
    std::unique_ptr<GlyphOutlines> m_outlines;
    // The text run glyphs are added to, and what it was made with.
    int m_run = -1, m_runFont = -1, m_runClip = 0, m_runRender = 0;
    bool m_runVertical = false;
    double m_runSize = 0, m_runLineWidth = 0;
    QTransform m_runMatrix;
    QColor m_runFill, m_runStroke;
    int m_outlineRun = -1, m_outlineKey = -1; // the path item of an outlined run, the run it is loaded for
    bool m_outlineOk = false;
    // The glyph outlines render modes 4 to 7 collect in the text object now drawn (page space).
    QPainterPath m_textClip;
    QVector<TextClip> m_textClips; // text clips in force
    QTransform m_savedCtm;         // the CTM of the state saved last
    QVector<Type3Glyph> m_type3;   // Type 3 glyphs being drawn, innermost last
    int m_composedItems = 0;       // items moved into composites, counted against the page's bound
    qint64 m_clipTests = 0;        // subpath bounds tested against objects on this page
    std::unique_ptr<GlyphOutlines> m_clipOutlines;
    QVector<double> m_clipFontKey; // font, size and matrices the clip outlines are loaded for
    bool m_clipFontOk = false;
    bool m_textClipBoxed = false; // the text clip being built has glyph boxes for outlines

    // ---- areas (see makePictureAreas)
    struct Effects {
        int softMask = 0;   // the soft mask in force (each set is a new one); 0: none
        bool blend = false; // a blend mode other than Normal
    };
    struct Group {
        int first = -1; // its first item
        bool knockout = false, forSoftMask = false;
    };

    int newArea();

    void restoreEffects(GfxState* state);

    // Items drawn under a soft mask or a blend mode belong to its area; consecutive ones under the
    // same effect share one.
    void tagEffect(Item* it);

    // A shading Gfx would break into countless small fills: its box within the clip, as an area
    // of its own. True: nothing is left for Gfx to draw.
    bool shadedArea(GfxState* state, QRectF box);

    Effects m_effects;
    QVector<Effects> m_effectStack;
    int m_nextSoftMask = 0;
    QVector<Group> m_groups;
    Group m_ended; // the group just ended, until it is painted
    QVector<int> m_areaAnnots;
    int m_annotCalls = 0; // annotations poppler has begun to draw
    int m_effectArea = -1;
    QVector<int> m_effectKey;
};

} // namespace pdfcontent
} // namespace fixdoc
