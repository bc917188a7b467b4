// The resource factories, the texture staging and the copy queues.
#include "GfxDriver_OGL.h"

#include "context/Wgl.h"
#include "frame/FrameQueues.h"
#include "frame/RenderThread.h"
#include "resources/FramebufferOGL.h"
#include "resources/GpuPerformanceQueryOGL.h"
#include "resources/OcclusionQueries.h"
#include "resources/TextureGL.h"
#include "resources/VertexArrayObject.h"

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "GfxDriver_OGL";
constexpr char kTextureSiteFile[] = "TextureGL";

// What OpenGL guarantees every implementation.
constexpr int32_t kSmallestMaxTextureSize = 1024;

} // namespace

// Call it on the thread that is to use the second context. Debug output is state of the current
// context, so it is set up after the switch, and whether or not the switch worked; the result
// speaks for the switch alone.
bool GfxDriver_OGL::makeSharedContextCurrent()
{
    const bool isCurrent = vornPlatform::makeSecondContextCurrent();
    setupGlDebugOutput();
    return isCurrent;
}

int32_t GfxDriver_OGL::getMaxTextureSize() const
{
    // A failed query leaves the variable unwritten, hence the start value; the caller then gets
    // 1024 instead. A context must be current on the calling thread.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return glGetError() == GL_NO_ERROR ? size : kSmallestMaxTextureSize;
}

Framebuffer* GfxDriver_OGL::createFramebuffer(const char* name)
{
    return new (SourceSite{kSiteFile, 38}) FramebufferOGL(name);
}

VertexArrayObject* GfxDriver_OGL::createVertexArrayObject()
{
    return new (SourceSite{kSiteFile, 80}) VertexArrayObjectGL;
}

GpuPerformanceQuery* GfxDriver_OGL::createGpuPerformanceQuery()
{
    return new (SourceSite{kSiteFile, 43}) GpuPerformanceQueryOGL;
}

Texture* GfxDriver_OGL::createEmptyTexture()
{
    return new (SourceSite{kTextureSiteFile, 444}) TextureGL;
}

Texture* GfxDriver_OGL::createTexture(const TextureLayout& layout)
{
    return createTextureGL(layout);
}

Texture* GfxDriver_OGL::createFlaggedTexture(const TextureLayout& layout)
{
    TextureGL* texture = createTextureGL(layout);
    if (texture)
        texture->setFlagged();
    return texture;
}

Texture* GfxDriver_OGL::createTextureFromStream(vornIO::StreamBase& stream, TEXTURETYPE type,
                                                bool mipmaps, bool srgb, TEXTUREUSAGE usage)
{
    auto* texture = new (SourceSite{kTextureSiteFile, 474}) TextureGL;
    // A failed load is reported by the load itself, and leaves the texture without storage.
    if (texture)
        texture->loadTexture(stream, type, nullptr, {.mipmaps = mipmaps, .srgb = srgb}, usage);
    // Null only when the object itself could not be allocated, so a non-null result does not prove
    // that the load worked.
    return texture;
}

Texture* GfxDriver_OGL::createTextureFromFile(const char* path, TEXTURETYPE type,
                                              const vornBase::Guid& guid, bool mipmaps, bool srgb,
                                              TEXTUREUSAGE usage, bool compress)
{
    // Resolving comes first, so a path that cannot be resolved returns null before any texture is
    // made.
    std::string resolved = Texture::resolvePath(path);
    if (resolved.empty())
        return nullptr;
    // The three flags go by position, as mipmaps, srgb and compress. All are bool, so a swapped
    // pair would still compile.
    return new (SourceSite{kTextureSiteFile, 457})
        TextureGL(std::move(resolved), type, guid, {mipmaps, srgb, compress}, usage);
}

// The caller gets width * height * 4 bytes to fill with RGBA8 texels, 1024 bytes for a 16 x 16
// region, and must finish before the frame body uploads them. Null means that nothing was reserved
// or listed.
void* GfxDriver_OGL::reserveTextureUpload(Texture& texture, int32_t, int32_t x, int32_t y,
                                          int32_t width, int32_t height, int32_t level)
{
    return vornGfx::reserveTextureUpload(texture, x, y, width, height, level);
}

void GfxDriver_OGL::queueTextureCopy(Texture& destination, int32_t x, int32_t y, int32_t width,
                                     int32_t height, int32_t level, Texture& source,
                                     int32_t sourceX, int32_t sourceY, int32_t sourceLevel)
{
    // The record is filled by position, with the destination before the source in both the
    // textures and the coordinates. It holds references to both textures, which keep them alive
    // until the copy is made or dropped.
    vornGfx::queueTextureCopy(
        {&destination, &source, x, y, width, height, level, sourceX, sourceY, sourceLevel});
}

void GfxDriver_OGL::queueParticleUpdate(float seconds)
{
    vornGfx::queueParticleUpdate(seconds);
}

uint32_t GfxDriver_OGL::createOcclusionQuery()
{
    return makeOcclusionQuery();
}

// Waits for the result, which the render thread reads in the body of the frame that ended the
// query. The query is used up.
uint32_t GfxDriver_OGL::getOcclusionQueryResult(uint32_t query)
{
    // Has to come before the take, which would otherwise look for a result that the render thread
    // may not have stored yet.
    waitForFrameBody();
    return takeOcclusionQueryResult(query);
}

} // namespace vornGfx
