#include "EffekseerInstance.h"

#include <vornCore/FileSystem.h>
#include <vornCore/GfxDriver.h>
#include <vornCore/Plugin.h>

#include <cstring>
#include <memory>

namespace vornGfx {

// A null path names no effect: a begin records no instance, and an end loads nothing and leaves the
// records for the next end.
void beginParticleReload(const char* path)
{
    ParticleBridge& b = particleBridge();
    for (EffekseerInstance* instance : b.liveInstances) {
        const ParticleRoot* root = instance->getRoot();
        if (!path || !root || root->getPath() != path)
            continue;
        b.reloadRecords.push_back({instance->getWorldMatrix(), instance});
        instance->stop();
    }
    // The runtime reports the stopped effects, so that their handles are free for the replay.
    if (GfxDriver* driver = GfxDriver::getInstance())
        driver->syncParticles();
}

void endParticleReload(const char* path)
{
    ParticleBridge& b = particleBridge();
    if (!path)
        return;
    Ref<ParticleRoot> root;
    {
        const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
        // Held here, so that a root that no asset takes is released.
        root = vornPlugin::ParticleLoaderDesc::load(fs.get(), path);
    }
    if (!b.reloadRecords.empty())
        if (ParticleAsset* asset = b.reloadRecords.front().instance->getAsset())
            asset->setRoot(root.get());
    for (const ParticleReloadRecord& record : b.reloadRecords)
        record.instance->play(record.world, 0.0f);
    // An instance that only its record kept goes with it.
    b.reloadRecords.clear();
}

} // namespace vornGfx
