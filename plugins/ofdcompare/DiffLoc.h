#pragma once
#include <QList>

// One difference rectangle of a comparison, in page units at scale 1.
struct _diff_loc {
    int page; // from 1
    int x;
    int y;
    int w;
    int h;
    int type; // 0 deleted, 1 inserted, 2 replaced, 4 layout, 5 page added, 6 page removed
};

// A whole page only the compared document has, or only the source.
constexpr int kPageAddedDiff = 5;
constexpr int kPageRemovedDiff = 6;

// Order of records within a page: ascending y.
inline bool sort_loc(const _diff_loc& a, const _diff_loc& b) { return a.y < b.y; }
