// OpenType fonts made from the Type 1 and bare CFF programs PDF files embed. FreeType reads the
// program; what is written is the sfnt around a CFF table (the program's own, or one made of the
// Type 1 outlines, unhinted), with the tables readers look for.
#include "pdf/pdffontfile.h"

#include <ft2build.h>
#include FT_CID_H
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <poppler_private_export.h>
#include <fofi/FoFiType1C.h>
#include <goo/gmem.h>

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QVector>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

namespace {

// Outline points over all glyphs past which a program is not made into a font: a small
// hostile program can make each of many glyphs huge; its text keeps the glyphs it draws as paths.
const qint64 kMaxPoints = 8000000;

// Keeps the low byte of `v` only, so the wider writers below can pass shifted values without
// masking them first.
void u8(QByteArray& b, int v) { b.append(char(v & 0xff)); }
void u16(QByteArray& b, int v)
{
    u8(b, v >> 8);
    u8(b, v);
}
void u32(QByteArray& b, quint32 v)
{
    u16(b, int(v >> 16));
    u16(b, int(v & 0xffff));
}
// Clamps instead of wrapping: 40000 is written as 32767, where plain truncation would have turned
// it into a negative number.
void i16(QByteArray& b, long v) { u16(b, int(qBound(-32768L, v, 32767L))); }

// ---- CFF ------------------------------------------------------------------

QByteArray cffIndex(const QVector<QByteArray>& items)
{
    // An INDEX is a count, the size of one offset, count + 1 offsets and then the data. An empty
    // one is the two count bytes alone, hence the early return.
    QByteArray out;
    u16(out, items.size());
    if (items.isEmpty())
        return out;
    // Offsets count from the byte before the data, so the first is 1 and the last is 1 plus the
    // data's length. That last one is the largest and decides how many bytes each offset takes.
    quint32 total = 1;
    for (const QByteArray& i : items)
        total += quint32(i.size());
    const int offSize = total <= 0xff ? 1 : total <= 0xffff ? 2 : total <= 0xffffff ? 3 : 4;
    u8(out, offSize);
    const auto off = [&](quint32 v) {
        for (int k = offSize - 1; k >= 0; --k)
            u8(out, int(v >> (8 * k)));
    };
    // Each offset written after the first is the end of one item and the start of the next. Items
    // of 3 and 2 bytes give 1, 4, 6.
    quint32 o = 1;
    off(o);
    for (const QByteArray& i : items)
        off(o += quint32(i.size()));
    for (const QByteArray& i : items)
        out += i;
    return out;
}

// A charstring or DICT operand; `dict` allows the 32-bit form charstrings lack.
void cffNumber(QByteArray& b, long v, bool dict = false)
{
    // The shortest form that holds the value is chosen. 500 takes two bytes: 500 - 108 = 392,
    // written as 247 + 1 = 248 and 136, which reads back as 1 * 256 + 136 + 108. -500 gives 252
    // and 136 by the same steps.
    if (v >= -107 && v <= 107) {
        u8(b, int(v + 139));
    } else if (v >= 108 && v <= 1131) {
        v -= 108;
        u8(b, int((v >> 8) + 247));
        u8(b, int(v));
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        u8(b, int((v >> 8) + 251));
        u8(b, int(v));
    } else if (!dict || (v >= -32768 && v <= 32767)) {
        // Without `dict` every remaining value lands here, and i16 clamps it to 16 bits.
        u8(b, 28);
        i16(b, v);
    } else {
        u8(b, 29);
        u32(b, quint32(qint32(v)));
    }
}

// A DICT operand that always takes five bytes: offsets written before they are known.
void cffOffset(QByteArray& b, qint32 v)
{
    // The size must not depend on the value: the Top DICT is measured with zeros in place of its
    // offsets and then written again with the real ones.
    u8(b, 29);
    u32(b, quint32(v));
}

// A DICT real: the decimal text packed as one nibble a character, ended by 0xf and padded with a
// second 0xf to whole bytes. 1/2048 is "0.00048828125", 13 nibbles and the end mark, so seven
// bytes follow the 30.
void cffReal(QByteArray& b, double v)
{
    const QByteArray s = QByteArray::number(v, 'g', 10);
    QVector<int> nibbles;
    for (int i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            nibbles << c - '0';
        else if (c == '.')
            nibbles << 0xa;
        else if (c == '-')
            nibbles << 0xe;
        else if (c == 'e' || c == 'E') {
            // "e-" has a nibble of its own, so the minus is consumed here; otherwise the next
            // round would add a separate minus sign.
            if (i + 1 < s.size() && s[i + 1] == '-') {
                nibbles << 0xc;
                ++i;
            } else {
                nibbles << 0xb;
                if (i + 1 < s.size() && s[i + 1] == '+')
                    ++i;
            }
        }
    }
    // At least one end nibble is needed even when the digits already fill whole bytes, since a
    // reader stops only at 0xf.
    nibbles << 0xf;
    if (nibbles.size() % 2)
        nibbles << 0xf;
    u8(b, 30);
    for (int i = 0; i < nibbles.size(); i += 2)
        u8(b, nibbles[i] << 4 | nibbles[i + 1]);
}

// A glyph's outline (font units) as a Type 2 charstring, its advance first.
struct CharstringWriter {
    // Type 2 path operators take differences, so `x` and `y` hold the last point in absolute units
    // and every operator must leave them at its end point.
    QByteArray cs;
    long x = 0, y = 0, width = 0;
    bool started = false;

    // The width may only stand before the operands of the first operator, so whichever of moveTo
    // and end comes first writes it and later calls add nothing.
    void begin()
    {
        if (!started)
            cffNumber(cs, width);
        started = true;
    }
    void moveTo(long px, long py)
    {
        begin();
        cffNumber(cs, px - x);
        cffNumber(cs, py - y);
        u8(cs, 21); // rmoveto
        x = px;
        y = py;
    }
    // Does not call begin: a contour opens with a move, which has already written the width.
    void lineTo(long px, long py)
    {
        cffNumber(cs, px - x);
        cffNumber(cs, py - y);
        u8(cs, 5); // rlineto
        x = px;
        y = py;
    }
    void curveTo(long x1, long y1, long x2, long y2, long px, long py)
    {
        // Each pair is relative to the point before it: the first control point to the current
        // point, the second to the first, the end point to the second.
        cffNumber(cs, x1 - x);
        cffNumber(cs, y1 - y);
        cffNumber(cs, x2 - x1);
        cffNumber(cs, y2 - y1);
        cffNumber(cs, px - x2);
        cffNumber(cs, py - y2);
        u8(cs, 8); // rrcurveto
        x = px;
        y = py;
    }
    // A glyph without contours gets its width here, so a space is still a valid charstring with an
    // advance.
    QByteArray end()
    {
        begin();
        u8(cs, 14); // endchar
        return cs;
    }
};

long fu(FT_Pos v) { return long(v); }

// FT_Outline_Decompose calls these four with the CharstringWriter as `user`. A nonzero result
// would stop the walk, so they return 0 throughout.
int ftMoveTo(const FT_Vector* to, void* user)
{
    static_cast<CharstringWriter*>(user)->moveTo(fu(to->x), fu(to->y));
    return 0;
}
int ftLineTo(const FT_Vector* to, void* user)
{
    static_cast<CharstringWriter*>(user)->lineTo(fu(to->x), fu(to->y));
    return 0;
}
int ftConicTo(const FT_Vector* c, const FT_Vector* to, void* user)
{
    auto* w = static_cast<CharstringWriter*>(user);
    // Charstrings have only cubic curves. The same curve as a cubic has its control points two
    // thirds of the way from each end to the quadratic's one: from 0 by 30 to 60 gives 20 and 40.
    // The start is the writer's current point, as FreeType does not pass it.
    const double x0 = w->x, y0 = w->y;
    const long x1 = std::lround(x0 + 2.0 / 3 * (c->x - x0)), y1 = std::lround(y0 + 2.0 / 3 * (c->y - y0));
    const long x2 = std::lround(to->x + 2.0 / 3 * (c->x - to->x)), y2 = std::lround(to->y + 2.0 / 3 * (c->y - to->y));
    w->curveTo(x1, y1, x2, y2, fu(to->x), fu(to->y));
    return 0;
}
int ftCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    static_cast<CharstringWriter*>(user)->curveTo(fu(c1->x), fu(c1->y), fu(c2->x), fu(c2->y), fu(to->x), fu(to->y));
    return 0;
}

// Metrics of one glyph in font units. The defaults stand for a glyph that did not load; `empty`
// keeps a glyph without points out of the font's bounding box and side bearings.
struct GlyphInfo {
    long advance = 0;
    FT_BBox box{0, 0, 0, 0};
    bool empty = true;
};

// A name-keyed CFF of every glyph of `face`, in its order, unhinted; `glyphs` gets their metrics.
QByteArray cffOfFace(FT_Face face, const QByteArray& psName, const QVector<GlyphInfo>& glyphs)
{
    // Called for Type 1 programs, whose glyph order is FreeType's own, so `g` indexes both `face`
    // and `glyphs`. An empty result makes build give up on the font.
    const int n = int(face->num_glyphs);
    if (n + 391 > 65535) // each glyph's name takes a string ID
        return QByteArray();
    QVector<QByteArray> charstrings, strings;
    QByteArray charset;
    u8(charset, 0); // format 0: one SID per glyph after .notdef
    // The last two members, shift and delta, are 0, so the callbacks see coordinates as
    // FT_LOAD_NO_SCALE leaves them: in font units.
    FT_Outline_Funcs funcs{ftMoveTo, ftLineTo, ftConicTo, ftCubicTo, 0, 0};
    qint64 bytes = 0;
    for (int g = 0; g < n; ++g) {
        CharstringWriter w;
        w.width = glyphs[g].advance;
        // A glyph that fails to load keeps its place as a charstring of width and endchar.
        // Skipping it would move every later glyph down by one against the charset, hmtx and the
        // cmap.
        if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &w);
        charstrings << w.end();
        // An INDEX addresses at most 4 GB; far less is a font nobody embeds.
        if ((bytes += charstrings.last().size()) > 256 * 1024 * 1024)
            return QByteArray();
        // Glyph 0 is .notdef, which the charset leaves out by definition, so it takes neither a
        // string nor an ID.
        if (g == 0)
            continue;
        char name[64] = {0};
        // Without a usable name the glyph's number serves, as in "g12", so each glyph still has a
        // string for its ID.
        if (!FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name) != 0 || !name[0])
            qsnprintf(name, sizeof name, "g%d", g);
        // IDs below 391 are CFF's standard strings; the font's own start there in the order of
        // `strings`. The ID must be taken before the name is appended, so the first name gets 391.
        u16(charset, 391 + strings.size());
        strings << QByteArray(name);
    }
    long xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool any = false;
    for (const GlyphInfo& gi : glyphs) {
        if (gi.empty)
            continue;
        // The first glyph with an outline sets the box instead of widening it; starting from the
        // zeros would pull the origin into the box of a font that lies wholly to one side of it.
        xMin = any ? qMin(xMin, gi.box.xMin) : gi.box.xMin;
        yMin = any ? qMin(yMin, gi.box.yMin) : gi.box.yMin;
        xMax = any ? qMax(xMax, gi.box.xMax) : gi.box.xMax;
        yMax = any ? qMax(yMax, gi.box.yMax) : gi.box.yMax;
        any = true;
    }
    // Charstrings store a width as its difference from nominalWidthX. With 0 there, the advance
    // CharstringWriter puts first is the width itself.
    QByteArray priv;
    cffNumber(priv, 0, true);
    u8(priv, 20); // defaultWidthX
    cffNumber(priv, 0, true);
    u8(priv, 21); // nominalWidthX

    const QByteArray header("\x01\x00\x04\x04", 4);
    const QByteArray nameIndex = cffIndex({psName});
    const QByteArray stringIndex = cffIndex(strings);
    const QByteArray gsubrs = cffIndex({});
    const QByteArray charstringIndex = cffIndex(charstrings);
    const auto topDict = [&](qint32 charsetAt, qint32 charstringsAt, qint32 privateAt) {
        QByteArray d;
        for (long v : {xMin, yMin, xMax, yMax})
            cffNumber(d, v, true);
        u8(d, 5); // FontBBox
        // Readers assume 1/1000 when FontMatrix is absent, so it is written only for another em
        // size, such as 1/2048.
        if (face->units_per_EM != 1000 && face->units_per_EM > 0) {
            const double s = 1.0 / face->units_per_EM;
            for (double v : {s, 0.0, 0.0, s, 0.0, 0.0})
                cffReal(d, v);
            u8(d, 12);
            u8(d, 7); // FontMatrix
        }
        cffOffset(d, charsetAt);
        u8(d, 15);
        cffOffset(d, charstringsAt);
        u8(d, 17);
        // Private takes two operands, the size of the dictionary and then its offset.
        cffOffset(d, priv.size());
        cffOffset(d, privateAt);
        u8(d, 18);
        return d;
    };
    // The Top DICT comes before the data it points to, so its size is needed before the offsets
    // are. A trial with zeros has the final size because cffOffset has a fixed width and the other
    // operands do not change.
    const int topSize = cffIndex({topDict(0, 0, 0)}).size();
    // Offsets count from the first byte of the CFF. These sums must follow the same order as the
    // concatenation in the return below.
    const qint32 charsetAt = header.size() + nameIndex.size() + topSize + stringIndex.size() + gsubrs.size();
    const qint32 charstringsAt = charsetAt + charset.size();
    const qint32 privateAt = charstringsAt + charstringIndex.size();
    return header + nameIndex + cffIndex({topDict(charsetAt, charstringsAt, privateAt)}) + stringIndex + gsubrs
           + charset + charstringIndex + priv;
}

// ---- sfnt -----------------------------------------------------------------

QByteArray cmapTable(const QMap<uint, quint32>& cmap)
{
    // Format 4: runs of consecutive code points on consecutive glyphs share a segment.
    struct Seg {
        uint start, end;
        quint32 glyph;
    };
    // `all` becomes the format 12 subtable with the full range; `bmp` becomes format 4, which has
    // 16-bit code points. QMap iterates by ascending key, and the segments must be in that order.
    QVector<Seg> bmp, all;
    for (auto it = cmap.constBegin(); it != cmap.constEnd(); ++it) {
        const uint u = it.key();
        const quint32 g = it.value();
        if (u > 0x10ffff || g > 0xffff)
            continue;
        // U+FFFF stays out of `bmp` because format 4 needs a closing segment there, appended
        // below.
        QVector<Seg>* lists[] = {&all, u < 0xffff ? &bmp : nullptr};
        for (QVector<Seg>* l : lists) {
            if (!l)
                continue;
            // A code point joins the run only if its glyph follows on too. 65, 66, 67 on glyphs 3,
            // 4, 5 make one segment; 68 on glyph 9 starts another.
            if (!l->isEmpty() && l->last().end + 1 == u && l->last().glyph + (u - l->last().start) == g)
                l->last().end = u;
            else
                l->append(Seg{u, u, g});
        }
    }
    // The subtable's length is a 16-bit field: 8000 segments and the closing one take 16 + 8 *
    // 8001 = 64024 bytes. The highest code points are dropped here, but the format 12 subtable
    // still maps them.
    while (bmp.size() > 8000) // a format 4 subtable holds 64 KB
        bmp.removeLast();
    bmp.append(Seg{0xffff, 0xffff, 0});
    QByteArray f4;
    const int segs = bmp.size();
    // The largest power of two within the segment count and its exponent, for the binary search
    // fields. Five segments give 4 and 2, hence 8, 2 and a remaining 2.
    int pow = 1, sel = 0;
    while (pow * 2 <= segs) {
        pow *= 2;
        ++sel;
    }
    u16(f4, 4);
    u16(f4, 16 + 8 * segs);
    u16(f4, 0);
    u16(f4, segs * 2);
    u16(f4, pow * 2);
    u16(f4, sel);
    u16(f4, (segs - pow) * 2);
    for (const Seg& s : bmp)
        u16(f4, int(s.end));
    u16(f4, 0);
    for (const Seg& s : bmp)
        u16(f4, int(s.start));
    // The delta is added to a code point modulo 65536. Code 65 on glyph 3 stores 0xFFC2, and 65 +
    // 0xFFC2 = 0x10003 leaves 3. The closing segment's 1 takes 0xFFFF to glyph 0.
    for (int i = 0; i < segs; ++i)
        u16(f4, i + 1 == segs ? 1 : int((bmp[i].glyph - bmp[i].start) & 0xffff));
    // A zero range offset means the glyph comes from the delta alone, so no glyph array follows.
    for (int i = 0; i < segs; ++i)
        u16(f4, 0);

    QByteArray f12;
    u16(f12, 12);
    u16(f12, 0);
    u32(f12, quint32(16 + 12 * all.size()));
    u32(f12, 0);
    u32(f12, quint32(all.size()));
    for (const Seg& s : all) {
        u32(f12, s.start);
        u32(f12, s.end);
        u32(f12, s.glyph);
    }

    // The header is 4 bytes and each of the two records 8, so format 4 starts at 20 and format 12
    // right after it. The records must stay sorted by platform and encoding.
    QByteArray t;
    u16(t, 0);
    u16(t, 2);
    u16(t, 3);
    u16(t, 1);
    u32(t, 4 + 16);
    u16(t, 3);
    u16(t, 10);
    u32(t, quint32(4 + 16 + f4.size()));
    return t + f4 + f12;
}

QByteArray nameTable(const QString& family, const QString& style, const QByteArray& psName)
{
    // Kept in ascending order of name ID, which the table requires of its records.
    const QList<QPair<int, QString>> names = {{1, family},
                                              {2, style},
                                              {3, QString::fromLatin1(psName)},
                                              {4, family + QLatin1Char(' ') + style},
                                              {6, QString::fromLatin1(psName)}};
    QByteArray records, strings;
    for (const auto& n : names) {
        QByteArray s;
        // Windows names are big-endian UTF-16, two bytes for each QChar, so the length recorded
        // below is in bytes.
        for (const QChar c : n.second)
            u16(s, c.unicode());
        u16(records, 3);
        u16(records, 1);
        u16(records, 0x409);
        u16(records, n.first);
        u16(records, s.size());
        // The offset is relative to the string area, so it must be taken before `s` is appended.
        u16(records, strings.size());
        strings += s;
    }
    QByteArray t;
    u16(t, 0);
    u16(t, names.size());
    u16(t, 6 + records.size());
    return t + records + strings;
}

// The sum of big-endian 32-bit words modulo 2^32, with missing bytes at the end read as zero: 5
// bytes count as two words.
quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    const int n = (data.size() + 3) / 4;
    for (int i = 0; i < n; ++i) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k) {
            const int at = i * 4 + k;
            v = v << 8 | (at < data.size() ? quint8(data[at]) : 0u);
        }
        sum += v;
    }
    return sum;
}

// Lays out the directory and the tables, then fills in the checksum of the whole font. The
// directory has to be sorted by tag, which QMap's key order gives. The adjustment field in `head`
// must come in as zero, because the sums are taken over it.
QByteArray sfnt(const QMap<QByteArray, QByteArray>& tables, const QByteArray& version = "OTTO")
{
    const int n = tables.size();
    // Binary search fields for the directory: nine tables give 8 and 3, so 128, 3 and 144 - 128 =
    // 16.
    int pow = 1, sel = 0;
    while (pow * 2 <= n) {
        pow *= 2;
        ++sel;
    }
    QByteArray out(version);
    u16(out, n);
    u16(out, pow * 16);
    u16(out, sel);
    u16(out, n * 16 - pow * 16);
    QByteArray body;
    int headAt = -1;
    const int dataStart = 12 + 16 * n;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
        out += it.key();
        u32(out, checksum(it.value()));
        if (it.key() == "head")
            headAt = dataStart + body.size();
        u32(out, quint32(dataStart + body.size()));
        // The length is the one without padding; the zeros added after the table only bring the
        // next one to a multiple of four.
        u32(out, quint32(it.value().size()));
        body += it.value();
        while (body.size() % 4)
            body += '\0';
    }
    out += body;
    if (headAt >= 0) {
        // Done last, as the sum covers the finished directory and all tables. The adjustment at
        // byte 8 of `head` makes the whole font add up to the constant.
        const quint32 adjust = 0xB1B0AFBAu - checksum(out);
        for (int k = 0; k < 4; ++k)
            out[headAt + 8 + k] = char(adjust >> (24 - 8 * k));
    }
    return out;
}

// Keeps ASCII letters, digits and hyphens, so "Times New" becomes "TimesNew". A family with none
// of these, such as one in Cyrillic, becomes "Font", as the name must not be empty.
QByteArray postScriptName(const QString& family)
{
    QByteArray ps;
    for (const QChar c : family)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-')))
            ps += char(c.unicode());
    return ps.isEmpty() ? QByteArray("Font") : ps.left(63);
}

// FreeType measures the glyphs, the CFF is made or taken over, and the tables are filled from
// both. An empty result means no font could be made. FreeType does not copy `program`, so it must
// outlive `face`, and each way out releases the face before the library.
QByteArray build(const QByteArray& program, bool type1, const QMap<uint, quint32>& cmap, const OpenTypeNames& names)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return QByteArray();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.constData()), FT_Long(program.size()), 0,
                           &face)
        || face->num_glyphs < 1 || face->num_glyphs > 65535 || !FT_IS_SCALABLE(face)) {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return QByteArray();
    }
    // The glyphs in the order of the program's charstrings; FreeType numbers those of a bare
    // CID-keyed CFF by CID.
    int n = int(face->num_glyphs);
    QVector<FT_UInt> ftIndex;
    if (!type1) {
        const std::unique_ptr<FoFiType1C> ff(
            FoFiType1C::make(reinterpret_cast<const unsigned char*>(program.constData()), program.size()));
        // The count comes from the CFF itself, since for a CID-keyed program FreeType's count is
        // one of CIDs and not of charstrings.
        n = ff ? ff->getNumGlyphs() : 0;
        if (n < 1 || n > 65535) {
            FT_Done_Face(face);
            FT_Done_FreeType(lib);
            return QByteArray();
        }
        ftIndex.resize(n);
        for (int g = 0; g < n; ++g)
            ftIndex[g] = FT_UInt(g);
        FT_Bool cidKeyed = 0;
        if (FT_Get_CID_Is_Internally_CID_Keyed(face, &cidKeyed) == 0 && cidKeyed) {
            int cids = 0;
            int* map = ff->getCIDToGIDMap(&cids);
            // Inverts the map: if CID 40 is glyph 7, ftIndex[7] becomes 40. Glyph 0 keeps index 0,
            // and glyphs without a CID keep their own number.
            for (int cid = 1; map && cid < cids; ++cid)
                if (map[cid] > 0 && map[cid] < n)
                    ftIndex[map[cid]] = FT_UInt(cid);
            gfree(map);
        }
    } else {
        ftIndex.resize(n);
        for (int g = 0; g < n; ++g)
            ftIndex[g] = FT_UInt(g);
    }
    const int upm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    QVector<GlyphInfo> glyphs(n);
    long advanceMax = 0, minLsb = 0, minRsb = 0, xMaxExtent = 0, widthSum = 0;
    int widthCount = 0;
    FT_BBox all{0, 0, 0, 0};
    bool any = false;
    qint64 points = 0;
    // Stops measuring once the points pass the limit. The metrics are then incomplete, but the
    // same test below leaves `cff` empty, so no font is built from them.
    for (int g = 0; g < n && points <= kMaxPoints; ++g) {
        GlyphInfo& gi = glyphs[g];
        if (FT_Load_Glyph(face, ftIndex[g], FT_LOAD_NO_SCALE) != 0)
            continue;
        points += face->glyph->format == FT_GLYPH_FORMAT_OUTLINE ? face->glyph->outline.n_points : 0;
        gi.advance = face->glyph->metrics.horiAdvance;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
            FT_Outline_Get_CBox(&face->glyph->outline, &gi.box);
            gi.empty = false;
        }
        advanceMax = qMax(advanceMax, gi.advance);
        if (gi.advance > 0) {
            // Only positive advances enter the average width, so combining marks with none do not
            // lower it.
            widthSum += gi.advance;
            ++widthCount;
        }
        if (gi.empty)
            continue;
        // With an advance of 600 and a box from 50 to 540, the bearings are 50 on the left and 60
        // on the right. The latter is negative when the outline runs past the advance.
        const long lsb = gi.box.xMin, rsb = gi.advance - gi.box.xMax;
        minLsb = any ? qMin(minLsb, lsb) : lsb;
        minRsb = any ? qMin(minRsb, rsb) : rsb;
        xMaxExtent = qMax(xMaxExtent, long(gi.box.xMax));
        all = any ? FT_BBox{qMin(all.xMin, gi.box.xMin), qMin(all.yMin, gi.box.yMin), qMax(all.xMax, gi.box.xMax),
                            qMax(all.yMax, gi.box.yMax)}
                  : gi.box;
        any = true;
    }
    const QString family = names.family.isEmpty() ? QStringLiteral("Font") : names.family;
    const QString style = names.bold && names.italic ? QStringLiteral("Bold Italic")
                          : names.bold               ? QStringLiteral("Bold")
                          : names.italic             ? QStringLiteral("Italic")
                                                     : QStringLiteral("Regular");
    const QByteArray psName =
        postScriptName(family) + (style == QLatin1String("Regular") ? QByteArray() : "-" + postScriptName(style));
    QMap<QByteArray, QByteArray> tables;
    // A CFF program goes in byte for byte, which is why the metrics were gathered in the order of
    // its charstrings.
    const QByteArray cff = points > kMaxPoints ? QByteArray() : type1 ? cffOfFace(face, psName, glyphs) : program;
    if (cff.isEmpty()) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return QByteArray();
    }
    tables.insert("CFF ", cff);
    // A program that states no ascender or descender gets the extremes of its outlines.
    const long ascender = face->ascender ? face->ascender : all.yMax;
    const long descender = face->descender ? face->descender : all.yMin;

    QByteArray head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    // The checksum adjustment, left zero for sfnt to fill in.
    u32(head, 0);
    u32(head, 0x5F0F3CF5);
    u16(head, 3);
    u16(head, upm);
    for (int i = 0; i < 4; ++i)
        u32(head, 0);
    for (long v : {long(all.xMin), long(all.yMin), long(all.xMax), long(all.yMax)})
        i16(head, v);
    // Bold and italic are recorded here and again in OS/2, with different bits; the two must
    // agree.
    u16(head, (names.bold ? 1 : 0) | (names.italic ? 2 : 0));
    u16(head, 8);
    i16(head, 2);
    i16(head, 0);
    i16(head, 0);
    tables.insert("head", head);

    QByteArray hhea;
    u32(hhea, 0x00010000);
    i16(hhea, ascender);
    i16(hhea, descender);
    i16(hhea, 0);
    u16(hhea, int(qMin(advanceMax, 65535L)));
    i16(hhea, minLsb);
    i16(hhea, minRsb);
    i16(hhea, xMaxExtent);
    i16(hhea, 1);
    // Caret run and offset, four reserved, the metric format: numberOfHMetrics ends the 36 bytes.
    for (int i = 0; i < 7; ++i)
        i16(hhea, 0);
    u16(hhea, n);
    tables.insert("hhea", hhea);

    // One full entry for each glyph, matching the count `n` that ends hhea.
    QByteArray hmtx;
    for (const GlyphInfo& gi : glyphs) {
        u16(hmtx, int(qBound(0L, gi.advance, 65535L)));
        i16(hmtx, gi.empty ? 0 : gi.box.xMin);
    }
    tables.insert("hmtx", hmtx);

    // Version 0.5, the form for CFF outlines, holds nothing but the glyph count.
    QByteArray maxp;
    u32(maxp, 0x00005000);
    u16(maxp, n);
    tables.insert("maxp", maxp);

    tables.insert("name", nameTable(family, style, psName));

    QByteArray os2;
    u16(os2, 4);
    // With no glyph of positive width, half an em stands in for the average.
    i16(os2, widthCount ? widthSum / widthCount : upm / 2);
    u16(os2, names.bold ? 700 : 400);
    u16(os2, 5);
    u16(os2, 0); // fsType: installable
    for (long v : {upm * 65 / 100, upm * 60 / 100, 0, upm * 7 / 100, upm * 65 / 100, upm * 60 / 100, 0, upm * 48 / 100,
                   upm * 5 / 100, upm * 25 / 100})
        i16(os2, v);
    i16(os2, 0);
    for (int i = 0; i < 10; ++i)
        u8(os2, 0);
    for (int i = 0; i < 4; ++i)
        u32(os2, 0);
    os2 += "PDF ";
    // The regular bit, 0x40, may only be set when neither bold nor italic is.
    u16(os2, names.bold || names.italic ? (names.italic ? 1 : 0) | (names.bold ? 0x20 : 0) : 0x40);
    // These fields have 16 bits, so code points beyond them are given as 0xFFFF.
    u16(os2, cmap.isEmpty() ? 0 : int(qMin(cmap.firstKey(), 0xffffu)));
    u16(os2, cmap.isEmpty() ? 0 : int(qMin(cmap.lastKey(), 0xffffu)));
    i16(os2, ascender);
    i16(os2, descender);
    i16(os2, 0);
    u16(os2, int(qBound(0L, qMax(ascender, long(all.yMax)), 65535L)));
    // The descent here is a positive distance: a descender of -200 and a lowest point of -250 give
    // 250.
    u16(os2, int(qBound(0L, -qMin(descender, long(all.yMin)), 65535L)));
    u32(os2, 1);
    u32(os2, 0);
    i16(os2, upm / 2);
    i16(os2, upm * 7 / 10);
    u16(os2, 0);
    u16(os2, 32);
    u16(os2, 1);
    tables.insert("OS/2", os2);

    QByteArray post;
    // Version 3 holds no glyph names, so the table ends after its fixed fields.
    u32(post, 0x00030000);
    u32(post, 0);
    i16(post, -upm / 10);
    i16(post, upm / 20);
    for (int i = 0; i < 5; ++i)
        u32(post, 0);
    tables.insert("post", post);

    tables.insert("cmap", cmapTable(cmap));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return sfnt(tables);
}

} // namespace

QByteArray openTypeFont(const QByteArray& program, bool type1, const QMap<uint, quint32>& cmap,
                        const OpenTypeNames& names)
{
    // Pages are read one by one and each meets the same fonts: a font is made once.
    static QMutex lock;
    static QHash<QByteArray, QByteArray> made;
    static qint64 madeBytes = 0;
    // The key covers everything that shapes the result, since the same program with another cmap
    // or other names is a different font.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(program);
    h.addData(type1 ? "1" : "0");
    for (auto it = cmap.constBegin(); it != cmap.constEnd(); ++it) {
        const quint32 pair[2] = {it.key(), it.value()};
        h.addData(reinterpret_cast<const char*>(pair), sizeof pair);
    }
    h.addData(names.family.toUtf8() + (names.bold ? "b" : "") + (names.italic ? "i" : ""));
    const QByteArray key = h.result();
    {
        QMutexLocker l(&lock);
        const auto it = made.constFind(key);
        if (it != made.constEnd())
            return it.value();
    }
    // Built without holding the lock, so a slow font does not stop other threads. Two threads may
    // build the same font at once; the later insert then replaces an equal value. An empty result
    // is kept too, so a program that failed is not tried again.
    const QByteArray font = build(program, type1, cmap, names);
    QMutexLocker l(&lock);
    // The cache is dropped as a whole when it would pass 64 MB. Fonts already handed out stay
    // valid, as a QByteArray shares its data by reference count.
    if (madeBytes + font.size() > 64 * 1024 * 1024) {
        made.clear();
        madeBytes = 0;
    }
    made.insert(key, font);
    madeBytes += font.size();
    return font;
}

namespace {

// The caller must make sure that four bytes from `at` lie within `b`.
quint32 be32(const QByteArray& b, int at)
{
    quint32 v = 0;
    for (int k = 0; k < 4; ++k)
        v = v << 8 | quint8(b[at + k]);
    return v;
}

// The tables of the sfnt `program` by tag; false when its directory does not fit in it.
bool sfntTables(const QByteArray& program, QMap<QByteArray, QByteArray>* tables)
{
    // The header takes 12 bytes. A collection begins with "ttcf" and has a list of fonts where a
    // single font has its directory.
    if (program.size() < 12 || program.startsWith("ttcf"))
        return false;
    const int n = int(be32(program, 4) >> 16);
    if (n <= 0 || 12 + 16 * n > program.size())
        return false;
    for (int i = 0; i < n; ++i) {
        const int at = 12 + 16 * i;
        const quint32 offset = be32(program, at + 8), length = be32(program, at + 12);
        // The offset is tested first so that the unsigned subtraction cannot wrap; adding offset
        // and length instead could overflow and pass.
        if (offset > quint32(program.size()) || length > quint32(program.size()) - offset)
            return false;
        tables->insert(program.mid(at, 4), program.mid(int(offset), int(length)));
    }
    return true;
}

} // namespace

// `tag` must have all four characters, padding included, as in "CFF ". A program whose directory
// cannot be read counts as having no table.
bool hasTable(const QByteArray& program, const char* tag)
{
    QMap<QByteArray, QByteArray> tables;
    return sfntTables(program, &tables) && tables.contains(QByteArray(tag));
}

// Returns the program unchanged unless it is a readable sfnt with `glyf` outlines, a `head` long
// enough to hold the adjustment, and no cmap yet. An empty `cmap` also changes nothing.
QByteArray withCmap(const QByteArray& program, const QMap<uint, quint32>& cmap)
{
    QMap<QByteArray, QByteArray> tables;
    if (cmap.isEmpty() || !sfntTables(program, &tables) || tables.contains("cmap") || !tables.contains("glyf")
        || tables.value("head").size() < 12)
        return program;
    tables.insert("cmap", cmapTable(cmap));
    // The whole file's checksum is worked out anew.
    QByteArray& head = tables["head"];
    // sfnt sums over this field, so the old adjustment has to be cleared or the new one would be
    // wrong.
    for (int k = 8; k < 12; ++k)
        head[k] = '\0';
    // The first four bytes are passed on because the default "OTTO" announces CFF outlines, while
    // this font has `glyf`.
    return sfnt(tables, program.left(4));
}

} // namespace pdfcontent
} // namespace fixdoc
