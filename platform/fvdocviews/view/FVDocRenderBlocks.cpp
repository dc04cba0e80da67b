/*
 * Computes the grid that cuts a page into square blocks; the rectangle lookup checks its index
 * against the block count, which also rejects an edge of zero before any division.
 */
#include "FVDocRenderBlocks.h"

#include <QtGlobal>

namespace {

int blocksAlong(int length, int edge)
{
    // Rounds up: a length of 1000 with edge 512 gives 2 blocks, the second covering pixels 512 to
    // 999. A length of 0 still counts as one block.
    return length <= edge ? 1 : (length + edge - 1) / edge;
}

}

int FVDoc_renderBlockCount(const QSize& size, int edge)
{
    if (size.width() < 0 || size.height() < 0 || edge <= 0)
        return 0;
    return blocksAlong(size.width(), edge) * blocksAlong(size.height(), edge);
}

QRect FVDoc_renderBlockRect(const QSize& size, int index, int edge)
{
    const int count = FVDoc_renderBlockCount(size, edge);
    if (index < 1 || index > count)
        return QRect();
    const int columns = blocksAlong(size.width(), edge);
    const int column = (index - 1) % columns;
    const int row = (index - 1) / columns;
    const int x1 = edge * column;
    const int y1 = edge * row;
    const int x2 = qMin(x1 + edge - 1, size.width() - 1);
    const int y2 = qMin(y1 + edge - 1, size.height() - 1);
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}
