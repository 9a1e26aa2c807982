#include "platform/guest_memory.h"

#include <sys/mman.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the buffers come from the checked heap, so that an
// access past a buffer's end is reported instead of landing next to it.
void* guestMemoryAlloc(size_t size) { return std::calloc(1, size); }
void guestMemoryFree(void* p, size_t) { std::free(p); }
#else
void* guestMemoryAlloc(size_t size)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(__x86_64__)
    flags |= MAP_32BIT;
#endif
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void guestMemoryFree(void* p, size_t size)
{
    if (p) munmap(p, size);
}
#endif
