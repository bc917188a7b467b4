#pragma once

#include <vornCore/GfxObject.h>
#include <vornCore/Locks.h>
#include <vornCore/Math.h>

#include <string>

namespace vornPhysics {

// A thing placed in the scene: a transform, a name and the group of views that show it.
class VORN_CORE_API PhysicsObject : public vornGfx::GfxObject {
public:
    virtual void onEnable();
    virtual void onDisable();
    virtual void setDisplayID(uint32_t id);
    virtual uint32_t getDisplayID() const;
    // Moves the object on by that many seconds; objects that do not move leave it.
    virtual void animate(float seconds);

    void setScale(const vornMath::Vector3& scale);
    void setTranslate(const vornMath::Vector3& translate);
    void setRotate(const vornMath::Quat& rotate);
    // Scales, then rotates, then translates.
    vornMath::Matrix34 getWorldMatrix() const;

    void setName(std::string name);
    std::string getName() const;

protected:
    PhysicsObject();
    ~PhysicsObject() override;

private:
    mutable vornBase::SpinLock m_lock; // Guards the fields below.
    vornMath::Vector3 m_scale = {1, 1, 1};
    vornMath::Vector3 m_translate;
    vornMath::Quat m_rotate;
    uint32_t m_displayId = 0;
    std::string m_name;
};

} // namespace vornPhysics
