// What real files of many exporters give of their VRM data, in a folder that the environment names.
#include "ImportFixture.h"

#include <vornCore/FileSystem.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vornTest {
namespace {

using namespace vornGfx::VRM;

class VrmAvatars : public ImportTest {};

// One row per file. The counts serve both formats: the test picks the container by the version of
// the loaded file and compares its size with the same column.
struct Expected {
    const char* file;
    size_t humanoidBones;
    size_t springs; // bone groups of VRM 0.x, springs of VRM 1.0
    size_t colliderGroups;
    size_t expressions; // blend shape groups of VRM 0.x
    int32_t lookAtMode;
    std::vector<ColliderShape> shapes; // of the VRM 1.0 collider groups, in order
};

// Node indices that name file nodes, as they must in these well-formed files.
void ExpectFileNodes(const VrmInfo& vrm, size_t nodeCount)
{
    // Indices 0 and 1 are no file nodes: the loaded list has two nodes ahead of the file's, so
    // file node 0 is at index 2. The lower bound comes first so that a -1 is turned down before
    // the cast would make it a huge size_t.
    const auto isFileNode = [&](int32_t node) { return node >= 2 && size_t(node) < nodeCount; };
    for (const HumanoidInfo& bone : vrm.humanoidBones)
        EXPECT_TRUE(isFileNode(bone.node)) << bone.boneName << " " << bone.node;
    for (const auto& group : vrm.springBoneGroups)
        for (int32_t bone : group->bones)
            EXPECT_TRUE(isFileNode(bone)) << bone;
    for (const auto& group : vrm.colliderGroups)
        EXPECT_TRUE(isFileNode(group->node)) << group->node;
    for (const auto& spring : vrm.vrm10Springs)
        for (const VRM10SpringBoneJoint& joint : spring.joints)
            EXPECT_TRUE(isFileNode(joint.node)) << spring.name << " " << joint.node;
}

TEST_F(VrmAvatars, GiveTheirHumanoidSpringsExpressionsAndLookAt)
{
    const char* folder = std::getenv("VORN_AVATARS");
    // An unset variable and an empty one both skip the test. The null check has to come before the
    // dereference.
    if (!folder || !*folder)
        GTEST_SKIP() << "VORN_AVATARS names no folder of avatars";

    using enum ColliderShape;
    const Expected files[] = {
        {"v0_blender_minimal.vrm", 17, 0, 0, 17, kLookAtBone, {}},
        {"v0_blender_mtoon.vrm", 17, 0, 0, 13, kLookAtBone, {}},
        {"v0_blender_triangle.vrm", 53, 1, 0, 17, kLookAtBone, {}},
        {"v0_crimsom.vrm", 52, 0, 0, 0, kLookAtBone, {}},
        {"v0_godette.vrm", 45, 3, 2, 17, kLookAtMorph, {}},
        {"v0_lalobot.vrm", 50, 1, 0, 8, kLookAtBone, {}},
        {"v1_collider_capsule.vrm", 19, 1, 1, 0, kLookAtBone, {Capsule}},
        {"v1_extcol_inside_capsule.vrm", 19, 1, 1, 0, kLookAtBone, {ExtendedCapsule}},
        {"v1_extcol_plane.vrm", 19, 1, 1, 0, kLookAtBone, {Plane}},
        {"v1_sample_isbinary_overrides.vrm", 22, 0, 0, 2, kLookAtNone, {}},
        {"v1_sample_uv_anim.vrm", 51, 0, 0, 0, kLookAtNone, {}},
        {"v1_vroidlike_satoshi.vrm", 52, 41, 0, 18, kLookAtBone, {}},
    };

    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    for (const Expected& expected : files) {
        SCOPED_TRACE(expected.file);
        const std::string path = (std::filesystem::path(folder) / expected.file).generic_string();
        vornGfx::ModelDescription model;
        // An assertion, since the lines below dereference m_vrmInfo, which a failed load leaves
        // null. It ends the whole test, so avatars after a failing one are not looked at.
        ASSERT_TRUE(vornPlugin::ModelLoaderDesc::load(&model, fs.get(), path.c_str()))
            << testing::PrintToString(takeLog());
        const VrmInfo& vrm = *model.m_vrmInfo;
        const bool vrm0 = vrm.version == 0;

        EXPECT_EQ(vrm.humanoidBones.size(), expected.humanoidBones);
        EXPECT_TRUE(std::ranges::find(vrm.humanoidBones, "hips", &HumanoidInfo::boneName) !=
                    vrm.humanoidBones.end());
        EXPECT_EQ(vrm0 ? vrm.springBoneGroups.size() : vrm.vrm10Springs.size(), expected.springs);
        EXPECT_EQ(vrm0 ? vrm.colliderGroups.size() : vrm.vrm10ColliderGroups.size(),
                  expected.colliderGroups);
        EXPECT_EQ(vrm0 ? vrm.blendShapes.size() : vrm.expressions.size(), expected.expressions);
        EXPECT_EQ(vrm.lookAtMode, expected.lookAtMode);
        // The shapes of one group follow those of the group before, with no mark between them. The
        // rows with an empty list also check that no VRM 1.0 collider turns up in their files.
        std::vector<ColliderShape> shapes;
        for (const VRM10SpringBoneColliderGroup& group : vrm.vrm10ColliderGroups)
            for (const VRM10SpringBoneCollider& collider : group.colliders)
                shapes.push_back(collider.shape);
        EXPECT_EQ(shapes, expected.shapes);
        EXPECT_EQ(vrm.mtoonMaterials.size(), model.m_mtlInfos.size());
        // The count is that of the loaded model, with the two leading nodes included, because the
        // indices point into that list.
        ExpectFileNodes(vrm, model.m_nodeInfos.size());
    }
}

} // namespace
} // namespace vornTest
