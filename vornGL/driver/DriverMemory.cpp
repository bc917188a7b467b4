// Buffers, the streaming buffers' transient memory, and the texture byte count.
#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"

namespace vornGfx {

Ref<Buffer> GfxDriver_OGL::createBuffer()
{
    return {};
}

uint64_t GfxDriver_OGL::getTextureMemoryUsage() const
{
    return 0;
}

// Not built yet: the transient allocations give nothing.

int32_t GfxDriver_OGL::flipStreamingBuffers()
{
    return flipStreams();
}

void GfxDriver_OGL::uploadStreamingBuffers(int32_t half)
{
    uploadStreams(half);
}

void* GfxDriver_OGL::allocTransientVertices(VertexBufferRef&, uint64_t)
{
    return nullptr;
}

void* GfxDriver_OGL::allocTransientVertexMemory(uint64_t, uint64_t&)
{
    return nullptr;
}

void* GfxDriver_OGL::allocTransientIndices(IndexBufferRef&, uint64_t)
{
    return nullptr;
}

void* GfxDriver_OGL::allocTransientIndexMemory(uint64_t, uint64_t&)
{
    return nullptr;
}

Buffer* GfxDriver_OGL::getTransientVertexBuffer()
{
    return nullptr;
}

Buffer* GfxDriver_OGL::getTransientIndexBuffer()
{
    return nullptr;
}

} // namespace vornGfx
