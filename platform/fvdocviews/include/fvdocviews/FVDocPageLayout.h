#pragma once
// Where a document's pages sit in the view's content at one zoom, rotation and reading
// mode, and the mapping between page units and view pixels. No widget: the view feeds it
// page sizes and the viewport size, and tests can drive it alone.

#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QVector>

class FVDocPageLayout
{
public:
    static constexpr int kMargin = 10; // pixels around the pages
    static constexpr int kGap = 10;    // pixels between pages

    struct Row {
        QVector<int> pages;
        int y = 0;
        int height = 0;
        int width = 0;      // with the empty place beside a cover
        bool cover = false; // page 1 alone on the right half, as a book's cover
    };

    // Page sizes in page units, unrotated, index page-1; empty: none known yet.
    void setPageSizes(const QVector<QSizeF>& unitSizes) { m_unitSizes = unitSizes; }
    void clearPageSizes() { m_unitSizes.clear(); }
    // Replaces one known page's size; layout() places the pages again.
    void setPageSize(int page, const QSizeF& unitSize)
    {
        if (page >= 1 && page <= m_unitSizes.size())
            m_unitSizes[page - 1] = unitSize;
    }
    int knownPageSizes() const { return m_unitSizes.size(); }

    // Lays the known pages out. readMode: odd shows one row at a time (the row of
    // currentPage), 2 and up puts two pages in a row, 4 and up (or cover) keeps page 1
    // alone on the right half of its row. viewport: the visible size in pixels.
    void layout(float scale, int rotation, int readMode, bool cover, const QSize& viewport, int currentPage);

    float scale() const { return m_scale; }
    int rotation() const { return m_rotation; }
    QSize contentSize() const { return m_contentSize; }
    int pageCount() const { return m_pageRects.size(); }
    // The page's rectangle in content pixels; null for a page out of range.
    QRect pageRect(int page) const { return page >= 1 && page <= m_pageRects.size() ? m_pageRects[page - 1] : QRect(); }
    QSizeF unitSize(int page) const { return m_unitSizes.value(page - 1); }
    QSizeF displaySize(int page) const; // view pixels, rotated
    int rowCount() const { return m_rows.size(); }
    const Row& row(int index) const { return m_rows[index]; }
    int rowOfPage(int page) const { return page >= 1 && page <= m_pageRow.size() ? m_pageRow[page - 1] : -1; }
    // Page units to pixels relative to the page's corner, and back.
    QPointF unitToView(int page, const QPointF& unit) const;
    QPointF viewToUnit(int page, const QPointF& view) const;
    // Pages meeting `visible` (content pixels), top to bottom; with one row shown at a
    // time only that row's.
    QList<int> visiblePages(const QRect& visible, bool oneRow, int shownRow) const;

private:
    // Pixels left empty before a cover: the place of the left-hand page it faces.
    int coverLead(const Row& row) const;

    QVector<QSizeF> m_unitSizes;
    QVector<QRect> m_pageRects; // index page-1
    QVector<int> m_pageRow;     // index page-1 -> row
    QList<Row> m_rows;
    QSize m_contentSize;
    float m_scale = 1;
    int m_rotation = 0;
};
