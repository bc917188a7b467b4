// The particle bridge: the state that lets the host load, play and draw effects through the
// particle runtime, shared by both drivers, its set-up, and the operations that the drivers forward
// to it.
//
// In names here "kit" stands for the particle runtime, as against the host: a kit handle is the
// runtime's handle of a playing effect, a kit effect the runtime's own effect object, and a kit
// matrix a transform in the runtime's layout.
#pragma once

#include <vornCore/DrawCommands.h>
#include <vornCore/GfxObject.h>
#include <vornCore/Locks.h>
#include <vornCore/Math.h>

#include <effekseer/Effekseer.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vornPlugin {
class ParticleLoaderDesc;
}

namespace vornGfx {

class EffekseerInstance;
class TextureLoader;
class ModelLoader;
class MaterialLoader;

// One queued particle draw: what the view looks with, how far the runtime's clock moves, and which
// instances it draws.
struct ParticleDrawParams {
    float camera[16];
    float projection[16];
    float timeStep;
    uint32_t group;
};

// An instance that a reload stopped, and where it stood then. The record holds a reference: an
// instance that the host released while it played is kept by its effect alone, and the reload's
// synchronisation ends that effect.
struct ParticleReloadRecord {
    vornMath::Matrix34 world;
    Ref<EffekseerInstance> instance;
};

constexpr int32_t kDefaultParticleInstanceLimit = 131072;
constexpr int32_t kDefaultParticleSquareLimit = 524288;
constexpr size_t kParticleDrawRingSize = 8;
constexpr size_t kEffectPathBufferSize = 512;
// The runtime counts time in frames of this rate.
constexpr float kParticleFramesPerSecond = 60;

struct ParticleBridge {
    int32_t particleInstanceLimit = kDefaultParticleInstanceLimit;
    int32_t particleSquareLimit = kDefaultParticleSquareLimit;
    Effekseer::RefPtr<EffekseerRendererGL::Renderer> particleRenderer;
    // Null before set-up and after teardown; every entry point tests it.
    Effekseer::RefPtr<Effekseer::Manager> particleManager;
    Effekseer::RefPtr<TextureLoader> particleTextureLoader;
    Effekseer::RefPtr<ModelLoader> particleModelLoader;
    Effekseer::RefPtr<MaterialLoader> particleMaterialLoader;
    Effekseer::RefPtr<Effekseer::Texture> particleDepthTexture;
    bool particleDepthTextureMade = false;

    // Guards liveInstances and the runtime calls made for instances; taken before
    // particleDrawMutex, and again by the thread that holds it.
    std::unique_ptr<vornBase::Mutex> particleListMutex;
    // Guards handleGroups between the synchronisation and the draw.
    std::unique_ptr<vornBase::Mutex> particleDrawMutex;
    std::unique_ptr<vornBase::SectionState> particleDrawSection;
    // Guards releaseQueue; always taken last.
    vornBase::SpinLock particleReleaseLock;

    std::vector<EffekseerInstance*> liveInstances;
    std::vector<EffekseerInstance*> releaseQueue;
    std::map<Effekseer::Handle, uint32_t> handleGroups;
    // Shared by the two threads without a lock: an entry is written before its command is handed
    // over with the frame, and read after.
    std::array<ParticleDrawParams, kParticleDrawRingSize> drawParamsRing = {};
    uint32_t drawParamsCounter = 0;
    std::vector<ParticleReloadRecord> reloadRecords;

    // The UTF-8 path of the resource file being read, and whether the loaders may open it: it
    // fitted and stays inside effectFolder.
    char effectPathBuffer[kEffectPathBufferSize] = {};
    bool effectPathOpenable = false;
    // The folder of the effect being loaded, as the loaders receive it; set for the length of the
    // runtime's effect creation.
    std::string effectFolder;
};

// The one bridge of the library.
ParticleBridge& particleBridge();

// Logs a failure of the bridge as "effekseer error trace" with the bridge's source path and a site
// number of it: logs are matched by that path and number, wherever the failing code lies.
void traceParticleFailure(int line);

// Locks a mutex of the bridge while it lives. Before a complete set-up and after teardown there is
// no mutex, and the lock holds nothing: an operation that needs it then does nothing, since it
// would run unguarded beside those that take it. Only destruction goes on without it.
class ParticleLock {
public:
    ParticleLock(const std::unique_ptr<vornBase::Mutex>& mutex, vornBase::SourceSite site = {});
    ParticleLock(const ParticleLock&) = delete;
    ParticleLock& operator=(const ParticleLock&) = delete;
    ~ParticleLock();

    explicit operator bool() const { return m_mutex != nullptr; }

private:
    vornBase::Mutex* m_mutex;
    vornBase::SourceSite m_site;
};

// Set-up, limits and teardown.
void initializeParticleSystem();
void finalizeParticleSystem();
void setParticleLimits(int32_t instances, int32_t squares);

// The plug-in through which the host loads effect files; the host deletes it.
vornPlugin::ParticleLoaderDesc* createParticleLoader();

uint32_t getParticleInstanceCount();
uint32_t getParticleInstanceCountInGroup(uint32_t group);

// Once a frame on the main thread, then each queued step on the GL thread.
void syncParticleSystem();
void updateParticleSystem(float seconds);

void addParticleDrawCommands(GameViewDrawCommandBuffer& commands, const vornMath::Matrix4& camera,
                             const vornMath::Matrix4& projection, float timeStep, uint32_t group);
// The callback of the function command that addParticleDrawCommands appends.
void drawParticles(void* params, const Rect* viewport, void* unused);

void beginParticleReload(const char* path);
void endParticleReload(const char* path);

} // namespace vornGfx
