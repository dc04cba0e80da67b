// Rendered tiles of the page view: one pixmap per (page, block), with what it was
// rendered for, bounded by memory and dropped least-recently-used first.
#ifndef FVDOCVIEWPAGECACHED_H
#define FVDOCVIEWPAGECACHED_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRectF>

class FVDocViewPageCached : public QObject
{
    Q_OBJECT
public:
    struct Block {
        QPixmap pixmap;
        float scale = 0;
        float rotation = 0;
        QRectF unitRect;   // page units the pixmap shows
        quint64 lastUse = 0;
    };

    explicit FVDocViewPageCached(QObject* parent = nullptr);
    ~FVDocViewPageCached() override;

    // Takes ownership of `pixmap`; replaces the block's earlier pixmap.
    void insertPagePixmap(int page, int block, float scale, float rotation, const QRectF& unitRect,
                          QPixmap* pixmap);
    bool hasPageBlockPixmap(int page, int block) const;
    // A new copy the caller deletes, or null.
    QPixmap* pageBlockPixmap(int page, int block) const;
    void removePagePixmap(int page);
    void removeBlock(int page, int block);
    void clearAllPageBlockPixmap();

    // The stored block without copying, or null; marks it as recently used.
    const Block* block(int page, int block) const;
    QList<int> pageBlocks(int page) const;
    // Pages with at least one block stored.
    QList<int> pages() const;
    void setMaxBytes(qint64 bytes);
    qint64 maxBytes() const { return m_maxBytes; }
    qint64 bytes() const { return m_bytes; }
    int count() const { return m_blocks.size(); }

private:
    static quint64 key(int page, int block) { return (quint64(quint32(page)) << 32) | quint32(block); }
    static qint64 sizeOf(const QPixmap& p);
    void trim(quint64 keep);

    QHash<quint64, Block> m_blocks;
    mutable quint64 m_clock = 0;
    qint64 m_bytes = 0;
    qint64 m_maxBytes = 192ll * 1024 * 1024;
};

#endif
