// Memory made resident in one go rather than a fault a page.
#pragma once

#include <QtGlobal>
#include <cstddef>

namespace fixdoc {

// Makes `size` bytes at `at` resident in one call rather than a fault a page (a no-op where the
// kernel is older than 5.14 or the system is not Linux).
void makeResident(uchar* at, size_t size);
// The same for the whole memory pages inside the `size` bytes at `at` (a heap block, whose
// neighbours' bytes stay as they are).
void makeResidentWithin(void* at, size_t size);
// Makes the calling thread's heap hold `bytes` resident, in huge pages where they fit, for the
// large blocks the thread allocates next (a page bitmap that a library allocates and clears).
// Raises glibc's threshold for mapping a block on its own above `bytes`, as freeing such a block
// would. Does nothing where the allocator is not glibc's, `bytes` is below a huge page (2 MB) or
// beyond glibc's largest threshold (32 MB).
void readyHeap(size_t bytes);

} // namespace fixdoc
