// The driver's lifecycle, its frames and its streaming buffers.
#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"

namespace vornGfx {

// Not built yet.

void GfxDriver_OGL::startup() {}

void GfxDriver_OGL::shutdown() {}

void GfxDriver_OGL::finalize()
{
    destroyDriverBuffers();
}

uint32_t GfxDriver_OGL::getDrawCount() const
{
    return 0;
}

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
