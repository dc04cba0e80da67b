#include "core/residentmemory.h"

#include <cstdlib>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#if __GLIBC_PREREQ(2, 33)
#define FIXDOC_GLIBC_HEAP // mallinfo2
#include <malloc.h>
#endif
#endif

namespace fixdoc {

namespace {
const size_t kHugePage = size_t(2) << 20;
#if defined(Q_OS_LINUX) && !defined(MADV_POPULATE_WRITE)
const int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif
} // namespace

void makeResident(uchar* at, size_t size)
{
#ifdef Q_OS_LINUX
    madvise(at, size, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(at);
    Q_UNUSED(size);
#endif
}

void makeResidentWithin(void* at, size_t size)
{
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr start = quintptr(at), end = start + size;
    const quintptr from = (start + page - 1) & ~(page - 1), to = end & ~(page - 1);
    if (to > from)
        makeResident(reinterpret_cast<uchar*>(from), to - from);
}

#ifdef FIXDOC_GLIBC_HEAP
// glibc maps a block past its threshold on its own, fresh: each 4 KB page is then faulted in by
// its first write, which in a virtual machine costs several times drawing a page of text. Freeing
// a mapped block raises the threshold above that block's size (up to 32 MB), after which large
// blocks come from the thread's arena, where the memory made resident here is freed for them.
void readyHeap(size_t bytes)
{
    const size_t largestThreshold = size_t(32) << 20;
    // Room for the small blocks allocated among the large ones.
    const size_t room = bytes + 256 * 1024;
    // Below a huge page the faults are few; past the largest threshold glibc keeps mapping.
    if (bytes < kHugePage || room + kHugePage > largestThreshold)
        return;
    // Never written: unmapped again at once. Volatile, as a compiler may drop an unused block.
    void* volatile probe = std::malloc(room + kHugePage);
    std::free(probe);
    const size_t mapped = mallinfo2().hblkhd;
    auto* block = static_cast<uchar*>(std::malloc(room));
    if (block && mallinfo2().hblkhd == mapped) {
        const quintptr start = quintptr(block), end = quintptr(block) + room;
        const quintptr hugeFrom = (start + kHugePage - 1) & ~quintptr(kHugePage - 1);
        const quintptr hugeTo = end & ~quintptr(kHugePage - 1);
        if (hugeTo > hugeFrom)
            madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
        makeResidentWithin(block, room);
    }
    std::free(block);
}
#else
void readyHeap(size_t bytes) { Q_UNUSED(bytes); }
#endif

} // namespace fixdoc
