/*
 * Turns the "secondaryAnimation" object of a VRM 0.x file into the model's spring and collider
 * group records. The method at the bottom hands the parsed extension root and the model's VRM
 * record to the free function, which reads the bone groups first and the collider groups after
 * them. Springs refer to collider groups by position, so both lists keep the file's order, with
 * one record for each entry.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {

using vornGfx::VRM::SphereColliderGroupInfo;
using vornGfx::VRM::SpringBoneInfo;
using vornGfx::VRM::VrmInfo;

void ReadSecondaryAnimation(const JsonValue& root, VrmInfo& info)
{
    const JsonValue* animation = FindJsonMember(root, "secondaryAnimation");
    // Without bone groups the colliders have nothing to act on, and are not read.
    if (!animation || !FindJsonMember(*animation, "boneGroups"))
        return;

    for (const JsonValue& group : GetJsonArray(*animation, "boneGroups").GetArray()) {
        SpringBoneInfo& spring =
            *info.springBoneGroups.emplace_back(NewHostRecord<SpringBoneInfo>());
        // The format's own spelling.
        spring.stiffness = GetJsonFloat(group, "stiffiness", 0);
        spring.gravityPower = GetJsonFloat(group, "gravityPower", 0);
        spring.gravityDir = GetJsonVector3(group, "gravityDir");
        spring.dragForce = GetJsonFloat(group, "dragForce", 0);
        const int32_t center = GetJsonInt(group, "center", 0);
        spring.center = center == -1 ? -1 : ShiftNode(center, 1);
        spring.hitRadius = GetJsonFloat(group, "hitRadius", 0);
        spring.bones = GetJsonIntArray(group, "bones");
        for (int32_t& bone : spring.bones)
            bone = ShiftNode(bone);
        // These count collider groups, not nodes, so they are not shifted, and no range check
        // happens here.
        spring.colliderGroups = GetJsonIntArray(group, "colliderGroups");
    }

    for (const JsonValue& group : GetJsonArray(*animation, "colliderGroups").GetArray()) {
        SphereColliderGroupInfo& colliders =
            *info.colliderGroups.emplace_back(NewHostRecord<SphereColliderGroupInfo>());
        colliders.node = ShiftNode(GetJsonInt(group, "node", 0));
        // The record is already in the list, so a group without spheres still holds its place. If
        // group 1 were dropped instead, a spring that names group 2 would get the file's group 3.
        if (!HasJsonArray(group, "colliders"))
            continue;
        const JsonValue& spheres = GetJsonArray(group, "colliders");
        colliders.colliders.resize(spheres.Size());
        for (rapidjson::SizeType k = 0; k < spheres.Size(); ++k) {
            SphereColliderGroupInfo::SphereCollider& sphere = colliders.colliders[k];
            // Only x turns here, where positions turn x and z: the hosts that place the spheres
            // expect it so.
            sphere.offset = GetJsonVector3(spheres[k], "offset");
            sphere.offset.x = -sphere.offset.x;
            sphere.radius = GetJsonFloat(spheres[k], "radius", 0);
        }
    }
}

} // namespace VRM

void ImportContext::ReadSecondaryAnimation(vornGfx::ModelDescription* model)
{
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    VRM::ReadSecondaryAnimation(*mVrmJson, *model->m_vrmInfo);
}
