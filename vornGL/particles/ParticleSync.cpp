#include "EffekseerEffect.h"
#include "EffekseerInstance.h"

#include <vornCore/Log.h>
#include <vornCore/Performance.h>

#include <cmath>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "Effekseer";
// Shift-JIS: "No engine instance corresponds to the instance that disappeared in the effect
// runtime."
constexpr char kOrphanRemovalWarning[] =
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x83\x89\x83\x93\x83\x5E\x83\x43\x83\x80\x82\xC5"
    "\x8F\xC1\x82\xA6\x82\xBD\x83\x43\x83\x93\x83\x58\x83\x5E\x83\x93\x83\x58\x82\xC9\x91\xCE"
    "\x89\x9E\x82\xB7\x82\xE9\x83\x47\x83\x93\x83\x57\x83\x93\x82\xCC\x83\x43\x83\x93\x83\x58"
    "\x83\x5E\x83\x93\x83\x58\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
    "\x81\x42\x0A";

// The host's rows of four become the runtime's four rows of three: its transpose.
Effekseer::Matrix43 toKitMatrix(const vornMath::Matrix34& world)
{
    Effekseer::Matrix43 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            result.value[i][j] = world.m[j][i];
    return result;
}

// The runtime calls this when it removes an effect: from inside its flip, and at its release.
void onEffectRemoved(Effekseer::Manager*, Effekseer::Handle handle, bool)
{
    ParticleBridge& b = particleBridge();
    EffekseerInstance* removed = nullptr;
    {
        const ParticleLock lock(b.particleListMutex, {kSiteFile, 800});
        // Teardown releases the manager while the mutexes still exist; without them nothing is
        // touched.
        if (!lock)
            return;
        for (EffekseerInstance* instance : b.liveInstances) {
            if (instance->kitHandle == handle) {
                instance->kitHandle = -1;
                removed = instance;
            }
        }
    }
    if (!removed) {
        VSOUTPUTPRINTF("%s", kOrphanRemovalWarning);
        return;
    }
    // The reference goes at the end of a synchronisation, which no instance list walk is in.
    const vornBase::SpinLocker locker(b.particleReleaseLock);
    b.releaseQueue.push_back(removed);
}

void syncParticleInstance(EffekseerInstance& instance)
{
    Effekseer::Manager& manager = *particleBridge().particleManager;
    const ParticleAsset* asset = instance.getAsset();
    const auto* root = asset ? static_cast<const EffekseerEffect*>(asset->getRoot()) : nullptr;
    if (instance.playRequested && root) {
        Effekseer::RefPtr<Effekseer::Effect> effect = root->getKitEffect();
        if (!effect)
            return;
        instance.kill();
        instance.kitHandle = manager.play(effect, {}, int32_t(std::trunc(instance.startFrame)));
        // A play that the runtime refused holds nothing that a removal would give back.
        if (instance.kitHandle != -1) {
            instance.internalAddRef();
            manager.setRemovingCallback(instance.kitHandle, onEffectRemoved);
        }
        instance.playRequested = false;
    }
    if (instance.kitHandle == -1)
        return;
    manager.setMatrix(instance.kitHandle, toKitMatrix(instance.getWorldMatrix()));
    if (instance.targetPending) {
        const vornMath::Vector3& t = instance.target;
        manager.setTargetLocation(instance.kitHandle, {t.x, t.y, t.z});
        instance.targetPending = false;
    }
}

} // namespace

void syncParticleSystem()
{
    ParticleBridge& b = particleBridge();
    if (!b.particleManager || !b.particleListMutex || !b.particleDrawMutex)
        return;
    const ParticleLock listLock(b.particleListMutex, {kSiteFile, 455});
    const ParticleLock drawLock(b.particleDrawMutex, {kSiteFile, 456});
    {
        const vornBase::PerformanceAutoPeriod period("effekseer sync", 1);
        for (EffekseerInstance* instance : b.liveInstances)
            syncParticleInstance(*instance);
    }
    {
        const vornBase::PerformanceAutoPeriod period("effekseer flip", 1);
        b.particleManager->flip();
    }
    const vornBase::PerformanceAutoPeriod period("effekseer other", 1);
    {
        const vornBase::SpinLocker locker(b.particleReleaseLock);
        for (EffekseerInstance* instance : b.releaseQueue)
            instance->removeRef();
        b.releaseQueue.clear();
    }
    b.handleGroups.clear();
    for (const EffekseerInstance* instance : b.liveInstances)
        if (instance->isVisible())
            b.handleGroups[instance->kitHandle] = instance->getDisplayID();
}

void updateParticleSystem(float seconds)
{
    ParticleBridge& b = particleBridge();
    if (!b.particleManager || !b.particleListMutex)
        return;
    const vornBase::PerformanceAutoPeriod period("Effekseer Update", 3);
    b.particleManager->update(seconds * kParticleFramesPerSecond);
}

} // namespace vornGfx
