// malloc and its kin, defined here, stand in for the C library's for every module of the process;
// each passes to the C library's own and counts the block's usable size.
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

// The threads that draw allocate side by side, so each counts in a slot of its own cache line: one
// shared counter would make them wait for each other and weigh on the drawing figures. A block
// freed on another thread than the one that took it makes one slot low and another high; their sum
// stays right.
struct alignas(64) Slot {
    std::atomic<ptrdiff_t> bytes = 0;
};
constexpr size_t kSlotCount = 64;
Slot slots[kSlotCount];
std::atomic<size_t> nextSlot = 0;
thread_local Slot& threadSlot = slots[nextSlot.fetch_add(1) % kSlotCount];

// The peak needs one counter that all threads share, and is kept only from the first reset on.
std::atomic<bool> isTrackingPeak = false;
std::atomic<ptrdiff_t> tracked = 0;
std::atomic<ptrdiff_t> peak = 0;

void add(ptrdiff_t bytes)
{
    threadSlot.bytes.fetch_add(bytes, std::memory_order_relaxed);
    if (!isTrackingPeak.load(std::memory_order_relaxed))
        return;
    const ptrdiff_t now = tracked.fetch_add(bytes) + bytes;
    ptrdiff_t highest = peak.load(std::memory_order_relaxed);
    while (now > highest && !peak.compare_exchange_weak(highest, now))
        ;
}

void* counted(void* block)
{
    if (block)
        add(ptrdiff_t(malloc_usable_size(block)));
    return block;
}

void uncount(void* block)
{
    if (block)
        add(-ptrdiff_t(malloc_usable_size(block)));
}

} // namespace

namespace vornBench {

size_t heapInUse()
{
    ptrdiff_t sum = 0;
    for (const Slot& slot : slots)
        sum += slot.bytes.load();
    return size_t(sum);
}

size_t heapPeak()
{
    return size_t(peak.load());
}

void resetHeapPeak()
{
    tracked = ptrdiff_t(heapInUse());
    peak = tracked.load();
    isTrackingPeak = true;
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
