#include "AvatarImport.h"
#include "Names.h"
#include "VrmReaders.h"

namespace VRM {

using vornGfx::VRM::HumanoidInfo;

std::vector<HumanoidInfo> ReadHumanoid(const JsonValue& root, int32_t version)
{
    std::vector<HumanoidInfo> bones;
    const JsonValue* humanoid = FindJsonMember(root, "humanoid");
    if (!humanoid || !FindJsonMember(*humanoid, "humanBones"))
        return bones;

    if (version == 0) {
        // A list of bones. Every entry counts, one without a node or a name too.
        for (const JsonValue& bone : GetJsonArray(*humanoid, "humanBones").GetArray()) {
            const int32_t node = GetJsonInt(bone, "node", -1);
            bones.emplace_back(GetJsonString(bone, "bone"), ShiftNode(node));
        }
        return bones;
    }

    // An object keyed by bone name, walked in the order of the table.
    const JsonValue& humanBones = *FindJsonMember(*humanoid, "humanBones");
    for (std::string_view name : HumanBoneNames) {
        const JsonValue* bone = FindJsonMember(humanBones, name);
        if (!bone)
            continue;
        const int32_t node = GetJsonInt(*bone, "node", -1);
        if (node != -1)
            bones.emplace_back(std::string(name), ShiftNode(node));
    }
    return bones;
}

void SetHumanoidMatrices(std::span<HumanoidInfo> bones,
                         std::span<const vornMath::Matrix4> localMatrices)
{
    for (HumanoidInfo& bone : bones) {
        // A file's -1 is "_base_", node 1; nothing of a file names the root, node 0.
        Check(bone.node >= 1 && size_t(bone.node) < localMatrices.size(),
              "humanoid bone node in the node list");
        bone.matrix = vornMath::Matrix34::fromMatrix4(localMatrices[size_t(bone.node)]);
    }
}

} // namespace VRM

void ImportContext::ReadHumanoid(vornGfx::ModelDescription* model)
{
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    std::vector<vornGfx::VRM::HumanoidInfo> bones = VRM::ReadHumanoid(*mVrmJson, mVrmVersion);
    std::vector<vornMath::Matrix4> localMatrices;
    localMatrices.reserve(mNodes.size());
    for (const NodeRecord& node : mNodes)
        localMatrices.push_back(node.localMatrix);
    VRM::SetHumanoidMatrices(bones, localMatrices);
    auto& humanoid = model->m_vrmInfo->humanoidBones;
    humanoid.insert(humanoid.end(), std::make_move_iterator(bones.begin()),
                    std::make_move_iterator(bones.end()));
}
