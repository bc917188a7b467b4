#pragma once

#include "BufferGL.h"

#include <vornCore/Locks.h>

namespace vornGfx {

// Data that the CPU writes anew each frame. While one half is being filled in its shadow block,
// the other is uploaded and drawn from.
class StreamingBuffer {
public:
    // A failed allocation has a null pointer and the offset 0.
    struct Allocation {
        std::byte* pointer = nullptr;
        uint64_t offset = 0;

        explicit operator bool() const { return pointer != nullptr; }
    };

    // Holds the buffer's lock for a run of allocations on one thread. Taken for each block, the
    // lock's locked exchange would wait for every load still in flight, which a loop over
    // instances scattered over the heap has many of. Nothing else may allocate from the buffer on
    // this thread while the run lives.
    class Run {
    public:
        explicit Run(StreamingBuffer& buffer) : m_buffer(buffer), m_lock(buffer.m_lock) {}
        Allocation allocate(uint64_t size, uint64_t alignment)
        {
            return m_buffer.place(size, alignment);
        }

    private:
        StreamingBuffer& m_buffer;
        const vornBase::SpinLockerWithoutSleep m_lock;
    };

    StreamingBuffer(BufferType type, uint64_t capacity);

    // Safe on several threads at once. The alignment need not be a power of two. The last byte of
    // a half is never handed out.
    Allocation allocate(uint64_t size, uint64_t alignment);

    // The rest is for times when nobody allocates.
    void flip();
    void upload(int32_t half);

    int32_t getFrameIndex() const { return m_frameIndex; }
    uint64_t getCapacity() const { return m_capacity; }
    uint64_t getUsed() const { return m_used; }
    BufferGL* getBuffer(int32_t half) const { return m_buffers[half].get(); }
    BufferGL* getCurrentBuffer() const { return getBuffer(m_frameIndex); }

private:
    // Under the lock.
    Allocation place(uint64_t size, uint64_t alignment);

    Ref<BufferGL> m_buffers[2];
    uint64_t m_capacity;
    vornBase::Block m_shadow[2];
    int32_t m_frameIndex = 0;
    uint64_t m_used = 0;
    uint64_t m_usedLastFrame = 0;
    vornBase::SpinLock m_lock;
};

} // namespace vornGfx
