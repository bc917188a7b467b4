/*
 * Works out how an avatar's eyes turn: by bones, by morph targets, by texture or material changes,
 * or not at all. The member function hands the parsed VRM JSON to a reader for version 0 or for
 * later versions. When the file names the expression way, the reader looks up the look-left record
 * in the VrmInfo and judges by what that record moves. The expressions or blend shapes must
 * therefore be in the VrmInfo before this step runs.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

#include <algorithm>

namespace VRM {
namespace {

using namespace vornGfx::VRM;

// What the look-left record moves tells how the eyes turn.
LookAtMode ModeOf(bool movesTexturesOrMaterials, bool movesMorphTargets)
{
    // Textures and materials come first, so a record that also moves morph targets still counts as
    // kLookAtTextureOrMaterial.
    return movesTexturesOrMaterials ? kLookAtTextureOrMaterial
           : movesMorphTargets      ? kLookAtMorph
                                    : kLookAtNone;
}

LookAtMode ReadVrm10(const JsonValue& lookAt, const VrmInfo& info)
{
    const std::string type = GetJsonString(lookAt, "type");
    if (type == "bone")
        return kLookAtBone;
    // A missing type reads as an empty string and ends here too.
    if (type != "expression")
        return kLookAtNone;
    const auto left = std::ranges::find(info.expressions, "lookLeft", &ExpressionInfo::name);
    if (left == info.expressions.end())
        return kLookAtNone;
    return ModeOf(!left->textureTransformBinds.empty(), !left->morphTargetBinds.empty());
}

LookAtMode ReadVrm0(const JsonValue& firstPerson, const VrmInfo& info)
{
    const std::string type = GetJsonString(firstPerson, "lookAtTypeName");
    if (type == "Bone")
        return kLookAtBone;
    if (type != "BlendShape")
        return kLookAtNone;
    // Only the preset name tells the look-left group, whatever the group is called.
    const auto left = std::ranges::find_if(
        info.blendShapes, [](const auto& group) { return group->presetName == "lookleft"; });
    // Without a look-left record there is nothing to judge by, and the iterator must not be
    // dereferenced.
    if (left == info.blendShapes.end())
        return kLookAtNone;
    return ModeOf(!(*left)->materialValues.empty(), !(*left)->binds.empty());
}

} // namespace

void ReadLookAt(const JsonValue& root, int32_t version, VrmInfo& info)
{
    // Set first, so that a file without the member ends with kLookAtNone and not with an earlier
    // value.
    info.lookAtMode = kLookAtNone;
    if (version != 0) {
        if (const JsonValue* lookAt = FindJsonMember(root, "lookAt"))
            info.lookAtMode = ReadVrm10(*lookAt, info);
    } else if (const JsonValue* firstPerson = FindJsonMember(root, "firstPerson")) {
        info.lookAtMode = ReadVrm0(*firstPerson, info);
    }
}

} // namespace VRM

void ImportContext::ReadLookAt(vornGfx::ModelDescription* model)
{
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    VRM::ReadLookAt(*mVrmJson, mVrmVersion, *model->m_vrmInfo);
}
