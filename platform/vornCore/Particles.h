#pragma once

#include <vornCore/GfxObject.h>
#include <vornCore/Physics.h>
#include <vornCore/Thread.h>

#include <string>

namespace vornGfx {

class NodeInstance;
class ParticleAsset;
class ParticleInstance;

// A loaded particle effect, as a particle loader made it from a file.
class VORN_CORE_API ParticleRoot : public GfxObject {
public:
    const std::string& getPath() const { return m_path; }
    const std::string& getName() const { return m_name; }

    // An instance for the asset, which it keeps referenced; null without memory.
    virtual ParticleInstance* createInstance(ParticleAsset* asset) = 0;
    virtual bool queryOptionFlag() const = 0;

protected:
    ParticleRoot(std::string path, std::string name);
    ~ParticleRoot() override;

private:
    std::string m_path;
    std::string m_name;
};

// An effect as the scene knows it: a reload gives it another root, and the instances made from it
// from then on play the new one.
class VORN_CORE_API ParticleAsset : public GfxObject {
public:
    explicit ParticleAsset(ParticleRoot* root = nullptr);

    // Null keeps no root. For any thread.
    void setRoot(ParticleRoot* root);
    // Stays valid until the next GfxObject::sync after the root is replaced.
    ParticleRoot* getRoot() const;
    // Null without a root or without memory.
    ParticleInstance* createInstance();

protected:
    ~ParticleAsset() override;

private:
    mutable vornBase::SpinLock m_lock;
    Ref<ParticleRoot> m_root;
};

// One playing copy of an effect, placed in the scene.
class VORN_CORE_API ParticleInstance : public vornPhysics::PhysicsObject, public vornBase::Job {
public:
    // Particle instances hang in no node tree: null.
    virtual NodeInstance* getRootNode();

    virtual void setTarget(const vornMath::Vector3& target) = 0;
    // Plays from that frame with the transform; a play while one is under way is ignored.
    virtual void play(const vornMath::Matrix34& world, float startFrame) = 0;
    virtual void stop() = 0;
    // Seconds.
    virtual float getLength() const = 0;
    virtual bool isPlaying() = 0;
    virtual void setPaused(bool paused) = 0;
    // Stops the instance for good.
    virtual void kill() = 0;
    virtual void reservedOperation() = 0;
    virtual void setUserValue(uint16_t value) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void getBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum) = 0;
    virtual void getSecondaryBounds(vornMath::Vector3& minimum, vornMath::Vector3& maximum) = 0;
    virtual uint16_t getUserValue() const = 0;
    virtual bool queryOptionFlag() const = 0;
    virtual ParticleRoot* getRoot() const = 0;

    // Puts the instance on the scene's list, which it leaves when it is destroyed.
    void addToList();
    static bool isListed(const ParticleInstance* instance);

protected:
    ParticleInstance();
    ~ParticleInstance() override;

    // The asset that the instance plays, held by a reference of the derived class.
    ParticleAsset* m_asset = nullptr;
};

} // namespace vornGfx
