/*
 * Checks the model records: node transforms, the building of a draw array from indexed sources,
 * the release of owned memory and the length limit of names. The transform tests set a nodeInfo
 * from Euler degrees and compare its local matrix with the matrix of the quaternion or with points
 * worked out by hand.
 */
#include <vornCore/Model.h>

#include "support/HostTest.h"

#include <cmath>
#include <random>

namespace {

using vornMath::Matrix34;
using vornMath::Quat;
using vornMath::Vector3;

class Model : public vornTest::HostTest {};

void expectNear(const Matrix34& a, const Matrix34& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5) << r << ", " << c;
}

TEST_F(Model, EulerAnglesTurnBackIntoTheirRotation)
{
    // A quaternion of length zero has no direction, yet must give zero angles and not NaN.
    EXPECT_EQ(vornGfx::VRM::Quat::GetEularXYZ(Quat(0, 0, 0, 0)), Vector3{});
    EXPECT_EQ(vornGfx::VRM::Quat::GetEularXYZ(Quat(0, 0, 0, 1)), Vector3{});

    // The seed is fixed so that a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> component(-1, 1);
    // A quarter turn about y either way is where two Euler axes can line up and the angles stop
    // being unique. The last one carries x to y, y to z and z to x. Random values would hardly hit
    // any of these exactly.
    std::vector<Quat> rotations = {{0, 0.70710677f, 0, 0.70710677f},
                                   {0, -0.70710677f, 0, 0.70710677f},
                                   {0.5f, 0.5f, 0.5f, 0.5f}};
    // The components are not normalised, so the angles and the matrix must treat a quaternion of
    // any length alike.
    for (int i = 0; i < 200; ++i)
        rotations.emplace_back(component(random), component(random), component(random),
                               component(random));
    for (const Quat& q : rotations) {
        SCOPED_TRACE(testing::Message() << q.x << ", " << q.y << ", " << q.z << ", " << q.w);
        const Vector3 degrees = vornGfx::VRM::Quat::GetEularXYZ(q) * (180 / 3.14159265f);
        vornGfx::nodeInfo node;
        // Matrices are compared and not angles, since different angle triples can describe the
        // same rotation.
        node.setTransform({}, degrees, {1, 1, 1}, {}, {}, {});
        expectNear(node.getLocalMatrix(), vornGfx::VRM::Quat::GetMatrix(q));
    }
}

TEST_F(Model, TransformAppliesScaleThenRotationThenTranslation)
{
    vornGfx::nodeInfo node;
    node.setTransform({1, 2, 3}, {0, 0, 90}, {2, 2, 2}, {}, {}, {});
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 4, 3).
    const Vector3 moved = node.getLocalMatrix() * Vector3{1, 0, 0};
    EXPECT_NEAR(moved.x, 1, 1e-5);
    EXPECT_NEAR(moved.y, 4, 1e-5);
    EXPECT_NEAR(moved.z, 3, 1e-5);

    // The pivot stays in place.
    node.setTransform({}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {}, {});
    // Without the pivot the same quarter turn would carry this point to (0, 1, 0).
    const Vector3 pivot = node.getLocalMatrix() * Vector3{1, 0, 0};
    EXPECT_NEAR(pivot.x, 1, 1e-5);
    EXPECT_NEAR(pivot.y, 0, 1e-5);
}

TEST_F(Model, DrawArrayRefusesIndicesThatNameNoValue)
{
    vornGfx::geomInfo geometry;
    geometry.m_positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    geometry.m_positionIndices = {0, 1, 2};
    geometry.m_normals = {{0, 0, 1}};
    // The last index asks for a second normal where only one exists, so the whole array is refused
    // and nothing is left half built.
    geometry.m_normalIndices = {0, 0, 1};
    EXPECT_FALSE(geometry.makeUnshrinkedDrawArray(false));
    EXPECT_TRUE(geometry.m_drawArray.empty());

    // Positions and normals have separate indices, so all three corners can share normal 0.
    // Passing true also gives up the source arrays once the draw array is built.
    geometry.m_normalIndices = {0, 0, 0};
    ASSERT_TRUE(geometry.makeUnshrinkedDrawArray(true));
    ASSERT_EQ(geometry.m_drawArray.size(), 3u);
    EXPECT_EQ(geometry.m_drawArray[2].position, (Vector3{0, 1, 0}));
    EXPECT_EQ(geometry.m_drawArray[2].normal, (Vector3{0, 0, 1}));
    EXPECT_TRUE(geometry.m_positions.empty()) << "the sources were released";
}

TEST_F(Model, DescriptionFreesItsRecordsAndMorphBlocks)
{
    {
        vornGfx::ModelDescription model;
        model.m_geomInfos.emplace_back(new (vornBase::SourceSite{}) vornGfx::geomInfo);
        // A plain pointer that nothing here frees, so it has to go when the model does.
        model.m_geomInfos[0]->m_morphPosition =
            static_cast<Vector3*>(vornAlloc(4096 * sizeof(Vector3), 0, "ModelTest", 1, 4));
        model.m_nodeInfos.emplace_back(new (vornBase::SourceSite{}) vornGfx::nodeInfo);
        model.m_mtlInfos.emplace_back(new (vornBase::SourceSite{}) vornGfx::mtlInfo);
        EXPECT_EQ(model.m_mtlInfos[0]->m_infoType, vornGfx::InfoType::Material);
    }
    // The fixture fails the test if a block is left.
}

TEST_F(Model, NamesAreCutToTheirRoom)
{
    vornGfx::InfoName name;
    name.assign(std::string(100, 'a'));
    // The room is 64 characters with the terminator, which leaves 63 of the 100.
    EXPECT_EQ(name.length, 63u);
    EXPECT_EQ(name.chars[63], 0);
    // A shorter name after a longer one must not show what is left of the old characters.
    name.assign("b");
    EXPECT_EQ(name.view(), "b");
}

} // namespace
