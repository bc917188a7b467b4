#pragma once

#include "Json.h"

#include <vornCore/VRM.h>

#include <span>
#include <string_view>

class UnbackedMemoryBudget;

// The readers of what VRM adds to glTF. Each takes the JSON that the file gives and fills the
// model's VRM records; a file that breaks a rule they rely on throws, which fails the load.
namespace VRM {

// A file's node n is node n + 2 of the model, after the two synthetic roots. Indices are not
// checked, so the sum wraps rather than overflows.
constexpr int32_t ShiftNode(int32_t fileNode, int32_t by = 2)
{
    return int32_t(uint32_t(fileNode) + uint32_t(by));
}

// The humanoid bones of the VRM extension's root object, without their matrices.
std::vector<vornGfx::VRM::HumanoidInfo> ReadHumanoid(const JsonValue& root, int32_t version);
// Gives each bone its node's local matrix. A bone whose node is no file node, nor the "_base_" node
// of a bone without one, fails.
void SetHumanoidMatrices(std::span<vornGfx::VRM::HumanoidInfo> bones,
                         std::span<const vornMath::Matrix4> localMatrices);

// The "VRMC_node_constraint" extension of the file's node `node`, with file node indices.
vornGfx::VRM::ConstraintInfo ReadNodeConstraint(int32_t node, std::string_view json);

// VRM 0.x springs and colliders, from the "VRM" extension's root object.
void ReadSecondaryAnimation(const JsonValue& root, vornGfx::VRM::VrmInfo& info);
// VRM 1.0 springs and colliders, from the text of the "VRMC_springBone" extension. Each spring gets
// copies of the collider groups it names, which a short text can ask for without end: they count
// against the load's budget.
void ReadSpringBones(std::string_view json, vornGfx::VRM::VrmInfo& info,
                     UnbackedMemoryBudget& budget);

// VRM 0.x MToon properties, from the "VRM" extension's root object.
void ReadMaterialProperties(const JsonValue& root, vornGfx::VRM::VrmInfo& info);
// A material's "VRMC_materials_mtoon" extension text. A text that does not parse is skipped.
void ReadMToonExtension(std::string_view json, vornGfx::VRM::VRM10MToonParams& params);
// A KHR_texture_transform object's offset and scale.
void ReadTextureTransform(const JsonValue& transform, vornGfx::VRM::MToonTextureRef& reference);

void ReadBlendShapes(const JsonValue& root, vornGfx::VRM::VrmInfo& info);
void ReadExpressions(const JsonValue& root, vornGfx::VRM::VrmInfo& info);
// Runs after the expressions or blend shapes, whose look-left record it consults.
void ReadLookAt(const JsonValue& root, int32_t version, vornGfx::VRM::VrmInfo& info);

// Allocates a record that the model frees with vornFree; throws when there is no memory.
template <class T>
vornGfx::VRM::HostPtr<T> NewHostRecord(vornBase::SourceSite site = {})
{
    vornGfx::VRM::HostPtr<T> record(new (site) T());
    if (!record)
        throw std::bad_alloc();
    return record;
}

} // namespace VRM
