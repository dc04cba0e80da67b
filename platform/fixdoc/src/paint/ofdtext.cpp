// OFD text objects drawn and read: character cells laid out from TextCode, glyphs picked from
// clusters, the font and its stand-ins, drawn from cached masks or as outlines, or collected as
// the page's characters.
#include "ofd/ofd.h"
#include "paint/glyphink.h"
#include "ofd/ofdutil.h"
#include "convert/pdfoutput.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace fixdoc {

// Character cells of one text run.
static const int kMaxTextCells = 200000;

static qint64 idOf(const QString& s) { return s.trimmed().toLongLong(); }

// Room past a glyph's own advance, in ems, beyond which the distance to the next glyph of a
// spaced script is a word gap.
static const double kWordGap = 0.2;

// Whether `ch` belongs to writing that parts its words with spaces: not Chinese, Japanese or
// Korean, whose DeltaX beyond a glyph's width is letter spacing.
static bool wordSpaced(uint ch)
{
    switch (QChar::script(ch)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return false;
    default: return !(ch >= 0x3000 && ch <= 0x303F) && !(ch >= 0xFF00 && ch <= 0xFFEF);
    }
}

struct Slot {
    QPointF pos;
    uint ch = 0;
    bool hasChar = false;
    double cell = 0;        // the width its stand-in glyph is fitted to along the line; 0: none
    double width = 0;       // its font's own advance (mm, along the line)
    bool codeStart = false; // first cell of a TextCode
};

// Vector output gets the characters as text too, so that a printed or written PDF can be
// searched and copied. The text is clipped away rather than transparent: print filters turn
// a page with transparency into one picture. Positions in text space under `t`.
static void writeHiddenText(QPainter* p, const QVector<Slot>& cells, const QTransform& t, double size, double hscale,
                            int charDir)
{
    const QPaintEngine* engine = p->paintEngine();
    if (!engine || (engine->type() != QPaintEngine::Pdf && engine->type() != QPaintEngine::PostScript))
        return;
    // Drawn at a reference pixel size and scaled to the text's size.
    const int refPx = 100;
    const double k = size / refPx;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(refPx);
    const QFontMetricsF fm(font);
    p->save();
    p->setTransform(QTransform());
    p->setClipRect(QRectF(-1e6, -1e6, 1, 1), Qt::ReplaceClip);
    p->setFont(font);
    p->setPen(Qt::black);
    p->setBrush(Qt::NoBrush);
    for (int i = 0; i < cells.size(); ++i) {
        if (!cells[i].hasChar || cells[i].ch <= 32)
            continue;
        const QString c = QString::fromUcs4(&cells[i].ch, 1);
        // Along a line each character fills its cell, so that words keep their gaps.
        double sx = hscale;
        const double adv = fm.horizontalAdvance(c) * k;
        if (!charDir && adv > 0 && i + 1 < cells.size() && cells[i + 1].pos.y() == cells[i].pos.y()
            && cells[i + 1].pos.x() > cells[i].pos.x())
            sx = qBound(0.2, (cells[i + 1].pos.x() - cells[i].pos.x()) / adv, 5.0);
        QTransform g = QTransform::fromScale(k * sx, k);
        if (charDir)
            g = g * QTransform().rotate(charDir);
        p->setTransform(g * QTransform::fromTranslate(cells[i].pos.x(), cells[i].pos.y()) * t);
        p->drawText(QPointF(0, 0), c);
    }
    p->restore();
}

// Where `p`, under its current transformation, may still paint: its clip (a render's tile), with a
// pixel to spare for antialiasing; without a clip, anywhere.
static QRectF paintableArea(const QPainter* p)
{
    if (!p->hasClipping())
        return QRectF(-1e9, -1e9, 2e9, 2e9);
    return p->clipBoundingRect().adjusted(-1, -1, 1, 1);
}

const TextFaces& OfdWalker::textFont(const OfdFont* f, bool bold, bool italic)
{
    const auto k = std::make_tuple(f, bold, italic);
    auto it = m_textFonts.find(k);
    if (it != m_textFonts.end())
        return it->second;
    return m_textFonts.emplace(k, m_doc->textFaces(f, bold, italic)).first->second;
}

namespace {

// What a text object says of how its characters are set: size, font, style and directions.
struct TextSetting {
    double size = 0;
    bool bold = false, italic = false;
    double hscale = 1;
    int charDir = 0, readDir = 0;
    bool vertical = false;
};

// The glyph clusters (CGTransform) of a text object and the cells they start at.
struct Clusters {
    struct Cgt {
        int pos, count;
        QVector<quint32> glyphs;
    };
    QList<Cgt> list;
    QHash<int, int> at; // cell -> the first cluster that starts there
    int maxEnd = 0;
    qint64 glyphTotal = 0;
};

// A glyph to draw and where, with the face it comes from.
struct PlacedGlyph {
    QPointF pos;
    quint32 glyph;
    int face; // 0: the font's own, 1: its system stand-in, 2: the Chinese face for what that lacks
    double squeeze;
    QString text; // what it stands for, as text extraction reads it; empty: nothing of its own
};

// How text object `o` is set, its font not yet resolved; size 0 when it draws nothing.
TextSetting readTextSetting(const XNode& o, const OfdFont* f)
{
    TextSetting ts;
    ts.size = qBound(0.0, parseNumber(o.attr(QStringLiteral("Size")), 0), 10000.0);
    const int weight = o.attr(QStringLiteral("Weight"), QStringLiteral("400")).toInt();
    ts.bold = (f && f->bold) || weight >= 600;
    ts.italic = parseBool(o.attr(QStringLiteral("Italic")), false) || (f && f->italic);
    ts.hscale = qBound(0.01, parseNumber(o.attr(QStringLiteral("HScale")), 1.0), 100.0);
    ts.charDir = o.attr(QStringLiteral("CharDirection")).toInt();
    ts.readDir = ((o.attr(QStringLiteral("ReadDirection")).toInt() % 360) + 360) % 360;
    ts.vertical = ts.readDir == 90 || ts.readDir == 270;
    return ts;
}

Clusters readClusters(const XNode& o)
{
    Clusters cl;
    for (const XNode* c : o.childrenNamed(QStringLiteral("CGTransform"))) {
        Clusters::Cgt g;
        // Positions past the most cells a text object gets mean nothing and would overflow below.
        g.pos = qBound(0, c->attr(QStringLiteral("CodePosition")).toInt(), kMaxTextCells);
        g.count = qBound(0, c->attr(QStringLiteral("CodeCount"), QStringLiteral("1")).toInt(), 100000);
        for (double v : parseNumbers(c->childText(QStringLiteral("Glyphs"))))
            g.glyphs << quint32(qBound(0.0, v, 65535.0));
        cl.maxEnd = qMax(cl.maxEnd, g.pos + g.count);
        cl.glyphTotal += g.glyphs.size();
        if (g.count > 0 && !cl.at.contains(g.pos))
            cl.at.insert(g.pos, cl.list.size());
        cl.list << g;
    }
    return cl;
}

// Character cells with their positions, across every TextCode of the object.
QVector<Slot> layCells(const std::vector<const XNode*>& codes, int maxEnd, const TextSetting& ts, const TextFaces& tf)
{
    QVector<Slot> cells;
    QPointF pen;
    for (size_t ci = 0; ci < codes.size(); ++ci) {
        const XNode* tc = codes[ci];
        if (tc->hasAttr(QStringLiteral("X")))
            pen.setX(parseNumber(tc->attr(QStringLiteral("X")), 0));
        if (tc->hasAttr(QStringLiteral("Y")))
            pen.setY(parseNumber(tc->attr(QStringLiteral("Y")), 0));
        const QVector<uint> chars = tc->text.toUcs4();
        int n = chars.size();
        if (ci + 1 == codes.size())
            n = qMax(n, maxEnd - cells.size());
        n = qMin(n, kMaxTextCells);
        const QVector<double> dx = parseDeltas(tc->attr(QStringLiteral("DeltaX")), n);
        const QVector<double> dy = parseDeltas(tc->attr(QStringLiteral("DeltaY")), n);
        for (int i = 0; i < n; ++i) {
            Slot sl;
            sl.pos = pen;
            sl.codeStart = i == 0;
            if (i < chars.size()) {
                sl.ch = chars[i];
                sl.hasChar = true;
            }
            // A glyph DeltaX gives no distance (a run's last) moves the pen by its font's own width,
            // never by the distance before it; where the named font's width is known, its stand-in
            // is fitted to it.
            const bool own = i < dx.size();
            sl.width = sl.hasChar ? tf.advance(sl.ch, !dx.isEmpty()) * ts.size * ts.hscale : ts.size;
            const double ax = own ? dx[i] : ts.vertical ? 0 : sl.width; // columns advance along y only
            // A DeltaX that holds a word gap as well (a space its writer left out) gives the glyph
            // its own width at the pen, not a cell to be centred in.
            if (ts.readDir == 0 && own)
                sl.cell = wordSpaced(sl.ch) && ax - sl.width > kWordGap * ts.size * ts.hscale ? sl.width : ax;
            else if (ts.readDir == 0)
                sl.cell = !dx.isEmpty() && tf.halfWidthAscii ? sl.width : 0;
            cells << sl;
            pen.rx() += ts.readDir == 180 && !own ? -ax : ax;
            if (i < dy.size())
                pen.ry() += dy[i];
            else if (!dy.isEmpty())
                pen.ry() += dy.last();
            else if (ts.vertical)
                pen.ry() += ts.readDir == 90 ? ts.size : -ts.size;
        }
    }
    return cells;
}

// The characters of the cells as text extraction reads them, boxed on the page under `t`.
void collectChars(const XNode& o, const QTransform& t, const QVector<Slot>& cells, const TextSetting& ts,
                  const TextFaces& tf, QList<TextChar>* out)
{
    FontFace* const keyFace = tf.keyFace.get();
    const double size = ts.size, hscale = ts.hscale;
    const int charDir = ts.charDir;
    const double asc = keyFace->ascent(), desc = keyFace->descent();
    const qint64 oid = o.attr(QStringLiteral("ID")).toLongLong();
    // The reading direction as it appears on the page, snapped to a quarter turn.
    const double rad = qDegreesToRadians(double(ts.readDir));
    const QPointF rv = t.map(QPointF(std::cos(rad), std::sin(rad))) - t.map(QPointF(0, 0));
    const int pageDir = (qRound(qRadiansToDegrees(std::atan2(rv.y(), rv.x())) / 90.0) * 90 + 360) % 360;
    const QTransform glyphRot = QTransform().rotate(charDir);
    for (int i = 0; i < cells.size(); ++i) {
        if (!cells[i].hasChar)
            continue;
        const double plain = cells[i].width;
        double w = plain;
        if (!charDir && i + 1 < cells.size() && cells[i + 1].pos.y() == cells[i].pos.y()
            && cells[i + 1].pos.x() > cells[i].pos.x()) {
            w = cells[i + 1].pos.x() - cells[i].pos.x();
            // The next TextCode may start far along (another word or column), and a DeltaX
            // may hold the space a writer left out: no wider than the glyph over a word gap.
            if (cells[i + 1].codeStart || (wordSpaced(cells[i].ch) && w - plain > kWordGap * size * hscale))
                w = qMin(w, plain);
        }
        w = qMin(w, size * 2 * hscale);
        // The glyph box turns with the glyph.
        const QRectF r = glyphRot.mapRect(QRectF(0, -asc * size, w, (asc + desc) * size)).translated(cells[i].pos);
        TextChar c;
        const uint ch = tf.symbols.readable(cells[i].ch);
        c.text = QString::fromUcs4(&ch, 1);
        c.rect = t.mapRect(r);
        c.objectId = oid;
        c.direction = pageDir;
        out->append(c);
    }
}

// Glyphs for the cells: CGTransform clusters first, the font's character map elsewhere.
QVector<PlacedGlyph> pickGlyphs(const QVector<Slot>& cells, const Clusters& cl, const TextSetting& ts,
                                const TextFaces& tf)
{
    FontFace* const keyFace = tf.keyFace.get();
    auto readable = [&](int from, int count) {
        QString t;
        for (int i = from; i < from + count && i < cells.size(); ++i)
            if (cells[i].hasChar && cells[i].ch > 32) {
                const uint ch = tf.symbols.readable(cells[i].ch);
                t += QString::fromUcs4(&ch, 1);
            }
        return t;
    };
    QVector<PlacedGlyph> glyphs;
    // A stand-in font's glyph in the cell DeltaX (or the named font's width) gave it along the line: a wider one is
    // narrowed to fit and a narrower one centred, as the named font (half-width Latin in most Chinese fonts) would have
    // filled it, so letters neither overlap nor leave gaps.
    // A system font of the very family the text names is no stand-in: its glyphs are the named ones.
    auto standIn = [&](int k) {
        FontFace* const fallbackFace = tf.fallbackFace();
        FontFace* from = fallbackFace;
        quint32 g = standInGlyph(fallbackFace, tf.chineseFace(), cells[k].ch, &from);
        if (!g) // a symbol font's code no stand-in has: its character rather than a box
            g = standInGlyph(fallbackFace, tf.chineseFace(), tf.symbols.readable(cells[k].ch), &from);
        PlacedGlyph out{cells[k].pos, g, from == fallbackFace ? 1 : 2, 1.0, readable(k, 1)};
        const double cell = cells[k].cell;
        if (ts.charDir || tf.namedFace)
            return out;
        const double adv = from->advance(g) * ts.size * ts.hscale;
        if (cell <= 0 || adv <= 0)
            return out;
        if (adv > cell * 1.02)
            out.squeeze = std::floor(qMax(0.4, cell / adv) * 64) / 64; // few distinct scales to draw
        else if (adv < cell && cell < adv * 2)
            out.pos.rx() += (cell - adv) / 2;
        return out;
    };
    const FontKey& key = tf.key;
    for (int k = 0; k < cells.size();) {
        const auto at = cl.at.constFind(k);
        const Clusters::Cgt* hit = at == cl.at.constEnd() ? nullptr : &cl.list.at(at.value());
        if (hit && !hit->glyphs.isEmpty() && key.family.isEmpty()) {
            for (int j = 0; j < hit->glyphs.size(); ++j) {
                int slot = k + (hit->glyphs.size() > 1 ? int(qint64(j) * hit->count / hit->glyphs.size()) : 0);
                slot = qMin(slot, cells.size() - 1);
                // The cluster's characters shared out in order: one each where counts match, a
                // ligature's all to its glyph.
                const int n = hit->glyphs.size();
                const int from = int(qint64(j) * hit->count / n), to = int(qint64(j + 1) * hit->count / n);
                glyphs << PlacedGlyph{cells[slot].pos, hit->glyphs[j], 0, 1.0, readable(k + from, to - from)};
            }
            k += hit->count;
            continue;
        }
        if (cells[k].hasChar && cells[k].ch > 32) {
            quint32 g = key.family.isEmpty() ? keyFace->glyphFor(cells[k].ch) : 0;
            if (g)
                glyphs << PlacedGlyph{cells[k].pos, g, 0, 1.0, readable(k, 1)};
            else
                glyphs << standIn(k);
        }
        ++k;
    }
    return glyphs;
}

// How one pass of glyphs of one face is painted.
struct GlyphPaint {
    const QTransform* t;
    QTransform gm; // glyph space to text space
    bool fill, stroke;
    QBrush fillBrush;
    QPen outline;
};

// Solid fills come from rasterised glyphs kept per size, turn and sub-pixel offset, drawn in
// their colour (Qt's rasteriser fills each outline once). `n`: the sub-pixel steps.
void drawGlyphMasks(QPainter* p, FontFace& face, const QVector<quint32>& ids, const QVector<QPointF>& at,
                    const GlyphPaint& gp, const QTransform& device, int n)
{
    const QTransform& t = *gp.t;
    const GlyphInk ink(gp.fillBrush.color());
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    const QTransform keep = p->transform();
    p->setTransform(QTransform());
    const QRectF reach = paintableArea(p);
    for (int i = 0; i < ids.size(); ++i) {
        const QPointF o = t.map(at[i]);
        // Far outside any raster (or not finite, under nested scales): nothing to draw.
        if (!(std::fabs(o.x()) < 1e9 && std::fabs(o.y()) < 1e9))
            continue;
        // A glyph outside the tile rendered is neither rasterised nor drawn.
        if (!linear.mapRect(face.glyphPath(ids[i]).controlPointRect()).translated(o).intersects(reach))
            continue;
        const double fx = std::floor(o.x()), fy = std::floor(o.y());
        const int sx = qRound((o.x() - fx) * n), sy = qRound((o.y() - fy) * n);
        const int ix = int(fx) + sx / n, iy = int(fy) + sy / n;
        const GlyphMask& mask = glyphMask(face, ids[i], linear, n, sx % n, sy % n);
        ink.draw(p, QPoint(ix, iy) + mask.topLeft, mask.coverage, mask.width, mask.height);
    }
    p->setTransform(keep);
}

// The glyphs as outlines, one path per glyph (the rasteriser's cost grows with the edges in one
// path); those an export to PDF writes as filled text need no outline.
void drawGlyphOutlines(QPainter* p, FontFace& face, const QVector<quint32>& ids, const QVector<QPointF>& at,
                       const QVector<QString>& texts, const GlyphPaint& gp, PdfOutput* textOut)
{
    const QTransform& t = *gp.t;
    QVector<bool> filled(ids.size(), false);
    if (textOut) {
        QVector<PdfOutput::Glyph> run(ids.size());
        for (int i = 0; i < ids.size(); ++i)
            run[i] = PdfOutput::Glyph{ids[i], at[i], texts[i]};
        filled.fill(gp.fill);
        for (int i : textOut->draw(p, face, run, gp.gm, t, gp.fillBrush, gp.fill))
            filled[i] = false;
    }
    p->setTransform(t);
    for (int i = 0; i < ids.size(); ++i) {
        if ((filled[i] || !gp.fill) && !gp.stroke)
            continue;
        const QTransform gt = gp.gm * QTransform::fromTranslate(at[i].x(), at[i].y());
        const QPainterPath path = glyphOutline(gt, face.glyphPath(ids[i]));
        if (gp.fill && !filled[i])
            p->fillPath(path, gp.fillBrush);
        if (gp.stroke)
            p->strokePath(path, gp.outline);
    }
}

// The glyphs drawn one pass per face and horizontal squeeze (only stand-in glyphs are squeezed),
// as cached masks where the output is pixels and the fill solid, else as outlines.
void drawGlyphs(QPainter* p, const PaintJob* job, const QVector<PlacedGlyph>& glyphs, const TextSetting& ts,
                const TextFaces& tf, GlyphPaint gp, PdfOutput* textOut)
{
    const QTransform& t = *gp.t;
    FontFace* const keyFace = tf.keyFace.get();
    // Glyph space to text space: the size, horizontal scale, a slant for an italic the
    // font lacks, and the character direction; the same for every glyph of one font.
    // A program that is italic of itself is not slanted again.
    const double sc = ts.size / kGlyphRefSize;
    const bool slantHere = ts.italic && !tf.key.italic && !keyFace->slanted();
    auto glyphMatrix = [&](bool isFallback) {
        QTransform gt = QTransform::fromScale(sc * ts.hscale, sc);
        if (slantHere && !isFallback)
            gt = QTransform(1, 0, -0.2, 1, 0, 0) * gt;
        if (ts.charDir)
            gt = gt * QTransform().rotate(ts.charDir);
        return gt;
    };
    // Into a PDF one pass per stretch of such glyphs, in order: its readers take the order written
    // for reading order.
    struct Pass {
        int face;
        double squeeze;
        QVector<int> members; // into `glyphs`
    };
    QVector<Pass> passes;
    for (int i = 0; i < glyphs.size(); ++i) {
        const PlacedGlyph& g = glyphs[i];
        auto same = [&g](const Pass& p) { return p.face == g.face && p.squeeze == g.squeeze; };
        auto it = textOut ? (!passes.isEmpty() && same(passes.last()) ? passes.end() - 1 : passes.end())
                          : std::find_if(passes.begin(), passes.end(), same);
        if (it == passes.end())
            it = passes.insert(passes.end(), Pass{g.face, g.squeeze, {}});
        it->members << i;
    }
    for (const Pass& pass : passes) {
        const bool isFallback = pass.face != 0;
        FontFace& face = pass.face == 0 ? *keyFace : pass.face == 1 ? *tf.fallbackFace() : *tf.chineseFace();
        gp.gm = QTransform::fromScale(pass.squeeze, 1) * glyphMatrix(isFallback);
        QVector<quint32> ids;
        QVector<QPointF> at;
        QVector<QString> texts;
        for (int m : pass.members)
            if (const PlacedGlyph& g = glyphs[m]; !face.glyphPath(g.glyph).isEmpty()) {
                ids << g.glyph;
                at << g.pos;
                texts << g.text;
            }
        if (ids.isEmpty())
            continue;
        const QTransform device = gp.gm * t;
        const double px = kGlyphRefSize * std::sqrt(std::fabs(device.determinant()));
        const bool outlinesOnly = job && (job->flags & RenderGlyphOutlines);
        // Only pixels are drawn from the store: PDF and printer output keep vector glyphs.
        const bool raster = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
        const int n = glyphMaskSteps(px);
        const bool cached = raster && !outlinesOnly && gp.fill && !gp.stroke && gp.fillBrush.style() == Qt::SolidPattern
                            && device.isInvertible() && n > 0;
        if (cached)
            drawGlyphMasks(p, face, ids, at, gp, device, n);
        else
            drawGlyphOutlines(p, face, ids, at, texts, gp, textOut);
    }
}

} // namespace

void OfdWalker::text(const XNode& o, const QTransform& t, const DrawParamState& dp, double alpha)
{
    const OfdFont* f = m_doc->font(m_res, idOf(o.attr(QStringLiteral("Font"))));
    const TextSetting ts = readTextSetting(o, f);
    if (ts.size <= 0)
        return;
    const TextFaces& tf = textFont(f, ts.bold, ts.italic);
    const Clusters clusters = readClusters(o);
    const auto codes = o.childrenNamed(QStringLiteral("TextCode"));
    // Cells past the characters only place the clusters' glyphs: no more of them than glyphs.
    qint64 charTotal = 0;
    for (const XNode* tc : codes)
        charTotal += tc->text.size();
    const int maxEnd = int(qMin<qint64>(clusters.maxEnd, charTotal + clusters.glyphTotal));
    const QVector<Slot> cells = layCells(codes, maxEnd, ts, tf);
    if (cells.isEmpty())
        return;

    if (m_chars) {
        collectChars(o, t, cells, ts, tf, m_chars);
        return;
    }

    if (!(m_job && (m_job->flags & RenderWithoutTextLayer)))
        writeHiddenText(m_p, cells, t, ts.size, ts.hscale, ts.charDir);
    // An export to PDF writes the glyphs as text in their font, hidden where the page shows none.
    PdfOutput* const textOut =
        m_p->paintEngine() && m_p->paintEngine()->type() == QPaintEngine::Pdf ? PdfOutput::current() : nullptr;
    // Text that neither fills nor strokes (words laid over a page picture) draws nothing.
    if (!parseBool(o.attr(QStringLiteral("Fill")), true) && !parseBool(o.attr(QStringLiteral("Stroke")), false)
        && !textOut)
        return;

    const QVector<PlacedGlyph> glyphs = pickGlyphs(cells, clusters, ts, tf);
    if (glyphs.isEmpty())
        return;
    GlyphPaint gp;
    gp.t = &t;
    gp.fill = parseBool(o.attr(QStringLiteral("Fill")), true);
    gp.stroke = parseBool(o.attr(QStringLiteral("Stroke")), false);
    const XNode* fcn = o.child(QStringLiteral("FillColor"));
    gp.fillBrush = gp.fill ? brushFor(fcn ? fcn : dp.fill, QBrush(Qt::black), alpha) : QBrush();
    if (gp.stroke) {
        const XNode* scn = o.child(QStringLiteral("StrokeColor"));
        gp.outline = QPen(brushFor(scn ? scn : dp.stroke, QBrush(Qt::black), alpha), dp.lineWidth, Qt::SolidLine,
                          dp.cap, dp.join);
        if (dp.lineWidth <= 0)
            gp.outline.setCosmetic(true);
    }
    drawGlyphs(m_p, m_job, glyphs, ts, tf, gp, textOut);
}

} // namespace fixdoc
