#include "TextCompare.h"

#include "CentralWidget.h"
#include "FVDocRecords.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"
#include "diff_match_patch.h"

#include <algorithm>

namespace {

// Truncated toward zero, as page units are stored.
int t(double v) { return int(v); }

_diff_loc record(int page, const QRectF& r, int type)
{
    return {page, t(r.x()), t(r.y()), t(r.width()), t(r.height()), type};
}

// Adds the characters rects[from, to) to the line records of `list`: a character whose top lies
// less than 2 units from the last record's y stretches that record, any other starts a new line.
void joinLines(int page, const QVector<QRectF>& rects, int from, int to, int newLineType, QList<_diff_loc>& list)
{
    for (int i = from; i < to; ++i) {
        const QRectF& c = rects.at(i);
        _diff_loc& last = list.last();
        if (qAbs(c.y() - last.y) < 2.0)
            last.w = t(c.x() - last.x + c.width());
        else
            list.append(record(page, c, newLineType));
    }
}

// A marker one unit wide at `at` when it exists, else at `fallback`.
_diff_loc marker(int page, const QVector<QRectF>& rects, int at, const QRectF& fallback, int type)
{
    const QRectF& m = at < rects.size() ? rects.at(at) : fallback;
    return {page, t(m.x()), t(m.y()), 1, t(m.height()), type};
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
    const QList<Diff> diffs = diff_match_patch().diff_main(left.text, right.text, false);
    const QVector<QRectF>& L = left.rects;
    const QVector<QRectF>& R = right.rects;
    int li = 0;
    int ri = 0;
    int prev = 0; // 0 after an equality, 1 after a deletion, 2 after an insertion
    int deletedLength = 0;
    for (const Diff& d : diffs) {
        const int n = d.text.size();
        if (d.operation == EQUAL) {
            prev = 0;
            li += n;
            ri += n;
        } else if (d.operation == DELETE) {
            if (li >= L.size())
                continue;
            const QRectF c = L.at(li);
            newLeft.append(record(page, c, 0));
            joinLines(page, L, li + 1, qMin(li + n, L.size()), 0, newLeft);
            newRight.append(marker(page, R, ri, c, 0));
            prev = 1;
            deletedLength = n;
            li += n;
        } else {
            if (ri >= R.size())
                continue;
            const QRectF c = R.at(ri);
            if (prev == 1 && deletedLength == n) {
                // The deletion's marker stands at c: it grows into the replacement's first line.
                _diff_loc& first = newRight.last();
                first.w = t(c.width());
                first.h = t(c.height());
                first.type = 2;
                joinLines(page, R, ri + 1, qMin(ri + n, R.size()), 1, newRight);
                newLeft.last().type = 2;
            } else {
                newRight.append(record(page, c, 1));
                joinLines(page, R, ri + 1, qMin(ri + n, R.size()), 1, newRight);
                newLeft.append(marker(page, L, li, c, 1));
            }
            prev = 2;
            ri += n;
        }
    }
    std::stable_sort(newRight.begin(), newRight.end(), sort_loc);
    std::stable_sort(newLeft.begin(), newLeft.end(), sort_loc);
}

namespace {

// The characters of `page` of `doc`; none without a text manager.
PageChars pageCharsOf(FVDocument* doc, int page)
{
    FVDocTextManager* text = doc->getTextManager();
    return pageChars(text ? text->getPageText(page) : nullptr);
}

} // namespace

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
