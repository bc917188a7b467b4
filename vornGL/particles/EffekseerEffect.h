#pragma once

#include "ParticleBridge.h"

#include <vornCore/Particles.h>
#include <vornCore/Plugin.h>

namespace vornGfx {

// The plug-in that loads effect files with the extension "efk".
class EffkseerParticleLoader final : public vornPlugin::ParticleLoaderDesc {
public:
    const vornBase::Guid* getPluginGuid() const override;
    const char* getExtension(int32_t index) const override;
    ParticleRoot* loadParticle(vornIO::FS* fs, const char* path) override;
};

// A loaded effect file.
class EffekseerEffect final : public ParticleRoot {
public:
    // The effect's length until the runtime has told its term.
    static constexpr int32_t kUnknownLength = 600;

    EffekseerEffect(const char* path, Effekseer::RefPtr<Effekseer::Effect> effect);

    void onAddRef(int count) override;
    void onRemoveRef(int count) override;
    // Destruction waits for a running synchronisation, which reads the runtime's effect.
    void deleteThis() override;

    ParticleInstance* createInstance(ParticleAsset* asset) override;
    bool queryOptionFlag() const override;

    const Effekseer::RefPtr<Effekseer::Effect>& getKitEffect() const { return m_kitEffect; }
    int32_t getLengthInFrames() const { return m_lengthInFrames; }
    void setLengthInFrames(int32_t frames) { m_lengthInFrames = frames; }

private:
    ~EffekseerEffect() override;

    Effekseer::RefPtr<Effekseer::Effect> m_kitEffect;
    int32_t m_lengthInFrames = kUnknownLength;
};

} // namespace vornGfx
