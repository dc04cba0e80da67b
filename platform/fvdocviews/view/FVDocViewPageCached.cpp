/*
 * Keeps rendered tiles in a hash keyed by page and block, with a running total of their bytes.
 * Insertion and a lower limit both lead to trim, which drops the tiles unused for longest. Lookups
 * through block stamp a tile from a counter that only grows, and those stamps decide the order of
 * dropping. Code that removes or replaces an entry must adjust m_bytes with it, or the limit stops
 * matching what is stored.
 */
#include "FVDocViewPageCached.h"

FVDocViewPageCached::FVDocViewPageCached(QObject* parent)
    : QObject(parent)
{
}

FVDocViewPageCached::~FVDocViewPageCached() = default;

qint64 FVDocViewPageCached::sizeOf(const QPixmap& p)
{
    // An estimate from the pixel depth: 512 x 512 at 32 bits counts as 1048576 bytes. Depths under
    // 8 bits count as one byte per pixel.
    return qint64(p.width()) * p.height() * qMax(1, p.depth() / 8);
}

void FVDocViewPageCached::insertPagePixmap(int page, int block, float scale, float rotation,
                                           const QRectF& unitRect, QPixmap* pixmap)
{
    // A null pixmap leaves the block's earlier tile in place.
    if (!pixmap)
        return;
    const quint64 k = key(page, block);
    auto it = m_blocks.find(k);
    if (it != m_blocks.end()) {
        m_bytes -= sizeOf(it->pixmap);
        m_blocks.erase(it);
    }
    Block b;
    b.pixmap = *pixmap;
    delete pixmap;
    b.scale = scale;
    b.rotation = rotation;
    b.unitRect = unitRect;
    b.lastUse = ++m_clock;
    m_bytes += sizeOf(b.pixmap);
    m_blocks.insert(k, b);
    // The new tile is spared even when it alone exceeds the limit.
    trim(k);
}

bool FVDocViewPageCached::hasPageBlockPixmap(int page, int block) const
{
    return m_blocks.contains(key(page, block));
}

QPixmap* FVDocViewPageCached::pageBlockPixmap(int page, int block) const
{
    const Block* b = this->block(page, block);
    return b ? new QPixmap(b->pixmap) : nullptr;
}

const FVDocViewPageCached::Block* FVDocViewPageCached::block(int page, int block) const
{
    auto it = m_blocks.constFind(key(page, block));
    if (it == m_blocks.constEnd())
        return nullptr;
    // A const lookup still counts as use, also when it comes through pageBlockPixmap;
    // hasPageBlockPixmap leaves the stamp alone.
    const_cast<Block&>(*it).lastUse = ++m_clock;
    return &*it;
}

QList<int> FVDocViewPageCached::pageBlocks(int page) const
{
    QList<int> out;
    // The upper 32 bits of the key hold the page and the lower 32 the block. The hash has no
    // order, so neither has the result.
    for (auto it = m_blocks.constBegin(); it != m_blocks.constEnd(); ++it)
        if (int(it.key() >> 32) == page)
            out << int(quint32(it.key()));
    return out;
}

QList<int> FVDocViewPageCached::pages() const
{
    QList<int> out;
    for (auto it = m_blocks.constBegin(); it != m_blocks.constEnd(); ++it)
        if (!out.contains(int(it.key() >> 32)))
            out << int(it.key() >> 32);
    return out;
}

void FVDocViewPageCached::removePagePixmap(int page)
{
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (int(it.key() >> 32) == page) {
            m_bytes -= sizeOf(it->pixmap);
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
}

void FVDocViewPageCached::removeBlock(int page, int block)
{
    auto it = m_blocks.find(key(page, block));
    if (it == m_blocks.end())
        return;
    m_bytes -= sizeOf(it->pixmap);
    m_blocks.erase(it);
}

void FVDocViewPageCached::clearAllPageBlockPixmap()
{
    m_blocks.clear();
    m_bytes = 0;
}

void FVDocViewPageCached::setMaxBytes(qint64 bytes)
{
    m_maxBytes = qMax<qint64>(0, bytes);
    // This key stands for page -1 and block -1, so no tile of a real page is spared.
    trim(~quint64(0));
}

void FVDocViewPageCached::trim(quint64 keep)
{
    // Stops at one remaining tile, so m_bytes can stay above the limit, even with a limit of 0.
    while (m_bytes > m_maxBytes && m_blocks.size() > 1) {
        auto oldest = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (it.key() != keep && (oldest == m_blocks.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_blocks.end())
            break;
        m_bytes -= sizeOf(oldest->pixmap);
        m_blocks.erase(oldest);
    }
}
