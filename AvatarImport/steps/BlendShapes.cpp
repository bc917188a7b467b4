/*
 * Turns the blendShapeGroups list of the VRM JSON into blend shape records of the model's VrmInfo,
 * in file order. The ImportContext method checks that the VrmInfo exists, then hands it with the
 * parsed JSON to the free function, which appends to it.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {

using vornGfx::VRM::BlendShapeInfo;

void ReadBlendShapes(const JsonValue& root, vornGfx::VRM::VrmInfo& info)
{
    const JsonValue* master = FindJsonMember(root, "blendShapeMaster");
    // An absent list leaves blendShapes as it was; one present but not an array passes here and
    // ends in GetJsonArray's FailCheck.
    if (!master || !FindJsonMember(*master, "blendShapeGroups"))
        return;

    for (const JsonValue& entry : GetJsonArray(*master, "blendShapeGroups").GetArray()) {
        BlendShapeInfo& group = *info.blendShapes.emplace_back(NewHostRecord<BlendShapeInfo>());
        group.name = GetJsonString(entry, "name");
        group.presetName = GetJsonString(entry, "presetName");

        // Binds and values of another kind than a list are left out, and the load goes on.
        if (HasJsonArray(entry, "binds")) {
            for (const JsonValue& bind : GetJsonArray(entry, "binds").GetArray()) {
                // A missing or non-integer mesh or index becomes 0, so an index of 1.5 reads as 0.
                group.binds.push_back({.mesh = GetJsonInt(bind, "mesh", 0),
                                       .index = GetJsonInt(bind, "index", 0),
                                       .weight = GetJsonFloat(bind, "weight", 0)});
            }
        }
        if (HasJsonArray(entry, "materialValues")) {
            for (const JsonValue& value : GetJsonArray(entry, "materialValues").GetArray()) {
                group.materialValues.push_back(
                    {.materialName = GetJsonString(value, "materialName"),
                     .propertyName = GetJsonString(value, "propertyName"),
                     .targetValue = GetJsonAllFloats(value, "targetValue")});
            }
        }
    }
}

} // namespace VRM

void ImportContext::ReadBlendShapes(vornGfx::ModelDescription* model)
{
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    VRM::ReadBlendShapes(*mVrmJson, *model->m_vrmInfo);
}
