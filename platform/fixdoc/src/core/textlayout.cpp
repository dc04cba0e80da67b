#include "core/textlayout.h"

#include <QHash>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <functional>

namespace fixdoc {

namespace {

// Gaps and distances in units of the line's thickness across its direction (about the font size).
const double kWordGap = 0.15;       // wider between two glyphs: a new word
const double kColumnGap = 0.9;      // wider: the line ends there (a column gutter, a table cell)
const double kSpacedColumnGap = 2;  // the same where the source puts white space between the glyphs
const double kIdeographSpace = 1.0; // between ideographs a space is written only past this gap
const double kLinePitch = 1.7;      // a line this far below the last one of a block still belongs to it
const double kBaselineShift = 0.25; // lines whose middles are this close across share a baseline
const int kCellWords = 3;           // a table cell's entry: this many words at most,
const double kCellWidth = 12;       // and no longer than this many line thicknesses,
const double kCellGap = 20;         // nor farther than this from the cell before it

struct Glyph {
    QString text;
    QRectF page; // on the page
    QRectF up;   // turned so that its line reads left to right and lines follow top to bottom
    qint64 objectId = 0;
    int direction = 0;
    int seq = 0;             // its place in the source
    bool spaceAfter = false; // the source has white space right after it
    // The source's white space kept with the glyph (in its object, so that an object's own
    // characters stay whole): before it where the object starts with some, else after it.
    QVector<TextChar> before, after;
};

struct Line {
    QVector<int> glyphs;
    QRectF box;              // upright
    double h = 0;            // thickness: the glyphs' mean height
    QVector<int> cellStarts; // glyphs that begin a table cell after the line's first
};

struct Block {
    QVector<int> lines;
    QRectF box;
    int direction = 0;
};

// The box as its own reading direction would show it upright.
QRectF upright(const QRectF& r, int dir)
{
    switch (dir) {
    case 90: return QRectF(r.top(), -r.right(), r.height(), r.width());
    case 180: return QRectF(-r.right(), -r.bottom(), r.width(), r.height());
    case 270: return QRectF(-r.bottom(), r.left(), r.height(), r.width());
    default: return r;
    }
}

// The inverse of upright().
QRectF onPage(const QRectF& u, int dir)
{
    switch (dir) {
    case 90: return QRectF(-u.bottom(), u.left(), u.height(), u.width());
    case 180: return QRectF(-u.right(), -u.bottom(), u.width(), u.height());
    case 270: return QRectF(u.top(), -u.right(), u.height(), u.width());
    default: return u;
    }
}

bool ideograph(uint c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool endsIdeograph(const QString& s)
{
    const QVector<uint> u = s.toUcs4();
    return !u.isEmpty() && ideograph(u.last());
}

bool startsIdeograph(const QString& s)
{
    const QVector<uint> u = s.toUcs4();
    return !u.isEmpty() && ideograph(u.first());
}

double overlapAcross(const QRectF& a, const QRectF& b) { return qMin(a.bottom(), b.bottom()) - qMax(a.top(), b.top()); }

double overlapAlong(const QRectF& a, const QRectF& b) { return qMin(a.right(), b.right()) - qMax(a.left(), b.left()); }

bool isBlank(const QString& s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

int quarterTurns(int direction) { return (direction % 360 + 360) % 360 / 90 * 90; }

// The glyph that white space standing apart from any object's glyphs (an object of its own)
// belongs with: the one right after it along its line, else the one right before it (`*after`
// set); -1 when none is that near.
int neighbourOf(const QVector<Glyph>& glyphs, const TextChar& space, bool* after)
{
    const int dir = quarterTurns(space.direction);
    const QRectF u = upright(space.rect, dir);
    int best = -1;
    double bestDist = 0;
    for (int i = 0; i < glyphs.size(); ++i) {
        const QRectF& gu = glyphs[i].up;
        if (glyphs[i].direction != dir || overlapAcross(gu, u) < 0.5 * qMin(gu.height(), u.height()))
            continue;
        const bool follows = gu.center().x() >= u.center().x();
        const double dist = follows ? gu.left() - u.right() : u.left() - gu.right();
        // A glyph following the space wins over one as near before it.
        const double score = std::fabs(dist) + (follows ? 0 : 0.01);
        if (std::fabs(dist) <= gu.height() && (best < 0 || score < bestDist)) {
            best = i;
            bestDist = score;
            *after = !follows;
        }
    }
    return best;
}

// The source's visible glyphs; white space is noted on the glyph before it, and a character
// without a box of its own (the second half of a pair) joins the one before.
QVector<Glyph> glyphsOf(const QList<TextChar>& chars)
{
    QVector<Glyph> out;
    out.reserve(chars.size());
    bool afterSpace = false;
    QVector<TextChar> pending;          // white space that starts an object
    QVector<QPair<TextChar, int>> lone; // white space of its own object, the next glyph's place
    for (const TextChar& c : chars) {
        if (isBlank(c.text)) {
            if (!out.isEmpty() && out.last().objectId == c.objectId) {
                out.last().spaceAfter = true;
                out.last().after << c;
            } else {
                pending << c;
            }
            afterSpace = true;
            continue;
        }
        if (c.rect.isNull() && !out.isEmpty() && !afterSpace) {
            out.last().text += c.text;
            continue;
        }
        if (!out.isEmpty() && afterSpace)
            out.last().spaceAfter = true;
        Glyph g;
        g.text = c.text;
        g.page = c.rect;
        g.direction = quarterTurns(c.direction);
        g.up = upright(c.rect, g.direction);
        g.objectId = c.objectId;
        g.seq = out.size();
        for (const TextChar& s : pending)
            if (s.objectId == c.objectId)
                g.before << s;
            else
                lone << qMakePair(s, g.seq);
        pending.clear();
        out << g;
        afterSpace = false;
    }
    for (const TextChar& s : pending)
        lone << qMakePair(s, int(out.size()));
    // Such white space goes where the page shows it, not before whatever the source draws next.
    for (const auto& s : lone) {
        bool after = false;
        const int at = s.first.rect.isNull() ? -1 : neighbourOf(out, s.first, &after);
        if (at >= 0)
            (after ? out[at].after : out[at].before) << s.first;
        else if (s.second < out.size())
            out[s.second].before << s.first;
        else if (!out.isEmpty())
            out.last().after << s.first;
    }
    return out;
}

bool sourceSpaced(const Glyph& a, const Glyph& b) { return a.spaceAfter && b.seq == a.seq + 1; }

// A bullet or another sign that is neither a letter nor a figure.
bool mark(const Glyph& a)
{
    const QVector<uint> u = a.text.toUcs4();
    return !u.isEmpty() && !QChar::isLetterOrNumber(u.first()) && !ideograph(u.first());
}

// Glyphs of one direction along their lines: each joins the line it continues, across a gap no
// wider than a column gutter.
QVector<Line> linesOf(const QVector<Glyph>& g, const QVector<int>& members)
{
    QVector<int> order = members;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return g[a].up.left() < g[b].up.left(); });
    QVector<Line> lines;
    QVector<int> open; // lines that may still grow
    for (int i : order) {
        const QRectF& u = g[i].up;
        int best = -1;
        double bestDist = 0;
        for (int k = 0; k < open.size();) {
            const Line& l = lines[open[k]];
            const Glyph& last = g[l.glyphs.last()];
            const double h = qMax(last.up.height(), u.height());
            const double gap = u.left() - last.up.right();
            if (gap > kSpacedColumnGap * h) {
                open.remove(k); // every later glyph starts further along
                continue;
            }
            ++k;
            // A list's bullet keeps its item, however far the item is indented.
            const bool bullet = l.glyphs.size() == 1 && mark(last);
            const double limit = sourceSpaced(last, g[i]) || bullet ? kSpacedColumnGap : kColumnGap;
            // Text laid over text (overlapping boxes) still reads along its line.
            if (overlapAcross(u, last.up) < 0.5 * qMin(last.up.height(), u.height()) || gap > limit * h)
                continue;
            const double dist = std::fabs(u.center().y() - last.up.center().y());
            if (best < 0 || dist < bestDist) {
                best = open[k - 1];
                bestDist = dist;
            }
        }
        if (best < 0) {
            lines << Line();
            best = lines.size() - 1;
            open << best;
        }
        lines[best].glyphs << i;
        lines[best].box |= u;
    }
    for (Line& l : lines) {
        double sum = 0;
        for (int i : l.glyphs)
            sum += g[i].up.height();
        l.h = sum / l.glyphs.size();
    }
    return lines;
}

// Lines of one direction into blocks: a line joins the block whose last line it follows closely
// below, overlapping the block along the lines; a piece of a line that a wide gap cut off joins
// its line again where the block's other lines span the gap.
QVector<Block> blocksOf(QVector<Line>& lines, int dir)
{
    QVector<int> order(lines.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const double ca = lines[a].box.center().y(), cb = lines[b].box.center().y();
        return ca != cb ? ca < cb : lines[a].box.left() < lines[b].box.left();
    });
    QVector<Block> blocks;
    QVector<int> open; // blocks whose last line is near enough above to take more
    QVector<bool> merged(lines.size(), false);
    for (int li : order) {
        Line& l = lines[li];
        int best = -1;
        double bestDist = 0;
        for (int k = 0; k < open.size(); ++k) {
            const int b = open[k];
            Block& blk = blocks[b];
            Line& last = lines[blk.lines.last()];
            const double h = qMax(l.h, last.h);
            if (l.box.center().y() - last.box.center().y() > kLinePitch * 1.45 * last.h) {
                open.remove(k--); // lines come down the page: none will join it again
                continue;
            }
            if (blk.lines.size() > 1 && overlapAcross(l.box, last.box) >= 0.5 * qMin(l.h, last.h)
                && l.box.left() >= blk.box.left() - 0.5 * h && l.box.right() <= blk.box.right() + 0.5 * h) {
                last.glyphs << l.glyphs;
                last.box |= l.box;
                blk.box |= l.box;
                merged[li] = true;
                break;
            }
            const double down = l.box.center().y() - last.box.center().y();
            if (down < 0.5 * qMin(l.h, last.h) || down > kLinePitch * h || overlapAlong(l.box, blk.box) <= 0
                || l.h > 1.45 * last.h || last.h > 1.45 * l.h)
                continue;
            if (best < 0 || down < bestDist) {
                best = b;
                bestDist = down;
            }
        }
        if (merged[li])
            continue;
        if (best < 0) {
            blocks << Block();
            best = blocks.size() - 1;
            blocks[best].direction = dir;
            open << best;
        }
        blocks[best].lines << li;
        blocks[best].box |= l.box;
    }
    return blocks;
}

// Items' spans on one axis cut where none of them reaches across: the groups, first to last.
QVector<QVector<int>> cut(const QVector<int>& items, const std::function<QPair<double, double>(int)>& span)
{
    QVector<int> order = items;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return span(a).first < span(b).first; });
    QVector<QVector<int>> groups;
    double reach = 0;
    for (int i : order) {
        const QPair<double, double> s = span(i);
        if (groups.isEmpty() || s.first >= reach) {
            groups << QVector<int>();
            reach = s.second;
        }
        groups.last() << i;
        reach = qMax(reach, s.second);
    }
    return groups;
}

// Blocks in reading order: bands down the page where a gap crosses it whole, within a band
// columns left to right, and so on down; blocks that no gap parts go by their tops.
void readingOrder(const QVector<Block>& blocks, const QVector<Line>& lines, QVector<int> items, bool across,
                  QVector<int>* out, int depth = 0)
{
    if (items.size() < 2 || depth > 64) {
        *out << items;
        return;
    }
    // Boxes drawn in a little, so that descenders touching the next line do not join them.
    auto shrink = [&](int b) {
        const double h = lines[blocks[b].lines.first()].h;
        return qMin(0.2 * h, blocks[b].box.height() / 4);
    };
    auto vertical = [&](int b) {
        const QRectF& r = blocks[b].box;
        return qMakePair(r.top() + shrink(b), r.bottom() - shrink(b));
    };
    auto horizontal = [&](int b) {
        const QRectF& r = blocks[b].box;
        return qMakePair(r.left() + 0.05 * shrink(b), r.right() - 0.05 * shrink(b));
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = across == (pass == 0);
        const QVector<QVector<int>> groups = rows ? cut(items, vertical) : cut(items, horizontal);
        if (groups.size() > 1) {
            for (const QVector<int>& g : groups)
                readingOrder(blocks, lines, g, !rows, out, depth + 1);
            return;
        }
    }
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
        const QRectF &ra = blocks[a].box, &rb = blocks[b].box;
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    *out << items;
}

// How a glyph stands to the one before it along a line.
enum class Gap {
    None,   // in the same word
    Source, // parted by white space the source writes
    Word    // parted by a gap as wide as a word's, or a table cell's edge
};

// The line's glyphs along it.
QVector<int> alongLine(const QVector<Glyph>& g, const Line& line)
{
    QVector<int> order = line.glyphs;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return g[a].up.left() < g[b].up.left(); });
    return order;
}

// For each glyph of `order` (a line's, along it) how it stands to the one before.
QVector<Gap> wordGaps(const QVector<Glyph>& g, const Line& line, const QVector<int>& order)
{
    // Letters spaced out evenly (a title, boxes narrower than the steps the text takes) are no
    // words apart: a word gap is wider than most gaps of its line.
    QVector<double> gaps;
    for (int k = 1; k < order.size(); ++k)
        gaps << qMax(0.0, g[order[k]].up.left() - g[order[k - 1]].up.right());
    std::sort(gaps.begin(), gaps.end());
    const double usual = gaps.isEmpty() ? 0 : gaps[gaps.size() / 2];
    QVector<Gap> out(order.size(), Gap::None);
    for (int k = 1; k < order.size(); ++k) {
        const Glyph& prev = g[order[k - 1]];
        const Glyph& cur = g[order[k]];
        if (!prev.after.isEmpty() || !cur.before.isEmpty()) {
            out[k] = Gap::Source;
            continue;
        }
        const double h = qMax(prev.up.height(), cur.up.height());
        const double gap = cur.up.left() - prev.up.right();
        const bool wide = gap > kWordGap * h && gap > 1.6 * usual;
        // Chinese runs spaced out for looks stay one word, as does a bullet before Chinese;
        // cells apart or a space the source wrote part them.
        const bool ideographs = endsIdeograph(prev.text) || startsIdeograph(cur.text);
        const bool bullet = k == 1 && mark(prev) && startsIdeograph(cur.text);
        if ((wide && !bullet && (!ideographs || gap > kIdeographSpace * h)) || line.cellStarts.contains(order[k]))
            out[k] = Gap::Word;
    }
    return out;
}

// A table cell's entry rather than a line of running text: a few words, short.
bool cellLike(const QVector<Glyph>& g, const Line& line)
{
    const QVector<Gap> gaps = wordGaps(g, line, alongLine(g, line));
    return gaps.size() - gaps.count(Gap::None) + 1 <= kCellWords && line.box.width() <= kCellWidth * line.h;
}

// No other line stands right above or below any of `row`'s lines, as a paragraph's would.
bool standsAlone(const QVector<Line>& lines, const QVector<int>& row)
{
    for (int i : row)
        for (int k = 0; k < lines.size(); ++k)
            if (!row.contains(k) && overlapAlong(lines[i].box, lines[k].box) > 0
                && std::fabs(lines[k].box.center().y() - lines[i].box.center().y())
                       <= kLinePitch * qMax(lines[i].h, lines[k].h))
                return false;
    return true;
}

// Lines side by side on one baseline, the page's lines going down: the rows, top to bottom,
// each left to right.
QVector<QVector<int>> rowsOf(const QVector<Line>& lines)
{
    QVector<int> order(lines.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lines[a].box.center().y() < lines[b].box.center().y(); });
    QVector<QVector<int>> rows;
    for (int li : order) {
        const Line& l = lines[li];
        if (!rows.isEmpty()) {
            const Line& first = lines[rows.last().first()];
            bool fits = std::fabs(l.box.center().y() - first.box.center().y()) <= kBaselineShift * qMin(l.h, first.h)
                        && l.h <= 1.45 * first.h && first.h <= 1.45 * l.h;
            for (int o : rows.last())
                fits = fits && overlapAlong(lines[o].box, l.box) <= 0;
            if (fits) {
                rows.last() << li;
                continue;
            }
        }
        rows << QVector<int>{li};
    }
    // Text this far along the same baseline is another block's, not the next cell.
    QVector<QVector<int>> parts;
    for (QVector<int>& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [&](int a, int b) { return lines[a].box.left() < lines[b].box.left(); });
        parts << QVector<int>{row.first()};
        for (int k = 1; k < row.size(); ++k) {
            const Line &prev = lines[row[k - 1]], &cur = lines[row[k]];
            if (cur.box.left() - prev.box.right() > kCellGap * qMax(prev.h, cur.h))
                parts << QVector<int>();
            parts.last() << row[k];
        }
    }
    return parts;
}

// Table rows made one line each, their cells kept apart: a run of rows whose lines stand side
// by side on shared baselines and are mostly short entries, or one such row standing alone.
// Columns of running text that happen to share a leading keep their lines apart.
QVector<Line> joinRows(const QVector<Glyph>& g, const QVector<Line>& lines)
{
    const QVector<QVector<int>> rows = rowsOf(lines);
    QVector<bool> join(rows.size(), false);
    for (int a = 0; a < rows.size();) {
        int b = a;
        while (b < rows.size() && rows[b].size() > 1)
            ++b;
        if (b == a) {
            ++a;
            continue;
        }
        int all = 0, cells = 0;
        for (int r = a; r < b; ++r)
            for (int li : rows[r]) {
                ++all;
                cells += cellLike(g, lines[li]);
            }
        const bool table = 3 * cells >= 2 * all && (b - a > 1 || standsAlone(lines, rows[a]));
        for (int r = a; r < b; ++r)
            join[r] = table;
        a = b;
    }
    QVector<Line> out;
    out.reserve(lines.size());
    for (int r = 0; r < rows.size(); ++r) {
        if (!join[r]) {
            for (int li : rows[r])
                out << lines[li];
            continue;
        }
        QVector<int> cells = rows[r];
        std::stable_sort(cells.begin(), cells.end(),
                         [&](int a, int b) { return lines[a].box.left() < lines[b].box.left(); });
        Line row;
        double sum = 0;
        for (int li : cells) {
            if (!row.glyphs.isEmpty())
                row.cellStarts << alongLine(g, lines[li]).first();
            row.cellStarts << lines[li].cellStarts;
            row.glyphs << lines[li].glyphs;
            row.box |= lines[li].box;
            sum += lines[li].h * lines[li].glyphs.size();
        }
        row.h = sum / row.glyphs.size();
        out << row;
    }
    return out;
}

// One line's glyphs with a space between its words.
void emitLine(const QVector<Glyph>& g, const Line& line, int lineNo, int dir, QList<TextChar>* out)
{
    const QVector<int> order = alongLine(g, line);
    const QVector<Gap> gaps = wordGaps(g, line, order);
    for (int k = 0; k < order.size(); ++k) {
        const Glyph& cur = g[order[k]];
        if (gaps[k] == Gap::Word) {
            const Glyph& prev = g[order[k - 1]];
            const double gap = cur.up.left() - prev.up.right();
            TextChar s;
            s.text = QStringLiteral(" ");
            const double top = qMin(prev.up.top(), cur.up.top());
            const double bottom = qMax(prev.up.bottom(), cur.up.bottom());
            s.rect = onPage(QRectF(prev.up.right(), top, qMax(0.0, gap), bottom - top), dir);
            s.objectId = 0; // no object's own character
            s.line = lineNo;
            s.direction = dir;
            *out << s;
        }
        const auto keep = [&](const QVector<TextChar>& spaces) {
            for (TextChar s : spaces) {
                s.line = lineNo;
                *out << s;
            }
        };
        keep(cur.before);
        TextChar c;
        c.text = cur.text;
        c.rect = cur.page;
        c.objectId = cur.objectId;
        c.line = lineNo;
        c.direction = dir;
        *out << c;
        keep(cur.after);
    }
}

} // namespace

QList<TextChar> layoutText(const QList<TextChar>& chars)
{
    const QVector<Glyph> g = glyphsOf(chars);
    QHash<int, QVector<int>> byDir;
    for (int i = 0; i < g.size(); ++i)
        byDir[g[i].direction] << i;
    struct Group {
        int dir;
        QVector<Line> lines;
        QVector<Block> blocks;
        QVector<int> order;
        double top; // on the page
    };
    QVector<Group> groups;
    for (int dir : {0, 90, 180, 270}) {
        if (!byDir.contains(dir))
            continue;
        Group gr{dir, joinRows(g, linesOf(g, byDir[dir])), {}, {}, 0};
        gr.blocks = blocksOf(gr.lines, dir);
        QVector<int> all(gr.blocks.size());
        for (int i = 0; i < all.size(); ++i)
            all[i] = i;
        readingOrder(gr.blocks, gr.lines, all, true, &gr.order);
        gr.top = onPage(gr.blocks.first().box, dir).top();
        for (const Block& b : gr.blocks)
            gr.top = qMin(gr.top, onPage(b.box, dir).top());
        groups << gr;
    }
    // Upright blocks in their order; each group of another direction goes in as one, before the
    // first upright block that starts below it.
    QVector<QPair<int, int>> sequence; // group, block
    const bool hasUpright = !groups.isEmpty() && groups.first().dir == 0;
    QVector<int> others;
    for (int k = hasUpright ? 1 : 0; k < groups.size(); ++k)
        others << k;
    std::stable_sort(others.begin(), others.end(), [&](int a, int b) { return groups[a].top < groups[b].top; });
    auto putGroup = [&](int k) {
        for (int b : groups[k].order)
            sequence << qMakePair(k, b);
    };
    int next = 0;
    if (hasUpright)
        for (int b : groups.first().order) {
            const double top = groups.first().blocks[b].box.top();
            while (next < others.size() && groups[others[next]].top < top)
                putGroup(others[next++]);
            sequence << qMakePair(0, b);
        }
    while (next < others.size())
        putGroup(others[next++]);

    QList<TextChar> out;
    out.reserve(chars.size() + chars.size() / 4);
    int lineNo = 0;
    for (const QPair<int, int>& s : sequence) {
        const Group& gr = groups[s.first];
        QVector<int> ls = gr.blocks[s.second].lines;
        std::stable_sort(ls.begin(), ls.end(),
                         [&](int a, int b) { return gr.lines[a].box.center().y() < gr.lines[b].box.center().y(); });
        for (int li : ls)
            emitLine(g, gr.lines[li], lineNo++, gr.dir, &out);
    }
    return out;
}

} // namespace fixdoc
