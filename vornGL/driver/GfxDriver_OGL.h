/*
 * Declares the OpenGL backend as one shared implementation and a thin template layer that adds
 * what depends on the driver. The host reaches all of it through the virtual calls of GfxDriver. A
 * driver must be initialized before transient memory can be had, and started before frames go to
 * the render thread. In a frame, callers fill transient memory and staging space, then submit the
 * view's commands, which are translated into a list for the render thread.
 */
#pragma once

#include "resources/DriverDescription.h"

#include <vornCore/GfxDriver.h>

namespace vornGfx {

// What both drivers share. The drivers hold no state: every part of the backend keeps its own, at
// library level, and reaches the driver through GfxDriver::getInstance.
struct GfxDriver_OGL : GfxDriver {
    void startup() override;
    // Undoes startup in reverse order: the full-screen triangle is released before the render
    // thread stops.
    void shutdown() override;
    // The counterpart of initialize, not of startup: it destroys the streaming buffers, so it
    // belongs after shutdown.
    void finalize() override;

    int32_t getMaxTextureSize() const override;
    uint64_t getTextureMemoryUsage() const override;
    float getFloatValue() const override;
    bool queryFeatureFlag2() const override;
    bool queryFeatureFlag3() const override;

    bool makeSharedContextCurrent() override;

    Ref<Buffer> createBuffer() override;
    Framebuffer* createFramebuffer(const char* name) override;
    VertexArrayObject* createVertexArrayObject() override;
    GpuPerformanceQuery* createGpuPerformanceQuery() override;
    Texture* createEmptyTexture() override;
    Texture* createTexture(const TextureLayout& layout) override;
    Texture* createFlaggedTexture(const TextureLayout& layout) override;
    Texture* createTextureFromStream(vornIO::StreamBase& stream, TEXTURETYPE type, bool mipmaps,
                                     bool srgb, TEXTUREUSAGE usage) override;
    Texture* createTextureFromFile(const char* path, TEXTURETYPE type, const vornBase::Guid& guid,
                                   bool mipmaps, bool srgb, TEXTUREUSAGE usage,
                                   bool compress) override;

    // Wait for the frame body in flight before calling this outside a frame submission, because
    // that body still uploads the half that the flip would hand out.
    int32_t flipStreamingBuffers() override;
    void uploadStreamingBuffers(int32_t half) override;

    void* allocTransientVertices(VertexBufferRef& vertices, uint64_t size) override;
    void* allocTransientVertexMemory(uint64_t size, uint64_t& offset) override;
    void* allocTransientIndices(IndexBufferRef& indices, uint64_t size) override;
    void* allocTransientIndexMemory(uint64_t size, uint64_t& offset) override;
    Buffer* getTransientVertexBuffer() override;
    Buffer* getTransientIndexBuffer() override;

    void* reserveTextureUpload(Texture& texture, int32_t ignored, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t level) override;
    void queueTextureCopy(Texture& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t level, Texture& source, int32_t sourceX, int32_t sourceY,
                          int32_t sourceLevel) override;

    uint32_t createOcclusionQuery() override;
    uint32_t getOcclusionQueryResult(uint32_t query) override;

    void setParticleLimits(int32_t instances, int32_t squares) override;
    void initializeParticles() override;
    void finalizeParticles() override;
    vornPlugin::ParticleLoaderDesc* createParticleLoader() override;
    // Only notes the step, which runs later with the frame's other particle work; updateParticles
    // carries it out at once.
    void queueParticleUpdate(float seconds) override;
    void addParticleDrawCommands(GameViewDrawCommandBuffer& commands,
                                 const vornMath::Matrix4& camera,
                                 const vornMath::Matrix4& projection, float timeStep,
                                 uint32_t group) override;
    void beginParticleReload(const char* path) override;
    void endParticleReload(const char* path) override;
    uint32_t getParticleInstanceCount() override;
    uint32_t getParticleInstanceCountInGroup(uint32_t group) override;
    void syncParticles() override;
    // Empty here, yet runParticleUpdates calls it before the steps of each run, even when there
    // are none.
    void beginParticleUpdates() override;
    void updateParticles(float seconds) override;
    void reservedParticleHook1() override;
    void reservedParticleHook2() override;

protected:
    // Protected, so that only a derived driver can be made. The base constructor registers the
    // object with the host, which also deletes it.
    GfxDriver_OGL() = default;
};

// The two drivers: the implementation above, with the overrides that ask the driver's description.
// What differs between them is all in that description.
template <const DriverDescription& kDriver>
struct DescribedDriver : GfxDriver_OGL {
    void initialize() override;
    UniformStorageType getUniformStorageType() const override;
    bool queryFeatureFlag1() const override;
    ShaderProgram* createShaderProgram(Shader& shader) override;
    // The caller must hold translationLock. It is released here as soon as the commands are
    // translated, before the frame is handed over, so the caller must not unlock it again. Without
    // memory for a list the frame is still submitted, with a null list.
    float submitGameViewFrame(const GameViewDrawCommandBuffer& commands, GameView* view, bool swap,
                              vornBase::Mutex& translationLock) override;
    // Translates and executes on the calling thread, which therefore needs a current context. The
    // view is not used.
    void drawGameViewImmediate(const GameViewDrawCommandBuffer& commands, GameView* view) override;
    uint32_t getDrawCount() const override;

protected:
    DescribedDriver() = default;
};

// Keeps users of this header from instantiating the members themselves; the bodies come from
// DescribedDriver.cpp.
extern template struct DescribedDriver<kOgl44Driver>;
extern template struct DescribedDriver<kOgl33Driver>;

// Shader-storage blocks, GLSL 4.30, draw generation spread over the host's workers.
struct GfxDriver_OGL44 final : DescribedDriver<kOgl44Driver> {};
// For older integrated GPUs: uniform blocks, GLSL 3.30, draw generation on the calling thread.
struct GfxDriver_OGL33 final : DescribedDriver<kOgl33Driver> {};

} // namespace vornGfx
