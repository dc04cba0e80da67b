#include "convert/pdfoutput.h"
#include "fonts/fonts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMap>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <hb-ot.h>
#include <hb.h>

namespace fixdoc {

namespace {

thread_local PdfOutput* t_current = nullptr;

// Glyphs of one font compared before its copy in Qt's font database writes them: the same
// outlines at the same index tell that it is the font the engine draws with.
const int kGlyphsCompared = 3;

// `pdf` with every stream object in `objects` replaced by what `change` makes of its data
// (uncompressed) and every other object there by what `changeObject` makes of it; `pdf` itself
// when one cannot be read. The writer's own layout (one object per "N 0 obj", a classic
// cross-reference table) is assumed.
QByteArray rewriteObjects(const QByteArray& pdf, const QSet<int>& objects,
                          const std::function<QByteArray(int, const QByteArray&)>& change,
                          const std::function<QByteArray(int, const QByteArray&)>& changeObject)
{
    const QString latin = QString::fromLatin1(pdf.constData(), pdf.size()); // NULs included
    const QRegularExpression objStart(QStringLiteral("(?:^|[\\r\\n])(\\d+) 0 obj"));
    QByteArray out;
    QMap<int, qint64> offsets;
    int pos = 0;
    auto m = objStart.match(latin, pos);
    if (!m.hasMatch())
        return pdf;
    out = pdf.left(m.capturedStart(1));
    while (m.hasMatch()) {
        const int num = m.captured(1).toInt();
        const int start = m.capturedStart(1);
        int end = pdf.indexOf("endobj", start);
        if (end < 0)
            return pdf;
        end += 6;
        QByteArray obj = pdf.mid(start, end - start);
        if (objects.contains(num) && !obj.contains("stream")) {
            obj = changeObject(num, obj);
        } else if (objects.contains(num)) {
            const int s0 = obj.indexOf("stream");
            const int e0 = obj.lastIndexOf("endstream");
            if (s0 < 0 || e0 < s0)
                return pdf;
            int dataStart = s0 + 6;
            if (obj.mid(dataStart, 2) == "\r\n")
                dataStart += 2;
            else if (obj.at(dataStart) == '\n')
                ++dataStart;
            QByteArray dict = obj.left(s0);
            // The length is written in the dictionary or (for pictures) as an object of its own.
            const QRegularExpression len(QStringLiteral("/Length\\s+(\\d+)(\\s+0\\s+R)?"));
            const auto lm = len.match(QString::fromLatin1(dict));
            int length = lm.hasMatch() ? lm.captured(1).toInt() : -1;
            if (lm.hasMatch() && !lm.captured(2).isEmpty()) {
                const QRegularExpression value(
                    QStringLiteral("(?:^|[\\r\\n])%1 0 obj\\s*(\\d+)\\s*endobj").arg(length));
                const auto vm = value.match(latin);
                length = vm.hasMatch() ? vm.captured(1).toInt() : -1;
            }
            if (length < 0 || dataStart + length > e0)
                return pdf;
            const QByteArray raw = obj.mid(dataStart, length);
            const bool flate = dict.contains("/FlateDecode");
            QByteArray text = raw;
            if (flate) {
                QByteArray prefixed(4, '\0');
                const quint32 guess = quint32(qMax(1024, raw.size() * 16));
                prefixed[0] = char(guess >> 24);
                prefixed[1] = char(guess >> 16);
                prefixed[2] = char(guess >> 8);
                prefixed[3] = char(guess);
                text = qUncompress(prefixed + raw);
                if (text.isEmpty())
                    return pdf;
            }
            QByteArray data = change(num, text);
            if (flate)
                data = qCompress(data).mid(4);
            dict.replace(lm.capturedStart(), lm.capturedLength(), "/Length " + QByteArray::number(data.size()));
            obj = dict + "stream\n" + data + "\nendstream\nendobj";
        }
        if (!out.endsWith('\n'))
            out += '\n';
        offsets[num] = out.size();
        out += obj;
        pos = end;
        m = objStart.match(latin, pos);
    }
    const int trailer = pdf.indexOf("trailer", pos);
    const int startxref = pdf.indexOf("startxref", trailer);
    if (trailer < 0 || startxref < 0)
        return pdf;
    out += '\n';
    const qint64 xref = out.size();
    const int count = offsets.isEmpty() ? 1 : offsets.lastKey() + 1;
    out += "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int i = 1; i < count; ++i)
        out += offsets.contains(i) ? QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n"
                                   : QByteArray("0000000000 65535 f \n");
    out += pdf.mid(trailer, startxref - trailer);
    out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QString fromHex(const QByteArray& hex)
{
    QString s;
    for (int i = 0; i + 4 <= hex.size(); i += 4)
        s += QChar(ushort(hex.mid(i, 4).toUInt(nullptr, 16)));
    return s;
}

QByteArray toHex(const QString& s)
{
    QByteArray out;
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// A ToUnicode map's entries (its ranges and single codes), code -> text.
QMap<uint, QString> readCMap(const QByteArray& cmap)
{
    QMap<uint, QString> codes;
    const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    const QString text = QString::fromLatin1(cmap);
    const QRegularExpression section(QStringLiteral("begin(bfrange|bfchar)(.*?)endbf"),
                                     QRegularExpression::DotMatchesEverythingOption);
    for (auto s = section.globalMatch(text); s.hasNext();) {
        const auto sm = s.next();
        const QString body = sm.captured(2);
        if (sm.captured(1) == QLatin1String("bfchar")) {
            for (auto it = single.globalMatch(body); it.hasNext();) {
                const auto e = it.next();
                codes.insert(e.captured(1).toUInt(nullptr, 16), fromHex(e.captured(2).toLatin1()));
            }
            continue;
        }
        for (auto it = range.globalMatch(body); it.hasNext();) {
            const auto e = it.next();
            const uint lo = e.captured(1).toUInt(nullptr, 16), hi = e.captured(2).toUInt(nullptr, 16);
            if (hi < lo || hi - lo > 0xFFFF)
                continue;
            const QString target = e.captured(3);
            if (target.startsWith(QLatin1Char('['))) {
                uint code = lo;
                for (auto h = hex.globalMatch(target); h.hasNext() && code <= hi; ++code)
                    codes.insert(code, fromHex(h.next().captured(1).toLatin1()));
            } else {
                QString first = fromHex(target.mid(1, target.size() - 2).toLatin1());
                if (first.isEmpty())
                    continue;
                for (uint code = lo; code <= hi; ++code) {
                    QString t = first;
                    t[t.size() - 1] = QChar(ushort(first.back().unicode() + (code - lo)));
                    codes.insert(code, t);
                }
            }
        }
    }
    return codes;
}

// `cmap` with its entries put anew as single codes, each text changed by `meant`.
QByteArray rewriteCMap(const QByteArray& cmap, const QHash<ushort, QString>& meant)
{
    const int first = cmap.indexOf("beginbf");
    const int lastRange = cmap.lastIndexOf("endbfrange"), lastChar = cmap.lastIndexOf("endbfchar");
    if (first < 0 || qMax(lastRange, lastChar) < first)
        return cmap;
    const int head = cmap.lastIndexOf('\n', first) + 1;
    const int tail = lastRange > lastChar ? lastRange + 10 : lastChar + 9;
    QMap<uint, QString> codes = readCMap(cmap);
    for (auto it = codes.begin(); it != codes.end(); ++it)
        if (it->size() == 1 && meant.contains(it->at(0).unicode()))
            *it = meant.value(it->at(0).unicode());
    QByteArray body;
    QByteArray block;
    int n = 0;
    auto flush = [&] {
        if (n)
            body += QByteArray::number(n) + " beginbfchar\n" + block + "endbfchar\n";
        block.clear();
        n = 0;
    };
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) {
        block += '<' + QByteArray::number(it.key(), 16).rightJustified(4, '0').toUpper() + "> <" + toHex(*it) + ">\n";
        if (++n == 100)
            flush();
    }
    flush();
    return cmap.left(head) + body + cmap.mid(tail);
}

// The size and colour components a JPEG file's frame header gives; false when none is found.
bool jpegFrame(const QByteArray& jpeg, QSize* size, int* components)
{
    const auto* b = reinterpret_cast<const uchar*>(jpeg.constData());
    const int n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    int i = 2;
    while (i + 9 < n) {
        if (b[i] != 0xFF)
            return false;
        const uchar marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int length = (b[i + 2] << 8) | b[i + 3];
        // Baseline, extended and progressive Huffman frames: what PDF readers' DCT decoders take.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            *size = QSize((b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6]);
            *components = b[i + 9];
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return false;
        i += 2 + length;
    }
    return false;
}

// Private-use code points given to glyphs a font's character map does not reach, so that the
// writer's map names them and the code can be changed for the text drawn.
const ushort kFirstUnmapped = 0xE000, kLastUnmapped = 0xF8FF;

void putU16(QByteArray* out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out->append(b, 2);
}

void putU32(QByteArray* out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out->append(b, 4);
}

// A name table naming the family `family` (and the PostScript name `postscript`).
QByteArray nameTable(const QString& family, const QString& postscript)
{
    const QStringList names{family, QStringLiteral("Regular"), family, postscript};
    const quint16 ids[] = {1, 2, 4, 6};
    QByteArray head, strings;
    putU16(&head, 0);
    putU16(&head, quint16(names.size()));
    putU16(&head, quint16(6 + 12 * names.size()));
    for (int i = 0; i < names.size(); ++i) {
        putU16(&head, 3);
        putU16(&head, 1);
        putU16(&head, 0x409);
        putU16(&head, ids[i]);
        putU16(&head, quint16(names[i].size() * 2));
        putU16(&head, quint16(strings.size()));
        for (QChar c : names[i])
            putU16(&strings, c.unicode());
    }
    return head + strings;
}

// Face `index` of `program` (TrueType or OpenType) named `family`, with a Unicode character map that also
// reaches every glyph its own map does not, at code points from *next on (moved past those it
// takes); empty when HarfBuzz cannot read it.
QByteArray embeddableProgram(const QByteArray& program, int index, const QString& family, ushort* next)
{
    hb_blob_t* blob =
        hb_blob_create(program.constData(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, unsigned(index));
    hb_blob_destroy(blob);
    const unsigned glyphs = hb_face_get_glyph_count(face);
    QMap<quint32, quint32> map; // code point -> glyph
    QSet<quint32> reached;
    if (glyphs > 0) {
        hb_font_t* font = hb_font_create(face);
        hb_set_t* codes = hb_set_create();
        hb_face_collect_unicodes(face, codes);
        for (hb_codepoint_t u = HB_SET_VALUE_INVALID; hb_set_next(codes, &u);) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(font, u, &g) && g) {
                map.insert(u, g);
                reached.insert(g);
            }
        }
        hb_set_destroy(codes);
        // Glyphs that draw something (subsets keeping every index leave the rest empty).
        for (quint32 g = 1; g < glyphs && *next <= kLastUnmapped; ++g) {
            hb_glyph_extents_t ink{};
            if (reached.contains(g) || !hb_font_get_glyph_extents(font, g, &ink) || !ink.width || !ink.height)
                continue;
            while (*next < kLastUnmapped && map.contains(*next))
                ++*next;
            if (map.contains(*next))
                break;
            map.insert((*next)++, g);
        }
        hb_font_destroy(font);
    }
    char psName[128] = "";
    unsigned psLength = sizeof psName;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &psLength, psName);
    // One (3,10) format 12 table, a group per code point.
    QByteArray cmap;
    putU16(&cmap, 0);
    putU16(&cmap, 1);
    putU16(&cmap, 3);
    putU16(&cmap, 10);
    putU32(&cmap, 12);
    putU16(&cmap, 12);
    putU16(&cmap, 0);
    putU32(&cmap, quint32(16 + 12 * map.size()));
    putU32(&cmap, 0);
    putU32(&cmap, quint32(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        putU32(&cmap, it.key());
        putU32(&cmap, it.key());
        putU32(&cmap, it.value());
    }
    hb_face_t* builder = hb_face_builder_create();
    hb_tag_t tags[64];
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        if (tags[i] == HB_TAG('c', 'm', 'a', 'p') || tags[i] == HB_TAG('n', 'a', 'm', 'e'))
            continue;
        hb_blob_t* table = hb_face_reference_table(face, tags[i]);
        hb_face_builder_add_table(builder, tags[i], table);
        hb_blob_destroy(table);
    }
    hb_blob_t* ours =
        hb_blob_create(cmap.constData(), unsigned(cmap.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    hb_face_builder_add_table(builder, HB_TAG('c', 'm', 'a', 'p'), ours);
    hb_blob_destroy(ours);
    const QByteArray names = nameTable(family, psLength ? QString::fromUtf8(psName) : family);
    hb_blob_t* named =
        hb_blob_create(names.constData(), unsigned(names.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    hb_face_builder_add_table(builder, HB_TAG('n', 'a', 'm', 'e'), named);
    hb_blob_destroy(named);
    hb_blob_t* built = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* data = hb_blob_get_data(built, &length);
    const QByteArray out = glyphs > 0 && count < 64 && length ? QByteArray(data, int(length)) : QByteArray();
    hb_blob_destroy(built);
    hb_face_destroy(builder);
    hb_face_destroy(face);
    return out;
}

QImage thumbnail(const QImage& img)
{
    return img.convertToFormat(QImage::Format_RGB32).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Whether two thumbnails show the same picture, give or take a JPEG's rounding.
bool samePicture(const QImage& a, const QImage& b)
{
    qint64 diff = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diff += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return diff <= 16 * 16 * 3 * 6;
}

} // namespace

struct PdfOutput::Font {
    QRawFont raw;
    bool usable = false;
    // The engine's outlines are drawn and the text written hidden: glyphs the engine emboldens or
    // slants, programs their makers keep from embedding (the writer would leave them out).
    bool outlined = false;
    int compared = 0;              // glyphs found the same in both copies
    QHash<quint32, ushort> lowest; // glyph -> the lowest code point that shows it
    bool lowestRead = false;

    // The code point the writer's map gives `glyph`: the lowest that shows it; 0: none.
    ushort lowestFor(quint32 glyph)
    {
        if (!lowestRead) {
            lowestRead = true;
            QVector<QChar> chars;
            for (uint u = 1; u < 0x10000; ++u)
                if (u < 0xD800 || u > 0xDFFF)
                    chars << QChar(ushort(u));
            QVector<quint32> glyphs(chars.size());
            int n = glyphs.size();
            if (raw.glyphIndexesForChars(chars.constData(), chars.size(), glyphs.data(), &n))
                for (int i = 0; i < n && i < chars.size(); ++i)
                    if (glyphs[i] && !lowest.contains(glyphs[i]))
                        lowest.insert(glyphs[i], chars[i].unicode());
        }
        return lowest.value(glyph, 0);
    }
};

PdfOutput::PdfOutput() : m_nextUnmapped(kFirstUnmapped), m_outer(t_current) { t_current = this; }

PdfOutput::~PdfOutput()
{
    t_current = m_outer;
    // The fonts are let go before their programs leave the database.
    for (const auto& f : qAsConst(m_fonts))
        f->raw = QRawFont();
    for (Added& a : m_added) {
        a.raw = QRawFont();
        if (a.id >= 0)
            QFontDatabase::removeApplicationFont(a.id);
    }
}

PdfOutput* PdfOutput::current() { return t_current; }

PdfOutput::Pause::Pause() : m_paused(t_current) { t_current = nullptr; }

PdfOutput::Pause::~Pause() { t_current = m_paused; }

void PdfOutput::newPage() { m_pageText.clear(); }

void PdfOutput::noteMeant(ushort written, const QString& meant) { m_meant.insert(written, meant); }

// `family` in `style` at the size the engine's glyphs are measured at, as Qt's font database has it.
QRawFont rawFont(const QString& family, const QString& style)
{
    QFont qf(family);
    if (!style.isEmpty())
        qf.setStyleName(style);
    qf.setPixelSize(int(kGlyphRefSize));
    qf.setHintingPreference(QFont::PreferNoHinting);
    qf.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    return QRawFont::fromFont(qf);
}

// Whether `raw` draws `glyphs` of `face` as the engine does: the same outlines at the same index.
bool sameGlyphs(FontFace& face, const QRawFont& raw, const QVector<quint32>& glyphs)
{
    if (!raw.isValid())
        return false;
    for (quint32 g : glyphs) {
        const QRectF mine = face.glyphPath(g).boundingRect(), theirs = raw.pathForGlyph(g).boundingRect();
        const double off = qMax(qMax(std::fabs(mine.left() - theirs.left()), std::fabs(mine.right() - theirs.right())),
                                qMax(std::fabs(mine.top() - theirs.top()), std::fabs(mine.bottom() - theirs.bottom())));
        if (off >= kGlyphRefSize * 0.03)
            return false;
    }
    return true;
}

// A few glyphs `face` draws something for, to tell its copies by.
QVector<quint32> probeGlyphs(FontFace& face)
{
    QVector<quint32> probes;
    for (uint ch : {uint('A'), uint('0'), 0x4E2Du, uint('g'), 0x6587u, uint('H')}) {
        const quint32 g = face.glyphFor(ch);
        if (g && !face.glyphPath(g).isEmpty() && !probes.contains(g))
            probes << g;
        if (probes.size() == kGlyphsCompared)
            break;
    }
    return probes;
}

// `program` (face `index` of it) added to Qt's font database under a family of its own, so that
// no installed font of its name is taken for it; a program HarfBuzz cannot rebuild (bare CFF,
// Type 1) goes as it is.
QRawFont PdfOutput::addProgram(const QByteArray& program, int index)
{
    const QByteArray key = QCryptographicHash::hash(program, QCryptographicHash::Sha1) + QByteArray::number(index);
    auto known = m_added.constFind(key);
    if (known != m_added.constEnd())
        return known->raw;
    Added& added = m_added[key];
    const QString own = QStringLiteral("FVExport%1-%2").arg(quintptr(this), 0, 16).arg(m_added.size());
    const QByteArray rebuilt = embeddableProgram(program, index, own, &m_nextUnmapped);
    added.id = QFontDatabase::addApplicationFontFromData(rebuilt.isEmpty() ? program : rebuilt);
    const QStringList families = QFontDatabase::applicationFontFamilies(added.id);
    if (added.id >= 0 && !families.isEmpty())
        added.raw = rawFont(rebuilt.isEmpty() ? families.first() : own, QString());
    return added.raw;
}

// The engine's font as Qt's font database knows it: an installed one by its family and style
// (else its file added under a name of its own), an embedded program added to the database. Qt's
// writer embeds fonts that have a file of their own.
PdfOutput::Font* PdfOutput::font(FontFace& face)
{
    auto it = m_fonts.find(face.source);
    if (it != m_fonts.end())
        return it->get();
    auto f = std::make_shared<Font>();
    m_fonts.insert(face.source, f);
    QByteArray program, file;
    QString family, style;
    int index = 0;
    if (!face.embeddable(&program, &family, &style, &f->outlined, &file, &index))
        return f.get();
    if (!program.isEmpty()) {
        f->raw = addProgram(program, 0);
    } else {
        // Qt may find another file of the family (a Type 1 copy of an OpenType font).
        f->raw = rawFont(family, style);
        QFile in(QString::fromLocal8Bit(file));
        if (!sameGlyphs(face, f->raw, probeGlyphs(face)) && in.open(QIODevice::ReadOnly))
            f->raw = addProgram(in.readAll(), index);
    }
    f->usable = f->raw.isValid();
    const QByteArray os2 = f->raw.fontTable("OS/2");
    if (os2.size() >= 10) {
        const quint16 fsType = qFromBigEndian<quint16>(os2.constData() + 8);
        f->outlined = f->outlined || fsType == 2 || (fsType & 0x200);
    }
    return f.get();
}

// Whether `text` was written on this page within a fifth of an em of `at` (page units).
bool PdfOutput::repeated(const QString& text, const QPointF& at, double em)
{
    QVector<QPointF>& seen = m_pageText[text];
    for (const QPointF& s : seen)
        if (QLineF(s, at).length() < em * 0.2)
            return true;
    seen << at;
    return false;
}

// Whether the writer's map, with the changes noted so far, reads `glyph` of `f` as `text`; notes
// the change it needs when no other text needs that code point otherwise.
bool PdfOutput::mapsRight(Font& f, quint32 glyph, const QString& text)
{
    const ushort low = f.lowestFor(glyph);
    if (!low)
        return false;
    if (text.size() == 1 && text.at(0).unicode() == low) {
        if (m_meant.contains(low))
            return false;
        m_plain.insert(low);
        return true;
    }
    if (m_plain.contains(low))
        return false;
    const auto known = m_meant.constFind(low);
    if (known != m_meant.constEnd())
        return *known == text;
    m_meant.insert(low, text);
    return true;
}

void PdfOutput::writeHidden(QPainter* p, const QString& text, const QTransform& glyphToPage)
{
    // Clipped away rather than transparent: print filters turn a page with transparency into a picture.
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (!m_hidden) {
        m_hidden = std::make_shared<Font>();
        m_hidden->raw = rawFont(family, QString());
        m_hidden->usable = m_hidden->raw.isValid();
    }
    p->save();
    p->setTransform(QTransform());
    p->setClipRect(QRectF(-1e6, -1e6, 1, 1), Qt::ReplaceClip);
    p->setTransform(glyphToPage);
    p->setPen(Qt::black);
    // A glyph of the Chinese face where the writer's map then reads it right; else Qt's own text.
    const QVector<quint32> ids = m_hidden->usable ? m_hidden->raw.glyphIndexesForString(text) : QVector<quint32>();
    if (ids.size() == 1 && ids[0] && mapsRight(*m_hidden, ids[0], text)) {
        QGlyphRun run;
        run.setRawFont(m_hidden->raw);
        run.setGlyphIndexes(ids);
        run.setPositions({QPointF(0, 0)});
        p->drawGlyphRun(QPointF(0, 0), run);
    } else {
        QFont font(family);
        font.setPixelSize(int(kGlyphRefSize));
        p->setFont(font);
        p->drawText(QPointF(0, 0), text);
    }
    p->restore();
}

QVector<int> PdfOutput::draw(QPainter* p, FontFace& face, const QVector<Glyph>& glyphs, const QTransform& gm,
                             const QTransform& t, const QBrush& brush, bool visible)
{
    QVector<int> outlines;
    Font* f = font(face);
    const QTransform toPage = gm * t;
    const double em = kGlyphRefSize * std::sqrt(std::fabs(toPage.determinant()));
    bool invertible = false;
    const QTransform toGlyph = gm.inverted(&invertible);
    QVector<quint32> ids;
    QVector<QPointF> at;
    for (int i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        const QPointF onPage = t.map(g.at);
        if (g.text.isEmpty() || repeated(g.text, onPage, em)) {
            outlines << i;
            continue;
        }
        if (f->usable && f->compared < kGlyphsCompared && !face.glyphPath(g.id).isEmpty()) {
            f->usable = sameGlyphs(face, f->raw, {g.id});
            ++f->compared;
        }
        if (f->usable && invertible && mapsRight(*f, g.id, g.text)) {
            ids << g.id;
            at << toGlyph.map(g.at);
            if (!visible || f->outlined)
                outlines << i;
            continue;
        }
        outlines << i;
        writeHidden(p, g.text, QTransform::fromTranslate(toGlyph.map(g.at).x(), toGlyph.map(g.at).y()) * toPage);
    }
    if (ids.isEmpty())
        return outlines;
    QGlyphRun run;
    run.setRawFont(f->raw);
    run.setGlyphIndexes(ids);
    run.setPositions(at);
    p->save();
    if (!visible || f->outlined) {
        p->setTransform(QTransform());
        p->setClipRect(QRectF(-1e6, -1e6, 1, 1), Qt::ReplaceClip);
    }
    p->setTransform(toPage);
    p->setPen(visible ? QPen(brush, 0) : QPen(Qt::black));
    p->setBrush(Qt::NoBrush);
    p->drawGlyphRun(QPointF(0, 0), run);
    p->restore();
    return outlines;
}

bool PdfOutput::notePicture(const QImage& drawn, const std::function<QByteArray()>& file)
{
    const auto known = m_pictures.constFind(drawn.cacheKey());
    if (known != m_pictures.constEnd())
        return !known->jpeg.isEmpty();
    m_pictures.insert(drawn.cacheKey(), Picture());
    const QByteArray jpeg = file();
    QSize size;
    int components = 0;
    // Three components are what the writer's own JPEG has (grey and CMYK pictures it writes otherwise).
    if (!jpegFrame(jpeg, &size, &components) || components != 3 || size != drawn.size())
        return false;
    m_pictures.insert(drawn.cacheKey(), Picture{thumbnail(drawn), jpeg});
    return true;
}

// The file a JPEG the writer made was decoded from; empty when none noted matches it.
QByteArray PdfOutput::originalJpeg(const QByteArray& written) const
{
    QSize size;
    int components = 0;
    if (!jpegFrame(written, &size, &components))
        return QByteArray();
    QImage decoded;
    for (const Picture& p : m_pictures) {
        QSize own;
        if (!jpegFrame(p.jpeg, &own, &components) || own != size)
            continue;
        if (decoded.isNull())
            decoded = thumbnail(QImage::fromData(written, "JPEG"));
        if (!decoded.isNull() && samePicture(decoded, p.thumb))
            return p.jpeg;
    }
    return QByteArray();
}

// The writer's composite fonts (object -> their subset's name with its tag), from their descriptors:
// the fonts' own names say they are subsets too.
QHash<int, QByteArray> subsetNames(const QString& latin)
{
    auto object = [&latin](int num) {
        const QRegularExpression re(QStringLiteral("(?:^|\\n)%1 0 obj(.*?)endobj").arg(num),
                                    QRegularExpression::DotMatchesEverythingOption);
        return re.match(latin).captured(1);
    };
    QHash<int, QByteArray> names;
    const QRegularExpression type0(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\s*<<\\s*/Type /Font\\s*/Subtype /Type0[^>]*?"
                                                  "/DescendantFonts \\[(\\d+) 0 R\\]"));
    const QRegularExpression descriptor(QStringLiteral("/FontDescriptor (\\d+) 0 R"));
    const QRegularExpression fontName(QStringLiteral("/FontName /([A-Z]{6}\\+[^\\s/>\\[]+)"));
    for (auto it = type0.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        const int cid = m.captured(2).toInt();
        const auto d = descriptor.match(object(cid));
        const auto name = d.hasMatch() ? fontName.match(object(d.captured(1).toInt())) : QRegularExpressionMatch();
        if (!name.hasMatch())
            continue;
        names.insert(m.captured(1).toInt(), name.captured(1).toLatin1());
        names.insert(cid, name.captured(1).toLatin1());
    }
    return names;
}

QByteArray PdfOutput::finish(const QByteArray& pdf) const
{
    const QString latin = QString::fromLatin1(pdf.constData(), pdf.size());
    const QHash<int, QByteArray> subsets = subsetNames(latin);
    QSet<int> cmaps, jpegs;
    if (!m_meant.isEmpty()) {
        const QRegularExpression ref(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
        for (auto it = ref.globalMatch(latin); it.hasNext();)
            cmaps.insert(it.next().captured(1).toInt());
    }
    if (!m_pictures.isEmpty()) {
        const QRegularExpression image(
            QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\s*<<[^>]*/Subtype\\s*/Image[^>]*/Filter\\s*/DCTDecode"));
        for (auto it = image.globalMatch(latin); it.hasNext();)
            jpegs.insert(it.next().captured(1).toInt());
    }
    QSet<int> fonts;
    for (auto it = subsets.constBegin(); it != subsets.constEnd(); ++it)
        fonts.insert(it.key());
    if (cmaps.isEmpty() && jpegs.isEmpty() && fonts.isEmpty())
        return pdf;
    const QRegularExpression baseFont(QStringLiteral("/BaseFont /[^\\s/>\\[]+"));
    return rewriteObjects(
        pdf, cmaps + jpegs + fonts,
        [&](int num, const QByteArray& data) {
            if (cmaps.contains(num))
                return rewriteCMap(data, m_meant);
            const QByteArray own = originalJpeg(data);
            return own.isEmpty() ? data : own;
        },
        [&](int num, const QByteArray& obj) {
            return QString::fromLatin1(obj)
                .replace(baseFont, QStringLiteral("/BaseFont /") + QString::fromLatin1(subsets.value(num)))
                .toLatin1();
        });
}

} // namespace fixdoc
