#pragma once

#include <vornCore/Geometry.h>
#include <vornCore/Model.h>

#include <memory>
#include <vector>

// What every host that draws a loaded model does alike: its nodes in their rest pose, and a
// geometry, a skin and an instance for each of its skinned geometries. Materials are the host's.
namespace vornhost {

// The nodes of the model, each with its local transform and its parent. The vector must not grow
// afterwards: the parents and the skins point into it.
void poseNodes(const vornGfx::ModelDescription& model, std::vector<vornGfx::NodeInstance>& nodes);

struct SkinnedPart {
    vornGfx::Geometry geometry;
    vornGfx::SkinController skin;
    std::unique_ptr<vornGfx::GeometryInstance> instance;
};

// Whether the geometry can be drawn: it has vertices and joints to stand on.
bool isSkinnedGeometry(const vornGfx::geomInfo& info);

// The part of a geometry that isSkinnedGeometry() accepts: its skin over `nodes`, a vertex buffer
// of its draw array, and an instance with `values`. Needs the started driver and the main thread.
void makeSkinnedPart(SkinnedPart& part, const vornGfx::geomInfo& info,
                     std::vector<vornGfx::NodeInstance>& nodes, vornGfx::MaterialInstance& values);

// A static buffer with the bytes; null without memory.
vornGfx::Ref<vornGfx::Buffer> createStaticBuffer(vornGfx::BufferType type, const void* data,
                                                 size_t size);

} // namespace vornhost
