#pragma once

#include "support/EffectFiles.h"
#include "support/GlTest.h"
#include "support/RenderTarget.h"

#include "particles/EffekseerEffect.h"
#include "particles/EffekseerInstance.h"

#include <vornCore/GameView.h>
#include <vornCore/Particles.h>
#include <vornCore/Plugin.h>

#include <memory>
#include <numbers>

namespace vornTest {

using vornGfx::Ref;

// The host's side of particle effects: a driver whose particles are set up, effect files in the
// default file system, and the particle loader registered for "efk".
template <class Driver = vornGfx::GfxDriver_OGL44>
class ParticleTest : public GlTest<Driver> {
protected:
    ParticleTest()
    {
        this->driver().initializeParticles();
        registerLoader();
        this->takeLog();
    }

    ~ParticleTest() override
    {
        vornGfx::GameViewStatics::getInstance()->resources = {};
        vornGfx::GfxObject::sync();
        this->driver().finalizeParticles();
        vornGfx::GfxObject::sync();
    }

    void registerLoader()
    {
        loader.reset(this->driver().createParticleLoader());
        if (loader)
            vornPlugin::PluginMgr::addPluginDesc(loader.get());
    }

    // Loads through the plug-in; null when the load fails.
    Ref<vornGfx::ParticleRoot> loadEffect(const std::string& path)
    {
        return loader ? loader->loadParticle(&files, path.c_str()) : nullptr;
    }

    // An asset of a loaded effect, and an instance of it that the test holds.
    Ref<vornGfx::EffekseerInstance> instanceOf(const std::string& path)
    {
        const Ref<vornGfx::ParticleRoot> root = loadEffect(path);
        EXPECT_TRUE(root) << path;
        if (!root)
            return {};
        const Ref<vornGfx::ParticleAsset> asset =
            new (vornBase::SourceSite{}) vornGfx::ParticleAsset(root.get());
        return static_cast<vornGfx::EffekseerInstance*>(asset->createInstance());
    }

    static vornMath::Matrix34 at(float x, float y, float z)
    {
        return vornMath::Matrix34::translate({x, y, z});
    }

    // One frame as the driver runs it: the main thread's synchronisation, then the GL thread's
    // update by the queued seconds.
    void frame(float seconds = 0)
    {
        this->driver().syncParticles();
        this->driver().beginParticleUpdates();
        if (seconds > 0)
            this->driver().updateParticles(seconds);
    }

    DefaultMemoryFS files;
    std::unique_ptr<vornPlugin::ParticleLoaderDesc> loader;
};

// A view from the origin down -z with a right angle: (x, y, -10) lands on the pixel
// 32 + 3.2 x, 32 + 3.2 y of a 64 x 64 target.
inline const vornMath::Matrix4 kProjection =
    vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);

} // namespace vornTest
