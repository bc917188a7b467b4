/*
 * Implements the host's allocator, with counters and recorders around malloc() and free(). A
 * request is recorded first, may then be refused by a planned fault or the size limit, and only
 * then reaches malloc(). The live block count, fault countdown and recording are shared by the
 * whole process.
 */
#include "Memory.h"

#include "HostCalls.h"
#include "Recording.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// No block of the engine is anywhere near this size; a request for more is a miscalculation.
constexpr size_t kLargestBlock = size_t{1} << 36;

std::atomic<size_t> liveBlocks;
std::atomic<int> allocationsUntilFault; // The fault strikes where this steps from 1 to 0.

bool faultStrikes()
{
    // The load avoids a write while no fault is planned. Threads that race past it may push the
    // counter below zero, but only one of them sees the step from 1.
    return allocationsUntilFault.load(std::memory_order_relaxed) > 0 &&
           allocationsUntilFault.fetch_sub(1) == 1;
}

vornBase::Recording<vornBase::AllocationRequest> recording;

void record(size_t size, const char* file, int line, int alignment)
{
    if (recording.isOn())
        recording.add({size, file ? file : "", line, alignment});
}

} // namespace

void* vornAlloc(size_t size, int, const char* file, int line, int alignment)
{
    record(size, file, line, alignment);
    if (faultStrikes() || size > kLargestBlock)
        return nullptr;
    // malloc(0) may return null, which callers would take for a lack of memory.
    void* block = std::malloc(std::max<size_t>(size, 1));
    if (block)
        liveBlocks.fetch_add(1, std::memory_order_relaxed);
    vornBase::recordHostCall(vornBase::HostCall::Kind::Alloc, block, file);
    return block;
}

void vornFree(void* block, int)
{
    // Noted before the block is freed: afterwards another thread could get the same address and
    // note its Alloc first.
    vornBase::recordHostCall(vornBase::HostCall::Kind::Free, block, nullptr);
    if (block)
        liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

namespace vornBase {

// As this is noexcept, a null result makes the new expression skip the constructor and yield null.
void* HostAllocated::operator new(size_t size, SourceSite site) noexcept
{
    return allocBlock(size, site).release();
}

// The language calls this form if a constructor throws after the matching new.
void HostAllocated::operator delete(void* block, SourceSite) noexcept
{
    vornFree(block, 0);
}

void HostAllocated::operator delete(void* block) noexcept
{
    vornFree(block, 0);
}

size_t getLiveBlockCount()
{
    return liveBlocks;
}

AllocationFault::AllocationFault(int nth)
{
    // With 3, two allocations pass and the third fails. A second fault object would overwrite the
    // countdown.
    allocationsUntilFault = nth;
}

AllocationFault::~AllocationFault()
{
    allocationsUntilFault = 0;
}

bool AllocationFault::hasStruck() const
{
    return allocationsUntilFault <= 0;
}

AllocationRecorder::AllocationRecorder()
{
    recording.start();
}

AllocationRecorder::~AllocationRecorder()
{
    recording.stop();
}

std::vector<AllocationRequest> AllocationRecorder::requests() const
{
    return recording.records();
}

} // namespace vornBase
