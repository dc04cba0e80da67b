#include "TextCompare.h"

#include "CentralWidget.h"
#include "FVDocRecords.h"
#include "FVDocRenderQueue.h"
#include "FVDocument.h"
#include "diff_match_patch.h"

#include <fixdoc/fixdocument.h>

#include <QMutex>
#include <QWaitCondition>

#include <algorithm>

namespace {

// Truncated toward zero, as page units are stored.
int t(double v) { return int(v); }

_diff_loc record(int page, const QRectF& r, int type)
{
    return {page, t(r.x()), t(r.y()), t(r.width()), t(r.height()), type};
}

// Letters and digits of alphabetic scripts build words; an ideograph, kana or hangul stands alone.
bool isWordUnit(QChar c)
{
    if (!c.isLetterOrNumber())
        return false;
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul: return false;
    default: return true;
    }
}

// A page's characters without white space (two producers space a text differently): `rects`
// parallel to `text`; `joined[i]` tells that letter i continues the word of letter i - 1, which
// needs no space, line break or visible gap between them; `lineStart[i]` that it begins a line.
struct Letters {
    QString text;
    QVector<QRectF> rects;
    QVector<bool> joined;
    QVector<bool> lineStart;
    int size() const { return text.size(); }
};

// A marker one unit wide where `side` lacks the text that the other side has from its letter
// `otherAt`: before letter `at` of `side`; after letter `at - 1` when that text continues a line
// on the other side but `at` begins a line here (added at a line's end, it belongs there); at the
// other side's place when `side` has no letter after it.
_diff_loc marker(int page, const Letters& side, int at, const Letters& other, int otherAt, int type)
{
    const bool endsLine = at > 0 && at < side.size() && side.lineStart.at(at) && otherAt < other.size()
                          && !other.lineStart.at(otherAt);
    if (endsLine) {
        const QRectF& p = side.rects.at(at - 1);
        return {page, t(p.right()), t(p.y()), 1, t(p.height()), type};
    }
    const QRectF& m = at < side.size() ? side.rects.at(at) : other.rects.at(otherAt);
    return {page, t(m.x()), t(m.y()), 1, t(m.height()), type};
}

Letters lettersOf(const PageChars& chars)
{
    Letters out;
    bool spaced = false;
    int line = -1;
    for (int i = 0; i < chars.text.size(); ++i) {
        const QChar c = chars.text.at(i);
        if (c.isSpace()) {
            spaced = true;
            continue;
        }
        const QRectF& r = chars.rects.at(i);
        const bool lineStart =
            out.text.isEmpty()
            || (chars.lines.isEmpty() ? qAbs(r.y() - out.rects.back().y()) >= 2.0 : chars.lines.at(i) != line);
        if (!chars.lines.isEmpty())
            line = chars.lines.at(i);
        bool joined = !spaced && !lineStart && isWordUnit(out.text.back()) && isWordUnit(c);
        if (joined) {
            const QRectF& p = out.rects.back();
            joined = r.x() - p.right() < 0.15 * qMax(r.height(), p.height());
        }
        out.text.append(c);
        out.rects.append(r);
        out.joined.append(joined);
        out.lineStart.append(lineStart);
        spaced = false;
    }
    return out;
}

// One change: letters [a0, a1) of the source replaced by letters [b0, b1) of the compared text.
struct Edit {
    int a0, a1, b0, b1;
};

int extent(const Edit& e) { return qMax(e.a1 - e.a0, e.b1 - e.b0); }

QVector<Edit> editsOf(const QList<Diff>& diffs)
{
    QVector<Edit> out;
    int a = 0, b = 0;
    bool open = false;
    for (const Diff& d : diffs) {
        const int n = d.text.size();
        if (d.operation == EQUAL) {
            a += n;
            b += n;
            open = false;
            continue;
        }
        if (!open)
            out.append({a, a, b, b});
        open = true;
        if (d.operation == DELETE)
            out.last().a1 = (a += n);
        else
            out.last().b1 = (b += n);
    }
    return out;
}

// A shared stretch no longer than the changes on both its sides is chance (texts with nothing in
// common share letters here and there): the changes around it become one.
QVector<Edit> withoutChanceMatches(const QVector<Edit>& edits)
{
    QVector<Edit> out;
    for (Edit e : edits) {
        while (!out.isEmpty() && e.a0 - out.last().a1 <= qMin(extent(out.last()), extent(e))) {
            const Edit p = out.takeLast();
            e = {p.a0, e.a1, p.b0, e.b1};
        }
        out.append(e);
    }
    return out;
}

// Whether letters i - 1 and i of `l` are one word.
bool inWord(const Letters& l, int i) { return i > 0 && i < l.size() && l.joined.at(i); }

// How well position i of `l` parts the text: 2 at a line's (or the text's) ends, 1 between
// words, 0 inside a word.
int partScore(const Letters& l, int i)
{
    if (i <= 0 || i >= l.size() || l.lineStart.at(i))
        return 2;
    return l.joined.at(i) ? 0 : 1;
}

// How well the change's four ends part the texts.
int wordEnds(const Edit& e, const Letters& l, const Letters& r)
{
    return partScore(l, e.a0) + partScore(l, e.a1) + partScore(r, e.b0) + partScore(r, e.b1);
}

// A text only inserted or only deleted may stand at several places of a repeated stretch ("cat
// sat" + "s": "cats sat" or "cat ssat"): the place whose ends fall most between words, the first
// of equals, within the shared letters from `floor` to `ceiling` of the source.
Edit slidToWordEnds(Edit e, const Letters& l, const Letters& r, int floor, int ceiling)
{
    if (e.a0 != e.a1 && e.b0 != e.b1)
        return e;
    const bool inserted = e.a0 == e.a1;
    const QString& text = inserted ? r.text : l.text;
    const auto at = [&](const Edit& x, bool start) { return inserted ? (start ? x.b0 : x.b1) : (start ? x.a0 : x.a1); };
    const auto shift = [](Edit x, int d) { return Edit{x.a0 + d, x.a1 + d, x.b0 + d, x.b1 + d}; };
    // A place between the halves of a surrogate pair is no place.
    const auto whole = [&](int i) { return i >= text.size() || !text.at(i).isLowSurrogate(); };
    while (e.a0 > floor && text.at(at(e, true) - 1) == text.at(at(e, false) - 1))
        e = shift(e, -1);
    Edit best = e;
    int bestEnds = whole(at(e, true)) && whole(at(e, false)) ? wordEnds(e, l, r) : -1;
    while (e.a1 < ceiling && text.at(at(e, true)) == text.at(at(e, false))) {
        e = shift(e, 1);
        const int ends = whole(at(e, true)) && whole(at(e, false)) ? wordEnds(e, l, r) : -1;
        if (ends > bestEnds) {
            best = e;
            bestEnds = ends;
        }
    }
    return best;
}

// Each change widened over the shared rest of any word it touches; changes that meet become one.
QVector<Edit> toWholeWords(const QVector<Edit>& edits, const Letters& l, const Letters& r)
{
    QVector<Edit> out;
    for (int k = 0; k < edits.size(); ++k) {
        // The shared letters around the change: from the one before to the next one.
        const int floor = out.isEmpty() ? 0 : out.last().a1;
        const int ceiling = k + 1 < edits.size() ? edits.at(k + 1).a0 : l.size();
        Edit e = slidToWordEnds(edits.at(k), l, r, floor, ceiling);
        while (e.a0 > floor && (inWord(l, e.a0) || inWord(r, e.b0))) {
            --e.a0;
            --e.b0;
        }
        while (e.a1 < ceiling && (inWord(l, e.a1) || inWord(r, e.b1))) {
            ++e.a1;
            ++e.b1;
        }
        if (!out.isEmpty() && e.a0 <= out.last().a1)
            out.last() = {out.last().a0, e.a1, out.last().b0, e.b1};
        else
            out.append(e);
    }
    return out;
}

// Records of letters [from, to) of `l`, one per line: a letter of the last record's line
// stretches it, one that begins a line starts a new record of `newLineType`. The first letter's
// record has `firstType`.
void appendLines(int page, const Letters& l, int from, int to, int firstType, int newLineType, QList<_diff_loc>& list)
{
    list.append(record(page, l.rects.at(from), firstType));
    for (int i = from + 1; i < to; ++i) {
        const QRectF& c = l.rects.at(i);
        _diff_loc& last = list.last();
        if (!l.lineStart.at(i))
            last.w = t(c.x() - last.x + c.width());
        else
            list.append(record(page, c, newLineType));
    }
}

} // namespace

PageChars pageChars(const FVTextInfo* first)
{
    PageChars out;
    for (const FVTextInfo* c = first; c; c = c->next) {
        if (c->charCode > 0xFFFF) {
            out.text.append(QChar(QChar::highSurrogate(c->charCode)));
            out.text.append(QChar(QChar::lowSurrogate(c->charCode)));
            out.rects << c->rect << c->rect;
        } else {
            out.text.append(QChar(ushort(c->charCode)));
            out.rects << c->rect;
        }
    }
    return out;
}

void diffPageText(int page, const PageChars& left, const PageChars& right, QList<_diff_loc>& newLeft,
                  QList<_diff_loc>& newRight)
{
    const Letters l = lettersOf(left);
    const Letters r = lettersOf(right);
    const QVector<Edit> edits =
        toWholeWords(withoutChanceMatches(editsOf(diff_match_patch().diff_main(l.text, r.text, false))), l, r);
    for (const Edit& e : edits) {
        const bool deleted = e.a1 > e.a0, inserted = e.b1 > e.b0;
        if (deleted && inserted) {
            // Replaced: the last line of the old text and the first of the new one say so.
            appendLines(page, l, e.a0, e.a1, 0, 0, newLeft);
            newLeft.last().type = 2;
            appendLines(page, r, e.b0, e.b1, 2, 1, newRight);
        } else if (deleted) {
            appendLines(page, l, e.a0, e.a1, 0, 0, newLeft);
            newRight.append(marker(page, r, e.b0, l, e.a0, 0));
        } else {
            appendLines(page, r, e.b0, e.b1, 1, 1, newRight);
            newLeft.append(marker(page, l, e.a0, r, e.b0, 1));
        }
    }
    std::stable_sort(newRight.begin(), newRight.end(), sort_loc);
    std::stable_sort(newLeft.begin(), newLeft.end(), sort_loc);
}

namespace {

// The engine's characters of a page, unit by unit, with their lines.
PageChars charsOfText(const QList<fixdoc::TextChar>& text)
{
    PageChars out;
    for (const fixdoc::TextChar& c : text) {
        for (const QChar u : c.text) {
            out.text.append(u);
            out.rects << c.rect;
            out.lines << c.line;
        }
    }
    return out;
}

} // namespace

PageChars pageCharsOf(FVDocument* doc, int page)
{
    fixdoc::Document* engine = doc ? doc->engine() : nullptr;
    if (!engine || page < 1 || page > engine->pageCount())
        return PageChars();
    return charsOfText(engine->pageText(page));
}

struct PageTextRead::Shared {
    QMutex mutex;
    QWaitCondition read;
    bool done = false;
    PageChars text;
};

PageTextRead::PageTextRead(FVDocument* doc, int page) : m(std::make_shared<Shared>())
{
    if (!doc || !doc->engine() || page < 1 || page > doc->engine()->pageCount()) {
        m->done = true;
        return;
    }
    FVDocRenderQueue::runOnWorker([s = m, job = doc->pageTextJob(), page] {
        PageChars text = charsOfText(job(page));
        QMutexLocker lock(&s->mutex);
        s->text = std::move(text);
        s->done = true;
        s->read.wakeAll();
    });
}

PageChars PageTextRead::wait(const std::function<bool()>& stop) const
{
    QMutexLocker lock(&m->mutex);
    while (!m->done) {
        if (stop && stop())
            return PageChars();
        m->read.wait(&m->mutex, 20);
    }
    return m->text;
}

void CentralWidget::compareCurrentText(int page)
{
    if (!leftDoc || !rightDoc || page < 1 || page > leftDoc->getPageCount() || page > rightDoc->getPageCount())
        return;
    if (comparedPages.value(page) == 1)
        return;
    const PageChars left = pageCharsOf(leftDoc, page);
    const PageChars right = pageCharsOf(rightDoc, page);
    comparedPages[page] = 1;
    QList<_diff_loc> newLeft, newRight;
    diffPageText(page, left, right, newLeft, newRight);
    rightDiffArea.append(newRight);
    leftDiffArea.append(newLeft);
    compareMode = 2;
}
