#pragma once

#include "context/GlErrors.h"

#include <vornCore/Buffer.h>

namespace vornGfx {

// Every new buffer reads these from its context.
inline std::atomic<int32_t> storageOffsetAlignment = 0;
inline std::atomic<int32_t> maxUniformRangeSize = 0;

// The current context's largest uniform block, or 64 KiB if that is less.
int32_t queryMaxUniformBlockSize();

class BufferGL final : public Buffer {
public:
    BufferGL();

    void create(BufferType type, uint64_t size, BufferUsage usage) override;
    void release() override;
    void* map(BufferAccess access) override;
    void unmap() override;
    void update(const void* data, uint64_t offset, uint64_t size) override;
    void copyFrom(uint64_t offset, const Buffer& source, uint64_t sourceOffset,
                  uint64_t size) override;

    // Binds the buffer to the target of its type.
    void bind(SourceSite site = {}) const;
    void bindRange(GLuint binding, int32_t offset, uint64_t size) const;

    uint64_t getSize() const { return m_size; }
    GLuint getName() const { return m_name; }

private:
    GLenum getTarget() const;

    uint64_t m_size = 0;
    BufferType m_type = BufferType::Vertex; // create() lets no other code than a known one in.
    GLuint m_name = 0;
};

// The host only ever holds this backend's buffers.
inline BufferGL* asGL(Buffer* buffer)
{
    return static_cast<BufferGL*>(buffer);
}

} // namespace vornGfx
