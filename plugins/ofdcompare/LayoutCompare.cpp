#include "LayoutCompare.h"

#include "CentralWidget.h"
#include "CompareLog.h"
#include "FVDocRenderQueue.h"
#include "FVDocument.h"
#include "fixdoc/fixdocument.h"
#include "fvbase/module.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Union-find over box indices, with path halving.
struct Groups {
    explicit Groups(int n) : parent(size_t(n))
    {
        for (int i = 0; i < n; ++i)
            parent[size_t(i)] = i;
    }
    int find(int i)
    {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    }
    bool unite(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return false;
        parent[size_t(qMax(a, b))] = qMin(a, b);
        return true;
    }
    std::vector<int> parent;
};

// Gap between [a0, a1) and [b0, b1); negative when they overlap.
int gap(int a0, int a1, int b0, int b1) { return qMax(a0, b0) - qMin(a1, b1); }

// How far along its line a box reaches: 1.2 of its height (a word gap, or letters that render
// alike inside a changed word), at least `cap` (low letters of body text reach over a word gap
// too) and at most twice `cap`.
double lineReach(int height, int cap) { return qBound(double(cap), 1.2 * height, 2.0 * cap); }

// How far down (or aslant) a box reaches: 0.6 of its height (a line gap), at most `cap`.
double blockReach(int height, int cap) { return qMin(0.6 * height, double(cap)); }

bool near(const QRect& a, const QRect& b, int cap)
{
    const int dx = gap(a.x(), a.x() + a.width(), b.x(), b.x() + b.width());
    const int dy = gap(a.y(), a.y() + a.height(), b.y(), b.y() + b.height());
    if (dx < 0 && dy < 0)
        return true;
    const int h = qMin(a.height(), b.height());
    if (-dy * 2 >= h) // on one line
        return dx < lineReach(h, cap);
    if (dx < 0) // one above the other
        return dy < blockReach(h, cap);
    return dx < blockReach(h, cap) && dy < blockReach(h, cap);
}

// How far a box looks into the grid: half its longest reach, so that any near pair shares a cell.
int lookOf(const QRect& r, int cap) { return int(std::ceil(lineReach(r.height(), cap) / 2)) + 1; }

int cellOf(int v)
{
    constexpr int kCell = 64;
    return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell);
}

// One round: boxes near each other, directly or through others, become their bounding box.
QList<QRect> mergeRound(const QList<QRect>& boxes, int cap, bool* merged)
{
    const int n = boxes.size();
    Groups groups(n);
    QHash<quint64, QVector<int>> grid;
    *merged = false;
    for (int i = 0; i < n; ++i) {
        const QRect& r = boxes.at(i);
        const int m = lookOf(r, cap);
        const int x0 = cellOf(r.x() - m), x1 = cellOf(r.x() + r.width() + m - 1);
        const int y0 = cellOf(r.y() - m), y1 = cellOf(r.y() + r.height() + m - 1);
        for (int cy = y0; cy <= y1; ++cy) {
            for (int cx = x0; cx <= x1; ++cx) {
                QVector<int>& members = grid[(quint64(quint32(cy)) << 32) | quint32(cx)];
                for (int j : members) {
                    if (groups.find(i) != groups.find(j) && near(r, boxes.at(j), cap))
                        *merged |= groups.unite(i, j);
                }
                members.append(i);
            }
        }
    }
    if (!*merged)
        return boxes;
    QHash<int, int> slotOf;
    QList<QRect> out;
    for (int i = 0; i < n; ++i) {
        const int root = groups.find(i);
        const auto slot = slotOf.constFind(root);
        if (slot == slotOf.constEnd()) {
            slotOf.insert(root, out.size());
            out.append(boxes.at(i));
        } else {
            out[*slot] |= boxes.at(i);
        }
    }
    return out;
}

// The parts of a page of `size` beyond `common` (both from its top-left corner): the strip below
// over the whole width, and the strip at the right beside the common part; a part reaching less
// than `slack` pixels further is none.
QVector<QRect> extraParts(const QSize& size, const QSize& common, int slack)
{
    QVector<QRect> out;
    if (size.height() - common.height() > slack)
        out << QRect(0, common.height(), size.width(), size.height() - common.height());
    if (size.width() - common.width() > slack)
        out << QRect(common.width(), 0, size.width() - common.width(), common.height());
    return out;
}

// The record of an area `r` of an image of `pixelsPerUnit` pixels per page unit, in page units,
// rounded outward.
_diff_loc layoutRecord(int page, const QRect& r, double pixelsPerUnit)
{
    const int x0 = int(std::floor(r.x() / pixelsPerUnit)), y0 = int(std::floor(r.y() / pixelsPerUnit));
    const int x1 = int(std::ceil((r.x() + r.width()) / pixelsPerUnit - 1e-6));
    const int y1 = int(std::ceil((r.y() + r.height()) / pixelsPerUnit - 1e-6));
    return {page, x0, y0, qMax(1, x1 - x0), qMax(1, y1 - y0), 4};
}

// The height of the smallest character on `page` of `doc`, in page units, across its line (vertical
// text too); 0 when the page has no text.
double smallestTextHeight(FVDocument* doc, int page)
{
    const fixdoc::Document* engine = doc ? doc->engine() : nullptr;
    if (!engine || page < 1 || page > doc->getPageCount())
        return 0;
    double smallest = 0;
    for (const fixdoc::TextChar& c : engine->pageText(page)) {
        const double height = c.direction % 180 ? c.rect.width() : c.rect.height();
        if (height > 0 && !c.text.trimmed().isEmpty() && (smallest == 0 || height < smallest))
            smallest = height;
    }
    return smallest;
}

// Pixels per page unit at which a page pair is compared: fine enough that the smallest text of
// either page is kTextPixels high (its box, ascent to descent), where a changed stroke is still
// several pixels wide and two producers' renderings of one glyph still match; between 96 and
// 288 dpi, 288 for pages without text, whose finest detail is unknown; less for a page too large
// to render so finely.
double layoutCompareScale(FVDocument* source, FVDocument* compared, int page)
{
    constexpr double kTextPixels = 60;
    constexpr double kMinScale = 1.0, kMaxScale = 3.0;
    constexpr double kMaxPixels = 40e6; // per page image
    double smallest = 0;
    for (FVDocument* doc : {source, compared}) {
        const double height = smallestTextHeight(doc, page);
        if (height > 0 && (smallest == 0 || height < smallest))
            smallest = height;
    }
    double scale = smallest > 0 ? qBound(kMinScale, kTextPixels / smallest, kMaxScale) : kMaxScale;
    for (FVDocument* doc : {source, compared}) {
        const QSizeF size = doc->getPageSizeF(page);
        if (size.width() > 0 && size.height() > 0)
            scale = qMin(scale, std::sqrt(kMaxPixels / (size.width() * size.height())));
    }
    return qMax(1.0, scale);
}

// Whether the two images hold the same pixels; row by row where their formats match, as
// QImage's own comparison goes pixel by pixel.
bool sameImages(const QImage& a, const QImage& b)
{
    if (a.format() != b.format() || a.depth() < 8 || a.format() == QImage::Format_Indexed8)
        return a == b;
    if (a.size() != b.size())
        return false;
    const size_t row = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    }
    return true;
}

// One text line of either page in pixels: its box and the boxes of its characters.
struct PixelLine {
    QRectF box;
    QVector<QRectF> chars;
};

// Whether two lines stand at one place: side by side along, and across by half the lower one.
bool sameLine(const QRectF& a, const QRectF& b)
{
    const double across = qMin(a.bottom(), b.bottom()) - qMax(a.top(), b.top());
    return a.left() < b.right() && b.left() < a.right() && across >= 0.5 * qMin(a.height(), b.height());
}

QRectF inPixels(const QRectF& r, double pixelsPerUnit)
{
    return QRectF(r.x() * pixelsPerUnit, r.y() * pixelsPerUnit, r.width() * pixelsPerUnit, r.height() * pixelsPerUnit);
}

// The lines of a page's characters that show ink, in pixels, appended to `out`.
void appendLines(const PageChars& text, double pixelsPerUnit, QVector<PixelLine>& out)
{
    QHash<int, int> slotOf;
    for (int i = 0; i < text.text.size() && i < text.lines.size(); ++i) {
        if (text.text.at(i).isSpace() || text.text.at(i).isLowSurrogate())
            continue;
        auto slot = slotOf.constFind(text.lines.at(i));
        if (slot == slotOf.constEnd()) {
            slot = slotOf.insert(text.lines.at(i), out.size());
            out << PixelLine();
        }
        const QRectF r = inPixels(text.rects.at(i), pixelsPerUnit);
        out[*slot].chars << r;
        out[*slot].box |= r;
    }
}

// The lines of both pages in pixels; a line of one page at the place of one of the other (the
// same line, kept or edited) is one line with it.
QVector<PixelLine> pixelLines(const PageChars& source, const PageChars& compared, double pixelsPerUnit)
{
    QVector<PixelLine> all;
    appendLines(source, pixelsPerUnit, all);
    appendLines(compared, pixelsPerUnit, all);
    Groups groups(all.size());
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j)
            if (sameLine(all.at(i).box, all.at(j).box))
                groups.unite(i, j);
    QHash<int, int> slotOf;
    QVector<PixelLine> out;
    for (int i = 0; i < all.size(); ++i) {
        const int root = groups.find(i);
        if (!slotOf.contains(root)) {
            slotOf.insert(root, out.size());
            out << PixelLine();
        }
        PixelLine& l = out[slotOf.value(root)];
        l.box |= all.at(i).box;
        l.chars += all.at(i).chars;
    }
    return out;
}

// The line an area (grown by `grow` pixels) lies on: the one whose band holds the middle of its
// ink, the nearest of several, reached along the line within a line's height; -1 for an area on
// no line or much taller than its line (a picture or a rule over the text).
int lineOf(const QRect& area, const QVector<PixelLine>& lines, int grow)
{
    const QRectF ink = QRectF(area).adjusted(grow, grow, -grow, -grow);
    const double middle = ink.center().y();
    int best = -1;
    double nearest = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF& l = lines.at(i).box;
        if (middle < l.top() || middle > l.bottom() || ink.height() > 2 * l.height())
            continue;
        if (ink.right() < l.left() - l.height() || ink.left() > l.right() + l.height())
            continue;
        const double distance = qAbs(middle - l.center().y());
        if (best < 0 || distance < nearest) {
            best = i;
            nearest = distance;
        }
    }
    return best;
}

// How many characters of `line` stand wholly between areas `a` and `b` (grown by `grow`): with
// no difference on them, they are unchanged.
int charactersBetween(const PixelLine& line, const QRect& a, const QRect& b, int grow)
{
    const double from = a.x() + a.width() - grow - 1, to = b.x() + grow + 1;
    int n = 0;
    for (const QRectF& c : line.chars)
        n += c.left() >= from && c.right() <= to && c.width() > 0;
    return n;
}

// The areas of one line merged into runs, each no taller than the line: left to right, an area
// joins the run before it unless more than one unchanged character of each page stands between
// them (one is a chance match inside a change, as a letter a moved word brings onto its like).
QList<QRect> lineRuns(QList<QRect> areas, const PixelLine& line, int grow)
{
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    QList<QRect> out;
    for (const QRect& a : areas) {
        if (!out.isEmpty() && charactersBetween(line, out.last(), a, grow) <= 2)
            out.last() |= a;
        else
            out << a;
    }
    const int top = int(std::floor(line.box.top())), bottom = int(std::ceil(line.box.bottom()));
    for (QRect& r : out) {
        const QRect within(QPoint(r.x(), qMax(r.y(), top)), QPoint(r.right(), qMin(r.bottom(), bottom)));
        if (within.height() > 0)
            r = within;
    }
    return out;
}

// The text changes of a page pair as areas in pixels: the middle half of their glyph boxes
// (producers draw those boxes of different heights, often taller than the ink), grown along the
// line by `grow` as the image module grows its own.
QList<QRect> textChangeAreas(int page, const PageChars& source, const PageChars& compared, double pixelsPerUnit,
                             int grow)
{
    QList<_diff_loc> left, right;
    diffPageText(page, source, compared, left, right);
    QList<QRect> out;
    for (const _diff_loc& d : left + right) {
        const double h = qMax(1, d.h);
        out << inPixels(QRectF(d.x, d.y + h / 4, qMax(1, d.w), h / 2), pixelsPerUnit)
                   .toAlignedRect()
                   .adjusted(-grow, 0, grow, 0);
    }
    return out;
}

// Areas on text merged run by run within their lines; the rest as mergeNearBoxes merges them.
QList<QRect> mergeByLines(const QList<QRect>& boxes, const PageChars& source, const PageChars& compared,
                          double pixelsPerUnit, int grow, int cap)
{
    const QVector<PixelLine> lines = pixelLines(source, compared, pixelsPerUnit);
    QVector<QList<QRect>> onLine(lines.size());
    QList<QRect> off;
    for (const QRect& b : boxes) {
        const int l = lineOf(b, lines, grow);
        if (l < 0)
            off << b;
        else
            onLine[l] << b;
    }
    QList<QRect> out = mergeNearBoxes(off, cap);
    for (int i = 0; i < lines.size(); ++i)
        out += lineRuns(onLine.at(i), lines.at(i), grow);
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
        return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x());
    });
    return out;
}

} // namespace

QList<QRect> mergeNearBoxes(QList<QRect> boxes, int cap)
{
    for (bool merged = true; merged && boxes.size() > 1;)
        boxes = mergeRound(boxes, cap, &merged);
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) {
        return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x());
    });
    return boxes;
}

bool diffPageImages(int page, QImage source, QImage compared, QList<_diff_loc>* records,
                    QList<_diff_loc>* sourceRecords, double pixelsPerUnit, const PageChars& sourceText,
                    const PageChars& comparedText)
{
    using DiffBoxes = bool (*)(QImage*, QImage*, double, QList<QRect>*, QString*);
    QString why;
    const auto diffBoxes = reinterpret_cast<DiffBoxes>(
        fvbase::moduleFunction(QStringLiteral("libFVLayoutDiff.so"), "fvLayoutDiffBoxes", &why));
    if (!diffBoxes) {
        qCWarning(lcCompare) << "layout comparison module not loaded:" << why;
        return false;
    }
    qCDebug(lcCompare) << "page image formats" << int(source.format()) << int(compared.format());
    if (sameImages(source, compared))
        return true; // most pages of two versions render alike: nothing to look for
    const bool text = !sourceText.text.isEmpty() || !comparedText.text.isEmpty();
    const QSize sourceSize = source.size(), comparedSize = compared.size();
    QList<QRect> boxes;
    if (!diffBoxes(&source, &compared, pixelsPerUnit, &boxes, &why)) {
        qCWarning(lcCompare) << "layout comparison of page" << page << "failed:" << why;
        return false;
    }
    QList<_diff_loc> found;
    const int cap = qRound(16 * pixelsPerUnit);
    // The module grows each area by 4 units of its whole pixels per unit.
    const int grow = 4 * qMax(1, int(std::lround(pixelsPerUnit)));
    if (text)
        boxes += textChangeAreas(page, sourceText, comparedText, pixelsPerUnit, grow);
    for (const QRect& r :
         text ? mergeByLines(boxes, sourceText, comparedText, pixelsPerUnit, grow, cap) : mergeNearBoxes(boxes, cap))
        found.append(layoutRecord(page, r, pixelsPerUnit));
    // Rounding of a page size to pixels differs between producers: two units are the same size.
    const QSize common = sourceSize.boundedTo(comparedSize);
    const int slack = qMax(1, qRound(2 * pixelsPerUnit));
    for (const QRect& added : extraParts(comparedSize, common, slack))
        found.append(layoutRecord(page, added, pixelsPerUnit));
    for (const QRect& removed : extraParts(sourceSize, common, slack)) {
        // Listed on the compared page as a line along the edge where the source goes on.
        const bool below = removed.x() == 0;
        const int edge = qMax(1, qRound(pixelsPerUnit));
        found.append(layoutRecord(page,
                                  below ? QRect(0, comparedSize.height() - edge, comparedSize.width(), edge)
                                        : QRect(comparedSize.width() - edge, 0, edge, comparedSize.height()),
                                  pixelsPerUnit));
        if (sourceRecords)
            sourceRecords->append(layoutRecord(page, removed, pixelsPerUnit));
    }
    std::stable_sort(found.begin(), found.end(), sort_loc);
    records->append(found);
    return true;
}

namespace {

// The render of a whole page for its pixels alone: three bytes a pixel where the engine draws so
// (PDF), sparing the widening to four.
FVDocument::TileJob pixelsJob(FVDocument* doc, int page, double scale)
{
    if (!doc || page < 1 || page > doc->getPageCount())
        return [](const std::function<bool()>&, QString*) { return QImage(); };
    return doc->tileJob(page, QRectF(QPointF(0, 0), doc->getPageSizeF(page)), scale, 0, QImage::Format_RGB888);
}

// Both images in one format, so that the comparison can look at their bytes alone.
void oneFormat(QImage* source, QImage* compared)
{
    if (source->format() == compared->format())
        return;
    if (source->format() == QImage::Format_RGB888)
        *source = source->convertToFormat(compared->format());
    else if (compared->format() == QImage::Format_RGB888)
        *compared = compared->convertToFormat(source->format());
}

} // namespace

LayoutPageRenders startLayoutPage(FVDocument* source, FVDocument* compared, int page)
{
    LayoutPageRenders renders;
    renders.page = page;
    renders.source = source;
    renders.compared = compared;
    // Both pages render side by side: the pair takes the longer render, not the sum.
    renders.scale = layoutCompareScale(source, compared, page);
    renders.left = std::make_shared<FVDocPageRender>(pixelsJob(source, page, renders.scale));
    renders.right = std::make_shared<FVDocPageRender>(pixelsJob(compared, page, renders.scale));
    renders.sourceText = std::make_shared<PageTextRead>(source, page);
    renders.comparedText = std::make_shared<PageTextRead>(compared, page);
    return renders;
}

LayoutPageResult finishLayoutPage(const LayoutPageRenders& renders, const std::function<bool()>& stop)
{
    LayoutPageResult result;
    const int page = renders.page;
    result.page = page;
    result.source = renders.source;
    result.compared = renders.compared;
    QString why;
    QImage sourceImage = renders.left->wait(stop, &why);
    QImage comparedImage;
    if (!sourceImage.isNull())
        comparedImage = renders.right->wait(stop, &why);
    PageChars sourceText, comparedText;
    if (!sourceImage.isNull() && !comparedImage.isNull() && renders.sourceText && renders.comparedText) {
        sourceText = renders.sourceText->wait(stop);
        comparedText = renders.comparedText->wait(stop);
    }
    if (stop && stop())
        return result;
    if (sourceImage.isNull() || comparedImage.isNull()) {
        result.state = LayoutPageResult::Unrendered;
        if (why.isEmpty())
            why = QCoreApplication::translate("CentralWidget", "页面无法渲染");
        result.failure = QCoreApplication::translate("FVDocViewScene", "第 %1 页的内容无法显示：%2").arg(page).arg(why);
        return result;
    }
    oneFormat(&sourceImage, &comparedImage);
    if (!diffPageImages(page, std::move(sourceImage), std::move(comparedImage), &result.records, &result.sourceRecords,
                        renders.scale, sourceText, comparedText))
        qCWarning(lcCompare) << "page" << page << "could not be compared by layout";
    // A pair the image library refuses is refused again on every visit: it counts as compared.
    result.state = LayoutPageResult::Compared;
    return result;
}

LayoutPageResult compareLayoutPage(FVDocument* source, FVDocument* compared, int page,
                                   const std::function<bool()>& stop)
{
    return finishLayoutPage(startLayoutPage(source, compared, page), stop);
}

bool CentralWidget::needsLayoutCompare(int page) const
{
    return leftDoc && rightDoc && page >= 1 && page <= leftDoc->getPageCount() && page <= rightDoc->getPageCount()
           && comparedPages.value(page) != 1 && !unrenderedPages.contains(page);
}

bool CentralWidget::applyLayoutPage(const LayoutPageResult& result)
{
    if (result.state == LayoutPageResult::Stopped || result.source != leftDoc || result.compared != rightDoc
        || !needsLayoutCompare(result.page))
        return false;
    if (result.state == LayoutPageResult::Unrendered) {
        qCWarning(lcCompare) << result.failure;
        unrenderedPages.insert(result.page, result.failure);
        return true;
    }
    rightDiffArea.append(result.records);
    leftDiffArea.append(result.sourceRecords);
    comparedPages[result.page] = 1;
    compareMode = 1;
    return true;
}

void CentralWidget::compareCurrentImage(int page, const std::function<bool()>& stop)
{
    if (needsLayoutCompare(page))
        applyLayoutPage(compareLayoutPage(leftDoc, rightDoc, page, stop));
}

QString layoutDiffUnavailable()
{
    QString why;
    if (fvbase::moduleFunction(QStringLiteral("libFVLayoutDiff.so"), "fvLayoutDiffBoxes", &why))
        return QString();
    return why.isEmpty() ? QStringLiteral("libFVLayoutDiff.so") : why;
}
