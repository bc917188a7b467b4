/*
 * Computes the transforms of scene nodes, skins and instances on demand by walking parent
 * pointers, and lets an instance hand out its geometry's morph data. Nothing is cached here, so a
 * changed local matrix shows in the next call.
 */
#include "Geometry.h"

namespace vornGfx {

using vornMath::Matrix34;

Matrix34 NodeInstance::getWorldMatrix() const
{
    Matrix34 world = localMatrix;
    // Each ancestor goes on the left: parent P and grandparent G give G * P * local. The chain has
    // to end in a null parent.
    for (const NodeInstance* ancestor = parent; ancestor; ancestor = ancestor->parent)
        world = ancestor->localMatrix * world;
    return world;
}

void SkinController::getJointMatrices(Matrix34* destination) const
{
    // The destination needs room for getJointCount() matrices, and each joint needs a node.
    for (const Joint& joint : joints)
        *destination++ = joint.node->getWorldMatrix() * joint.inverseBindMatrix;
}

GeometryInstance::GeometryInstance(const Geometry* geometry, MaterialInstance& materialInstance,
                                   const NodeInstance* node, SkinController* skin)
    : m_geometry(geometry), m_materialInstance(&materialInstance), m_node(node), m_skin(skin)
{}

GeometryInstance::~GeometryInstance() = default;

MaterialInstance& GeometryInstance::getMaterialInstance() const
{
    return *m_materialInstance;
}

SkinController* GeometryInstance::getSkinController() const
{
    return m_skin;
}

Matrix34 GeometryInstance::getWorldTransform() const
{
    return m_node ? m_node->getWorldMatrix() : Matrix34::identity();
}

Matrix34 GeometryInstance::getSecondaryTransform() const
{
    return getWorldTransform();
}

Buffer* GeometryInstance::getVertexHintBuffer() const
{
    return m_geometry ? m_geometry->vertexHintBuffer.get() : nullptr;
}

Texture* GeometryInstance::getMorphTexture() const
{
    return m_geometry ? m_geometry->morphTexture.get() : nullptr;
}

void GeometryInstance::resetBlockIndices()
{
    driver.instanceBlockIndex = driver.jointBlockIndex = driver.morphBlockIndex = kUnassignedBlock;
    // Goes through the virtual getters, so that an override's material and skin are reset;
    // instances sharing them see the reset too.
    getMaterialInstance().blockIndex = kUnassignedBlock;
    if (SkinController* skin = getSkinController())
        skin->jointBlockOffset = kUnassignedBlock;
}

} // namespace vornGfx
