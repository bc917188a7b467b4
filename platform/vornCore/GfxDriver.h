#pragma once

#include <vornCore/Buffer.h>
#include <vornCore/Math.h>
#include <vornCore/Texture.h>

namespace vornBase {
class Mutex;
}

namespace vornPlugin {
class ParticleLoaderDesc;
}

namespace vornGfx {

class Framebuffer;
class GameView;
class GameViewDrawCommandBuffer;
class GpuPerformanceQuery;
class Shader;
class ShaderProgram;
class VertexArrayObject;

// The kind of buffer that the shaders' blocks live in.
enum class UniformStorageType : int32_t { UniformBuffer, StorageBuffer };

// What a rendering backend does for the engine. The backend makes the one object, and the host
// deletes it before the platform. Unless said otherwise, operations are for the main thread.
class VORN_CORE_API GfxDriver : public vornBase::HostAllocated {
public:
    // Null while there is none.
    static GfxDriver* getInstance();

    virtual ~GfxDriver();

    // Called in this order, with frames between startup and shutdown. For asynchronous rendering
    // the game window is attached before startup.
    virtual void initialize() = 0;
    virtual void startup() = 0;
    virtual void shutdown() = 0;
    virtual void finalize() = 0;

    virtual UniformStorageType getUniformStorageType() const = 0;
    virtual int32_t getMaxTextureSize() const = 0;
    virtual uint64_t getTextureMemoryUsage() const = 0;
    virtual float getFloatValue() const = 0;
    virtual bool queryFeatureFlag1() const = 0;
    virtual bool queryFeatureFlag2() const = 0;
    virtual bool queryFeatureFlag3() const = 0;

    // Gives the calling thread the one context for loading, which shares objects with the others.
    virtual bool makeSharedContextCurrent() = 0;

    // Factories, for any thread with a context. They give null without memory. A graphics object
    // that comes as a plain pointer has no reference yet.
    virtual Ref<Buffer> createBuffer() = 0;
    virtual Framebuffer* createFramebuffer(const char* name) = 0;
    virtual VertexArrayObject* createVertexArrayObject() = 0;
    virtual ShaderProgram* createShaderProgram(Shader& shader) = 0;
    virtual GpuPerformanceQuery* createGpuPerformanceQuery() = 0;
    virtual Texture* createEmptyTexture() = 0;
    virtual Texture* createTexture(const TextureLayout& layout) = 0;
    virtual Texture* createFlaggedTexture(const TextureLayout& layout) = 0;
    virtual Texture* createTextureFromStream(vornIO::StreamBase& stream, TEXTURETYPE type,
                                             bool mipmaps, bool srgb, TEXTUREUSAGE usage) = 0;
    // Only notes where the texture comes from; reload() or loadInternalFormatAsset() loads it.
    virtual Texture* createTextureFromFile(const char* path, TEXTURETYPE type,
                                           const vornBase::Guid& guid, bool mipmaps, bool srgb,
                                           TEXTUREUSAGE usage, bool compress) = 0;
    // For backends that compile in the background.
    virtual void waitShaderCompileFinished();

    // Frames. GameView::submitFrame and GameView::drawImmediate are the way to call the first two.
    // The submission unlocks `translationLock` once it has read the commands, and returns the
    // seconds that the hand-over took.
    virtual float submitGameViewFrame(const GameViewDrawCommandBuffer& commands, GameView* view,
                                      bool swap, vornBase::Mutex& translationLock) = 0;
    virtual void drawGameViewImmediate(const GameViewDrawCommandBuffer& commands,
                                       GameView* view) = 0;
    virtual uint32_t getDrawCount() const = 0;
    virtual int32_t flipStreamingBuffers() = 0;
    virtual void uploadStreamingBuffers(int32_t half) = 0;

    // Memory to write vertices and indices into for the next frame; null when it is used up.
    virtual void* allocTransientVertices(VertexBufferRef& vertices, uint64_t size) = 0;
    virtual void* allocTransientVertexMemory(uint64_t size, uint64_t& offset) = 0;
    virtual void* allocTransientIndices(IndexBufferRef& indices, uint64_t size) = 0;
    virtual void* allocTransientIndexMemory(uint64_t size, uint64_t& offset) = 0;
    virtual Buffer* getTransientVertexBuffer() = 0;
    virtual Buffer* getTransientIndexBuffer() = 0;

    // Memory to write RGBA8 pixels into, which the next frame uploads; null when it is used up.
    virtual void* reserveTextureUpload(Texture& texture, int32_t ignored, int32_t x, int32_t y,
                                       int32_t width, int32_t height, int32_t level) = 0;
    // Has the next frame copy between two 2D textures. For any thread.
    virtual void queueTextureCopy(Texture& destination, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t level, Texture& source, int32_t sourceX,
                                  int32_t sourceY, int32_t sourceLevel) = 0;

    // A query belongs to one context and gives one result. With asynchronous rendering, call these
    // two from a FunctionCommand.
    virtual uint32_t createOcclusionQuery() = 0;
    virtual uint32_t getOcclusionQueryResult(uint32_t query) = 0;

    // Particle effects.
    virtual void setParticleLimits(int32_t instances, int32_t squares) = 0;
    virtual void initializeParticles() = 0;
    virtual void finalizeParticles() = 0;
    // The caller deletes the loader.
    virtual vornPlugin::ParticleLoaderDesc* createParticleLoader() = 0;
    virtual void queueParticleUpdate(float seconds) = 0;
    virtual void addParticleDrawCommands(GameViewDrawCommandBuffer& commands,
                                         const vornMath::Matrix4& camera,
                                         const vornMath::Matrix4& projection, float timeStep,
                                         uint32_t group) = 0;
    virtual void beginParticleReload(const char* path) = 0;
    virtual void endParticleReload(const char* path) = 0;
    virtual uint32_t getParticleInstanceCount() = 0;
    virtual uint32_t getParticleInstanceCountInGroup(uint32_t group) = 0;
    // The frame itself calls these three.
    virtual void syncParticles() = 0;
    virtual void beginParticleUpdates() = 0;
    virtual void updateParticles(float seconds) = 0;
    virtual void reservedParticleHook1() = 0;
    virtual void reservedParticleHook2() = 0;

protected:
    GfxDriver();
};

} // namespace vornGfx
