// malloc and its kin, defined here, stand in for the C library's for every module of the process;
// each passes to the C library's own and, while a count runs, counts the block's usable size.
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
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

// Looking up each block's size would cost the threads that draw more than the drawing figures may
// carry, so blocks are counted only while a measurement asks for it, and from zero then: a block
// taken before and freed meanwhile counts below zero, which keeps the count the heap's growth.
std::atomic<bool> isCounting = false;
std::atomic<ptrdiff_t> growth = 0;
std::atomic<ptrdiff_t> peak = 0;

void add(ptrdiff_t bytes)
{
    const ptrdiff_t now = growth.fetch_add(bytes) + bytes;
    ptrdiff_t highest = peak.load(std::memory_order_relaxed);
    while (now > highest && !peak.compare_exchange_weak(highest, now))
        ;
}

void* counted(void* block)
{
    if (block && isCounting.load(std::memory_order_relaxed))
        add(ptrdiff_t(malloc_usable_size(block)));
    return block;
}

void uncount(void* block)
{
    if (block && isCounting.load(std::memory_order_relaxed))
        add(-ptrdiff_t(malloc_usable_size(block)));
}

} // namespace

namespace vornBench {

void startHeapCount()
{
    growth = 0;
    peak = 0;
    isCounting = true;
}

void stopHeapCount()
{
    isCounting = false;
}

ptrdiff_t heapGrowth()
{
    return growth.load();
}

ptrdiff_t heapPeak()
{
    return peak.load();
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
