// malloc and its kin, defined here, stand in for the C library's for every module of the process;
// each passes to the C library's own and counts the block's usable size.
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<size_t> inUse = 0;
std::atomic<size_t> peak = 0;

void* counted(void* block)
{
    if (block) {
        const size_t now = inUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
        size_t highest = peak.load(std::memory_order_relaxed);
        while (now > highest && !peak.compare_exchange_weak(highest, now))
            ;
    }
    return block;
}

void uncount(void* block)
{
    if (block)
        inUse.fetch_sub(malloc_usable_size(block));
}

} // namespace

namespace vornBench {

size_t heapInUse()
{
    return inUse.load();
}

size_t heapPeak()
{
    return peak.load();
}

void resetHeapPeak()
{
    peak.store(inUse.load());
}

} // namespace vornBench

#define VORN_BENCH_EXPORT extern "C" __attribute__((visibility("default")))

VORN_BENCH_EXPORT void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

VORN_BENCH_EXPORT void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

VORN_BENCH_EXPORT void* realloc(void* block, size_t size)
{
    uncount(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block.
    return counted(moved || size == 0 ? moved : block);
}

VORN_BENCH_EXPORT void free(void* block)
{
    uncount(block);
    __libc_free(block);
}

VORN_BENCH_EXPORT void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

VORN_BENCH_EXPORT void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

VORN_BENCH_EXPORT int posix_memalign(void** block, size_t alignment, size_t size)
{
    void* made = counted(__libc_memalign(alignment, size));
    if (!made)
        return ENOMEM;
    *block = made;
    return 0;
}
