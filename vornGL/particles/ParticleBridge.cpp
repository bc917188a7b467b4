/*
 * Builds and tears down the shared state through which effects reach the particle runtime, and
 * holds the lock and trace helpers around it. Set-up reads the limits, then creates the renderer,
 * the manager, the loaders and last the mutexes, returning at the first failure with what it has
 * made so far left in place. Teardown releases the manager while the mutexes still exist, then
 * drops the references left in the release queue.
 */
#include "ParticleBridge.h"

#include "EffekseerInstance.h"
#include "ResourceLoaders.h"

#include <vornCore/Log.h>

#include <algorithm>

namespace vornGfx {
namespace {

// Needs particleManager to exist already. A null renderer is traced under the given site number
// and never reaches the manager's setter.
template <class SubRenderer>
bool handOver(Effekseer::RefPtr<SubRenderer> renderer, int line,
              void (Effekseer::Manager::*set)(Effekseer::RefPtr<SubRenderer>))
{
    if (!renderer) {
        traceParticleFailure(line);
        return false;
    }
    (particleBridge().particleManager.get()->*set)(std::move(renderer));
    return true;
}

} // namespace

// The path by which logs know the bridge's traces, whatever the file is called.
constexpr char kTraceSource[] = "vornGL/particles/Effekseer.cpp";

void traceParticleFailure(int line)
{
    PRINTMSGF("effekseer error trace %s(%d)", kTraceSource, line);
}

ParticleBridge& particleBridge()
{
    // Constructed on the first call, so no caller depends on the order of static initialisation
    // between source files.
    static ParticleBridge bridge;
    return bridge;
}

ParticleLock::ParticleLock(const std::unique_ptr<vornBase::Mutex>& mutex, vornBase::SourceSite site)
    : m_mutex(mutex.get()), m_site(site)
{
    // The raw pointer is taken once, so the mutex must outlive the lock even if the bridge's
    // pointer is reset.
    if (m_mutex)
        m_mutex->lock(m_site.file, m_site.line);
}

ParticleLock::~ParticleLock()
{
    if (m_mutex)
        m_mutex->unlock(m_site.file, m_site.line);
}

void initializeParticleSystem()
{
    using EffekseerRendererGL::OpenGLDeviceType;
    using Manager = Effekseer::Manager;
    ParticleBridge& b = particleBridge();

    b.particleRenderer = EffekseerRendererGL::Renderer::create(b.particleSquareLimit,
                                                               OpenGLDeviceType::OpenGL3, true);
    if (!b.particleRenderer)
        return traceParticleFailure(298);
    // The false turns off the automatic flip: syncParticleSystem calls flip() itself while it
    // holds both mutexes.
    b.particleManager = Manager::create(b.particleInstanceLimit, false);
    if (!b.particleManager)
        return traceParticleFailure(302);
    b.particleManager->launchWorkerThreads(4);

    EffekseerRendererGL::Renderer& renderer = *b.particleRenderer;
    // The chain stops at the first failure: without a ring renderer it logs site 318, and the
    // model and track renderers are not created.
    if (!handOver(renderer.createSpriteRenderer(), 308, &Manager::setSpriteRenderer) ||
        !handOver(renderer.createRibbonRenderer(), 313, &Manager::setRibbonRenderer) ||
        !handOver(renderer.createRingRenderer(), 318, &Manager::setRingRenderer) ||
        !handOver(renderer.createModelRenderer(), 323, &Manager::setModelRenderer) ||
        !handOver(renderer.createTrackRenderer(), 328, &Manager::setTrackRenderer))
        return;

    // The null stands for the file interface: TextureLoader reads the files itself and passes
    // their bytes to the loader it wraps.
    b.particleTextureLoader =
        Effekseer::makeRefPtr<TextureLoader>(EffekseerRenderer::createTextureLoader(
            renderer.getGraphicsDevice(), nullptr, Effekseer::ColorSpaceType::Linear));
    b.particleModelLoader = Effekseer::makeRefPtr<ModelLoader>(renderer.createModelLoader());
    b.particleMaterialLoader =
        Effekseer::makeRefPtr<MaterialLoader>(renderer.createMaterialLoader());
    b.particleManager->setTextureLoader(b.particleTextureLoader);
    b.particleManager->setModelLoader(b.particleModelLoader);
    b.particleManager->setMaterialLoader(b.particleMaterialLoader);

    // A second set-up keeps the mutexes: instances of the first may still hold them.
    if (!b.particleListMutex)
        b.particleListMutex.reset(vornBase::Mutex::newMutex());
    if (!b.particleListMutex)
        return traceParticleFailure(346);
    if (!b.particleDrawMutex)
        b.particleDrawMutex.reset(vornBase::Mutex::newMutex());
    if (!b.particleDrawMutex)
        return traceParticleFailure(348);
    if (!b.particleDrawSection)
        b.particleDrawSection.reset(new (std::nothrow) vornBase::SectionState);
    if (!b.particleDrawSection)
        traceParticleFailure(350);
}

void finalizeParticleSystem()
{
    ParticleBridge& b = particleBridge();
    b.particleTextureLoader.reset();
    b.particleModelLoader.reset();
    b.particleMaterialLoader.reset();
    b.particleDepthTexture.reset();
    // Cleared so that the first draw after another set-up wraps the depth texture anew.
    b.particleDepthTextureMade = false;
    // The manager goes before the mutexes: its removal callbacks take particleListMutex.
    b.particleManager.reset();
    b.particleRenderer.reset();

    // What the manager removed as it went would never be synchronised again, so the references
    // that its effects held are dropped here.
    std::vector<EffekseerInstance*> released;
    {
        const vornBase::SpinLocker locker(b.particleReleaseLock);
        released.swap(b.releaseQueue);
    }
    for (EffekseerInstance* instance : released)
        instance->removeRef();

    b.particleListMutex.reset();
    b.particleDrawMutex.reset();
    b.particleDrawSection.reset();
}

// The limits can only rise above the defaults: 1000 instances become 131072, while 200000 stay.
// They are read when the renderer and manager are created, so a call after set-up changes nothing
// until the next one.
void setParticleLimits(int32_t instances, int32_t squares)
{
    ParticleBridge& b = particleBridge();
    b.particleInstanceLimit = std::max(instances, kDefaultParticleInstanceLimit);
    b.particleSquareLimit = std::max(squares, kDefaultParticleSquareLimit);
}

} // namespace vornGfx
