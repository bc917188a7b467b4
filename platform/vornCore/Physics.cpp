/*
 * Stores the placement, name and display id of a scene object, each access under the object's spin
 * lock. The enable, disable and animate hooks do nothing unless a derived class overrides them.
 */
#include "Physics.h"

namespace vornPhysics {

using vornBase::SpinLockerWithoutSleep;

PhysicsObject::PhysicsObject() = default;

PhysicsObject::~PhysicsObject() = default;

void PhysicsObject::onEnable() {}

void PhysicsObject::onDisable() {}

void PhysicsObject::setDisplayID(uint32_t id)
{
    const SpinLockerWithoutSleep locker(m_lock);
    m_displayId = id;
}

uint32_t PhysicsObject::getDisplayID() const
{
    const SpinLockerWithoutSleep locker(m_lock);
    return m_displayId;
}

void PhysicsObject::animate(float) {}

void PhysicsObject::setScale(const vornMath::Vector3& scale)
{
    const SpinLockerWithoutSleep locker(m_lock);
    m_scale = scale;
}

void PhysicsObject::setTranslate(const vornMath::Vector3& translate)
{
    const SpinLockerWithoutSleep locker(m_lock);
    m_translate = translate;
}

void PhysicsObject::setRotate(const vornMath::Quat& rotate)
{
    const SpinLockerWithoutSleep locker(m_lock);
    m_rotate = rotate;
}

vornMath::Matrix34 PhysicsObject::getWorldMatrix() const
{
    using vornMath::Matrix34;
    const SpinLockerWithoutSleep locker(m_lock);
    // One lock covers the three reads. With scale 2, no rotation and translation x = 1, a point at
    // x = 3 lands at 7.
    return Matrix34::translate(m_translate) * Matrix34::rotate(m_rotate) * Matrix34::scale(m_scale);
}

void PhysicsObject::setName(std::string name)
{
    const SpinLockerWithoutSleep locker(m_lock);
    m_name = std::move(name);
}

std::string PhysicsObject::getName() const
{
    const SpinLockerWithoutSleep locker(m_lock);
    // The copy is made before the locker lets go, so a concurrent setName cannot disturb it.
    return m_name;
}

} // namespace vornPhysics
