#pragma once
// The tile grid of a page drawn in square blocks: blocks are numbered from 1, row by row
// from the top-left; the last column and row are cut to the page.

#include <QRect>
#include <QSize>

// Number of blocks of a page of `size` view pixels with blocks of `edge` pixels; 0 for a
// negative width or height.
int FVDoc_renderBlockCount(const QSize& size, int edge);
// Block `index` (from 1) in pixels relative to the page, inclusive edges cut to the page;
// QRect() for a negative size or an index out of range.
QRect FVDoc_renderBlockRect(const QSize& size, int index, int edge);
