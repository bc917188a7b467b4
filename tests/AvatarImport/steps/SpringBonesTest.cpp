/*
 * Checks the two readers of spring bones. ReadSecondaryAnimation fills springBoneGroups and
 * colliderGroups from parsed VRM 0.x JSON; ReadSpringBones fills vrm10ColliderGroups and
 * vrm10Springs from VRM 1.0 text and charges its copies to a memory budget. In VRM 1.0 the file's
 * indices are resolved while reading: colliders are copied into their groups and the groups into
 * the springs. Both readers add 2 to the node indices of bones, joints and colliders, but they
 * treat a spring's center differently: VRM 0.x adds 1 unless it is -1, VRM 1.0 keeps it.
 */
#include "VrmJson.h"

#include "AvatarImport.h"

#include <steps/VrmReaders.h>

#include <gmock/gmock.h>

#include "support/HostTest.h"

namespace VRM {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vornGfx::VRM::ColliderShape;
using vornGfx::VRM::VrmInfo;
using vornMath::Vector3;
using vornTest::ParseJsonText;

class SpringBones : public vornTest::HostTest {
protected:
    // Google Test builds a new fixture for each test, so no test sees what another has used up;
    // several reads within one test share this budget.
    UnbackedMemoryBudget budget;
};

TEST_F(SpringBones, Vrm0GroupsShiftTheirNodesAndTurnColliderOffsets)
{
    VrmInfo info;
    ReadSecondaryAnimation(ParseJsonText(R"({"secondaryAnimation": {
        "boneGroups": [
            {"stiffiness": 0.8, "gravityPower": 0.5, "gravityDir": {"x": 0.25, "y": -1, "z": 0.5},
             "dragForce": 0.4, "center": -1, "hitRadius": 0.02, "bones": [3, 4],
             "colliderGroups": [1, 0]},
            {"stiffness": 0.8, "center": 7},
            {}],
        "colliderGroups": [
            {"node": 5, "colliders": [{"offset": {"x": 0.1, "y": 0.2, "z": 0.3}, "radius": 0.05},
                                      {}]},
            {"colliders": []}]}})"),
                           info);

    ASSERT_EQ(info.springBoneGroups.size(), 3u);
    const auto& first = *info.springBoneGroups[0];
    EXPECT_EQ(first.stiffness, 0.8f);
    EXPECT_EQ(first.gravityPower, 0.5f);
    EXPECT_EQ(first.gravityDir, (Vector3{0.25f, -1, 0.5f})) << "directions are not turned";
    EXPECT_EQ(first.dragForce, 0.4f);
    EXPECT_EQ(first.center, -1);
    EXPECT_EQ(first.hitRadius, 0.02f);
    // Bones are node indices and move up by 2, from 3 and 4 to 5 and 6. The collider groups below
    // are indices into the file's own list and stay as they are.
    EXPECT_THAT(first.bones, ElementsAre(5, 6));
    EXPECT_THAT(first.colliderGroups, ElementsAre(1, 0));
    EXPECT_EQ(info.springBoneGroups[1]->stiffness, 0) << "the format spells it \"stiffiness\"";
    EXPECT_EQ(info.springBoneGroups[1]->center, 8);
    // An absent center is read as 0, not as -1, and so comes out as 1.
    EXPECT_EQ(info.springBoneGroups[2]->center, 1);

    ASSERT_EQ(info.colliderGroups.size(), 2u);
    const auto& colliders = *info.colliderGroups[0];
    EXPECT_EQ(colliders.node, 7);
    ASSERT_EQ(colliders.colliders.size(), 2u);
    // Only x changes its sign, and only for offsets; the gravity direction above keeps its x of
    // 0.25.
    EXPECT_EQ(colliders.colliders[0].offset, (Vector3{-0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(colliders.colliders[0].radius, 0.05f);
    EXPECT_EQ(colliders.colliders[1].offset, (Vector3{}));
    // A group without a node counts as node 0, which becomes 2.
    EXPECT_EQ(info.colliderGroups[1]->node, 2);
    EXPECT_THAT(info.colliderGroups[1]->colliders, IsEmpty());
}

// Only -1 means no center; every other value, however negative, is passed on plus 1.
TEST_F(SpringBones, Vrm0CentersKeepEveryValueButMinusOne)
{
    VrmInfo info;
    ReadSecondaryAnimation(ParseJsonText(R"({"secondaryAnimation": {"boneGroups": [
        {"center": -3}, {"center": -2}, {"center": -1}, {"center": 0}], "colliderGroups": []}})"),
                           info);
    std::vector<int32_t> centers;
    for (const auto& group : info.springBoneGroups)
        centers.push_back(group->center);
    // Both -2 and -1 end up as -1: the first by adding 1, the second because it is passed on
    // unchanged.
    EXPECT_THAT(centers, ElementsAre(-2, -1, -1, 1));
}

TEST_F(SpringBones, Vrm0CollidersNeedBoneGroups)
{
    VrmInfo info;
    // Without bone groups the collider groups are not looked at, and a file without any secondary
    // animation is no error either.
    ReadSecondaryAnimation(ParseJsonText(R"({"secondaryAnimation": {"colliderGroups": [{}]}})"),
                           info);
    ReadSecondaryAnimation(ParseJsonText(R"({})"), info);
    EXPECT_THAT(info.colliderGroups, IsEmpty());

    const auto bonesWithoutColliders =
        ParseJsonText(R"({"secondaryAnimation": {"boneGroups": []}})");
    // The reverse is an error: once there is a list of bone groups, even an empty one, the list of
    // collider groups is required.
    EXPECT_THAT(vornTest::FailureOf([&] { ReadSecondaryAnimation(bonesWithoutColliders, info); }),
                testing::EndsWith("HasJsonArray(value, id)"));
}

TEST_F(SpringBones, Vrm1CollidersTakeTheirShapes)
{
    VrmInfo info;
    ReadSpringBones(R"({"colliders": [
        {"node": 3, "shape": {"capsule": {"offset": [0.01, 0.1, 0.02], "tail": [0.03, 0.2, 0.04],
                                          "radius": 0.05}}},
        {"node": 1, "shape": {"sphere": {"offset": [1, 2], "radius": 0.5}},
         "extensions": {"VRMC_springBone_extended_collider": {"shape": {"plane": {"normal": [0.36, 0.48, 0.8]}}}}},
        {"shape": {"box": {}}},
        {"extensions": {"VRMC_springBone_extended_collider": {"shape": {
         "sphere": {"offset": [4, 5, 6], "radius": 2}}}}},
        {"shape": {"sphere": {}}, "extensions": {"VRMC_springBone_extended_collider": {
         "shape": {"capsule": {"tail": [1, 2, 3], "radius": 3}}}}}],
      "colliderGroups": [{"colliders": [0, 1, 2, 3, 4, 5, -1]}, {"colliders": [1]}]})",
                    info, budget);

    ASSERT_EQ(info.vrm10ColliderGroups.size(), 2u);
    const auto& colliders = info.vrm10ColliderGroups[0].colliders;
    // The group names seven colliders, but the file has only 0 to 4, so 5 and -1 drop out and the
    // others keep their order.
    ASSERT_EQ(colliders.size(), 5u) << "indices outside the list are skipped";
    EXPECT_EQ(colliders[0].shape, ColliderShape::Capsule);
    EXPECT_EQ(colliders[0].node, 5);
    EXPECT_EQ(colliders[0].offset, (Vector3{0.01f, 0.1f, 0.02f})) << "VRM 1.0 vectors stand";
    EXPECT_EQ(colliders[0].tail, (Vector3{0.03f, 0.2f, 0.04f}));
    EXPECT_EQ(colliders[0].radius, 0.05f);
    // A shape in the extension wins over the plain one beside it, here a plane over a sphere.
    EXPECT_EQ(colliders[1].shape, ColliderShape::Plane);
    EXPECT_EQ(colliders[1].normal, (Vector3{0.36f, 0.48f, 0.8f}));
    EXPECT_EQ(colliders[1].offset, (Vector3{})) << "the plane's offset replaces the sphere's";
    // The plane gives no radius, so the sphere's 0.5 remains, although the sphere's offset of (1,
    // 2) has been replaced by zeros.
    EXPECT_EQ(colliders[1].radius, 0.5f);
    // A shape that is not known still takes its place in the list; dropping it would shift the
    // indices of the colliders behind it.
    EXPECT_EQ(colliders[2].shape, ColliderShape::Unknown);
    EXPECT_EQ(colliders[2].node, 2);
    EXPECT_EQ(colliders[3].shape, ColliderShape::ExtendedSphere);
    EXPECT_EQ(colliders[3].radius, 2);
    EXPECT_EQ(colliders[3].offset, (Vector3{4, 5, 6}));
    EXPECT_EQ(colliders[4].shape, ColliderShape::ExtendedCapsule);
    EXPECT_EQ(colliders[4].tail, (Vector3{1, 2, 3}));
    // Two groups may name the same collider; each holds its own copy.
    EXPECT_EQ(info.vrm10ColliderGroups[1].colliders[0].shape, ColliderShape::Plane);
}

TEST_F(SpringBones, Vrm1SpringsCopyTheirGroupsAndReadTheirJoints)
{
    VrmInfo info;
    ReadSpringBones(R"({"colliders": [{"shape": {"sphere": {"offset": [0.5, 0, -1], "radius": 1}}}],
      "colliderGroups": [{"colliders": [0]}],
      "springs": [
        {"name": "hair", "center": 4, "colliderGroups": [0, 3, -1, 0],
         "joints": [{"node": 3, "stiffness": 1.5, "gravityPower": 0.5, "dragForce": 0.25,
                     "hitRadius": 0.125, "gravityDir": [0, -1]}, {}]},
        {"joints": {}}]})",
                    info, budget);

    ASSERT_EQ(info.vrm10Springs.size(), 2u);
    const auto& hair = info.vrm10Springs[0];
    EXPECT_EQ(hair.name, "hair");
    EXPECT_EQ(hair.center, 4) << "the center keeps the file's index";
    // Of 0, 3, -1 and 0 only the zeros exist. The repeated index is not merged, so the spring gets
    // two copies of the group.
    ASSERT_EQ(hair.colliderGroups.size(), 2u) << "groups outside the list are skipped";
    EXPECT_EQ(hair.colliderGroups[1].colliders[0].radius, 1);
    EXPECT_EQ(hair.colliderGroups[1].colliders[0].offset, (Vector3{0.5f, 0, -1}));
    ASSERT_EQ(hair.joints.size(), 2u);
    EXPECT_EQ(hair.joints[0].node, 5);
    EXPECT_EQ(hair.joints[0].stiffness, 1.5f);
    EXPECT_EQ(hair.joints[0].gravityPower, 0.5f);
    EXPECT_EQ(hair.joints[0].dragForce, 0.25f);
    EXPECT_EQ(hair.joints[0].hitRadius, 0.125f);
    // The list has only two numbers, so z becomes 0.
    EXPECT_EQ(hair.joints[0].gravityDir, (Vector3{0, -1, 0}));
    EXPECT_EQ(hair.joints[1].stiffness, 0) << "absent numbers are 0, not the format's defaults";
    EXPECT_EQ(hair.joints[1].gravityPower, 0);
    EXPECT_EQ(hair.joints[1].dragForce, 0);
    EXPECT_EQ(hair.joints[1].hitRadius, 0);
    EXPECT_EQ(hair.joints[1].gravityDir, (Vector3{}));
    // The absent node is read as 0 and then moved up by 2 like any other.
    EXPECT_EQ(hair.joints[1].node, 2);
    // Joints that are no list leave the spring in place with none. Its absent center is -1 here,
    // unlike the 1 that VRM 0.x gives.
    EXPECT_EQ(info.vrm10Springs[1].center, -1);
    EXPECT_THAT(info.vrm10Springs[1].joints, IsEmpty());
}

TEST_F(SpringBones, Vrm1CollidersWithoutNumbersGetZeros)
{
    VrmInfo info;
    ReadSpringBones(R"({"colliders": [{"shape": {"sphere": {}}}, {"shape": {"capsule": {}}},
        {"extensions": {"VRMC_springBone_extended_collider": {"shape": {"capsule": {}}}}}],
      "colliderGroups": [{"colliders": [0, 1, 2]}]})",
                    info, budget);
    ASSERT_EQ(info.vrm10ColliderGroups.size(), 1u);
    ASSERT_EQ(info.vrm10ColliderGroups[0].colliders.size(), 3u);
    for (const auto& collider : info.vrm10ColliderGroups[0].colliders) {
        // The shape is printed because the loop covers a sphere, a capsule and an extended
        // capsule, and the values alone would not tell which one failed.
        EXPECT_EQ(collider.radius, 0) << int(collider.shape);
        EXPECT_EQ(collider.offset, (Vector3{})) << int(collider.shape);
        EXPECT_EQ(collider.tail, (Vector3{})) << int(collider.shape);
    }
}

TEST_F(SpringBones, Vrm1SkipsWhatItCannotRead)
{
    VrmInfo info;
    // All three calls fill the same info, so a group or spring left by any of them fails the
    // checks at the end. In this one the collider list is empty, and the group that refers to it
    // is not kept, not even as an empty group.
    ReadSpringBones(R"({"colliders": [], "colliderGroups": [{"colliders": [0]}]})", info, budget);
    ReadSpringBones(R"({"colliders": {}, "colliderGroups": 1, "springs": "none"})", info, budget);
    // Text that breaks off is skipped without an exception.
    ReadSpringBones(R"({"springs": [)", info, budget);
    EXPECT_THAT(info.vrm10ColliderGroups, IsEmpty());
    EXPECT_THAT(info.vrm10Springs, IsEmpty());
}

TEST_F(SpringBones, Vrm1GroupCopiesCountAgainstTheBudget)
{
    // A short text that asks for a huge result: the group lists collider 0 for 1001 times and the
    // spring lists that group 40001 times. Copying them all would make 1001 * 40001 = 40,041,001
    // colliders from about 82 KB of JSON.
    std::string json = R"({"colliders": [{}], "colliderGroups": [{"colliders": [0)";
    for (int i = 0; i < 1000; ++i)
        json += ",0";
    json += R"(]}], "springs": [{"colliderGroups": [0)";
    for (int i = 0; i < 40000; ++i)
        json += ",0";
    json += "]}]}";
    VrmInfo info;
    EXPECT_THAT(vornTest::FailureOf([&] { ReadSpringBones(json, info, budget); }),
                testing::HasSubstr("spring collider groups"));
    // The charge that would pass the limit is refused, not added first and then reported.
    EXPECT_LE(budget.GetUsed(), UnbackedMemoryBudget::kBytes);
}

} // namespace
} // namespace VRM
