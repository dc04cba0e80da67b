/*
 * Arranges pages in rows of one or two and maps points between page units and the scaled, rotated
 * page on screen. layout stores the scale and rotation first, then builds the rows, places them
 * vertically and finally gives the pages their rectangles; the other methods read that state, so
 * the page sizes and a layout pass must come before them. In the odd read modes the rows lie on
 * top of each other and one is meant to be shown, which visiblePages has to be told.
 */
#include "FVDocPageLayout.h"

#include <QtGlobal>

QSizeF FVDocPageLayout::displaySize(int page) const
{
    const QSizeF u = unitSize(page);
    const float s = m_scale;
    return m_rotation % 180 ? QSizeF(u.height() * s, u.width() * s) : QSizeF(u.width() * s, u.height() * s);
}

// Width of the empty place left of a lone cover. It depends on m_scale and m_rotation, so layout
// sets those before building rows.
int FVDocPageLayout::coverLead(const Row& row) const { return qRound(displaySize(row.pages.first()).width()) + kGap; }

void FVDocPageLayout::layout(float scale, int rotation, int readMode, bool cover, const QSize& vp, int currentPage)
{
    const int n = m_unitSizes.size();
    m_scale = scale;
    m_rotation = rotation;
    m_rows.clear();
    m_pageRects = QVector<QRect>(n);
    m_pageRow = QVector<int>(n, -1);
    const bool two = readMode >= 2;
    // Modes 0 and 1 put one page in a row, 2 and 3 pair pages with the cover alone on request, and
    // 4 and 5 set it alone regardless; the even mode of a pair scrolls continuously.
    const bool coverAlone = readMode >= 4 || (two && cover);
    int p = 1;
    while (p <= n) {
        Row row;
        row.pages << p++;
        if (two && !(coverAlone && row.pages.first() == 1) && p <= n)
            row.pages << p++;
        for (int q : row.pages) {
            const QSizeF d = displaySize(q);
            // Rounded page by page, exactly as the rectangles are below, so that the row width
            // equals the pages and gaps placed in it.
            row.width += qRound(d.width());
            row.height = qMax(row.height, int(qRound(d.height())));
            m_pageRow[q - 1] = m_rows.size();
        }
        row.width += kGap * (row.pages.size() - 1);
        if (two && coverAlone && row.pages.first() == 1) {
            row.cover = true;
            row.width += coverLead(row);
        }
        m_rows << row;
    }
    const bool continuous = readMode % 2 == 0;
    int contentW = 0, contentH = 0;
    if (continuous) {
        int y = kMargin;
        for (Row& r : m_rows) {
            r.y = y;
            y += r.height + kGap;
            contentW = qMax(contentW, r.width);
        }
        // The last row added a gap after itself; the bottom margin takes its place.
        contentH = m_rows.isEmpty() ? 0 : y - kGap + kMargin;
    } else {
        for (Row& r : m_rows)
            r.y = kMargin;
        // Content height and vertical centring follow the current page's row alone, so moving to
        // another row needs a new layout, as gotoPage does.
        const int cur = rowOfPage(currentPage > 0 ? currentPage : 1);
        if (cur >= 0) {
            contentW = m_rows[cur].width;
            contentH = m_rows[cur].height + 2 * kMargin;
        }
    }
    contentW += 2 * kMargin;
    const int totalW = qMax(contentW, vp.width());
    const int offsetY = contentH < vp.height() ? (vp.height() - contentH) / 2 : 0;
    for (Row& r : m_rows) {
        r.y += offsetY;
        // A cover 400 wide has a row of 800 + kGap and starts 400 + kGap into it, where the right
        // page of a pair would be.
        int x = (totalW - r.width) / 2 + (r.cover ? coverLead(r) : 0);
        for (int q : r.pages) {
            const QSizeF d = displaySize(q);
            const int w = qRound(d.width()), h = qRound(d.height());
            m_pageRects[q - 1] = QRect(x, r.y + (r.height - h) / 2, w, h);
            x += w + kGap;
        }
    }
    m_contentSize = QSize(totalW, qMax(contentH, vp.height()));
}

QPointF FVDocPageLayout::unitToView(int page, const QPointF& u) const
{
    const QSizeF us = unitSize(page);
    const double s = m_scale;
    const double x = u.x() * s, y = u.y() * s, w = us.width() * s, h = us.height() * s;
    switch (m_rotation) {
    // Here w and h are the unrotated scaled sizes. On a 600 x 800 page at scale 1, unit point
    // (100, 200) lands at (600, 100) of the 800 x 600 view.
    case 90: return QPointF(h - y, x);
    case 180: return QPointF(w - x, h - y);
    case 270: return QPointF(y, w - x);
    default: return QPointF(x, y);
    }
}

QPointF FVDocPageLayout::viewToUnit(int page, const QPointF& v) const
{
    const QSizeF us = unitSize(page);
    const double s = m_scale;
    const double w = us.width() * s, h = us.height() * s;
    QPointF p;
    switch (m_rotation) {
    // Inverse of unitToView: (600, 100) from the example there gives (100, 800 - 600), which is
    // (100, 200) again.
    case 90: p = QPointF(v.y(), h - v.x()); break;
    case 180: p = QPointF(w - v.x(), h - v.y()); break;
    case 270: p = QPointF(w - v.y(), v.x()); break;
    default: p = v; break;
    }
    return p / s;
}

QList<int> FVDocPageLayout::visiblePages(const QRect& vis, bool oneRow, int shownRow) const
{
    QList<int> out;
    // Rows share nearly the same place in this mode, so the search by y below would also return
    // pages of rows not shown.
    if (oneRow) {
        if (shownRow >= 0 && shownRow < m_rows.size())
            for (int p : m_rows[shownRow].pages)
                if (m_pageRects[p - 1].intersects(vis))
                    out << p;
        return out;
    }
    // Rows are sorted by y: find the first row reaching into the viewport.
    int lo = 0, hi = m_rows.size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_rows[mid].y + m_rows[mid].height < vis.top())
            lo = mid + 1;
        else
            hi = mid;
    }
    // A page shorter than its row is centred in it and may miss the viewport though the row
    // reaches it, hence the test per page.
    for (int r = lo; r < m_rows.size() && m_rows[r].y <= vis.bottom(); ++r)
        for (int p : m_rows[r].pages)
            if (m_pageRects[p - 1].intersects(vis))
                out << p;
    return out;
}
