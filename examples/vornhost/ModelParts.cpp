/*
 * Builds what a host needs to draw a loaded model. poseNodes() comes first, because
 * makeSkinnedPart() keeps pointers to the nodes it fills; isSkinnedGeometry() then tells which
 * geometries may become parts. The model must outlive the parts, whose geometries point to its
 * geomInfo.
 */
#include "ModelParts.h"

#include <vornCore/GfxDriver.h>

namespace vornhost {

using namespace vornGfx;

void poseNodes(const ModelDescription& model, std::vector<NodeInstance>& nodes)
{
    // The full size is set before any address is taken, so a node may point to a parent that comes
    // later in the list.
    nodes.resize(model.m_nodeInfos.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const nodeInfo& node = *model.m_nodeInfos[i];
        nodes[i].localMatrix = node.getLocalMatrix();
        if (node.m_parent >= 0 && size_t(node.m_parent) < nodes.size())
            nodes[i].parent = &nodes[size_t(node.m_parent)];
    }
}

bool isSkinnedGeometry(const geomInfo& info)
{
    return !info.m_drawArray.empty() && !info.m_skinJoints.empty();
}

void makeSkinnedPart(SkinnedPart& part, const geomInfo& info, std::vector<NodeInstance>& nodes,
                     MaterialInstance& values)
{
    // at() throws on a joint index outside the nodes, including a negative one, which the cast
    // makes huge.
    for (const skinJointInfo& joint : info.m_skinJoints)
        part.skin.joints.push_back(
            {&nodes.at(size_t(joint.m_nodeIndex)), joint.m_inverseBindMatrix});

    const std::vector<DrawVertex>& vertices = info.m_drawArray;
    Geometry& geometry = part.geometry;
    geometry.info = &info;
    geometry.elementCount = int32_t(vertices.size());
    geometry.vertexData.descriptorId = getDrawVertexDescriptorId();
    geometry.vertexData.vertices.buffer = createStaticBuffer(BufferType::Vertex, vertices.data(),
                                                             vertices.size() * sizeof(DrawVertex));
    // The instance is given the addresses of this part's own geometry and skin, so the part must
    // stay where it is while the instance lives.
    part.instance = std::make_unique<GeometryInstance>(&geometry, values, nullptr, &part.skin);
}

Ref<Buffer> createStaticBuffer(BufferType type, const void* data, size_t size)
{
    Ref<Buffer> buffer = GfxDriver::getInstance()->createBuffer();
    if (buffer) {
        buffer->create(type, size, BufferUsage::Static);
        buffer->update(data, 0, size);
    }
    return buffer;
}

} // namespace vornhost
