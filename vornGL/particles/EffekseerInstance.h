#pragma once

#include "ParticleBridge.h"

#include <vornCore/Particles.h>

#include <atomic>

namespace vornGfx {

// One playable copy of a loaded effect. The operations record requests under particleListMutex;
// the next synchronisation tells the runtime.
class EffekseerInstance final : public ParticleInstance {
public:
    EffekseerInstance();

    void onRemoveRef(int count) override;
    void setDisplayID(uint32_t id) override;
    uint32_t getDisplayID() const override;

    void setTarget(const vornMath::Vector3& target) override;
    void play(const vornMath::Matrix34& world, float startFrame) override;
    void stop() override;
    float getLength() const override;
    bool isPlaying() override;
    void setPaused(bool paused) override;
    void kill() override;
    void reservedOperation() override;
    void setUserValue(uint16_t value) override;
    void setVisible(bool visible) override;
    void getBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum) override;
    void getSecondaryBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum) override;
    uint16_t getUserValue() const override;
    bool queryOptionFlag() const override;
    ParticleRoot* getRoot() const override;

    void run() override;

    // Puts the instance under the asset, on the live list. For a new instance.
    void registerWith(ParticleAsset& asset, const std::string& rootPath);
    ParticleAsset* getAsset() const;

    // The fields that the synchronisation reads and writes under particleListMutex.
    Effekseer::Handle kitHandle = -1;
    bool playRequested = false;
    vornMath::Vector3 target;
    bool targetPending = false;
    float startFrame = 0;
    bool dead = false;

    bool isVisible() const { return m_visible; }

private:
    ~EffekseerInstance() override;

    // Handle set, not dead.
    bool isActive() const { return kitHandle != -1 && !dead; }
    void killLocked();

    std::atomic<uint32_t> m_displayId = 0;
    std::atomic<uint16_t> m_userValue = 0;
    std::atomic<bool> m_visible = true;
};

} // namespace vornGfx
