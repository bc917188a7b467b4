// The resource factories, the texture staging and the copy queues.
#include "GfxDriver_OGL.h"

namespace vornGfx {

// Not built yet: every factory below gives nothing.

int32_t GfxDriver_OGL::getMaxTextureSize() const
{
    return 0;
}

bool GfxDriver_OGL::makeSharedContextCurrent()
{
    return false;
}

Framebuffer* GfxDriver_OGL::createFramebuffer(const char*)
{
    return nullptr;
}

VertexArrayObject* GfxDriver_OGL::createVertexArrayObject()
{
    return nullptr;
}

GpuPerformanceQuery* GfxDriver_OGL::createGpuPerformanceQuery()
{
    return nullptr;
}

Texture* GfxDriver_OGL::createEmptyTexture()
{
    return nullptr;
}

Texture* GfxDriver_OGL::createTexture(const TextureLayout&)
{
    return nullptr;
}

Texture* GfxDriver_OGL::createFlaggedTexture(const TextureLayout&)
{
    return nullptr;
}

Texture* GfxDriver_OGL::createTextureFromStream(vornIO::StreamBase&, TEXTURETYPE, bool, bool,
                                                TEXTUREUSAGE)
{
    return nullptr;
}

Texture* GfxDriver_OGL::createTextureFromFile(const char*, TEXTURETYPE, const vornBase::Guid&, bool,
                                              bool, TEXTUREUSAGE, bool)
{
    return nullptr;
}

void* GfxDriver_OGL::reserveTextureUpload(Texture&, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          int32_t)
{
    return nullptr;
}

void GfxDriver_OGL::queueTextureCopy(Texture&, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     Texture&, int32_t, int32_t, int32_t)
{}

uint32_t GfxDriver_OGL::createOcclusionQuery()
{
    return 0;
}

uint32_t GfxDriver_OGL::getOcclusionQueryResult(uint32_t)
{
    return 0;
}

void GfxDriver_OGL::queueParticleUpdate(float) {}

} // namespace vornGfx
