// A PDF page read as drawing objects: an output device of our own that poppler's Gfx drives at
// 25.4 dpi, so that its device space is the page's own in millimetres, y down.
#include "convert/pdfpagecontent.h"

#include "core/backend.h"
#include "core/log.h"
#include "pdf/pdfareas.h"
#include "pdf/pdfcjkface.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdffontfile.h"
#include "pdf/pdflayers.h"

#include <Annot.h>
#include <CharCodeToUnicode.h>
#include <DateInfo.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <UTF.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <fofi/FoFiType1C.h>
#include <goo/gmem.h>
#include <splash/SplashFont.h>
#include <splash/SplashPath.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextCodec>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

namespace {

const int kMaxItems = 500000;
const double kMaxTiles = 16e6; // tiles of one pattern fill past which no rasteriser draws the page
const int kMaxClips = 32;      // clips in force at once; deeper ones are intersected with the last
const qint64 kMaxJpegBytes = 64LL * 1024 * 1024;
const int kMaxImageSide = 1000000; // wider or taller pictures are not read at all
const int kMaxStops = 17;          // sampled along a shading, fewer kept where it is linear
const double kOutlineScale = 10;   // glyph outlines are taken at 10 device units per mm
// Glyph bounds a page may test against the objects drawn under its text clips.
const qint64 kMaxClipTests = 50000000;

QColor rgbColor(const GfxRGB& rgb, double alpha)
{
    return QColor::fromRgbF(qBound(0.0, colToDbl(rgb.r), 1.0), qBound(0.0, colToDbl(rgb.g), 1.0),
                            qBound(0.0, colToDbl(rgb.b), 1.0), qBound(0.0, alpha, 1.0));
}

// How far a length in user space goes on the page, for dashes: the mean scale of the CTM.
double ctmScale(const double* m) { return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2])); }

// Name and style of a font from its PDF name: "ABCDEF+Arial,BoldItalic" is family "Arial",
// bold and italic.
// A name's bytes as the PDF wrote them: UTF-8 where they are that, else GBK (Chinese producers
// name fonts such as 宋体 so), else Latin-1.
QString nameText(const std::string& bytes)
{
    const QByteArray b = QByteArray::fromStdString(bytes);
    QTextCodec::ConverterState utf8;
    const QString u = QTextCodec::codecForName("UTF-8")->toUnicode(b.constData(), b.size(), &utf8);
    if (utf8.invalidChars == 0 && utf8.remainingChars == 0)
        return u;
    if (QTextCodec* gbk = QTextCodec::codecForName("GB18030")) {
        QTextCodec::ConverterState state;
        const QString g = gbk->toUnicode(b.constData(), b.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0)
            return g;
    }
    return QString::fromLatin1(b);
}

void nameFont(const GfxFont* gf, Font* f)
{
    f->name = nameText(gf->getNameWithoutSubsetTag());
    QString family = f->name;
    int cut = family.indexOf(QLatin1Char(','));
    if (cut < 0)
        cut = family.lastIndexOf(QLatin1Char('-'));
    if (cut > 0) {
        const QString style = family.mid(cut + 1).toLower();
        const bool bold = style.contains(QLatin1String("bold")) || style.contains(QLatin1String("black"))
                          || style.contains(QLatin1String("heavy"));
        const bool italic = style.contains(QLatin1String("italic")) || style.contains(QLatin1String("oblique"));
        if (bold || italic || style == QLatin1String("regular") || style == QLatin1String("roman")
            || style == QLatin1String("medium")) {
            family = family.left(cut);
            f->bold = f->bold || bold;
            f->italic = f->italic || italic;
        }
    }
    if (gf->getFamily() && gf->getFamily()->getLength() > 0)
        family = nameText(gf->getFamily()->toStr());
    f->family = family;
    f->bold = f->bold || gf->isBold() || gf->getWeight() >= GfxFont::W700;
    f->italic = f->italic || gf->isItalic();
}

// Whether the font's flags come from the PDF: poppler gives a font without a descriptor the
// serif flag, which says nothing of the font.
bool descriptorFlags(XRef* xref, const GfxFont* gf)
{
    const Ref id = *gf->getID();
    // A font dictionary given in place has an invented number: without the descriptor to look
    // at, flags that are the default and nothing more are taken for none.
    if (id.num < 0 || id.gen >= 100000 || id.num >= xref->getNumObjects())
        return gf->getFlags() != fontSerif;
    Object font = xref->fetch(id);
    if (gf->isCIDFont() && font.isDict()) {
        const Object kids = font.dictLookup("DescendantFonts");
        font = kids.isArray() && kids.arrayGetLength() > 0 ? kids.arrayGet(0) : Object();
    }
    if (!font.isDict())
        return false;
    const Object desc = font.dictLookup("FontDescriptor");
    return desc.isDict() && desc.dictLookup("Flags").isInt();
}

// The installed face poppler draws a font without a program with.
struct Substitute {
    QString family; // empty: none
    bool serif = false, fixedPitch = false;
};

// Family and style of the face in `path` (`index` in a collection), read once per process.
Substitute faceAt(const std::string& path, int index)
{
    static QMutex mutex;
    static QHash<QPair<QByteArray, int>, Substitute> known;
    const QPair<QByteArray, int> key(QByteArray::fromStdString(path), index);
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    Substitute s;
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return s;
    FT_Face face;
    if (!FT_New_Face(lib, path.c_str(), index, &face)) {
        s.family = QString::fromUtf8(face->family_name ? face->family_name : "");
        s.fixedPitch = FT_IS_FIXED_WIDTH(face);
        // Serifs as the face describes itself: its PANOSE, else its IBM class, else its name.
        int serif = -1;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            const int style = os2->panose[1], cls = os2->sFamilyClass >> 8;
            if (os2->panose[0] == 2 && style >= 2 && style <= 13)
                serif = style <= 10;
            else if ((cls >= 1 && cls <= 5) || cls == 7 || cls == 8)
                serif = cls != 8;
        }
        if (serif < 0) {
            const QString n = s.family.toLower();
            serif = !n.contains(QLatin1String("sans"))
                    && (n.contains(QLatin1String("serif")) || n.contains(QLatin1String("roman"))
                        || n.contains(QLatin1String("song")) || n.contains(QLatin1String("ming")));
        }
        s.serif = serif > 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    known.insert(key, s);
    return s;
}

// The face the page is drawn with when the PDF carries no program for `gf`: poppler's own choice
// among the base-14 files and fontconfig's fonts, a CJK collection's face by the font's forms.
Substitute substitute(GfxFont* gf, XRef* xref)
{
    steerCjkFace(gf);
    const std::optional<GfxFontLoc> loc = gf->locateFont(xref, nullptr);
    if (!loc || loc->locType != gfxFontLocExternal || loc->path.empty())
        return Substitute();
    // Its Splash device draws a collection's first face whatever face fontconfig chose.
    return faceAt(loc->path, 0);
}

// The scale glyphs of `state` are outlined at: kOutlineScale, or less for text so large that
// Splash would refuse its font (over ten inches at the state's resolution). The outlines come
// in user space whatever the scale; a coarser one still gives hundreds of pixels an em.
double outlineScale(const GfxState& state)
{
    const double limit = 5 * (state.getHDPI() + state.getVDPI()); // half Splash's own bound
    const double size = state.getTransformedFontSize();
    return size * kOutlineScale > limit ? limit / size : kOutlineScale;
}

// Glyph outlines as poppler's own Splash device draws them: its font loading turns codes into
// glyphs for every font type, which saves doing that again for Type 1 and CFF. Fonts are loaded
// at ten times the page's scale, for outlines as precise as a print.
class GlyphOutlines : public SplashOutputDev {
public:
    GlyphOutlines(PDFDoc* doc, int page, XRef* xref) : SplashOutputDev(splashModeMono8, 4, false, nullptr)
    {
        startDoc(doc);
        startPage(page, nullptr, xref);
    }
    // Makes the font of `state` current; false when poppler cannot load it.
    bool select(GfxState* state)
    {
        std::unique_ptr<GfxState> s(state->copy(true));
        const double* m = state->getCTM();
        const double k = outlineScale(*state);
        s->setCTM(m[0] * k, m[1] * k, m[2] * k, m[3] * k, m[4] * k, m[5] * k);
        updateCTM(s.get(), 1, 0, 0, 1, 0, 0);
        steerCjkFace(state->getFont().get());
        doUpdateFont(s.get());
        return getCurrentFont() != nullptr;
    }
    // The outline of `code` in the selected font: user space, relative to the glyph's origin
    // (Splash maps it through the CTM as it draws).
    QPainterPath outline(CharCode code, bool* ok = nullptr)
    {
        QPainterPath r;
        SplashFont* f = getCurrentFont();
        SplashPath* p = f ? f->getGlyphPath(int(code)) : nullptr;
        if (ok)
            *ok = p != nullptr;
        if (!p)
            return r;
        const int n = p->getLength();
        for (int i = 0; i < n; ++i) {
            double x, y;
            unsigned char flag;
            p->getPoint(i, &x, &y, &flag);
            const QPointF pt(x, y);
            if (flag & splashPathFirst) {
                r.moveTo(pt);
            } else if ((flag & splashPathCurve) && i + 2 < n) {
                double x2, y2, x3, y3;
                unsigned char f2, f3;
                p->getPoint(i + 1, &x2, &y2, &f2);
                p->getPoint(i + 2, &x3, &y3, &f3);
                r.cubicTo(pt, QPointF(x2, y2), QPointF(x3, y3));
                flag = f3;
                i += 2;
            } else {
                r.lineTo(pt);
            }
            if ((flag & splashPathLast) && (flag & splashPathClosed))
                r.closeSubpath();
        }
        delete p;
        return r;
    }
};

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

} // namespace

struct FontCache::Private {
    QMutex lock;
    QHash<QByteArray, SharedFont> fonts;
    qint64 bytes = 0;
};

FontCache::FontCache() : d(new Private) {}

FontCache::~FontCache() = default;

namespace {

// Codes of a font read as text without looking its map up among those of fonts read before.
const int kFewCodes = 4096;

// Bounded: a document of many large fonts reads them again rather than keep them all.
const qint64 kMaxCachedFontBytes = 64 * 1024 * 1024;

// The key of `gf` in a FontCache; empty for a font with no object of its own.
QByteArray sharedFontKey(const GfxFont* gf)
{
    const Ref id = *gf->getID();
    if (id.num < 0 || id.gen >= 100000)
        return QByteArray();
    Ref emb = Ref::INVALID();
    const_cast<GfxFont*>(gf)->getEmbeddedFontID(&emb);
    QByteArray key = QByteArray::number(id.num) + ' ' + QByteArray::number(id.gen) + ' ' + QByteArray::number(emb.num)
                     + ' ' + QByteArray::number(emb.gen) + ' ' + QByteArray::number(int(gf->getType()));
    if (gf->getName())
        key += ' ' + QByteArray::fromStdString(*gf->getName());
    return key;
}

// An image's pixels read row by row, every `step`-th row and column when it is too large.
struct Sampling {
    int width = 0, height = 0, step = 1;
    const PaintJob* job = nullptr; // its reading stops once the job is given up
    int outWidth() const { return (width + step - 1) / step; }
    int outHeight() const { return (height + step - 1) / step; }
};

bool sampling(int width, int height, const PaintJob& job, Sampling* s)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    s->job = &job;
    s->width = width;
    s->height = height;
    s->step = 1;
    while (qint64(s->outWidth()) * s->outHeight() > kMaxImagePixels)
        ++s->step;
    return true;
}

// Whether the job reading a picture was given up: what was read is not used.
bool givenUp(const Sampling& s) { return s.job && s.job->aborted(); }

// Reads an image stream's rows, handing every `step`-th one to `row(samples, outputRow)`; rows
// past the end of the data, or after the job was given up, are left as they are.
template <class Row>
void sampledRows(Stream* str, const Sampling& s, int comps, int bits, Row&& row)
{
    // A picture of a gigabyte of samples takes seconds to inflate: a stop reaches inside it.
    const int kRowsBetweenChecks = 64;
    ImageStream img(str, s.width, comps, bits);
    img.reset();
    for (int y = 0; y < s.height; ++y) {
        if (y % kRowsBetweenChecks == 0 && givenUp(s))
            break;
        unsigned char* line = img.getLine();
        if (!line)
            break;
        if (y % s.step == 0)
            row(line, y / s.step);
    }
    img.close();
}

// A stencil or mask of 1-bit samples as coverage (255 painted), `paintValue` the sample that paints.
QImage readStencil(Stream* str, const Sampling& s, int paintValue)
{
    QImage out(s.outWidth(), s.outHeight(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    out.fill(0);
    sampledRows(str, s, 1, 1, [&](const unsigned char* line, int y) {
        uchar* o = out.scanLine(y);
        for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox)
            o[ox] = line[x] == paintValue ? 255 : 0;
    });
    return givenUp(s) ? QImage() : out;
}

// A soft mask's grey samples as coverage.
QImage readSoftMask(Stream* str, const Sampling& s, GfxImageColorMap* map)
{
    QImage out(s.outWidth(), s.outHeight(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    out.fill(255);
    std::vector<unsigned char> grey(size_t(s.width));
    sampledRows(str, s, map->getNumPixelComps(), map->getBits(), [&](unsigned char* line, int y) {
        map->getGrayLine(line, grey.data(), s.width);
        uchar* o = out.scanLine(y);
        for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox)
            o[ox] = grey[size_t(x)];
    });
    return givenUp(s) ? QImage() : out;
}

// `img` as a 1-bit picture of its colours when it has no more than two (a fax scan, a stencil
// mask in one colour); null otherwise.
QImage twoColours(const QImage& source)
{
    const QImage img = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32);
    QRgb colours[2] = {0, 0};
    int count = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((count > 0 && p[x] == colours[0]) || (count > 1 && p[x] == colours[1]))
                continue;
            if (count == 2)
                return QImage();
            colours[count++] = p[x];
        }
    }
    QImage out(img.size(), QImage::Format_Mono);
    if (out.isNull() || count == 0)
        return QImage();
    out.setColorTable({colours[0], count > 1 ? colours[1] : colours[0]});
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* o = out.scanLine(y);
        std::fill(o, o + out.bytesPerLine(), uchar(0));
        for (int x = 0; x < img.width(); ++x)
            if (p[x] != colours[0])
                o[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return out;
}

QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const QImage mono = twoColours(img);
    QImageWriter w(&buf, "PNG");
    // A 1-bit picture is small: the strongest compression costs little.
    if (!mono.isNull())
        w.setQuality(0);
    w.write(mono.isNull() ? img : mono);
    return bytes;
}

class ContentDevice : public OutputDev {
public:
    ContentDevice(PDFDoc* doc, PageContent* out, const PaintJob& job, FontCache* shared)
        : m_doc(doc), m_out(out), m_job(job),
          m_annotBudget(doc->getBaseStream() ? static_cast<long long>(doc->getBaseStream()->getLength()) : 0),
          m_shared(shared)
    {}

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return true; }
    bool useTilingPatternFill() override { return true; }
    // Gfx draws the tiles itself when this returns false, one form each, and only its top level
    // asks shouldStop: a pattern of more tiles than a page may hold items ends the page there
    // (a picture then), and one of more tiles than a page picture has pixels is undrawable.
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int x0, int y0, int x1, int y1,
                           double, double) override
    {
        const double tiles = (double(x1) - x0) * (double(y1) - y0);
        if (tiles > kMaxTiles) {
            m_tooMuch = true;
            m_undrawable = true;
        } else if (tiles > kMaxItems) {
            m_tooMuch = true;
        }
        return m_tooMuch;
    }
    // Function and mesh shadings come as one picture each (shadedArea), not as Gfx's many fills.
    bool useShadedFills(int type) override { return type >= 1 && type <= 7; }
    bool axialShadedSupportExtend(GfxState*, GfxAxialShading*) override { return true; }
    bool radialShadedSupportExtend(GfxState*, GfxRadialShading*) override { return true; }

    // Whether Gfx should stop: the job was cancelled or the page went over a bound.
    static bool shouldStop(void* self)
    {
        ContentDevice* d = static_cast<ContentDevice*>(self);
        return d->m_tooMuch || d->m_job.aborted();
    }
    bool tooMuch() const { return m_tooMuch; }
    bool undrawable() const { return m_undrawable; }

    void startPage(int pageNum, GfxState* state, XRef* xref) override
    {
        m_page = pageNum;
        m_xref = xref;
        m_gbk.clear();
        if (state) {
            m_out->sizeMm = QSizeF(state->getPageWidth(), state->getPageHeight());
            const double* m = state->getCTM();
            m_pageCtm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        }
    }

    // Asked by poppler right before it draws each annotation: what it draws from now on belongs
    // to that annotation when OFD carries its kind, else to the page. Always drawn (poppler
    // itself leaves out hidden ones).
    static bool annotStarts(::Annot* annot, void* self)
    {
        auto* dev = static_cast<ContentDevice*>(self);
        ++dev->m_annotCalls;
        if (!pdfAnnotFits(annot, &dev->m_annotBudget))
            return false;
        dev->beginAnnot(annot);
        return true;
    }

    void saveState(GfxState* state) override
    {
        m_clipStack.push_back(qMakePair(m_clips, m_clipId));
        m_effectStack.push_back(m_effects);
        // Gfx saves the state right before it sets a Type 3 glyph's CTM.
        if (state) {
            const double* m = state->getCTM();
            m_savedCtm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        }
    }
    void restoreState(GfxState* state) override
    {
        m_gbk.steer(state, m_xref);
        restoreEffects(state);
        if (m_clipStack.isEmpty())
            return;
        m_clips = m_clipStack.last().first;
        m_clipId = m_clipStack.last().second;
        m_clipStack.pop_back();
    }

    void updateFont(GfxState* state) override { m_gbk.steer(state, m_xref); }

    void stroke(GfxState* state) override { drawPath(state, false, true, false); }
    void fill(GfxState* state) override { drawPath(state, true, false, false); }
    void eoFill(GfxState* state) override { drawPath(state, true, false, true); }

    void clip(GfxState* state) override { addClip(pagePath(state->getPath(), state, false)); }
    void eoClip(GfxState* state) override { addClip(pagePath(state->getPath(), state, true)); }
    void clipToStrokePath(GfxState* state) override
    {
        QPainterPathStroker stroker;
        stroker.setWidth(qMax(state->getTransformedLineWidth(), 0.01));
        stroker.setCapStyle(capOf(state->getLineCap()));
        stroker.setJoinStyle(joinOf(state->getLineJoin()));
        stroker.setMiterLimit(state->getMiterLimit());
        addClip(stroker.createStroke(pagePath(state->getPath(), state, false)).simplified());
    }

    bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double, double) override
    {
        double x0, y0, x1, y1;
        shading->getCoords(&x0, &y0, &x1, &y1);
        Item it = shadingItem(state, shading);
        it.shading.kind = Shading::Axial;
        it.shading.start = devicePoint(state, x0, y0);
        it.shading.end = devicePoint(state, x1, y1);
        return addItem(std::move(it));
    }

    bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double, double) override
    {
        // Circles stay circles only under a similarity; otherwise Gfx breaks the shading up.
        const double* m = state->getCTM();
        const double scale = ctmScale(m);
        const double tol = 1e-6 * (std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]) + std::fabs(m[3]));
        const bool similar = (std::fabs(m[0] - m[3]) <= tol && std::fabs(m[1] + m[2]) <= tol)
                             || (std::fabs(m[0] + m[3]) <= tol && std::fabs(m[1] - m[2]) <= tol);
        if (!similar || scale <= 0)
            return false;
        double x0, y0, r0, x1, y1, r1;
        shading->getCoords(&x0, &y0, &r0, &x1, &y1, &r1);
        Item it = shadingItem(state, shading);
        it.shading.kind = Shading::Radial;
        it.shading.start = devicePoint(state, x0, y0);
        it.shading.end = devicePoint(state, x1, y1);
        it.shading.startRadius = r0 * scale;
        it.shading.endRadius = r1 * scale;
        return addItem(std::move(it));
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int, const Unicode* u, int uLen) override
    {
        const GfxFont* gf = state->getFont().get();
        if (!gf)
            return;
        addGlyph(state, x - originX, y - originY, code, u, uLen, fontUse(gf), dx, dy);
        // Render modes 4 to 7 also add the glyph to the text object's clip.
        if (state->getRender() & 4)
            addToTextClip(state, x - originX, y - originY, code, dx, dy);
    }

    // A text object's clip starts empty and applies at its end (or, for text filled with a
    // pattern, when Gfx ends the string to paint the pattern inside it).
    void beginTextObject(GfxState*) override
    {
        m_textClip = QPainterPath();
        m_textClipBoxed = false;
    }
    void endTextObject(GfxState*) override
    {
        m_out->boxedTextClips += m_textClipBoxed;
        m_textClipBoxed = false;
        if (m_textClip.isEmpty())
            return;
        const QPainterPath clip = m_textClip;
        m_textClip = QPainterPath();
        addClip(clip);
        m_textClips << TextClip{m_clips.size() - 1, clip, subpathsOf(clip)};
    }

    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                        int uLen) override
    {
        addType3Text(state, x, y, dx, dy, code, u, uLen);
        // Invisible and clip-only text paints nothing (Type 3 glyphs do not clip, as in pdftoppm).
        const int render = state->getRender();
        if (render == 3 || render == 7)
            return true;
        // The glyph procedure draws as ordinary content, gathered into one drawing at its end.
        const double* g = state->getCTM();
        Type3Glyph glyph;
        glyph.first = m_out->items.size();
        glyph.place = glyphSpace(state->getFont().get(), QTransform(g[0], g[1], g[2], g[3], g[4], g[5]));
        glyph.clips = m_clips;
        glyph.run = m_run;
        m_type3.push_back(glyph);
        return false;
    }
    void endType3Char(GfxState*) override
    {
        if (m_type3.isEmpty()) {
            m_run = -1;
            return;
        }
        const Type3Glyph glyph = m_type3.takeLast();
        // The glyph's text run goes on past a drawing placed as one item: that text is invisible.
        m_run = placeType3Glyph(glyph) ? glyph.run : -1;
    }

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override
    {
        Sampling s;
        if (!sampling(width, height, m_job, &s)) {
            OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
            return;
        }
        const QImage cover = readStencil(str, s, invert ? 1 : 0);
        if (cover.isNull())
            return;
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        QImage img(cover.size(), QImage::Format_ARGB32);
        img.fill(rgbColor(rgb, 1).rgb());
        img.setAlphaChannel(cover);
        addImage(state, pngBytes(applyOpacity(img, state->getFillOpacity())), QStringLiteral("PNG"));
    }

    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                   bool interpolate, const int* maskColors, bool inlineImg) override
    {
        // A see-through picture needs the alpha only PNG carries.
        if (!inlineImg && !maskColors && state->getFillOpacity() >= 1 && passJpeg(state, str, map))
            return;
        Sampling s;
        if (!sampling(width, height, m_job, &s)) {
            OutputDev::drawImage(state, ref, str, width, height, map, interpolate, maskColors, inlineImg);
            return;
        }
        QImage img = readColour(str, s, map, maskColors);
        if (!img.isNull())
            addImage(state, pngBytes(applyOpacity(img, state->getFillOpacity())), QStringLiteral("PNG"));
    }

    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override
    {
        Sampling s, ms;
        if (!sampling(width, height, m_job, &s) || !sampling(maskWidth, maskHeight, m_job, &ms)) {
            OutputDev::drawMaskedImage(state, ref, str, width, height, map, interpolate, maskStr, maskWidth, maskHeight,
                                       maskInvert, maskInterpolate);
            return;
        }
        const QImage mask = readStencil(maskStr, ms, maskInvert ? 1 : 0);
        QImage img = readColour(str, s, map, nullptr);
        if (img.isNull() || mask.isNull())
            return;
        addImage(state, pngBytes(applyOpacity(withAlpha(img, mask), state->getFillOpacity())), QStringLiteral("PNG"));
    }

    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                             bool interpolate, Stream* maskStr, int maskWidth, int maskHeight,
                             GfxImageColorMap* maskMap, bool maskInterpolate) override
    {
        Sampling s, ms;
        if (!sampling(width, height, m_job, &s) || !sampling(maskWidth, maskHeight, m_job, &ms)) {
            OutputDev::drawSoftMaskedImage(state, ref, str, width, height, map, interpolate, maskStr, maskWidth,
                                           maskHeight, maskMap, maskInterpolate);
            return;
        }
        const QImage mask = readSoftMask(maskStr, ms, maskMap);
        QImage img = readColour(str, s, map, nullptr);
        if (img.isNull() || mask.isNull())
            return;
        addImage(state, pngBytes(applyOpacity(withAlpha(img, mask), state->getFillOpacity())), QStringLiteral("PNG"));
    }

    // ---- Transparency and shadings OFD cannot carry: each becomes an area, which
    // makePictureAreas turns into a picture of the page there.

    void updateBlendMode(GfxState* state) override
    {
        const bool blend = state->getBlendMode() != gfxBlendNormal;
        if (blend != m_effects.blend)
            m_run = -1;
        m_effects.blend = blend;
    }
    void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override
    {
        m_effects.softMask = ++m_nextSoftMask;
        m_run = -1;
    }
    void clearSoftMask(GfxState*) override
    {
        m_effects.softMask = 0;
        m_run = -1;
    }

    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool knockout,
                                bool forSoftMask) override
    {
        m_groups.push_back(Group{m_out->items.size(), knockout, forSoftMask});
        m_run = -1;
        m_outlineRun = -1;
    }
    // A soft mask's own content draws nothing on the page: it only says where what follows shows.
    void endTransparencyGroup(GfxState*) override
    {
        m_ended = Group();
        if (!m_groups.isEmpty())
            m_ended = m_groups.takeLast();
        if (m_ended.forSoftMask && m_ended.first >= 0 && m_ended.first <= m_out->items.size()) {
            m_out->items.resize(m_ended.first);
            m_ended = Group();
        }
        m_run = -1;
        m_outlineRun = -1;
    }
    // The group's items stay as they are unless it is painted in a way OFD has no means for: a
    // blend mode, a soft mask, an alpha of the group as a whole, or knocking out see-through
    // items within it.
    void paintTransparencyGroup(GfxState* state, const double*) override
    {
        const Group g = m_ended;
        m_ended = Group();
        const int end = m_out->items.size();
        if (g.first < 0 || g.first >= end)
            return;
        bool picture = m_effects.blend || m_effects.softMask || state->getFillOpacity() < 1;
        for (int i = g.first; !picture && g.knockout && i < end; ++i) {
            const Item& it = m_out->items[i];
            picture = it.kind == Item::Image || it.area >= 0 || (it.fill && it.fillColor.alpha() < 255)
                      || (it.stroke && it.strokeColor.alpha() < 255);
        }
        if (!picture)
            return;
        const int area = newArea();
        for (int i = g.first; i < end; ++i)
            m_out->items[i].area = area;
        m_run = -1;
        m_outlineRun = -1;
    }

    bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override
    {
        double x0, y0, x1, y1;
        shading->getDomain(&x0, &y0, &x1, &y1);
        const double* m = shading->getMatrix();
        QPolygonF corners;
        for (const QPointF& p : {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1)})
            corners << devicePoint(state, m[0] * p.x() + m[2] * p.y() + m[4], m[1] * p.x() + m[3] * p.y() + m[5]);
        return shadedArea(state, corners.boundingRect());
    }
    bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override
    {
        QPolygonF points;
        for (int i = 0; i < shading->getNTriangles(); ++i) {
            double x[3], y[3];
            if (shading->isParameterized()) {
                double c[3];
                shading->getTriangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
            } else {
                GfxColor c[3];
                shading->getTriangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
            }
            for (int k = 0; k < 3; ++k)
                points << devicePoint(state, x[k], y[k]);
        }
        return shadedArea(state, points.boundingRect());
    }
    bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override
    {
        // A patch lies within the hull of its control points.
        QPolygonF points;
        for (int i = 0; i < shading->getNPatches(); ++i) {
            const GfxPatch* p = shading->getPatch(i);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    points << devicePoint(state, p->x[r][c], p->y[r][c]);
        }
        return shadedArea(state, points.boundingRect());
    }

    // Areas made so far, each with the count of annotations poppler had begun when it was made
    // (0: the page's own content), so that its picture shows what lay under it and no more.
    const QVector<int>& areaAnnotCounts() const { return m_areaAnnots; }

private:
    static Qt::PenCapStyle capOf(int cap) { return cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap; }
    static Qt::PenJoinStyle joinOf(int join)
    {
        return join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
    }
    static QPointF devicePoint(const GfxState* state, double x, double y)
    {
        double dx, dy;
        state->transform(x, y, &dx, &dy);
        return QPointF(dx, dy);
    }

    // `path` (user space) on the page in mm; every element counts against the page's bound.
    QPainterPath pagePath(const GfxPath* path, const GfxState* state, bool evenOdd)
    {
        QPainterPath r;
        r.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        qint64 points = 0;
        for (int i = 0; i < path->getNumSubpaths(); ++i)
            points += path->getSubpath(i)->getNumPoints();
        if (points > kMaxSinglePathElements) {
            m_tooMuch = true;
            m_undrawable = true;
            return QPainterPath();
        }
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            const GfxSubpath* sub = path->getSubpath(i);
            const int n = sub->getNumPoints();
            m_elements += n;
            if (m_elements > kMaxPathElements) {
                m_tooMuch = true;
                return QPainterPath();
            }
            if (n < 1)
                continue;
            r.moveTo(devicePoint(state, sub->getX(0), sub->getY(0)));
            int j = 1;
            while (j < n) {
                if (sub->getCurve(j) && j + 2 < n) {
                    r.cubicTo(devicePoint(state, sub->getX(j), sub->getY(j)),
                              devicePoint(state, sub->getX(j + 1), sub->getY(j + 1)),
                              devicePoint(state, sub->getX(j + 2), sub->getY(j + 2)));
                    j += 3;
                } else {
                    r.lineTo(devicePoint(state, sub->getX(j), sub->getY(j)));
                    ++j;
                }
            }
            if (sub->isClosed())
                r.closeSubpath();
        }
        return r;
    }

    void addClip(const QPainterPath& p)
    {
        // Deep nests of clips (each state saved keeps a copy of the list) fold into the
        // innermost one, so that a page of thousands of nested clips stays small and quick.
        if (m_clips.size() >= kMaxClips) {
            QPainterPath inner = m_clips.last().intersected(p);
            inner.setFillRule(Qt::WindingFill);
            m_clips.last() = inner;
        } else {
            m_clips << p;
        }
        m_clipId = ++m_nextClipId;
        m_run = -1;
    }

    // Adds `it` with the clips in force; false once the page is over its bound.
    bool addItem(Item&& it)
    {
        if (m_tooMuch)
            return true;
        if (m_out->items.size() + m_composedItems >= kMaxItems) {
            m_tooMuch = true;
            return true;
        }
        it.clips = m_clips;
        if (!underTextClips(&it))
            return true;
        it.annot = m_annot;
        tagEffect(&it);
        m_out->items.push_back(std::move(it));
        return true;
    }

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
    bool underTextClips(Item* it)
    {
        // Text clips a Q has ended are forgotten: no saved state holds them any more.
        for (int i = m_textClips.size() - 1; i >= 0; --i) {
            const int at = m_textClips[i].at;
            if (at >= m_clips.size() || !(m_clips[at] == m_textClips[i].path))
                m_textClips.remove(i);
        }
        if (m_textClips.isEmpty() || it->kind == Item::Text)
            return true;
        QRectF bounds = it->kind == Item::Image ? it->matrix.mapRect(QRectF(0, 0, 1, 1)) : it->path.controlPointRect();
        if (it->stroke) {
            const double pad = qMax(0.0, it->lineWidth) * qBound(1.5, it->miterLimit, 100.0);
            bounds.adjust(-pad, -pad, pad, pad);
        }
        bounds.setSize(bounds.size().expandedTo(QSizeF(0.001, 0.001)));
        QVector<int> filled; // clips that are the path the item fills
        for (const TextClip& clip : m_textClips) {
            if (it->kind == Item::Path && !it->stroke && it->path == clip.path) {
                filled << clip.at;
                continue;
            }
            // A hostile page's many objects under many glyphs are kept whole rather than tested.
            m_clipTests += clip.parts.size();
            if (m_clipTests > kMaxClipTests)
                return true;
            QVector<const Subpath*> reaching;
            for (const Subpath& part : clip.parts)
                if (part.bounds.intersects(bounds))
                    reaching << &part;
            if (reaching.isEmpty())
                return false;
            if (reaching.size() == clip.parts.size())
                continue;
            QPainterPath near;
            near.setFillRule(clip.path.fillRule());
            for (const Subpath* part : reaching)
                appendElements(clip.path, part->from, part->to, &near);
            m_clipTests += near.elementCount();
            // Glyph bounds are coarse: the glyphs near it may still miss it (a tile in a letter's
            // counter or between its strokes).
            if (!near.intersects(bounds))
                return false;
            it->clips[clip.at] = near;
        }
        std::sort(filled.begin(), filled.end());
        for (int i = filled.size() - 1; i >= 0; --i)
            it->clips.remove(filled[i]);
        return true;
    }

    // Elements `from` to `to` (excluded) of `path`, a whole number of subpaths, added to `out`.
    static void appendElements(const QPainterPath& path, int from, int to, QPainterPath* out)
    {
        for (int i = from; i < to; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                out->moveTo(e.x, e.y);
            } else if (e.isCurveTo() && i + 2 < to) {
                const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                out->cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                i += 2;
            } else {
                out->lineTo(e.x, e.y);
            }
        }
    }

    // Each subpath of `path` with its bounds: a subpath whose bounds miss an area leaves the
    // clip there as it is, whatever the fill rule.
    static QVector<Subpath> subpathsOf(const QPainterPath& path)
    {
        QVector<Subpath> out;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo() || out.isEmpty()) {
                out << Subpath{i, i + 1, QRectF(e.x, e.y, 0, 0)};
            } else {
                // Not QRectF::united: it takes a rectangle of no size for none at all.
                Subpath& sub = out.last();
                sub.to = i + 1;
                sub.bounds = QRectF(QPointF(qMin(sub.bounds.left(), e.x), qMin(sub.bounds.top(), e.y)),
                                    QPointF(qMax(sub.bounds.right(), e.x), qMax(sub.bounds.bottom(), e.y)));
            }
        }
        return out;
    }

    void setStroke(GfxState* state, Item* it)
    {
        GfxRGB rgb;
        state->getStrokeRGB(&rgb);
        it->stroke = true;
        it->strokeColor = rgbColor(rgb, state->getStrokeOpacity());
        it->lineWidth = state->getTransformedLineWidth();
        double start = 0;
        const std::vector<double>& dash = state->getLineDash(&start);
        const double scale = ctmScale(state->getCTM());
        double total = 0;
        for (double d : dash) {
            it->dash << d * scale;
            total += d;
        }
        // A dash of nothing but gaps of zero length draws solid.
        if (total <= 0)
            it->dash.clear();
        it->dashOffset = it->dash.isEmpty() ? 0 : start * scale;
        it->cap = capOf(state->getLineCap());
        it->join = joinOf(state->getLineJoin());
        it->miterLimit = state->getMiterLimit();
    }

    void drawPath(GfxState* state, bool fill, bool stroke, bool evenOdd)
    {
        Item it;
        it.kind = Item::Path;
        it.path = pagePath(state->getPath(), state, evenOdd);
        if (m_tooMuch || it.path.isEmpty())
            return;
        if (fill) {
            GfxRGB rgb;
            state->getFillRGB(&rgb);
            it.fill = true;
            it.fillColor = rgbColor(rgb, state->getFillOpacity());
        }
        if (stroke)
            setStroke(state, &it);
        m_run = -1;
        addItem(std::move(it));
    }

    // A path item that the shading fills: the innermost clip, or the whole page without one.
    Item shadingItem(GfxState* state, GfxUnivariateShading* shading)
    {
        Item it;
        it.kind = Item::Path;
        it.fill = true;
        if (m_clips.isEmpty())
            it.path.addRect(QRectF(QPointF(0, 0), m_out->sizeMm));
        else
            it.path = m_clips.last();
        it.shading.extendStart = shading->getExtend0();
        it.shading.extendEnd = shading->getExtend1();
        const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
        const double alpha = state->getFillOpacity();
        GfxColorSpace* cs = shading->getColorSpace();
        QVector<Stop> all;
        for (int i = 0; i < kMaxStops; ++i) {
            const double f = double(i) / (kMaxStops - 1);
            GfxColor c;
            shading->getColor(t0 + (t1 - t0) * f, &c);
            GfxRGB rgb;
            cs->getRGB(&c, &rgb);
            all << Stop{f, rgbColor(rgb, alpha)};
        }
        // Stops that lie on the line between their neighbours say nothing.
        QVector<Stop>& kept = it.shading.stops;
        kept << all.first();
        for (int i = 1; i + 1 < all.size(); ++i) {
            const Stop& a = kept.last();
            const Stop& b = all[i + 1];
            const double w = (all[i].position - a.position) / (b.position - a.position);
            const QColor& c = all[i].color;
            const auto off = [&](double x, double y, double z) { return std::fabs(x + (y - x) * w - z) > 1.0 / 255; };
            if (off(a.color.redF(), b.color.redF(), c.redF()) || off(a.color.greenF(), b.color.greenF(), c.greenF())
                || off(a.color.blueF(), b.color.blueF(), c.blueF()))
                kept << all[i];
        }
        kept << all.last();
        it.fillColor = kept.first().color;
        m_run = -1;
        return it;
    }

    // What the page's text does with font `gf`, registering it on first use.
    const FontUse& fontUse(const GfxFont* gf)
    {
        const QPair<int, int> key(gf->getID()->num, gf->getID()->gen);
        auto found = m_fonts.constFind(key);
        if (found != m_fonts.constEnd())
            return found.value();
        SharedFont read;
        bool known = false;
        const QByteArray sharedKey = m_shared ? sharedFontKey(gf) : QByteArray();
        if (!sharedKey.isEmpty()) {
            QMutexLocker l(&m_shared->d->lock);
            const auto it = m_shared->d->fonts.constFind(sharedKey);
            known = it != m_shared->d->fonts.constEnd();
            if (known)
                read = it.value();
        }
        if (!known) {
            readFont(gf, &read.font, &read.use);
            if (!sharedKey.isEmpty())
                share(sharedKey, read);
        }
        read.use.index = m_out->fonts.size();
        m_out->fonts << read.font;
        return m_fonts.insert(key, read.use).value();
    }

    // Keeps `read` for the document's other pages.
    void share(const QByteArray& key, const SharedFont& read)
    {
        FontCache::Private& c = *m_shared->d;
        QMutexLocker l(&c.lock);
        if (c.fonts.contains(key))
            return;
        const qint64 size = read.font.program.size();
        if (c.bytes + size > kMaxCachedFontBytes) {
            c.fonts.clear();
            c.bytes = 0;
        }
        c.fonts.insert(key, read);
        c.bytes += size;
    }

    // What font `gf` is and how its codes draw, as the page's text uses it.
    void readFont(const GfxFont* gf, Font* fontOut, FontUse* useOut)
    {
        FontUse& use = *useOut;
        Font& f = *fontOut;
        nameFont(gf, &f);
        Ref emb;
        const bool embedded = const_cast<GfxFont*>(gf)->getEmbeddedFontID(&emb);
        const GfxFontType type = gf->getType();
        if (type == fontType3) {
            use.mode = FontUse::Outlined;
        } else if (embedded) {
            switch (type) {
            case fontTrueType:
            case fontTrueTypeOT:
            case fontCIDType2:
            case fontCIDType2OT:
            case fontType1COT:
            case fontCIDType0COT:
                if (readProgram(const_cast<GfxFont*>(gf), &f.program, &use))
                    use.mode = FontUse::Program;
                else
                    f.program.clear();
                break;
            case fontType1:
            case fontType1C:
            case fontCIDType0C:
                // Made into OpenType; one that cannot be keeps its glyphs as paths.
                if (convertProgram(const_cast<GfxFont*>(gf), &f, &use)) {
                    use.mode = FontUse::Program;
                } else {
                    f.program.clear();
                    use = FontUse();
                    use.mode = FontUse::Outlined;
                }
                break;
            default: use.mode = FontUse::Outlined; break;
            }
        }
        const bool flagsKnown = descriptorFlags(m_xref, gf);
        f.serif = flagsKnown && gf->isSerif();
        f.fixedPitch = flagsKnown && gf->isFixedWidth();
        if (use.mode == FontUse::Named && !flagsKnown) {
            // The family stays the PDF's (readers elsewhere have other faces); without flags,
            // serifs are those of the face PDF viewers here draw it with. Its pitch is the
            // local face's, not the document's: it is not taken.
            const Substitute sub = substitute(const_cast<GfxFont*>(gf), m_xref);
            if (!sub.family.isEmpty())
                f.serif = sub.serif;
        }
    }

    // The font's OpenType/TrueType bytes and how its codes map to glyphs, as poppler's Splash
    // device maps them for that font type.
    bool readProgram(GfxFont* gf, QByteArray* program, FontUse* use)
    {
        const std::optional<std::vector<unsigned char>> bytes = gf->readEmbFontFile(m_xref);
        if (!bytes || bytes->empty())
            return false;
        const unsigned char* data = bytes->data();
        const int len = int(bytes->size());
        const std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(data, len);
        if (!ff)
            return false;
        *program = QByteArray(reinterpret_cast<const char*>(data), len);
        // A TrueType program without a character map (as Qt and others cut them) gets the one its
        // text reads as: readers then need no glyph list beside the text.
        const bool mapless = !ff->isOpenTypeCFF() && !hasTable(*program, "cmap");
        switch (gf->getType()) {
        case fontTrueType:
        case fontTrueTypeOT:
            if (int* map = static_cast<Gfx8BitFont*>(gf)->getCodeToGIDMap(ff.get())) {
                for (int i = 0; i < 256; ++i)
                    use->gids << map[i];
                gfree(map);
            }
            if (mapless)
                *program = withCmap(*program, textGlyphs(gf, *use, data, len, false));
            return true;
        case fontType1COT: return mapByNames(static_cast<Gfx8BitFont*>(gf), data, len, use);
        case fontCIDType2:
        case fontCIDType2OT:
        case fontCIDType0COT: {
            GfxCIDFont* cf = static_cast<GfxCIDFont*>(gf);
            int n = 0;
            int* map = nullptr;
            if (cf->getCIDToGID()) {
                for (unsigned i = 0; i < cf->getCIDToGIDLen(); ++i)
                    use->gids << cf->getCIDToGID()[i];
            } else if (gf->getType() == fontCIDType0COT) {
                map = ff->isOpenTypeCFF() ? ff->getCIDToGIDMap(&n) : nullptr;
            } else {
                map = cf->getCodeToGIDMap(ff.get(), &n);
            }
            for (int i = 0; map && i < n; ++i)
                use->gids << map[i];
            gfree(map);
            use->identity = use->gids.isEmpty();
            if (mapless)
                *program = withCmap(*program, textGlyphs(gf, *use, data, len, true));
            return true;
        }
        default: return false;
        }
    }

    // A Type 1 or bare CFF program as an OpenType font in f->program, its codes mapped to its
    // glyphs as poppler's Splash device maps them, its text to them through a cmap.
    bool convertProgram(GfxFont* gf, Font* f, FontUse* use)
    {
        const std::optional<std::vector<unsigned char>> bytes = gf->readEmbFontFile(m_xref);
        if (!bytes || bytes->empty() || bytes->size() > size_t(INT_MAX))
            return false;
        const unsigned char* data = bytes->data();
        const int len = int(bytes->size());
        const bool cid = gf->getType() == fontCIDType0C;
        if (cid) {
            const std::unique_ptr<FoFiType1C> ff(FoFiType1C::make(data, len));
            if (!ff)
                return false;
            int n = 0;
            int* map = ff->getCIDToGIDMap(&n);
            for (int i = 0; map && i < n; ++i)
                use->gids << map[i];
            gfree(map);
            use->identity = use->gids.isEmpty();
        } else if (!mapByNames(static_cast<Gfx8BitFont*>(gf), data, len, use)) {
            return false;
        }
        // Readers that look characters up in the font find the glyphs the PDF draws for them.
        return finishConverted(gf, data, len, textGlyphs(gf, *use, data, len, cid), f);
    }

    // Character -> glyph as the font's codes read as text and draw, the first code for a
    // character winning. A CID font's codes are many: what they read as is worked out once per font.
    QMap<uint, quint32> textGlyphs(GfxFont* gf, const FontUse& fontUse, const unsigned char* data, int len, bool cid)
    {
        const FontUse* use = &fontUse;
        static QMutex cmapsLock;
        static QHash<QByteArray, QMap<uint, quint32>> cmaps;
        static int cmapEntries = 0;
        // Every one-byte code, or two-byte code of a CID font, read as the text reads it.
        const int codes = cid ? codesWithText(m_xref, gf) : 256;
        QByteArray key;
        // Reading a few codes costs less than hashing the font to look its map up.
        if (cid && codes > kFewCodes) {
            const QByteArray maps = codeMapsOf(m_xref, gf);
            if (!maps.isEmpty()) {
                QCryptographicHash h(QCryptographicHash::Sha256);
                h.addData(reinterpret_cast<const char*>(data), len);
                h.addData(reinterpret_cast<const char*>(use->gids.constData()), use->gids.size() * int(sizeof(int)));
                h.addData(maps);
                key = h.result();
                QMap<uint, quint32> known;
                bool found = false;
                {
                    QMutexLocker l(&cmapsLock);
                    const auto it = cmaps.constFind(key);
                    found = it != cmaps.constEnd();
                    if (found)
                        known = it.value();
                }
                if (found)
                    return known;
            }
        }
        QMap<uint, quint32> cmap;
        for (int i = 0; i < codes; ++i) {
            const char s[2] = {char(cid ? i >> 8 : i), char(i & 0xff)};
            CharCode code = 0;
            const Unicode* u = nullptr;
            int uLen = 0;
            double dx, dy, ox, oy;
            if (gf->getNextChar(s, cid ? 2 : 1, &code, &u, &uLen, &dx, &dy, &ox, &oy) < 1 || uLen != 1 || !u
                || (u[0] < 32 && u[0] != '\t'))
                continue;
            // A tab reads back as a space (Qt names its space glyph so).
            const uint ch = u[0] == '\t' ? uint(' ') : uint(u[0]);
            const quint32 gid = use->identity ? quint32(code) : quint32(qMax(0, use->gids.value(int(code))));
            if (gid != 0 && !cmap.contains(ch))
                cmap.insert(ch, gid);
        }
        if (!key.isEmpty()) {
            QMutexLocker l(&cmapsLock);
            // Bounded: a few CJK fonts' worth.
            if (cmapEntries + cmap.size() > 400000) {
                cmaps.clear();
                cmapEntries = 0;
            }
            cmaps.insert(key, cmap);
            cmapEntries += cmap.size();
        }
        return cmap;
    }

    // How many two-byte codes of CID font `gf` may read as text: with an identity encoding and a
    // ToUnicode map, a code past the map's end reads as nothing.
    static int codesWithText(XRef* xref, GfxFont* gf)
    {
        const CharCodeToUnicode* ctu = gf->getToUnicode();
        if (!gf->hasToUnicodeCMap() || !ctu || !identityEncoded(xref, gf))
            return 65536;
        return int(qMin<CharCode>(ctu->getLength(), 65536));
    }

    // Whether the font dictionary of `gf` names Identity-H or Identity-V as its encoding.
    static bool identityEncoded(XRef* xref, const GfxFont* gf)
    {
        const Ref id = *gf->getID();
        if (id.num < 0 || id.gen >= 100000 || id.num >= xref->getNumObjects())
            return false;
        const Object font = xref->fetch(id);
        if (!font.isDict())
            return false;
        const Object enc = font.dictLookup("Encoding");
        return enc.isName("Identity-H") || enc.isName("Identity-V");
    }

    static bool finishConverted(GfxFont* gf, const unsigned char* data, int len, const QMap<uint, quint32>& cmap,
                                Font* f)
    {
        OpenTypeNames names;
        names.family = f->family;
        names.bold = f->bold;
        names.italic = f->italic;
        f->program =
            openTypeFont(QByteArray(reinterpret_cast<const char*>(data), len), gf->getType() == fontType1, cmap, names);
        return !f->program.isEmpty();
    }

    // What makes a font's codes and their text besides its program: its encoding and ToUnicode
    // map as its dictionary gives them; empty when there is no dictionary to read or a map is huge.
    static QByteArray codeMapsOf(XRef* xref, const GfxFont* gf)
    {
        const Ref id = *gf->getID();
        if (id.num < 0 || id.gen >= 100000 || id.num >= xref->getNumObjects())
            return QByteArray();
        const Object font = xref->fetch(id);
        if (!font.isDict())
            return QByteArray();
        QByteArray out("maps");
        for (const char* entry : {"Encoding", "ToUnicode"}) {
            Object o = font.dictLookup(entry);
            if (o.isName()) {
                out += o.getName();
            } else if (o.isStream()) {
                Stream* str = o.getStream();
                str->reset();
                unsigned char buf[4096];
                for (int n; (n = str->doGetChars(sizeof buf, buf)) > 0;) {
                    out.append(reinterpret_cast<const char*>(buf), n);
                    if (out.size() > 16 * 1024 * 1024) {
                        str->close();
                        return QByteArray();
                    }
                }
                str->close();
            }
            out += '\n';
        }
        return out;
    }

    // An 8-bit OpenType CFF font: codes reach glyphs through the encoding's glyph names.
    static bool mapByNames(Gfx8BitFont* gf, const unsigned char* data, int len, FontUse* use)
    {
        FT_Library lib;
        if (FT_Init_FreeType(&lib))
            return false;
        FT_Face face;
        if (FT_New_Memory_Face(lib, data, len, 0, &face)) {
            FT_Done_FreeType(lib);
            return false;
        }
        char** enc = gf->getEncoding();
        for (int i = 0; i < 256; ++i) {
            int gid = 0;
            if (enc[i]) {
                gid = int(FT_Get_Name_Index(face, enc[i]));
                const char* alt = gid == 0 ? GfxFont::getAlternateName(enc[i]) : nullptr;
                if (alt)
                    gid = int(FT_Get_Name_Index(face, alt));
            }
            use->gids << gid;
        }
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return true;
    }

    static quint32 glyphOf(const FontUse& use, CharCode code)
    {
        if (use.mode != FontUse::Program)
            return 0;
        if (code < CharCode(use.gids.size()))
            return quint32(qMax(0, use.gids[int(code)]));
        return use.identity ? quint32(code) : 0;
    }

    // One glyph whose origin is (x, y) in user space: added to the text run going on when it
    // shares its font, size, direction, colours and clips, else it starts one.
    void addGlyph(GfxState* state, double x, double y, CharCode code, const Unicode* u, int uLen, const FontUse& use,
                  double dx = 0, double dy = 0)
    {
        if (m_tooMuch)
            return;
        const double* tm = state->getTextMat();
        const double fs = state->getFontSize(), th = state->getHorizScaling();
        const double a = fs * th * tm[0], b = fs * th * tm[1], c = fs * tm[2], d = fs * tm[3];
        const double* m = state->getCTM();
        const double ma = a * m[0] + b * m[2], mb = a * m[1] + b * m[3];
        const double mc = c * m[0] + d * m[2], md = c * m[1] + d * m[3];
        const double size = std::hypot(mc, md);
        if (!(size > 1e-9) || !std::isfinite(size))
            return;
        // Text space's y goes up, the item's own space's down.
        const QTransform matrix(ma / size, mb / size, -mc / size, -md / size, 0, 0);
        if (!matrix.isInvertible())
            return;
        const QPointF origin = devicePoint(state, x, y);
        const QTransform toItem = matrix.inverted();
        const QPointF pos = toItem.map(origin);
        const bool vertical = state->getFont() && state->getFont()->getWMode() == 1;
        const QPointF step = dx != 0 || dy != 0 ? toItem.map(devicePoint(state, x + dx, y + dy)) - pos : QPointF();
        const double advance = vertical ? step.y() : step.x();
        // A glyph whose em box (with room for accents and descenders; below its origin in vertical
        // writing) stays off the page shows nothing: it is left out, as pdftotext leaves it out.
        const QRectF reach(pos.x() + qMin(0.0, step.x()) - size * 0.5, pos.y() - size * (vertical ? 0.5 : 1.2),
                           std::fabs(step.x()) + size, size * (vertical ? 2 : 1.7) + std::fabs(step.y()));
        if (!matrix.mapRect(reach).intersects(QRectF(QPointF(0, 0), m_out->sizeMm)))
            return;
        const int render = state->getRender() & 3; // clipping by text is left out
        const bool outlined = use.mode == FontUse::Outlined && state->getFont()->getType() != fontType3;

        GfxRGB rgb;
        state->getFillRGB(&rgb);
        const QColor fill = rgbColor(rgb, state->getFillOpacity());
        state->getStrokeRGB(&rgb);
        const QColor strokeColor = rgbColor(rgb, state->getStrokeOpacity());
        const double lineWidth = state->getTransformedLineWidth();

        const bool same =
            m_run >= 0 && m_run < m_out->items.size() && m_runFont == use.index && m_runClip == m_clipId
            && m_runRender == render && m_runVertical == vertical && std::fabs(m_runSize - size) < 1e-6
            && std::fabs(m_runMatrix.m11() - matrix.m11()) < 1e-6 && std::fabs(m_runMatrix.m12() - matrix.m12()) < 1e-6
            && std::fabs(m_runMatrix.m21() - matrix.m21()) < 1e-6 && std::fabs(m_runMatrix.m22() - matrix.m22()) < 1e-6
            && m_runFill == fill && m_runStroke == strokeColor && std::fabs(m_runLineWidth - lineWidth) < 1e-9;
        if (!same) {
            m_outlineRun = -1;
            if (outlined && render != 3) {
                Item p;
                p.kind = Item::Path;
                // Fonts fill non-zero: a glyph drawn over another (fake bold) stays filled.
                p.path.setFillRule(Qt::WindingFill);
                p.fill = render == 0 || render == 2;
                p.fillColor = fill;
                if (render == 1 || render == 2)
                    setStroke(state, &p);
                addItem(std::move(p));
                m_outlineRun = m_out->items.size() - 1;
                m_outlineKey = -1;
            }
            Item t;
            t.kind = Item::Text;
            t.font = use.index;
            t.size = size;
            t.matrix = matrix;
            t.invisible = render == 3 || use.mode == FontUse::Outlined;
            t.vertical = vertical;
            t.fill = render == 0 || render == 2;
            t.fillColor = fill;
            if (render == 1 || render == 2) {
                t.stroke = true;
                t.strokeColor = strokeColor;
                t.lineWidth = lineWidth;
            }
            addItem(std::move(t));
            if (m_tooMuch)
                return;
            m_run = m_out->items.size() - 1;
            m_runFont = use.index;
            m_runClip = m_clipId;
            m_runRender = render;
            m_runVertical = vertical;
            m_runSize = size;
            m_runMatrix = matrix;
            m_runFill = fill;
            m_runStroke = strokeColor;
            m_runLineWidth = lineWidth;
        }
        Glyph g;
        g.pos = pos;
        g.advance = advance;
        g.text = QString::fromUcs4(reinterpret_cast<const uint*>(u), uLen);
        g.gid = glyphOf(use, code);
        m_out->items[m_run].glyphs << g;
        if (m_outlineRun >= 0)
            addOutline(state, code, x, y);
    }

    // The outline of `code` whose origin is (x, y) in user space, added to the run's path.
    void addOutline(GfxState* state, CharCode code, double x, double y)
    {
        if (!m_outlines)
            m_outlines.reset(new GlyphOutlines(m_doc, m_page, m_xref));
        // Splash loads the font for the run once.
        if (m_outlineKey != m_run) {
            m_outlineKey = m_run;
            m_outlineOk = m_outlines->select(state);
        }
        if (!m_outlineOk)
            return;
        QPainterPath glyph = m_outlines->outline(code);
        m_elements += glyph.elementCount();
        if (m_elements > kMaxPathElements) {
            m_tooMuch = true;
            return;
        }
        const double* m = state->getCTM();
        const QTransform toPage = QTransform::fromTranslate(x, y) * QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        Item& p = m_out->items[m_outlineRun];
        p.path.addPath(toPage.map(glyph));
    }

    // The outline of `code` whose origin is (x, y) in user space, added to the text clip in
    // page space. Type 3 glyphs are drawn, not outlined: they do not clip (as in pdftoppm).
    void addToTextClip(GfxState* state, double x, double y, CharCode code, double dx, double dy)
    {
        const GfxFont* gf = state->getFont().get();
        if (m_tooMuch || !gf || gf->getType() == fontType3)
            return;
        if (!m_clipOutlines)
            m_clipOutlines.reset(new GlyphOutlines(m_doc, m_page, m_xref));
        const double* tm = state->getTextMat();
        const double* m = state->getCTM();
        const QVector<double> key{double(reinterpret_cast<quintptr>(gf)),
                                  double(gf->getID()->num),
                                  double(gf->getID()->gen),
                                  state->getFontSize(),
                                  state->getHorizScaling(),
                                  tm[0],
                                  tm[1],
                                  tm[2],
                                  tm[3],
                                  m[0],
                                  m[1],
                                  m[2],
                                  m[3]};
        if (key != m_clipFontKey) {
            m_clipFontKey = key;
            m_clipFontOk = m_clipOutlines->select(state);
        }
        bool outlined = false;
        QPainterPath glyph = m_clipFontOk ? m_clipOutlines->outline(code, &outlined) : QPainterPath();
        if (!outlined) {
            // A clip left out would let what follows cover the page: the glyph's box stands in.
            glyph = glyphBox(state, dx, dy);
            m_textClipBoxed = true;
        }
        m_elements += glyph.elementCount();
        if (m_elements > kMaxPathElements) {
            m_tooMuch = true;
            return;
        }
        const QTransform toPage = QTransform::fromTranslate(x, y) * QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        // Glyphs clip as fonts fill: non-zero.
        m_textClip.setFillRule(Qt::WindingFill);
        m_textClip.addPath(toPage.map(glyph));
    }

    // The box a glyph of `state` whose advance is (dx, dy) in user space takes, from the font's
    // descent to its ascent: user space, relative to the glyph's origin.
    static QPainterPath glyphBox(GfxState* state, double dx, double dy)
    {
        const double* tm = state->getTextMat();
        const double size = state->getFontSize(), h = state->getHorizScaling();
        const QTransform em(tm[0] * size * h, tm[1] * size * h, tm[2] * size, tm[3] * size, 0, 0);
        bool invertible = false;
        const QPointF advance = em.inverted(&invertible).map(QPointF(dx, dy));
        const GfxFont* gf = state->getFont().get();
        double descent = gf->getDescent(), ascent = gf->getAscent();
        if (!(ascent > descent)) {
            descent = -0.2;
            ascent = 0.8;
        }
        QPainterPath box;
        if (invertible)
            box.addPolygon(em.map(QPolygonF(QRectF(0, descent, qMax(advance.x(), 0.0), ascent - descent))));
        return box;
    }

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
                      int uLen)
    {
        const GfxFont* gf = state->getFont().get();
        if (!gf)
            return;
        const double* g = state->getCTM();
        const double glyph[6] = {g[0], g[1], g[2], g[3], g[4], g[5]};
        const QPointF origin = m_savedCtm.map(QPointF(x, y));
        const double tol = 1e-6 * (1 + std::fabs(g[4]) + std::fabs(g[5]));
        if (std::fabs(origin.x() - g[4]) > tol || std::fabs(origin.y() - g[5]) > tol) {
            // Not the state Gfx saved for this glyph: placed as well as the glyph's CTM says.
            addGlyph(state, x, y, code, u, uLen, fontUse(gf));
            return;
        }
        // Gfx hands the advance in text space mapped by the glyph's CTM: back to user space.
        bool invertible = false;
        const QPointF advance = QTransform(g[0], g[1], g[2], g[3], 0, 0).inverted(&invertible).map(QPointF(dx, dy));
        double ux = 0, uy = 0;
        if (invertible)
            state->textTransformDelta(advance.x(), advance.y(), &ux, &uy);
        state->setCTM(m_savedCtm.m11(), m_savedCtm.m12(), m_savedCtm.m21(), m_savedCtm.m22(), m_savedCtm.dx(),
                      m_savedCtm.dy());
        addGlyph(state, x, y, code, u, uLen, fontUse(gf), ux, uy);
        state->setCTM(glyph[0], glyph[1], glyph[2], glyph[3], glyph[4], glyph[5]);
    }

    // The space a Type 3 glyph's drawing is kept in, onto the page: its em as 100 units, y down,
    // from the glyph's CTM `ctm` (glyph space onto the page) and the font's matrix.
    static QTransform glyphSpace(const GfxFont* gf, const QTransform& ctm)
    {
        const double* f = gf ? gf->getFontMatrix() : nullptr;
        const QTransform font = f ? QTransform(f[0], f[1], f[2], f[3], f[4], f[5]) : QTransform();
        bool ok = false;
        const QTransform unfont = font.inverted(&ok);
        return QTransform::fromScale(0.01, -0.01) * (ok ? unfont : QTransform()) * ctm;
    }

    // The items glyph `g`'s procedure drew, made into one Composite placed where they were drawn;
    // false when they stay as they are (drawn under effects or with text, shadings or drawings
    // of their own, or clipped in ways the page changed).
    bool placeType3Glyph(const Type3Glyph& g)
    {
        QVector<Item>& items = m_out->items;
        if (m_tooMuch || g.first > items.size())
            return false;
        if (g.first == items.size())
            return true;
        bool ok = false;
        const QTransform toGlyph = g.place.inverted(&ok);
        if (!ok)
            return false;
        const double scale = std::sqrt(std::fabs(toGlyph.determinant()));
        const int outer = g.clips.size();
        Composite c;
        for (int i = g.first; i < items.size(); ++i) {
            Item it = items[i];
            if ((it.kind != Item::Path && it.kind != Item::Image) || it.area >= 0 || it.annot != m_annot
                || it.shading.kind != Shading::None || it.clips.size() < outer)
                return false;
            for (int k = 0; k < outer; ++k)
                if (!(it.clips[k] == g.clips[k]))
                    return false;
            it.clips.remove(0, outer);
            for (QPainterPath& clip : it.clips)
                clip = toGlyph.map(clip);
            QRectF box;
            if (it.kind == Item::Path) {
                it.path = toGlyph.map(it.path);
                it.lineWidth *= scale;
                for (double& d : it.dash)
                    d *= scale;
                it.dashOffset *= scale;
                box = it.path.controlPointRect();
                if (it.stroke) {
                    const double pad = qMax(0.0, it.lineWidth) / 2 * qMax(qBound(1.0, it.miterLimit, 100.0), 1.415);
                    box.adjust(-pad, -pad, pad, pad);
                }
            } else {
                it.matrix = it.matrix * toGlyph;
                box = it.matrix.mapRect(QRectF(0, 0, 1, 1));
            }
            it.annot = -1;
            c.bounds = c.bounds.isNull() ? box : c.bounds.united(box);
            c.items.push_back(std::move(it));
        }
        items.resize(g.first);
        m_composedItems += c.items.size();
        Item use;
        use.kind = Item::Composite;
        use.composite = m_out->composites.size();
        use.matrix = g.place;
        use.clips = g.clips;
        use.annot = m_annot;
        m_out->composites.push_back(std::move(c));
        items.push_back(std::move(use));
        return true;
    }

    // Colour samples of a picture as RGB32, or ARGB32 with colour-key masking.
    QImage readColour(Stream* str, const Sampling& s, GfxImageColorMap* map, const int* maskColors)
    {
        QImage out(s.outWidth(), s.outHeight(), maskColors ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull())
            return out;
        out.fill(0);
        const int comps = map->getNumPixelComps();
        std::vector<unsigned int> rgb(size_t(s.width));
        sampledRows(str, s, comps, map->getBits(), [&](unsigned char* line, int y) {
            map->getRGBLine(line, rgb.data(), s.width);
            QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox) {
                bool keyed = maskColors != nullptr;
                for (int c = 0; keyed && c < comps; ++c) {
                    const int v = line[size_t(x) * comps + c];
                    keyed = v >= maskColors[2 * c] && v <= maskColors[2 * c + 1];
                }
                o[ox] = keyed ? 0u : (0xff000000u | rgb[size_t(x)]);
            }
        });
        return givenUp(s) ? QImage() : out;
    }

    static QImage withAlpha(QImage img, QImage mask)
    {
        if (mask.size() != img.size())
            mask = mask.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img = img.convertToFormat(QImage::Format_ARGB32);
        img.setAlphaChannel(mask);
        return img;
    }

    static QImage applyOpacity(QImage img, double opacity)
    {
        if (opacity >= 1)
            return img;
        img = img.convertToFormat(QImage::Format_ARGB32);
        const int k = qBound(0, int(std::lround(opacity * 255)), 255);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                p[x] = qRgba(qRed(p[x]), qGreen(p[x]), qBlue(p[x]), qAlpha(p[x]) * k / 255);
        }
        return img;
    }

    // A baseline JPEG in grey or RGB that the reader can show as it is: its own bytes.
    bool passJpeg(GfxState* state, Stream* str, GfxImageColorMap* map)
    {
        if (str->getKind() != strDCT || map->getBits() != 8)
            return false;
        const GfxColorSpaceMode mode = map->getColorSpace()->getMode();
        if (mode != csDeviceRGB && mode != csDeviceGray)
            return false;
        for (int i = 0; i < map->getNumPixelComps(); ++i)
            if (map->getDecodeLow(i) != 0 || map->getDecodeHigh(i) != 1)
                return false;
        Stream* raw = str->getNextStream();
        if (!raw)
            return false;
        QByteArray bytes;
        raw->reset();
        unsigned char buf[65536];
        int n;
        while ((n = raw->doGetChars(int(sizeof buf), buf)) > 0) {
            bytes.append(reinterpret_cast<const char*>(buf), n);
            if (bytes.size() > kMaxJpegBytes) {
                raw->close();
                return false;
            }
        }
        raw->close();
        if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8)
            return false;
        addImage(state, bytes, QStringLiteral("JPEG"));
        return true;
    }

    void addImage(GfxState* state, const QByteArray& data, const QString& format)
    {
        if (data.isEmpty())
            return;
        // The picture's row 0 is at the top of the unit square in user space: (u, 1 - v).
        const double* m = state->getCTM();
        Item it;
        it.kind = Item::Image;
        it.matrix = QTransform(m[0], m[1], -m[2], -m[3], m[2] + m[4], m[3] + m[5]);
        it.data = data;
        it.format = format;
        m_run = -1;
        addItem(std::move(it));
    }

    // The kind a PDF annotation is carried as; false for kinds drawn into the page.
    static bool carriedKind(::Annot::AnnotSubtype t, AnnotKind* kind)
    {
        switch (t) {
        case ::Annot::typeText: *kind = AnnotKind::Note; return true;
        case ::Annot::typeFreeText: *kind = AnnotKind::FreeText; return true;
        case ::Annot::typeLine: *kind = AnnotKind::Line; return true;
        case ::Annot::typeSquare: *kind = AnnotKind::Square; return true;
        case ::Annot::typeCircle: *kind = AnnotKind::Circle; return true;
        case ::Annot::typePolygon: *kind = AnnotKind::Polygon; return true;
        case ::Annot::typePolyLine: *kind = AnnotKind::PolyLine; return true;
        case ::Annot::typeHighlight: *kind = AnnotKind::Highlight; return true;
        case ::Annot::typeUnderline: *kind = AnnotKind::Underline; return true;
        case ::Annot::typeSquiggly: *kind = AnnotKind::Squiggly; return true;
        case ::Annot::typeStrikeOut: *kind = AnnotKind::StrikeOut; return true;
        case ::Annot::typeStamp: *kind = AnnotKind::Stamp; return true;
        case ::Annot::typeInk: *kind = AnnotKind::Ink; return true;
        case ::Annot::typeWatermark: *kind = AnnotKind::Watermark; return true;
        default: return false;
        }
    }

    static QString pdfText(const GooString* s)
    {
        if (!s || s->getLength() == 0)
            return QString();
        Unicode* u = nullptr;
        const int len = TextStringToUCS4(s->toStr(), &u);
        const QString r = QString::fromUcs4(reinterpret_cast<const uint*>(u), len);
        gfree(u);
        return r;
    }

    // A PDF date as ISO date and time in UTC; empty when unreadable.
    static QString pdfDate(const GooString* s)
    {
        int year, month, day, hour, minute, second, tzHour, tzMinute;
        char tz;
        if (!s || !parseDateString(s, &year, &month, &day, &hour, &minute, &second, &tz, &tzHour, &tzMinute))
            return QString();
        QDateTime t(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
        if (!t.isValid())
            return QString();
        const int offset = (tzHour * 60 + tzMinute) * 60;
        t = t.addSecs(tz == '+' ? -offset : tz == '-' ? offset : 0);
        return t.toString(Qt::ISODate);
    }

    void beginAnnot(::Annot* annot)
    {
        m_annot = -1;
        m_run = -1;
        m_outlineRun = -1;
        AnnotKind kind;
        const unsigned flags = annot->getFlags();
        if (!carriedKind(annot->getType(), &kind) || (flags & (::Annot::flagHidden | ::Annot::flagNoView))
            || m_out->annots.size() >= kMaxAnnots)
            return;
        double x1, y1, x2, y2;
        annot->getRect(&x1, &y1, &x2, &y2);
        const QRectF rect = m_pageCtm.mapRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
        if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
            || !std::isfinite(rect.height()))
            return;
        Annot a;
        a.kind = kind;
        a.rect = rect;
        a.contents = pdfText(annot->getContents());
        a.modified = pdfDate(annot->getModified());
        if (auto* markup = dynamic_cast<AnnotMarkup*>(annot))
            a.author = pdfText(markup->getLabel());
        a.print = flags & ::Annot::flagPrint;
        a.noZoom = flags & ::Annot::flagNoZoom;
        a.noRotate = flags & ::Annot::flagNoRotate;
        a.readOnly = flags & (::Annot::flagReadOnly | ::Annot::flagLocked);
        m_annot = m_out->annots.size();
        m_out->annots.push_back(a);
    }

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

    int newArea()
    {
        m_areaAnnots << m_annotCalls;
        return m_areaAnnots.size() - 1;
    }

    void restoreEffects(GfxState* state)
    {
        const Effects before = m_effects;
        if (!m_effectStack.isEmpty())
            m_effects = m_effectStack.takeLast();
        m_effects.blend = state && state->getBlendMode() != gfxBlendNormal;
        // A text run goes on only under the same effects.
        if (m_effects.softMask != before.softMask || m_effects.blend != before.blend)
            m_run = -1;
    }

    // Items drawn under a soft mask or a blend mode belong to its area; consecutive ones under the
    // same effect share one.
    void tagEffect(Item* it)
    {
        if (!m_effects.softMask && !m_effects.blend)
            return;
        const QVector<int> key{m_effects.softMask, int(m_effects.blend), m_annotCalls};
        if (m_effectArea < 0 || key != m_effectKey || m_out->items.isEmpty()
            || m_out->items.last().area != m_effectArea) {
            m_effectArea = newArea();
            m_effectKey = key;
        }
        it->area = m_effectArea;
    }

    // A shading Gfx would break into countless small fills: its box within the clip, as an area
    // of its own. True: nothing is left for Gfx to draw.
    bool shadedArea(GfxState* state, QRectF box)
    {
        double x0, y0, x1, y1;
        state->getClipBBox(&x0, &y0, &x1, &y1);
        box &= QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
        box &= QRectF(QPointF(0, 0), m_out->sizeMm);
        if (!(box.width() > 0) || !(box.height() > 0))
            return true;
        Item it;
        it.kind = Item::Path;
        it.path.addRect(box);
        it.area = newArea();
        m_run = -1;
        addItem(std::move(it));
        return true;
    }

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

} // namespace

bool readPageContent(PDFDoc* doc, int page, PageContent* out, const PaintJob& job, QString* error, bool copyXRef,
                     FontCache* fonts)
{
    *out = PageContent();
    if (!doc || page < 1 || page > doc->getNumPages()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页码超出范围");
        return false;
    }
    ContentDevice dev(doc, out, job, fonts);
    doc->displayPageSlice(&dev, page, 25.4, 25.4, 0, false, true, false, -1, -1, -1, -1, &ContentDevice::shouldStop,
                          &dev, &ContentDevice::annotStarts, &dev, copyXRef);
    if (dev.tooMuch()) {
        *out = PageContent();
        out->undrawable = dev.undrawable();
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面绘制的路径过多");
        return false;
    }
    if (job.aborted()) {
        *out = PageContent();
        if (error)
            *error = QCoreApplication::translate("fixdoc", "已取消");
        return false;
    }
    if (!makePictureAreas(doc, page, out, dev.areaAnnotCounts(), job, error, copyXRef)) {
        *out = PageContent();
        return false;
    }
    return true;
}

} // namespace pdfcontent
} // namespace fixdoc
