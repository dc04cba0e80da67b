// PDF pages into OFD: a page's content (pagemodel.h) written as OFD page objects.
#include "fonts/fontsubset.h"
#include "core/log.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"
#include "package/package.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <cmath>

namespace fixdoc {

using namespace ofdwrite;

namespace {

const char kNs[] = "http://www.ofdspec.org/2016";
// What the OFD reader takes when an attribute is left out.
const double kDefaultLineWidth = 0.353;
const double kDefaultMiterLimit = 4.234;

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())
           && std::fabs(r.x()) < 1e6 && std::fabs(r.y()) < 1e6 && r.width() < 1e6 && r.height() < 1e6;
}

const double kMicrometresPerMm = 1000;

// `mm` in whole micrometres: text positions need no finer step.
qint64 micrometres(double mm)
{
    return std::isfinite(mm) ? qint64(std::llround(qBound(-1e9, mm * kMicrometresPerMm, 1e9))) : 0;
}

// Micrometres a written glyph position may stand from the PDF's: a tenth of a pixel at 600 dpi.
const qint64 kSlack = 4;

// The step from pen `pen` to `target` (micrometres): `last` again where that lands within
// kSlack and `repeat` allows it.
qint64 nextStep(qint64 pen, qint64 last, qint64 target, bool repeat)
{
    return repeat && std::llabs(pen + last - target) <= kSlack ? last : target - pen;
}

// Deltas as OFD lists them, runs of one value as "g count value" where that is shorter.
QString deltaList(const QVector<QString>& values)
{
    QString out;
    for (int i = 0; i < values.size();) {
        int end = i + 1;
        while (end < values.size() && values[end] == values[i])
            ++end;
        const int run = end - i;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        const QString g =
            run > 1 ? QLatin1String("g ") + QString::number(run) + QLatin1Char(' ') + values[i] : QString();
        if (run > 1 && g.size() < run * (values[i].size() + 1) - 1) {
            out += g;
        } else {
            for (int k = i; k < end; ++k) {
                if (k > i)
                    out += QLatin1Char(' ');
                out += values[k];
            }
        }
        i = end;
    }
    return out;
}

// The item's clips as OFD writes them: one Clip each (the reader intersects them), its area in
// the object's boundary space. A clip that holds all of `bounds` is left out.
QString clipsOf(const pagemodel::Item& item, const QRectF& boundary, const QRectF& bounds)
{
    QString out;
    for (const QPainterPath& c : item.clips) {
        if (c.elementCount() <= 6 && c.contains(bounds))
            continue;
        const QRectF cb = c.controlPointRect();
        if (!finiteRect(cb))
            continue;
        out += QStringLiteral("<ofd:Clip><ofd:Area><ofd:Path")
               + attr("Boundary", boxOf(cb.translated(-boundary.topLeft())));
        if (c.fillRule() == Qt::OddEvenFill)
            out += attr("Rule", QStringLiteral("Even-Odd"));
        out += QStringLiteral("><ofd:AbbreviatedData>") + pathData(c, cb.topLeft())
               + QStringLiteral("</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>");
    }
    return out.isEmpty() ? out : QStringLiteral("<ofd:Clips>") + out + QStringLiteral("</ofd:Clips>");
}

QString shadingColour(const pagemodel::Shading& sh, const QPointF& origin)
{
    const bool axial = sh.kind == pagemodel::Shading::Axial;
    QString s =
        QStringLiteral("<ofd:FillColor><ofd:") + (axial ? QStringLiteral("AxialShd") : QStringLiteral("RadialShd"));
    auto point = [&](const QPointF& p) {
        return numText(p.x() - origin.x()) + QLatin1Char(' ') + numText(p.y() - origin.y());
    };
    s += attr("StartPoint", point(sh.start)) + attr("EndPoint", point(sh.end));
    if (!axial) {
        if (sh.startRadius > 0)
            s += attr("StartRadius", numText(sh.startRadius));
        s += attr("EndRadius", numText(sh.endRadius));
    }
    const int extend = (sh.extendStart ? 1 : 0) | (sh.extendEnd ? 2 : 0);
    if (extend)
        s += attr("Extend", QString::number(extend));
    s += QLatin1Char('>');
    for (const pagemodel::Stop& stop : sh.stops) {
        const QColor& c = stop.color;
        s += QStringLiteral("<ofd:Segment") + attr("Position", numText(qBound(0.0, stop.position, 1.0)))
             + QStringLiteral("><ofd:Color") + attr("Value", colourValue(c));
        if (c.alpha() < 255)
            s += attr("Alpha", QString::number(c.alpha()));
        s += QStringLiteral("/></ofd:Segment>");
    }
    return s + QStringLiteral("</ofd:") + (axial ? QStringLiteral("AxialShd") : QStringLiteral("RadialShd"))
           + QStringLiteral("></ofd:FillColor>");
}

QString capName(Qt::PenCapStyle c)
{
    return c == Qt::RoundCap ? QStringLiteral("Round") : c == Qt::SquareCap ? QStringLiteral("Square") : QString();
}

QString joinName(Qt::PenJoinStyle j)
{
    return j == Qt::RoundJoin ? QStringLiteral("Round") : j == Qt::BevelJoin ? QStringLiteral("Bevel") : QString();
}

// The stroke attributes that differ from the reader's defaults.
QString strokeAttrs(const pagemodel::Item& item)
{
    QString s;
    if (std::fabs(item.lineWidth - kDefaultLineWidth) > 0.0005)
        s += attr("LineWidth", numText(qMax(0.0, item.lineWidth)));
    if (!capName(item.cap).isEmpty())
        s += attr("Cap", capName(item.cap));
    if (!joinName(item.join).isEmpty())
        s += attr("Join", joinName(item.join));
    else if (std::fabs(item.miterLimit - kDefaultMiterLimit) > 0.001)
        s += attr("MiterLimit", numText(qBound(1.0, item.miterLimit, 100.0)));
    if (!item.dash.isEmpty()) {
        QStringList d;
        for (double v : item.dash)
            d << numText(qMax(0.0, v));
        s += attr("DashPattern", d.join(QLatin1Char(' ')));
        if (item.dashOffset != 0)
            s += attr("DashOffset", numText(item.dashOffset));
    }
    return s;
}

QString pathObject(const pagemodel::Item& item, const QString& id)
{
    if (item.path.isEmpty() || (!item.fill && !item.stroke))
        return QString();
    QRectF bounds = item.path.controlPointRect();
    if (item.stroke) {
        const double half = qMax(0.0, item.lineWidth) / 2;
        const double pad =
            half * (item.join == Qt::MiterJoin ? qMax(qBound(1.0, item.miterLimit, 100.0), 1.415) : 1.415);
        bounds.adjust(-pad, -pad, pad, pad);
    }
    if (!finiteRect(bounds))
        return QString();
    QString s = QStringLiteral("<ofd:PathObject") + attr("ID", id) + attr("Boundary", boxOf(bounds));
    if (!item.stroke)
        s += attr("Stroke", QStringLiteral("false"));
    if (item.fill)
        s += attr("Fill", QStringLiteral("true"));
    if (item.fill && item.path.fillRule() == Qt::OddEvenFill)
        s += attr("Rule", QStringLiteral("Even-Odd"));
    if (item.stroke)
        s += strokeAttrs(item);
    s += QLatin1Char('>');
    s += clipsOf(item, bounds, bounds);
    if (item.stroke)
        s += colourElement("StrokeColor", item.strokeColor);
    if (item.fill) {
        if (item.shading.kind != pagemodel::Shading::None && item.shading.stops.size() >= 2)
            s += shadingColour(item.shading, bounds.topLeft());
        else
            s += colourElement("FillColor", item.fillColor, false);
    }
    return s + QStringLiteral("<ofd:AbbreviatedData>") + pathData(item.path, bounds.topLeft())
           + QStringLiteral("</ofd:AbbreviatedData></ofd:PathObject>");
}

// One glyph's cells: its characters (UCS-4) and where each stands in the item's space.
struct Cell {
    QPointF pos;
    QString text;
    bool newLine = false; // starts a TextCode of its own
};

// Past every character: a cell's text that is not one character.
const uint kNotOneChar = 0xffffffff;

// The one character `text` holds, kNotOneChar when it holds none or more.
uint oneChar(const QString& text)
{
    const QVector<uint> ch = text.toUcs4();
    return ch.size() == 1 ? ch[0] : kNotOneChar;
}

// Whether glyph `to` after glyph `from` starts another line or stretch of text: off the
// baseline, stepping back, or far ahead of where `from`'s advance ends. `vertical`: lines are
// columns down the item's y axis.
bool startsLine(const pagemodel::Glyph& from, const pagemodel::Glyph& to, double size, bool vertical)
{
    const double along = vertical ? to.pos.y() - from.pos.y() : to.pos.x() - from.pos.x();
    const double across = vertical ? to.pos.x() - from.pos.x() : to.pos.y() - from.pos.y();
    const double gap = from.advance > 0 ? along - from.advance : along - size * 4.5;
    return std::fabs(across) > size * 0.05 || along < -size * 0.2 || gap > size * 1.5;
}

// Whether the glyphs stand one below the other an em apart, as office programs set upright
// Chinese in columns with a horizontal font: moving across and back up only to start a column.
bool stackedColumns(const pagemodel::Item& item)
{
    int steps = 0;
    for (int i = 1; i < item.glyphs.size(); ++i) {
        const QPointF d = item.glyphs[i].pos - item.glyphs[i - 1].pos;
        if (std::fabs(d.x()) <= item.size * 0.05 && d.y() >= item.size * 0.9 && d.y() <= item.size * 1.1)
            ++steps;
        else if (!(d.y() < 0 && std::fabs(d.x()) > item.size * 0.5))
            return false;
    }
    return steps > 0 && steps * 2 >= item.glyphs.size() - 1;
}

// Whether the gap between glyph `from` and `to` on one baseline reads as a word break: more
// than a tenth of the size between the end of `from` and `to`, as pdftotext breaks words.
bool impliesSpace(const pagemodel::Glyph& from, const pagemodel::Glyph& to, double size, bool vertical)
{
    if (vertical || !(from.advance > 0) || std::fabs(to.pos.y() - from.pos.y()) > size * 0.05)
        return false;
    const QString a = from.text, b = to.text;
    if (a.isEmpty() || b.isEmpty() || a.back().isSpace() || b.front().isSpace())
        return false;
    return to.pos.x() - (from.pos.x() + from.advance) > size * 0.1;
}

// Per glyph, the text it reads as: with `dropCopies`, a glyph repeating one shortly before it
// in the run almost where it stands (fake bold, a drop shadow) reads as nothing, as pdftotext
// drops it.
QVector<QString> readTexts(const pagemodel::Item& item, bool dropCopies)
{
    const int kLookBack = 32; // earlier copies of the same text looked at
    QVector<QString> out(item.glyphs.size());
    QHash<QString, QVector<QPointF>> seen;
    for (int i = 0; i < item.glyphs.size(); ++i) {
        const pagemodel::Glyph& g = item.glyphs[i];
        const QString text = xmlChars(g.text);
        if (!dropCopies || text.trimmed().isEmpty()) {
            out[i] = text;
            continue;
        }
        QVector<QPointF>& at = seen[text];
        bool copy = false;
        for (int k = at.size() - 1; k >= 0 && k >= at.size() - kLookBack && !copy; --k)
            copy = std::fabs(at[k].x() - g.pos.x()) < item.size * 0.1
                   && std::fabs(at[k].y() - g.pos.y()) < item.size * 0.2;
        if (!copy) {
            out[i] = text;
            at << g.pos;
        }
    }
    return out;
}

// Font programs from this size on are cut down to the glyphs drawn: smaller ones are subsets
// already, as producers embed them.
const int kSubsetFrom = 32 * 1024;

// Bytes of font programs whose digests are kept for the pages that follow.
const qint64 kMaxDigestedProgramBytes = 64 * 1024 * 1024;

// The TextCodes of `cells` (positions `tx`, `ty` in micrometres, advances the font gives in
// `natural`, 0: none). A TextCode per line at least; a line goes on in a new one where a run of
// cells set at the font's own advances follows, which needs no DeltaX. Elsewhere a step repeats
// the one before while the pen stays within kSlack of the glyph, so that evenly set text lists
// one value, and never drifts further.
QString textCodes(const QVector<Cell>& cells, const QVector<qint64>& tx, const QVector<qint64>& ty,
                  const QVector<double>& natural, bool vertical)
{
    const int n = cells.size();
    // Steps from cell `j` on that land within kSlack of each next cell by the font's advances,
    // the pen at (x, y); they end at a line's end.
    auto naturalRun = [&](int j, double x, qint64 y) {
        int run = 0;
        while (j + run + 1 < n && !cells[j + run + 1].newLine && natural[j + run] > 0) {
            x += natural[j + run];
            if (std::fabs(x - tx[j + run + 1]) > kSlack || ty[j + run + 1] != y)
                break;
            ++run;
        }
        return run;
    };
    const int kWorthACode = 2; // natural steps that pay for a TextCode of their own
    QString out;
    bool keepsY = false; // the TextCode before ends where it starts: its Y carries on
    qint64 lastY = 0;
    for (int i = 0; i < n;) {
        QVector<QString> dx, dy;
        bool anyDy = false;
        qint64 px = tx[i], py = ty[i], sx = 0, sy = 0;
        int j = i;
        while (j + 1 < n && !cells[j + 1].newLine) {
            const int run = naturalRun(j, double(px), py);
            const bool lineEnds = j + run + 1 >= n || cells[j + run + 1].newLine;
            if (run > 0 && (run >= kWorthACode || lineEnds)) {
                j += run;
                break;
            }
            sx = nextStep(px, sx, tx[j + 1], j > i);
            sy = nextStep(py, sy, ty[j + 1], j > i);
            px += sx;
            py += sy;
            dx << numText(sx / kMicrometresPerMm);
            dy << (sy == 0 ? QStringLiteral("0") : numText(sy / kMicrometresPerMm));
            anyDy = anyDy || sy != 0;
            ++j;
        }
        QString text;
        for (int k = i; k <= j; ++k)
            text += cells[k].text.toHtmlEscaped();
        out += QStringLiteral("<ofd:TextCode") + attr("X", numText(tx[i] / kMicrometresPerMm));
        // A Y left out is the TextCode's before, as the format has it.
        if (!keepsY || ty[i] != lastY)
            out += attr("Y", numText(ty[i] / kMicrometresPerMm));
        keepsY = !vertical && !anyDy;
        lastY = ty[i];
        if (!dx.isEmpty())
            out += attr("DeltaX", deltaList(dx));
        if (anyDy)
            out += attr("DeltaY", deltaList(dy));
        out += QLatin1Char('>') + text + QStringLiteral("</ofd:TextCode>");
        i = j + 1;
    }
    return out;
}

} // namespace

QByteArray OfdImporter::programDigest(const QByteArray& program)
{
    const auto known = m_programDigests.constFind(program.constData());
    if (known != m_programDigests.constEnd() && known->first.isSharedWith(program))
        return known->second;
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256);
    // Bounded: programs not shared between pages are not all kept.
    if (m_programDigestBytes + program.size() > kMaxDigestedProgramBytes) {
        m_programDigests.clear();
        m_programDigestBytes = 0;
    }
    m_programDigests.insert(program.constData(), qMakePair(program, digest));
    m_programDigestBytes += program.size();
    return digest;
}

qint64 OfdImporter::importFont(const pagemodel::Font& f, XNode& res, const QString& resBase, bool* added)
{
    *added = false;
    QByteArray key;
    if (!f.program.isEmpty())
        key = "p" + programDigest(f.program);
    else
        key = QStringLiteral("s%1\n%2\n%3%4%5%6")
                  .arg(f.name, f.family)
                  .arg(f.bold)
                  .arg(f.italic)
                  .arg(f.serif)
                  .arg(f.fixedPitch)
                  .toUtf8();
    XNode* fonts = res.child(QStringLiteral("Fonts"));
    const auto known = m_importedFonts.constFind(key);
    if (known != m_importedFonts.constEnd() && fonts) {
        // Still there: an edit between two conversions may have removed it.
        for (const XNode* n : fonts->childrenNamed(QStringLiteral("Font")))
            if (n->attr(QStringLiteral("ID")).trimmed().toLongLong() == known.value())
                return known.value();
    }
    if (!fonts)
        fonts = &res.addChild(QStringLiteral("Fonts"));
    const QString id = m_backend.newId();
    XNode& n = fonts->addChild(QStringLiteral("Font"));
    n.setAttr(QStringLiteral("ID"), id);
    const QString name = xmlChars(f.name.isEmpty() ? f.family : f.name);
    n.setAttr(QStringLiteral("FontName"), name.isEmpty() ? QStringLiteral("宋体") : name);
    const QString family = xmlChars(f.family);
    if (!family.isEmpty())
        n.setAttr(QStringLiteral("FamilyName"), family);
    // A program draws its glyphs as they are, slanted or not: readers that slant a font said
    // to be italic would slant them again.
    if (f.italic && f.program.isEmpty())
        n.setAttr(QStringLiteral("Italic"), QStringLiteral("true"));
    if (f.bold)
        n.setAttr(QStringLiteral("Bold"), QStringLiteral("true"));
    if (f.serif)
        n.setAttr(QStringLiteral("Serif"), QStringLiteral("true"));
    if (f.fixedPitch)
        n.setAttr(QStringLiteral("FixedWidth"), QStringLiteral("true"));
    if (!f.program.isEmpty()) {
        const QString file = QStringLiteral("font_%1.%2").arg(id, f.program.startsWith("OTTO") ? "otf" : "ttf");
        n.addChild(QStringLiteral("FontFile")).text = file;
        m_backend.m_pkg.write(resolvePath(resBase, file), f.program);
        if (f.program.size() >= kSubsetFrom)
            m_fontPrograms.insert(id.toLongLong(), ImportedProgram{resolvePath(resBase, file), f.program, {}});
    }
    m_importedFonts.insert(key, id.toLongLong());
    *added = true;
    return id.toLongLong();
}

const CharMap& OfdImporter::fontCmap(qint64 fontId, const pagemodel::Font& f)
{
    auto it = m_fontCmaps.find(fontId);
    if (it == m_fontCmaps.end())
        it = m_fontCmaps.insert(fontId, unicodeGlyphs(f.program));
    return it.value();
}

void OfdImporter::finishImportedFonts()
{
    m_fontCmaps.clear();
    for (auto it = m_fontPrograms.constBegin(); it != m_fontPrograms.constEnd(); ++it) {
        const QByteArray cut = subsetFont(it->program, it->glyphs);
        if (cut.isEmpty() || cut.size() >= it->program.size())
            continue;
        m_backend.m_pkg.write(it->path, cut);
        for (auto k = m_importedFonts.begin(); k != m_importedFonts.end();)
            k = k.value() == it.key() ? m_importedFonts.erase(k) : k + 1;
    }
    m_fontPrograms.clear();
}

namespace {

// The text object(s) of one text item; `fontId` its font resource, `drawsGlyphs` whether that
// font carries a program so that glyph IDs can be written, `charMap` how readers look text up in
// that program: glyphs it gives for their text need no glyph list, nor glyphs set at its own
// advances a DeltaX. Glyphs without text go into objects of
// their own (a text object's cells past its characters only come last), and are dropped where
// nothing could draw them.
QString textObjects(const pagemodel::Item& item, qint64 fontId, bool drawsGlyphs, const CharMap& charMap,
                    const std::function<QString()>& newId)
{
    const QHash<uint, quint32>& cmap = charMap.glyphs;
    if (item.glyphs.isEmpty() || !(item.size > 0) || !std::isfinite(item.size) || !item.matrix.isInvertible())
        return QString();
    const bool paints = !item.invisible && (item.fill || item.stroke);
    const bool vertical = item.vertical || stackedColumns(item);
    // A copy is still drawn without its text where the glyph is drawn by its ID, or not by this
    // object at all; a font drawn by characters needs them.
    const QVector<QString> texts = readTexts(item, !paints || drawsGlyphs);
    QString out;
    for (int from = 0; from < item.glyphs.size();) {
        const bool withText = !texts[from].isEmpty();
        int to = from + 1;
        while (to < item.glyphs.size() && !texts[to].isEmpty() == withText)
            ++to;
        const int first = from, last = to;
        from = to;
        if (!withText && !(paints && drawsGlyphs))
            continue;

        // Cells: a glyph standing for several characters shares its advance among them.
        QVector<Cell> cells;
        QVector<QPair<int, int>> glyphCells; // per glyph: first cell, cell count
        QVector<uint> cellChar;              // per cell: its one character, kNotOneChar else
        QRectF extent;
        for (int g = first; g < last; ++g) {
            const pagemodel::Glyph& gl = item.glyphs[g];
            const bool lineEnd = g + 1 == last || startsLine(gl, item.glyphs[g + 1], item.size, vertical);
            // Words set apart by position alone get the space a reader copies between them; it
            // shares the glyph's cells and draws nothing.
            const bool space = withText && g + 1 < last && impliesSpace(gl, item.glyphs[g + 1], item.size, vertical);
            const double step = gl.advance > 0 ? gl.advance : item.size / 2;
            const QPointF next =
                lineEnd || space ? gl.pos + (vertical ? QPointF(0, step) : QPointF(step, 0)) : item.glyphs[g + 1].pos;
            // A tab stands for the gap a space glyph draws: read back as a space, as the PDF reads.
            const QVector<uint> chars = QString(texts[g]).replace(QLatin1Char('\t'), QLatin1Char(' ')).toUcs4();
            const int n = qMax(1, chars.size());
            glyphCells << qMakePair(cells.size(), withText ? n + (space ? 1 : 0) : 1);
            for (int k = 0; k < (withText ? n : 1); ++k) {
                Cell c;
                c.pos = gl.pos + (next - gl.pos) * (double(k) / n);
                c.newLine = k == 0 && g > first && startsLine(item.glyphs[g - 1], gl, item.size, vertical);
                if (withText)
                    c.text = QString::fromUcs4(&chars[k], 1);
                cells << c;
                // A code point QString keeps as it is reads back as itself.
                const bool kept = withText && (chars[k] < 0xd800 || (chars[k] >= 0xe000 && chars[k] <= 0x10ffff));
                cellChar << (kept ? chars[k] : oneChar(c.text));
            }
            if (space) {
                Cell c;
                c.pos = next;
                c.text = QStringLiteral(" ");
                cells << c;
                cellChar << uint(' ');
            }
            const QRectF r = vertical ? QRectF(gl.pos.x(), gl.pos.y() - item.size, item.size * 1.1,
                                               qMax(0.0, next.y() - gl.pos.y()) + item.size * 1.3)
                                      : QRectF(gl.pos.x(), gl.pos.y() - item.size,
                                               qMax(0.0, next.x() - gl.pos.x()) + item.size * 0.1, item.size * 1.3);
            extent = extent.isNull() ? r : extent.united(r);
        }
        const QRectF boundary = item.matrix.mapRect(extent);
        if (!finiteRect(boundary) || cells.isEmpty())
            continue;
        // A matrix that only moves is folded into the positions: no CTM to write.
        const bool moveOnly = item.matrix.type() <= QTransform::TxTranslate;
        const QPointF shift = moveOnly ? QPointF(item.matrix.dx(), item.matrix.dy()) - boundary.topLeft() : QPointF();

        QString o = QStringLiteral("<ofd:TextObject") + attr("ID", newId()) + attr("Boundary", boxOf(boundary))
                    + attr("Font", QString::number(fontId)) + attr("Size", numText(item.size));
        if (!moveOnly)
            o += attr("CTM", matrixText(item.matrix * QTransform::fromTranslate(-boundary.x(), -boundary.y())));
        // Columns read top to bottom: readers take them as such, not as a line per character.
        if (vertical)
            o += attr("ReadDirection", QStringLiteral("90"));
        if (!paints || !item.fill)
            o += attr("Fill", QStringLiteral("false"));
        if (paints && item.stroke) {
            o += attr("Stroke", QStringLiteral("true"));
            if (std::fabs(item.lineWidth - kDefaultLineWidth) > 0.0005)
                o += attr("LineWidth", numText(qMax(0.0, item.lineWidth)));
        }
        o += QLatin1Char('>');
        o += clipsOf(item, boundary, boundary);
        if (paints && item.fill)
            o += colourElement("FillColor", item.fillColor);
        if (paints && item.stroke)
            o += colourElement("StrokeColor", item.strokeColor, false);
        // Whether glyph `g` is what readers draw for its cells from the font's own map: one
        // character mapped to it, and a word space after it that the font has (a blank glyph).
        QVector<bool> mappedGlyphs(last - first);
        for (int g = first; g < last; ++g) {
            const QPair<int, int> gc = glyphCells[g - first];
            const uint ch = cellChar[gc.first];
            mappedGlyphs[g - first] = withText && ch != kNotOneChar && cmap.value(ch) == item.glyphs[g].gid
                                      && (gc.second == 1 || (gc.second == 2 && cmap.contains(' ')));
        }
        auto mapped = [&](int g) { return mappedGlyphs[g - first]; };
        auto listed = [&](int g) { return item.glyphs[g].gid != 0 && !mapped(g); };
        // Glyph IDs: runs of one-cell glyphs share one CGTransform.
        if (paints && drawsGlyphs) {
            for (int g = first; g < last;) {
                const QPair<int, int> gc = glyphCells[g - first];
                if (!listed(g)) {
                    ++g;
                    continue;
                }
                int end = g + 1;
                QStringList ids{QString::number(item.glyphs[g].gid)};
                if (gc.second == 1)
                    while (end < last && listed(end) && glyphCells[end - first].second == 1) {
                        ids << QString::number(item.glyphs[end].gid);
                        ++end;
                    }
                o += QStringLiteral("<ofd:CGTransform") + attr("CodePosition", QString::number(gc.first))
                     + attr("CodeCount", QString::number(end == g + 1 ? gc.second : end - g))
                     + attr("GlyphCount", QString::number(ids.size())) + QStringLiteral("><ofd:Glyphs>")
                     + ids.join(QLatin1Char(' ')) + QStringLiteral("</ofd:Glyphs></ofd:CGTransform>");
                g = end;
            }
        }
        // Per cell, its own advance in micrometres where readers take it from the font (a
        // character drawn from the font's map, a word space the font has); 0 where they cannot.
        QVector<double> natural(cells.size(), 0.0);
        if (!vertical)
            for (int g = first; g < last; ++g) {
                const QPair<int, int> gc = glyphCells[g - first];
                for (int k = 0; k < gc.second && mapped(g); ++k) {
                    const uint ch = cellChar[gc.first + k];
                    const quint32 gid = ch != kNotOneChar ? cmap.value(ch) : 0;
                    if (gid && charMap.advances.contains(gid))
                        natural[gc.first + k] = charMap.advances.value(gid) * item.size * kMicrometresPerMm;
                }
            }
        QVector<qint64> tx(cells.size()), ty(cells.size());
        for (int i = 0; i < cells.size(); ++i) {
            tx[i] = micrometres(cells[i].pos.x() + shift.x());
            ty[i] = micrometres(cells[i].pos.y() + shift.y());
        }
        o += textCodes(cells, tx, ty, natural, vertical);
        out += o + QStringLiteral("</ofd:TextObject>");
    }
    return out;
}

// `item` moved by `by` (mm): an annotation's drawing is written relative to its boundary.
pagemodel::Item shifted(pagemodel::Item item, const QPointF& by)
{
    const QTransform t = QTransform::fromTranslate(by.x(), by.y());
    item.path = t.map(item.path);
    for (QPainterPath& c : item.clips)
        c = t.map(c);
    item.matrix = item.matrix * t;
    item.shading.start += by;
    item.shading.end += by;
    return item;
}

// Picture `item` as an ImageObject of media resource `rid`; empty where it cannot be placed.
QString imageObject(const pagemodel::Item& item, const QString& id, const QString& rid)
{
    if (item.data.isEmpty() || !item.matrix.isInvertible())
        return QString();
    const QRectF boundary = item.matrix.mapRect(QRectF(0, 0, 1, 1));
    if (!finiteRect(boundary))
        return QString();
    return QStringLiteral("<ofd:ImageObject") + attr("ID", id) + attr("Boundary", boxOf(boundary))
           + attr("CTM", matrixText(item.matrix * QTransform::fromTranslate(-boundary.x(), -boundary.y())))
           + attr("ResourceID", rid) + QLatin1Char('>') + clipsOf(item, boundary, boundary)
           + QStringLiteral("</ofd:ImageObject>");
}

// The area a composite graphic unit of drawing `c` spans in its own space: never of no size.
QRectF unitBounds(const pagemodel::Composite& c)
{
    QRectF b = c.bounds.normalized();
    b.setWidth(qMax(b.width(), 0.01));
    b.setHeight(qMax(b.height(), 0.01));
    return b;
}

// Composite item `item` placing unit `unitId` of drawing `c`.
QString compositeObject(const pagemodel::Item& item, const pagemodel::Composite& c, qint64 unitId, const QString& id)
{
    const QRectF b = unitBounds(c);
    const QRectF boundary = item.matrix.mapRect(b);
    if (!unitId || !item.matrix.isInvertible() || !finiteRect(boundary))
        return QString();
    const QTransform ctm =
        QTransform::fromTranslate(b.x(), b.y()) * item.matrix * QTransform::fromTranslate(-boundary.x(), -boundary.y());
    return QStringLiteral("<ofd:CompositeObject") + attr("ID", id) + attr("Boundary", boxOf(boundary))
           + attr("CTM", matrixText(ctm)) + attr("ResourceID", QString::number(unitId)) + QLatin1Char('>')
           + clipsOf(item, boundary, boundary) + QStringLiteral("</ofd:CompositeObject>");
}

// A carried annotation as the OFD windows write their own of that kind: the OFD type and the
// annotation number the windows keep in "FV.AnnotType" (their note box, free text, line,
// rectangle, ellipse, polygon, polyline, pen, text marks, stamp), and the subtype earlier
// conversions wrote, which files keep.
Annotation carriedAnnotation(const pagemodel::Annot& pa, const QString& appearanceXml, int page)
{
    using K = pagemodel::AnnotKind;
    static const struct {
        K kind;
        const char* subtype;
        const char* ofd;
        int number; // -1: none
    } kinds[] = {{K::Note, "Text", "Path", 8},
                 {K::FreeText, "FreeText", "Path", 7},
                 {K::Line, "Line", "Path", 5},
                 {K::Square, "Square", "Path", 1},
                 {K::Circle, "Circle", "Path", 4},
                 {K::Polygon, "Polygon", "Path", 9},
                 {K::PolyLine, "PolyLine", "Path", 10},
                 {K::Ink, "Ink", "Path", 0},
                 {K::Highlight, "Highlight", "Highlight", 13},
                 {K::Underline, "Underline", "Highlight", 14},
                 {K::Squiggly, "Squiggly", "Highlight", 15},
                 {K::StrikeOut, "StrikeOut", "Highlight", 16},
                 {K::Stamp, "Stamp", "Stamp", 28},
                 {K::Watermark, "Watermark", "Watermark", -1}};
    Annotation a;
    a.page = page;
    a.type = QStringLiteral("Path");
    int number = 0;
    for (const auto& k : kinds)
        if (pa.kind == k.kind) {
            a.type = QLatin1String(k.ofd);
            a.subtype = QLatin1String(k.subtype);
            number = k.number;
        }
    a.creator = pa.author;
    a.lastModDate = pa.modified;
    a.remark = pa.contents;
    a.print = pa.print;
    a.noZoom = pa.noZoom;
    a.noRotate = pa.noRotate;
    a.readOnly = pa.readOnly;
    if (number >= 0)
        a.parameters << qMakePair(QStringLiteral("FV.AnnotType"), QString::number(number));
    a.boundary =
        QRectF(pa.rect.x() * kMmToPx, pa.rect.y() * kMmToPx, pa.rect.width() * kMmToPx, pa.rect.height() * kMmToPx);
    a.appearanceXml = appearanceXml;
    return a;
}

} // namespace

qint64 OfdImporter::importUnitPicture(const pagemodel::Item& image, XNode& res, const QString& resBase, bool* added)
{
    const QByteArray key = "m" + QCryptographicHash::hash(image.data, QCryptographicHash::Sha256);
    XNode* media = res.child(QStringLiteral("MultiMedias"));
    const auto known = m_importedUnits.constFind(key);
    if (known != m_importedUnits.constEnd() && media)
        for (const XNode* n : media->childrenNamed(QStringLiteral("MultiMedia")))
            if (n->attr(QStringLiteral("ID")).trimmed().toLongLong() == known.value())
                return known.value();
    if (!media)
        media = &res.addChild(QStringLiteral("MultiMedias"));
    const bool jpeg = image.format.compare(QLatin1String("JPEG"), Qt::CaseInsensitive) == 0;
    const QString id = m_backend.newId();
    const QString file = QStringLiteral("image_%1.%2").arg(id, jpeg ? "jpg" : "png");
    m_backend.m_pkg.write(resolvePath(resBase, file), image.data);
    XNode& m = media->addChild(QStringLiteral("MultiMedia"));
    m.setAttr(QStringLiteral("ID"), id);
    m.setAttr(QStringLiteral("Type"), QStringLiteral("Image"));
    m.setAttr(QStringLiteral("Format"), jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG"));
    m.addChild(QStringLiteral("MediaFile")).text = file;
    m_importedUnits.insert(key, id.toLongLong());
    *added = true;
    return id.toLongLong();
}

qint64 OfdImporter::importComposite(const pagemodel::Composite& c, XNode& res, const QString& resBase, bool* added)
{
    *added = false;
    const QRectF b = unitBounds(c);
    if (!finiteRect(b))
        return 0;
    // The objects with "#" for their IDs: numbered once the drawing is known to be new.
    const QString placeholder = QStringLiteral("#");
    QString content;
    for (const pagemodel::Item& item : c.items) {
        const pagemodel::Item it = shifted(item, -b.topLeft());
        if (it.kind == pagemodel::Item::Path) {
            content += pathObject(it, placeholder);
        } else if (it.kind == pagemodel::Item::Image && !it.data.isEmpty()) {
            bool mediaAdded = false;
            const qint64 media = importUnitPicture(it, res, resBase, &mediaAdded);
            *added = *added || mediaAdded;
            content += imageObject(it, placeholder, QString::number(media));
        }
    }
    if (content.isEmpty())
        return 0;
    const QString width = numText(b.width()), height = numText(b.height());
    const QByteArray key =
        "u"
        + QCryptographicHash::hash((width + QLatin1Char(' ') + height + content).toUtf8(), QCryptographicHash::Sha256);
    XNode* units = res.child(QStringLiteral("CompositeGraphicUnits"));
    const auto known = m_importedUnits.constFind(key);
    if (known != m_importedUnits.constEnd() && units)
        for (const XNode* n : units->childrenNamed(QStringLiteral("CompositeGraphicUnit")))
            if (n->attr(QStringLiteral("ID")).trimmed().toLongLong() == known.value())
                return known.value();
    const QString marker = QStringLiteral(" ID=\"#\"");
    QString numbered;
    numbered.reserve(content.size() + 64);
    for (int from = 0;;) {
        const int at = content.indexOf(marker, from);
        numbered += content.midRef(from, at < 0 ? -1 : at - from);
        if (at < 0)
            break;
        numbered += attr("ID", m_backend.newId());
        from = at + marker.size();
    }
    if (!units)
        units = &res.addChild(QStringLiteral("CompositeGraphicUnits"));
    const QString id = m_backend.newId();
    XNode& u = units->addChild(QStringLiteral("CompositeGraphicUnit"));
    u.setAttr(QStringLiteral("ID"), id);
    u.setAttr(QStringLiteral("Width"), width);
    u.setAttr(QStringLiteral("Height"), height);
    if (!appendFragment(u.addChild(QStringLiteral("Content")), numbered)) {
        units->children.pop_back();
        return 0;
    }
    m_importedUnits.insert(key, id.toLongLong());
    *added = true;
    return id.toLongLong();
}

bool OfdImporter::insertContentPage(int at, const pagemodel::PageContent& content, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QSizeF size = content.sizeMm;
    if (!size.isValid() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 1
        || size.height() < 1 || size.width() > 5000 || size.height() > 5000)
        return refuse(QStringLiteral("page size out of range"));
    if (at < 1 || at > m_backend.m_pages.size() + 1)
        return refuse(QStringLiteral("no such place"));
    qint64 elements = 0;
    for (const pagemodel::Item& it : content.items) {
        elements += it.path.elementCount() + it.glyphs.size();
        for (const QPainterPath& c : it.clips)
            elements += c.elementCount();
    }
    for (const pagemodel::Composite& c : content.composites)
        for (const pagemodel::Item& it : c.items)
            elements += it.path.elementCount();
    if (elements > 2 * pagemodel::kMaxPathElements)
        return refuse(QStringLiteral("too many drawing elements"));

    QString resPath;
    std::shared_ptr<XNode> res;
    if (!m_backend.documentRes(&resPath, &res, error))
        return false;
    const QString resBase = resolvePath(dirOf(resPath), res->attr(QStringLiteral("BaseLoc")));
    const auto nextId = [this] { return m_backend.newId(); };

    // Fonts the page's text uses, in the document's own resources.
    QHash<int, qint64> fontIds;
    bool resChanged = false;
    qint64 standIn = 0; // for text without a font of its own
    auto fontFor = [&](int index) -> qint64 {
        if (index >= 0 && index < content.fonts.size()) {
            auto it = fontIds.constFind(index);
            if (it != fontIds.constEnd())
                return it.value();
            bool added = false;
            const qint64 id = importFont(content.fonts[index], *res, resBase, &added);
            resChanged = resChanged || added;
            fontIds.insert(index, id);
            return id;
        }
        if (!standIn) {
            pagemodel::Font f;
            f.name = f.family = QStringLiteral("宋体");
            bool added = false;
            standIn = importFont(f, *res, resBase, &added);
            resChanged = resChanged || added;
        }
        return standIn;
    };

    const CharMap noCmap;
    const QString dir = m_backend.freePageDir();
    QHash<int, qint64> unitIds; // drawing -> its composite graphic unit
    // One item's page objects, alike for the page and for an annotation's appearance.
    auto objectsOf = [&](const pagemodel::Item& item) -> QString {
        if (item.kind == pagemodel::Item::Path) {
            return pathObject(item, m_backend.newId());
        } else if (item.kind == pagemodel::Item::Text) {
            const bool known = item.font >= 0 && item.font < content.fonts.size();
            const bool program = known && !content.fonts[item.font].program.isEmpty();
            const qint64 fontId = fontFor(known ? item.font : -1);
            const auto drawn = m_fontPrograms.find(fontId);
            if (drawn != m_fontPrograms.end()) {
                for (const pagemodel::Glyph& g : item.glyphs)
                    drawn->glyphs.insert(g.gid);
                // Word spaces are looked up in the font: its space glyph stays.
                const QHash<uint, quint32>& cmap = fontCmap(fontId, content.fonts[item.font]).glyphs;
                if (cmap.contains(' '))
                    drawn->glyphs.insert(cmap.value(' '));
            }
            return textObjects(item, fontId, program, program ? fontCmap(fontId, content.fonts[item.font]) : noCmap,
                               nextId);
        } else if (item.kind == pagemodel::Item::Image) {
            if (item.data.isEmpty() || !item.matrix.isInvertible())
                return QString();
            const QRectF boundary = item.matrix.mapRect(QRectF(0, 0, 1, 1));
            if (!finiteRect(boundary))
                return QString();
            // In the document's resources, once for every page that draws the same picture (a
            // letterhead's logo, a page background).
            bool added = false;
            const qint64 rid = importUnitPicture(item, *res, resBase, &added);
            resChanged = resChanged || added;
            return imageObject(item, m_backend.newId(), QString::number(rid));
        } else if (item.kind == pagemodel::Item::Composite) {
            if (item.composite < 0 || item.composite >= content.composites.size())
                return QString();
            const pagemodel::Composite& c = content.composites[item.composite];
            auto unit = unitIds.find(item.composite);
            if (unit == unitIds.end()) {
                bool added = false;
                unit = unitIds.insert(item.composite, importComposite(c, *res, resBase, &added));
                resChanged = resChanged || added;
            }
            return compositeObject(item, c, unit.value(), m_backend.newId());
        }
        return QString();
    };
    QString body;
    QVector<QString> appearances(content.annots.size()); // relative to each annotation's boundary
    for (const pagemodel::Item& item : content.items) {
        if (item.annot >= 0 && item.annot < content.annots.size())
            appearances[item.annot] += objectsOf(shifted(item, -content.annots[item.annot].rect.topLeft()));
        else
            body += objectsOf(item);
    }

    const QString layer = m_backend.newId();
    QString page = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page xmlns:ofd=\"%1\">")
                       .arg(QLatin1String(kNs));
    page += QStringLiteral("<ofd:Area><ofd:PhysicalBox>") + boxOf(QRectF(QPointF(0, 0), size))
            + QStringLiteral("</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer") + attr("ID", layer)
            + attr("Type", QStringLiteral("Body")) + QLatin1Char('>') + body
            + QStringLiteral("</ofd:Layer></ofd:Content></ofd:Page>");
    const QString path = dir + QStringLiteral("/Content.xml");
    m_backend.m_pkg.write(path, page.toUtf8());
    // A resource file made for this page is written even without fonts: the document names it.
    if (resChanged || !m_backend.m_pkg.contains(resPath)) {
        m_backend.m_pkg.write(resPath, writeXml(*res));
        m_backend.m_docRes = ResSet();
        m_backend.m_resLoaded = false;
    }
    if (!m_backend.insertPageNode(at, m_backend.newId().toLongLong(), path))
        return refuse(QStringLiteral("page list not writable"));
    m_backend.ensureResources();
    QList<Annotation> annots;
    for (int i = 0; i < content.annots.size(); ++i)
        annots << carriedAnnotation(content.annots[i], appearances[i], at);
    const QList<qint64> ids = m_backend.m_annots.addAnnotations(annots);
    for (int i = 0; i < ids.size(); ++i)
        if (!ids[i])
            qCWarning(lcFixdoc) << "annotation" << annots[i].subtype << "on page" << at << "not carried";
    return true;
}

} // namespace fixdoc
