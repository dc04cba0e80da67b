// Fonts and text of a PDF page read as drawing objects: font programs carried or converted,
// installed faces for fonts without one, glyph outlines, text clips and Type 3 glyphs.
#include "convert/contentdevice.h"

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

} // namespace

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

} // namespace

ContentDevice::ContentDevice(PDFDoc* doc, PageContent* out, const PaintJob& job, FontCache* shared)
    : m_doc(doc), m_out(out), m_job(job),
      m_annotBudget(doc->getBaseStream() ? static_cast<long long>(doc->getBaseStream()->getLength()) : 0),
      m_shared(shared)
{}

ContentDevice::~ContentDevice() = default;

const FontUse& ContentDevice::fontUse(const GfxFont* gf)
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

void ContentDevice::share(const QByteArray& key, const SharedFont& read)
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

void ContentDevice::readFont(const GfxFont* gf, Font* fontOut, FontUse* useOut)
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

int ContentDevice::codesWithText(XRef* xref, GfxFont* gf)
{
    const CharCodeToUnicode* ctu = gf->getToUnicode();
    if (!gf->hasToUnicodeCMap() || !ctu || !identityEncoded(xref, gf))
        return 65536;
    return int(qMin<CharCode>(ctu->getLength(), 65536));
}

bool ContentDevice::identityEncoded(XRef* xref, const GfxFont* gf)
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

bool ContentDevice::readProgram(GfxFont* gf, QByteArray* program, FontUse* use)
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

bool ContentDevice::convertProgram(GfxFont* gf, Font* f, FontUse* use)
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

QMap<uint, quint32> ContentDevice::textGlyphs(GfxFont* gf, const FontUse& fontUse, const unsigned char* data, int len,
                                              bool cid)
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

bool ContentDevice::finishConverted(GfxFont* gf, const unsigned char* data, int len, const QMap<uint, quint32>& cmap,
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

QByteArray ContentDevice::codeMapsOf(XRef* xref, const GfxFont* gf)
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

bool ContentDevice::mapByNames(Gfx8BitFont* gf, const unsigned char* data, int len, FontUse* use)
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

quint32 ContentDevice::glyphOf(const FontUse& use, CharCode code)
{
    if (use.mode != FontUse::Program)
        return 0;
    if (code < CharCode(use.gids.size()))
        return quint32(qMax(0, use.gids[int(code)]));
    return use.identity ? quint32(code) : 0;
}

void ContentDevice::addGlyph(GfxState* state, double x, double y, CharCode code, const Unicode* u, int uLen,
                             const FontUse& use, double dx, double dy)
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

void ContentDevice::addOutline(GfxState* state, CharCode code, double x, double y)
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

void ContentDevice::addToTextClip(GfxState* state, double x, double y, CharCode code, double dx, double dy)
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

QPainterPath ContentDevice::glyphBox(GfxState* state, double dx, double dy)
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

void ContentDevice::addType3Text(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                                 const Unicode* u, int uLen)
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

QTransform ContentDevice::glyphSpace(const GfxFont* gf, const QTransform& ctm)
{
    const double* f = gf ? gf->getFontMatrix() : nullptr;
    const QTransform font = f ? QTransform(f[0], f[1], f[2], f[3], f[4], f[5]) : QTransform();
    bool ok = false;
    const QTransform unfont = font.inverted(&ok);
    return QTransform::fromScale(0.01, -0.01) * (ok ? unfont : QTransform()) * ctm;
}

bool ContentDevice::placeType3Glyph(const Type3Glyph& g)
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

} // namespace pdfcontent
} // namespace fixdoc
