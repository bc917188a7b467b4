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
    Ref<BufferGL> m_buffers[2];
    uint64_t m_capacity;
    vornBase::Block m_shadow[2];
    int32_t m_frameIndex = 0;
    uint64_t m_used = 0;
    uint64_t m_usedLastFrame = 0;
    vornBase::SpinLock m_lock;
};

} // namespace vornGfx
