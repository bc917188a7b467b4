/*
 * Reads VRM 1.0 springs from the text of their extension in three stages, each built on the one
 * before: colliders, then groups that hold copies of colliders, then springs that hold copies of
 * groups. The file's collider and group indices are resolved here, so the finished records carry
 * the data itself and no index into another list. The method at the bottom does nothing when the
 * document lacks the extension; otherwise it passes on the text, the model's VRM record and the
 * load's memory budget.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {
namespace {

using vornGfx::VRM::ColliderShape;
using vornGfx::VRM::VRM10SpringBoneCollider;
using vornGfx::VRM::VRM10SpringBoneColliderGroup;
using vornGfx::VRM::VRM10SpringBoneJoint;
using vornGfx::VRM::VrmInfo;
using Spring = vornGfx::VRM::Vrm10InstanceSpringBone::Spring;

void ReadSphere(const JsonValue& sphere, VRM10SpringBoneCollider& collider)
{
    collider.offset = GetJsonVector3FromArray(sphere, "offset");
    collider.radius = GetJsonFloat(sphere, "radius", 0);
}

void ReadCapsule(const JsonValue& capsule, VRM10SpringBoneCollider& collider)
{
    collider.offset = GetJsonVector3FromArray(capsule, "offset");
    collider.tail = GetJsonVector3FromArray(capsule, "tail");
    collider.radius = GetJsonFloat(capsule, "radius", 0);
}

// Works in two passes over one record: the core shape fills it, then an extended shape, if there
// is one, writes over it. Fields that the second shape does not set keep their core values, so a
// plane that replaces a sphere still carries the sphere's radius, and code that uses the record
// must go by its shape.
VRM10SpringBoneCollider ReadCollider(const JsonValue& entry)
{
    VRM10SpringBoneCollider collider;
    collider.node = ShiftNode(GetJsonInt(entry, "node", 0));

    if (const JsonValue* shape = FindJsonMember(entry, "shape")) {
        if (const JsonValue* sphere = FindJsonMember(*shape, "sphere")) {
            collider.shape = ColliderShape::Sphere;
            ReadSphere(*sphere, collider);
        } else if (const JsonValue* capsule = FindJsonMember(*shape, "capsule")) {
            collider.shape = ColliderShape::Capsule;
            ReadCapsule(*capsule, collider);
        } else {
            // Only a shape object of neither kind ends up here; an entry with no shape object at
            // all keeps the record's initial shape.
            collider.shape = ColliderShape::Unknown;
        }
    }

    // An extended shape replaces the core one, which stays for readers that do not know it.
    const JsonValue* extensions = FindJsonMember(entry, "extensions");
    const JsonValue* extended =
        extensions ? FindJsonMember(*extensions, "VRMC_springBone_extended_collider") : nullptr;
    const JsonValue* shape = extended ? FindJsonMember(*extended, "shape") : nullptr;
    if (!shape)
        return collider;
    // An extended shape with none of these three members changes nothing, and the core result
    // stands.
    if (const JsonValue* plane = FindJsonMember(*shape, "plane")) {
        collider.shape = ColliderShape::Plane;
        collider.normal = GetJsonVector3FromArray(*plane, "normal");
        collider.offset = GetJsonVector3FromArray(*plane, "offset");
    } else if (const JsonValue* sphere = FindJsonMember(*shape, "sphere")) {
        collider.shape = ColliderShape::ExtendedSphere;
        ReadSphere(*sphere, collider);
    } else if (const JsonValue* capsule = FindJsonMember(*shape, "capsule")) {
        collider.shape = ColliderShape::ExtendedCapsule;
        ReadCapsule(*capsule, collider);
    }
    return collider;
}

// Copies of the listed entries; indices outside the list are skipped.
template <class T>
void AppendListed(std::vector<T>& destination, const std::vector<T>& source,
                  const std::vector<int32_t>& indices)
{
    // Order and repeats are kept: with three entries in the source, the indices 2, 0, 2, 9 append
    // entries 2, 0 and 2. The sign is tested first because a negative index cast to size_t would
    // become a huge number.
    for (int32_t index : indices) {
        if (index >= 0 && size_t(index) < source.size())
            destination.push_back(source[size_t(index)]);
    }
}

VRM10SpringBoneJoint ReadJoint(const JsonValue& entry)
{
    // Absent values are 0, not the format's defaults.
    VRM10SpringBoneJoint joint;
    joint.node = ShiftNode(GetJsonInt(entry, "node", 0));
    joint.stiffness = GetJsonFloat(entry, "stiffness", 0);
    joint.gravityPower = GetJsonFloat(entry, "gravityPower", 0);
    joint.dragForce = GetJsonFloat(entry, "dragForce", 0);
    joint.hitRadius = GetJsonFloat(entry, "hitRadius", 0);
    joint.gravityDir = GetJsonVector3FromArray(entry, "gravityDir");
    return joint;
}

} // namespace

void ReadSpringBones(std::string_view json, VrmInfo& info, UnbackedMemoryBudget& budget)
{
    // This extension is optional, and a broken one leaves the avatar without springs.
    rapidjson::Document document;
    if (!ParseJson(document, json))
        return;

    std::vector<VRM10SpringBoneCollider> colliders;
    if (HasJsonArray(document, "colliders")) {
        for (const JsonValue& entry : GetJsonArray(document, "colliders").GetArray())
            colliders.push_back(ReadCollider(entry));
    }

    // Without colliders no group is read, so the group list gains nothing and the springs below
    // have no new groups to copy.
    if (!colliders.empty() && HasJsonArray(document, "colliderGroups")) {
        for (const JsonValue& entry : GetJsonArray(document, "colliderGroups").GetArray()) {
            VRM10SpringBoneColliderGroup group;
            AppendListed(group.colliders, colliders, GetJsonIntArray(entry, "colliders"));
            // Added even when none of its indices were valid, because springs name groups by
            // position and a dropped group would shift those after it.
            info.vrm10ColliderGroups.push_back(std::move(group));
        }
    }

    if (!HasJsonArray(document, "springs"))
        return;
    const JsonValue& springs = GetJsonArray(document, "springs");
    // Sized once before the loop, so the reference to each spring stays valid while it is filled.
    info.vrm10Springs.resize(springs.Size());
    for (rapidjson::SizeType i = 0; i < springs.Size(); ++i) {
        const JsonValue& entry = springs[i];
        Spring& spring = info.vrm10Springs[i];
        spring.name = GetJsonString(entry, "name");
        spring.center = GetJsonInt(entry, "center", -1);
        if (FindJsonMember(entry, "colliderGroups")) {
            const std::vector<int32_t> groups = GetJsonIntArray(entry, "colliderGroups");
            for (int32_t group : groups) {
                // The same range test as in AppendListed, so that the charge covers exactly the
                // groups copied below. Repeats count each time, as each makes its own copy: a
                // group of 10 colliders named three times is charged as 30 colliders.
                if (group >= 0 && size_t(group) < info.vrm10ColliderGroups.size()) {
                    budget.Charge(info.vrm10ColliderGroups[size_t(group)].colliders.size() *
                                      sizeof(VRM10SpringBoneCollider),
                                  "spring collider groups");
                }
            }
            AppendListed(spring.colliderGroups, info.vrm10ColliderGroups, groups);
        }
        if (HasJsonArray(entry, "joints")) {
            for (const JsonValue& joint : GetJsonArray(entry, "joints").GetArray())
                spring.joints.push_back(ReadJoint(joint));
        }
    }
}

} // namespace VRM

void ImportContext::ReadSpringBones(vornGfx::ModelDescription* model)
{
    // Tested before the check on the VRM record, so a document without this extension passes even
    // when the model has no such record.
    if (!HasExtension(mDocument->extensions, "VRMC_springBone"))
        return;
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    VRM::ReadSpringBones(GetExtensionJson(mDocument->extensions, "VRMC_springBone"),
                         *model->m_vrmInfo, mBudget);
}
