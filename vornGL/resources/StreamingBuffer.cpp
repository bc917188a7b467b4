/*
 * Hands out aligned pieces of a shadow block in main memory and later sends the filled part to an
 * OpenGL buffer. Allocations go to the current half. flip makes the other half current and keeps
 * the filled length, and upload then copies that length of the half that the caller names, so it
 * belongs between one flip and the next.
 */
#include "StreamingBuffer.h"

#include <utility>

namespace vornGfx {

StreamingBuffer::StreamingBuffer(BufferType type, uint64_t capacity) : m_capacity(capacity)
{
    // A half that lacks its buffer or its shadow block hands nothing out.
    for (const int half : {0, 1}) {
        m_buffers[half] = new (SourceSite{"BufferGL", 123}) BufferGL;
        if (!m_buffers[half])
            continue;
        m_buffers[half]->create(type, capacity, BufferUsage::Dynamic);
        m_shadow[half] = vornBase::allocBlock(capacity, {"BufferGL", 125});
    }
}

StreamingBuffer::Allocation StreamingBuffer::allocate(uint64_t size, uint64_t alignment)
{
    const vornBase::SpinLockerWithoutSleep lock(m_lock);
    return place(size, alignment);
}

StreamingBuffer::Allocation StreamingBuffer::place(uint64_t size, uint64_t alignment)
{
    std::byte* shadow = m_shadow[m_frameIndex].get();
    if (!shadow || alignment == 0)
        return {};

    const uint64_t excess = m_used % alignment;
    // With 20 bytes used and an alignment of 12, the excess is 8 and the offset 24.
    const uint64_t offset = excess == 0 ? m_used : m_used - excess + alignment;
    // Compared by subtraction, since offset + size could wrap for a huge size.
    if (offset >= m_capacity || size >= m_capacity - offset)
        return {};
    m_used = offset + size;
    return {shadow + offset, offset};
}

void StreamingBuffer::flip()
{
    m_frameIndex ^= 1;
    m_usedLastFrame = std::exchange(m_used, 0);
}

void StreamingBuffer::upload(int32_t half)
{
    if (m_shadow[half])
        m_buffers[half]->update(m_shadow[half].get(), 0, m_usedLastFrame);
}

} // namespace vornGfx
