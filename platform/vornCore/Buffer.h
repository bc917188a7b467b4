#pragma once

#include <vornCore/GfxObject.h>

#include <span>
#include <vector>

namespace vornGfx {

enum class BufferType : int32_t { Vertex, Index, Uniform, Storage, CopyRead, CopyWrite };
enum class BufferUsage : int32_t { Static, Dynamic, Stream };
enum class BufferAccess : int32_t { Read, Write, ReadWrite };

// The virtual operations need an OpenGL context on the calling thread.
class VORN_CORE_API Buffer : public GfxObject {
public:
    void deleteThis() override;

    virtual void create(BufferType type, uint64_t size, BufferUsage usage) = 0;
    virtual void release() = 0;
    virtual void* map(BufferAccess access) = 0;
    virtual void unmap() = 0;
    virtual void update(const void* data, uint64_t offset, uint64_t size) = 0;
    // The two buffers must differ in type.
    virtual void copyFrom(uint64_t offset, const Buffer& source, uint64_t sourceOffset,
                          uint64_t size) = 0;

    // Creates and fills the buffer, from any thread: at once on the main thread, else in the next
    // frame.
    void store(BufferType type, BufferUsage usage, std::span<const std::byte> data);

    // Whether it has storage, so that geometry can be drawn from it. Safe on any thread.
    bool isReady() const { return m_ready; }

protected:
    void setReady(bool ready) { m_ready = ready; }

private:
    std::atomic<bool> m_ready = false;
};

// A stretch of a buffer, which it keeps alive.
template <BufferType>
struct BufferRef {
    void setBuffer(Buffer* newBuffer) { buffer = newBuffer; }

    Ref<Buffer> buffer;
    uint64_t offset = 0;
    uint64_t size = 0;
};

using VertexBufferRef = BufferRef<BufferType::Vertex>;
using IndexBufferRef = BufferRef<BufferType::Index>;

} // namespace vornGfx
