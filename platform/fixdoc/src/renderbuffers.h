// Pixel memory for large renders (printed pages).
#ifndef FIXDOC_RENDERBUFFERS_H
#define FIXDOC_RENDERBUFFERS_H

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <memory>

namespace fixdoc {

// Touching fresh memory page by page can cost more than painting a printed page, so large
// images live in huge pages where the system offers them, and the memory of the last one
// is kept for the next large render of the same document (a print job's next page).
// Thread-safe; images handed out may outlive it.
class RenderBuffers : public std::enable_shared_from_this<RenderBuffers> {
public:
    ~RenderBuffers();
    // A `w` x `h` image of `format`, uninitialised; null when memory runs out.
    QImage image(int w, int h, QImage::Format format);
    // Gives back kept memory that no large render used for a few seconds; every render asks.
    void trim();
    // Images below this many bytes come from the ordinary heap.
    static const qint64 kLarge = 16LL * 1024 * 1024;

private:
    struct Block {
        void* base = nullptr;
        size_t length = 0;
        uchar* data = nullptr;
        size_t capacity = 0;
    };
    struct Lease;
    static Block allocate(size_t bytes);
    static void release(const Block& b);
    static void returned(void* lease);
    void takeBack(const Block& b);

    QMutex m_mutex;
    Block m_idle;             // kept for the next large render
    QElapsedTimer m_idleFor;  // an idle block older than a few seconds is given back
};

} // namespace fixdoc

#endif
