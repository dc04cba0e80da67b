#include "core/renderbuffers.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <iterator>
#include <cstdlib>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace fixdoc {

namespace {
const size_t kHugePage = size_t(2) << 20;
} // namespace

#ifdef Q_OS_LINUX
uchar* mapHugeAligned(size_t bytes, size_t* length)
{
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t room = whole + kHugePage; // to align it
    void* p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* at = reinterpret_cast<uchar*>((reinterpret_cast<quintptr>(p) + kHugePage - 1) & ~quintptr(kHugePage - 1));
    const size_t head = size_t(at - static_cast<uchar*>(p));
    if (head)
        munmap(p, head);
    if (room - head - whole)
        munmap(at + whole, room - head - whole);
    *length = whole;
    return at;
}
#endif

// What an image handed out needs to give its memory back, even after the pool is gone.
struct RenderBuffers::Lease {
    std::weak_ptr<RenderBuffers> pool;
    Block block;
};

RenderBuffers::RenderBuffers()
{
    m_clock.start();
}

RenderBuffers::~RenderBuffers()
{
    for (const Block& b : m_idle)
        release(b);
}

RenderBuffers::Block RenderBuffers::allocate(size_t bytes, bool wholePages)
{
    Block b;
#ifdef Q_OS_LINUX
    // Aligned to a huge page, so the kernel can back it with huge pages (far fewer faults).
    size_t capacity = 0;
    uchar* data = mapHugeAligned(bytes, &capacity);
    if (!data)
        return b;
    // A huge page the memory fills in part counts in full; the rest faults a 4 KB page at a
    // time, which for the 1.5 MB left of a 96 dpi page cost 4 ms here against 0.5 ms for the
    // whole page in huge pages. Page buffers are few and reused: theirs are whole.
    madvise(data, wholePages ? capacity : bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    // The image is painted whole: mapping its pages in one call saves a fault per page, which
    // in a virtual machine costs more than painting the page.
    makeResident(data, bytes);
    b.base = data;
    b.length = capacity;
    b.data = data;
    b.capacity = wholePages ? capacity : bytes;
#else
    b.base = std::malloc(bytes);
    b.data = static_cast<uchar*>(b.base);
    b.capacity = b.base ? bytes : 0;
#endif
    return b;
}

void RenderBuffers::release(const Block& b)
{
    if (!b.base)
        return;
#ifdef Q_OS_LINUX
    munmap(b.base, b.length);
#else
    std::free(b.base);
#endif
}

void RenderBuffers::returned(void* info)
{
    std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
    if (auto pool = lease->pool.lock())
        pool->takeBack(lease->block);
    else
        release(lease->block);
}

void RenderBuffers::takeBack(const Block& b)
{
    Block drop;
    bool ask = false;
    {
        QMutexLocker lock(&m_mutex);
        m_idle.push_back(b);
        m_idle.back().idleSince = m_clock.elapsed();
        if (int(m_idle.size()) > kKeepBlocks) {
            drop = m_idle.front();
            m_idle.erase(m_idle.begin());
        }
        ask = !m_trimAsked;
        m_trimAsked = true;
    }
    release(drop);
    if (ask)
        trimLater(kKeepIdleMs);
}

void RenderBuffers::trimLater(qint64 ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        QMutexLocker lock(&m_mutex);
        m_trimAsked = false; // the next render trims
        return;
    }
    // Timers run on a thread with an event loop: images are given back on any thread.
    std::weak_ptr<RenderBuffers> pool = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [pool, ms]() {
            QTimer::singleShot(int(ms), QCoreApplication::instance(), [pool]() {
                if (auto p = pool.lock())
                    p->trimDue();
            });
        },
        Qt::QueuedConnection);
}

void RenderBuffers::trimDue()
{
    trim();
    qint64 next = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (m_idle.empty())
            m_trimAsked = false;
        else
            next = qMax<qint64>(1, m_idle.front().idleSince + kKeepIdleMs + 1 - m_clock.elapsed());
    }
    if (next >= 0)
        trimLater(next);
}

void RenderBuffers::trim()
{
    std::vector<Block> old;
    {
        QMutexLocker lock(&m_mutex);
        const qint64 now = m_clock.elapsed();
        auto stale = [now](const Block& b) { return now - b.idleSince > kKeepIdleMs; };
        for (const Block& b : m_idle)
            if (stale(b))
                old.push_back(b);
        m_idle.erase(std::remove_if(m_idle.begin(), m_idle.end(), stale), m_idle.end());
    }
    for (const Block& b : old)
        release(b);
}

void RenderBuffers::releaseIdle()
{
    std::vector<Block> old;
    {
        QMutexLocker lock(&m_mutex);
        old.swap(m_idle);
    }
    for (const Block& b : old)
        release(b);
}

qint64 RenderBuffers::idleBytes()
{
    QMutexLocker lock(&m_mutex);
    qint64 bytes = 0;
    for (const Block& b : m_idle)
        bytes += qint64(b.length);
    return bytes;
}

bool RenderBuffers::large(int w, int h, QImage::Format format, qint64* bpl, qint64* bytes)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    *bpl = (qint64(w) * depth + 31) / 32 * 4;
    *bytes = *bpl * h;
    return *bytes >= kLarge && *bpl <= INT_MAX;
}

void RenderBuffers::unmapped(void* info)
{
    std::unique_ptr<Block> block(static_cast<Block*>(info));
    release(*block);
}

QImage RenderBuffers::standalone(int w, int h, QImage::Format format)
{
    qint64 bpl = 0, bytes = 0;
    if (!large(w, h, format, &bpl, &bytes))
        return QImage(w, h, format);
    const Block b = allocate(size_t(bytes), false);
    if (!b.base)
        return QImage();
    return QImage(b.data, w, h, int(bpl), format, &RenderBuffers::unmapped, new Block(b));
}

QImage RenderBuffers::image(int w, int h, QImage::Format format)
{
    qint64 bpl = 0, bytes = 0;
    if (!large(w, h, format, &bpl, &bytes))
        return QImage(w, h, format);
    Block b;
    {
        // The smallest idle block that holds the image, of those the last given back: it is
        // the one most likely still in the processor's cache.
        QMutexLocker lock(&m_mutex);
        auto best = m_idle.rend();
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
            if (it->capacity >= size_t(bytes) && (best == m_idle.rend() || it->capacity < best->capacity))
                best = it;
        if (best != m_idle.rend()) {
            b = *best;
            m_idle.erase(std::next(best).base());
        }
    }
    if (!b.base)
        b = allocate(size_t(bytes), true);
    if (!b.base)
        return QImage();
    auto* lease = new Lease{weak_from_this(), b};
    return QImage(b.data, w, h, int(bpl), format, &RenderBuffers::returned, lease);
}

} // namespace fixdoc
