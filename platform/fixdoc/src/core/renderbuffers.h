// Pixel memory for page-sized renders.
#pragma once

#include "core/residentmemory.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <memory>
#include <vector>

namespace fixdoc {

// Anonymous memory of `bytes` rounded up to whole 2 MB huge pages, starting on a huge-page
// boundary; `*length` gets the rounded size for munmap. Not yet advised or resident; null when
// memory runs out. Linux only.
uchar* mapHugeAligned(size_t bytes, size_t* length);

// Touching fresh memory page by page can cost more than painting the page, and the faults of
// several render threads queue up behind each other in the kernel, so page-sized images live
// in huge pages where the system offers them, and the memory of a few recent ones is kept for
// the next renders of the same document (a print job's next page, the other view threads).
// Thread-safe; images handed out may outlive it.
class RenderBuffers : public std::enable_shared_from_this<RenderBuffers> {
public:
    RenderBuffers();
    ~RenderBuffers();
    // A `w` x `h` image of `format`, uninitialised; null when memory runs out.
    QImage image(int w, int h, QImage::Format format);
    // A `w` x `h` image of `format` on memory of its own, mapped at once where large: for
    // pictures that outlive renders (decoded images). Uninitialised; null when memory runs out.
    static QImage standalone(int w, int h, QImage::Format format);
    // Gives back kept memory that no large render used for kKeepIdleMs; every render asks, and
    // the application's thread asks once that time has passed after a render left some idle.
    void trim();
    // Gives back every idle block now (the view has nothing more to render for a while).
    void releaseIdle();
    // Bytes of the idle blocks kept.
    qint64 idleBytes();
    // Images below this many bytes (one huge page) come from the ordinary heap.
    static const qint64 kLarge = 2LL * 1024 * 1024;
    // At most this many blocks are kept idle: one per render thread of a busy view.
    static const int kKeepBlocks = 4;
    // Milliseconds an idle block is kept: a print job's next page or the view's next render
    // comes sooner, and a 300 dpi page is 35 MB.
    static const qint64 kKeepIdleMs = 2000;

private:
    struct Block {
        void* base = nullptr;
        size_t length = 0;
        uchar* data = nullptr;
        size_t capacity = 0;
        qint64 idleSince = 0;   // ms on m_clock when given back
    };
    struct Lease;
    // Whether a `w` x `h` image of `format` is mapped rather than taken from the heap; gives
    // its bytes a line and in all.
    static bool large(int w, int h, QImage::Format format, qint64* bpl, qint64* bytes);
    // Memory for `bytes`; `wholePages` rounds it up to whole huge pages, all in huge pages.
    static Block allocate(size_t bytes, bool wholePages);
    static void release(const Block& b);
    static void returned(void* lease);
    static void unmapped(void* block);
    void takeBack(const Block& b);
    // Asks the application's thread to trim once the oldest idle block is due; `ms` from now.
    void trimLater(qint64 ms);
    // On the application's thread: trims, and asks again while blocks stay idle.
    void trimDue();

    // Images are handed out and given back on every render thread; this guards the idle list.
    // Held only around list changes, never while memory is mapped, unmapped or painted.
    QMutex m_mutex;
    std::vector<Block> m_idle;   // kept for the next renders, oldest first
    bool m_trimAsked = false;    // a trim is due on the application's thread
    QElapsedTimer m_clock;       // idle blocks older than a few seconds are given back
};

} // namespace fixdoc
