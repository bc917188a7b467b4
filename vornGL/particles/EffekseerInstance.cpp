#include "EffekseerInstance.h"

#include "EffekseerEffect.h"

#include <vornCore/GameView.h>

#include <algorithm>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "Effekseer";
constexpr float kBoundsExtent = 50;

Effekseer::Manager* manager()
{
    return particleBridge().particleManager.get();
}

} // namespace

ParticleInstance* EffekseerEffect::createInstance(ParticleAsset* asset)
{
    // After teardown an instance could join no list under its lock.
    if (!particleBridge().particleListMutex)
        return nullptr;
    auto* instance = new (vornBase::SourceSite{kSiteFile, 679}) EffekseerInstance;
    if (instance && asset)
        instance->registerWith(*asset, getPath());
    return instance;
}

EffekseerInstance::EffekseerInstance() = default;

EffekseerInstance::~EffekseerInstance()
{
    ParticleBridge& b = particleBridge();
    // Destruction goes on without a lock: after teardown nobody else walks the list.
    if (manager()) {
        const ParticleLock lock(b.particleListMutex, {kSiteFile, 928});
        killLocked();
    }
    {
        const ParticleLock lock(b.particleListMutex, {kSiteFile, 845});
        const auto found = std::find(b.liveInstances.begin(), b.liveInstances.end(), this);
        if (found != b.liveInstances.end())
            b.liveInstances.erase(found);
    }
    if (ParticleAsset* asset = std::exchange(m_asset, nullptr))
        asset->removeRef();
}

void EffekseerInstance::registerWith(ParticleAsset& asset, const std::string& rootPath)
{
    ParticleBridge& b = particleBridge();
    const ParticleLock lock(b.particleListMutex, {kSiteFile, 829});
    b.liveInstances.push_back(this);
    m_asset = &asset;
    asset.addRef();
    setName(rootPath + "(Instance)");
    addToList();
}

ParticleAsset* EffekseerInstance::getAsset() const
{
    const ParticleLock lock(particleBridge().particleListMutex);
    return m_asset;
}

void EffekseerInstance::onRemoveRef(int count)
{
    if (count != 0)
        return;
    // The instance forgets the asset too, so that no reload or synchronisation reaches it.
    ParticleAsset* asset;
    {
        const ParticleLock lock(particleBridge().particleListMutex);
        asset = std::exchange(m_asset, nullptr);
    }
    if (asset)
        asset->removeRef();
}

void EffekseerInstance::setDisplayID(uint32_t id)
{
    const vornBase::MutexLocker locker(GameViewStatics::getInstance()->getObjectMutex(),
                                       {kSiteFile, 982});
    m_displayId = id;
    PhysicsObject::setDisplayID(id);
}

uint32_t EffekseerInstance::getDisplayID() const
{
    return m_displayId;
}

void EffekseerInstance::setTarget(const vornMath::Vector3& location)
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 896});
    if (lock && manager() && isActive()) {
        target = location;
        targetPending = true;
    }
}

void EffekseerInstance::play(const vornMath::Matrix34& world, float frame)
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 864});
    if (!lock || !manager() || kitHandle != -1 || dead)
        return;
    playRequested = true;
    setScale(world.getScale());
    setTranslate(world.getTranslate());
    vornMath::Matrix34 rotation = world;
    rotation.scaleIdentity();
    vornMath::Quat quat;
    quat.setFromMatrix(rotation);
    setRotate(quat);
    startFrame = frame;
}

void EffekseerInstance::stop()
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 883});
    if (!lock || !manager())
        return;
    playRequested = false;
    if (isActive() && manager()->exists(kitHandle))
        manager()->stopEffect(kitHandle);
}

float EffekseerInstance::getLength() const
{
    const auto* root = static_cast<const EffekseerEffect*>(getRoot());
    return root ? float(root->getLengthInFrames()) / kParticleFramesPerSecond : 0;
}

bool EffekseerInstance::isPlaying()
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 911});
    if (!lock || !manager())
        return false;
    if (playRequested)
        return true;
    return isActive() && manager()->exists(kitHandle);
}

void EffekseerInstance::setPaused(bool paused)
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 920});
    if (lock && manager() && isActive())
        manager()->setPaused(kitHandle, paused);
}

void EffekseerInstance::kill()
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 928});
    if (lock && manager())
        killLocked();
}

void EffekseerInstance::killLocked()
{
    playRequested = false;
    if (!isActive())
        return;
    if (manager()->exists(kitHandle))
        manager()->stopEffect(kitHandle);
    dead = true;
}

void EffekseerInstance::reservedOperation() {}

void EffekseerInstance::setUserValue(uint16_t value)
{
    m_userValue = value;
}

uint16_t EffekseerInstance::getUserValue() const
{
    return m_userValue;
}

void EffekseerInstance::setVisible(bool visible)
{
    m_visible = visible;
}

// The runtime tells no bounds, so they are wide enough for any effect of ordinary size.
void EffekseerInstance::getBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum)
{
    minimum = {-kBoundsExtent, -kBoundsExtent, -kBoundsExtent};
    maximum = {kBoundsExtent, kBoundsExtent, kBoundsExtent};
}

void EffekseerInstance::getSecondaryBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum)
{
    getBounds(minimum, maximum);
}

bool EffekseerInstance::queryOptionFlag() const
{
    return false;
}

ParticleRoot* EffekseerInstance::getRoot() const
{
    const ParticleAsset* asset = getAsset();
    return asset ? asset->getRoot() : nullptr;
}

void EffekseerInstance::run() {}

uint32_t getParticleInstanceCount()
{
    ParticleBridge& b = particleBridge();
    if (!b.particleListMutex)
        return 0;
    const ParticleLock lock(b.particleListMutex, {kSiteFile, 510});
    return uint32_t(b.liveInstances.size());
}

uint32_t getParticleInstanceCountInGroup(uint32_t group)
{
    ParticleBridge& b = particleBridge();
    if (!b.particleListMutex)
        return 0;
    const ParticleLock lock(b.particleListMutex, {kSiteFile, 499});
    return uint32_t(std::count_if(
        b.liveInstances.begin(), b.liveInstances.end(),
        [group](const EffekseerInstance* instance) { return instance->getDisplayID() == group; }));
}

} // namespace vornGfx
