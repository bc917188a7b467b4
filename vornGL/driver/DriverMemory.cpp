// Buffers, the streaming buffers' transient memory, and the texture byte count.
#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"
#include "resources/TextureGL.h"

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "GfxDriver_OGL";

// Transient data is byte-aligned; a request for nothing, or one made before initialize(), fails.
StreamingBuffer::Allocation allocateTransient(StreamingBuffer* stream, uint64_t size)
{
    if (!stream || size == 0)
        return {};
    // An alignment of 1 asks for no padding, so after a 6-byte request the next offset need not be
    // a multiple of 4.
    return stream->allocate(size, 1);
}

// On success the reference names the stream's current buffer and the range within it. On failure
// it keeps its old contents and the result is null, so callers must check the pointer before they
// use the reference.
template <BufferType type>
void* allocateInto(BufferRef<type>& reference, StreamingBuffer* stream, uint64_t size)
{
    const auto allocation = allocateTransient(stream, size);
    if (allocation) {
        reference.setBuffer(stream->getCurrentBuffer());
        reference.offset = allocation.offset;
        reference.size = size;
    }
    return allocation.pointer;
}

// Unlike allocateInto, this writes the offset even when the allocation fails, so only the returned
// pointer tells whether the offset means anything.
void* allocateAt(StreamingBuffer* stream, uint64_t size, uint64_t& offset)
{
    const auto allocation = allocateTransient(stream, size);
    offset = allocation.offset;
    return allocation.pointer;
}

} // namespace

Ref<Buffer> GfxDriver_OGL::createBuffer()
{
    return new (SourceSite{kSiteFile, 75}) BufferGL;
}

uint64_t GfxDriver_OGL::getTextureMemoryUsage() const
{
    return getTextureMemoryBytes();
}

// Pass the returned half on to uploadStreamingBuffers, as drawGameViewImmediate does.
int32_t GfxDriver_OGL::flipStreamingBuffers()
{
    return flipStreams();
}

void GfxDriver_OGL::uploadStreamingBuffers(int32_t half)
{
    uploadStreams(half);
}

void* GfxDriver_OGL::allocTransientVertices(VertexBufferRef& vertices, uint64_t size)
{
    return allocateInto(vertices, vertexStream.get(), size);
}

void* GfxDriver_OGL::allocTransientVertexMemory(uint64_t size, uint64_t& offset)
{
    return allocateAt(vertexStream.get(), size, offset);
}

void* GfxDriver_OGL::allocTransientIndices(IndexBufferRef& indices, uint64_t size)
{
    return allocateInto(indices, indexStream.get(), size);
}

void* GfxDriver_OGL::allocTransientIndexMemory(uint64_t size, uint64_t& offset)
{
    return allocateAt(indexStream.get(), size, offset);
}

// The buffer that offsets from allocTransientVertexMemory count in. Ask for it right after the
// allocation, as allocateInto does. Null while there is no vertex stream.
Buffer* GfxDriver_OGL::getTransientVertexBuffer()
{
    return vertexStream ? vertexStream->getCurrentBuffer() : nullptr;
}

Buffer* GfxDriver_OGL::getTransientIndexBuffer()
{
    return indexStream ? indexStream->getCurrentBuffer() : nullptr;
}

} // namespace vornGfx
