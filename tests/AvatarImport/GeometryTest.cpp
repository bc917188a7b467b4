/*
 * Builds small avatar files in memory, loads them through the plug-in and compares the geometry in
 * the model with values worked out by hand. Most tests fill a GlbBuilder, call load() on its bytes
 * and then read the model through geometry(). Accessors, meshes and nodes are named by number, so
 * the order of the add calls decides what a number in the JSON means. The file's node n stands at
 * n + 2 in m_nodeInfos. Tests that load more than once put a new ModelDescription into m_model
 * before each further load, so that nothing of the last file is left in the lists they check.
 */
#include "ImportFixture.h"

#include <vornCore/Memory.h>

#include <cmath>
#include <cstdio>

namespace vornTest {
namespace {

using vornMath::Vector2;
using vornMath::Vector3;
using vornMath::Vector4;

// Gives the tests short access to what the last load() put into the model.
class Geometry : public ImportTest {
protected:
    // Goes through at(), so a load that built too few geometries ends the test with an exception
    // instead of a read past the list. The reference belongs to the current m_model and dies when
    // a test replaces it.
    const vornGfx::geomInfo& geometry(size_t index = 0) { return *m_model->m_geomInfos.at(index); }
};

// Largest difference allowed on an axis where matrices, quaternions or divisions round. Values
// that are only copied, negated or simply flipped are compared exactly instead.
constexpr float kNear = 1e-4f;

// Compares axis by axis with an absolute tolerance. A NaN on any axis fails the match, because a
// comparison with NaN is false.
MATCHER_P(NearVector, expected, "")
{
    return std::abs(arg.x - expected.x) < kNear && std::abs(arg.y - expected.y) < kNear &&
           std::abs(arg.z - expected.z) < kNear;
}

// VRM 0.x files face the other way: positions, normals, tangents and translations turn about y.
TEST_F(Geometry, Vrm0TurnsAboutYAndBothFlipV)
{
    // Both versions load the same numbers, so whatever differs in the result comes from the
    // version alone.
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        GlbBuilder file = version == 0 ? GlbBuilder::vrm0() : GlbBuilder::vrm1();
        const int normal = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 1, 0, 0}, "VEC3");
        // The second tangent has w = -1 and the others 1; the model keeps three components, so w
        // must not end up in the next vector's x.
        const int tangent =
            file.addAccessor(std::vector<float>{1, 0, 0, 1, 1, 0, 0, -1, 0, 0, 1, 1}, "VEC4");
        // v becomes 1 - v: (0.25, 0.25) is stored as (0.25, 0.75), (1, 0) as (1, 1) and (0, 1) as
        // (0, 0).
        const int uv = file.addAccessor(std::vector<float>{0.25f, 0.25f, 1, 0, 0, 1}, "VEC2");
        // Only the second coordinate set is given, so that a loader that mixed up the two sets
        // would show.
        file.addMesh({1, 2, 3, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                     R"("NORMAL":)" + std::to_string(normal) + R"(,"TANGENT":)" +
                         std::to_string(tangent) + R"(,"TEXCOORD_1":)" + std::to_string(uv));
        // The quaternion is a quarter turn about y: 0.7071 is the sine and the cosine of half of
        // 90 degrees.
        file.add("nodes",
                 R"({"mesh":0,"translation":[1,2,3],"rotation":[0,0.70710677,0,0.70710677]})");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        ASSERT_TRUE(load(file.build()));

        // A half turn about y negates x and z and leaves y, so (1, 2, 3) becomes (-1, 2, -3). A
        // change of sign does not round, which is why the checks below can be exact.
        const float turn = version == 0 ? -1 : 1;
        const vornGfx::geomInfo& g = geometry();
        EXPECT_EQ(g.m_positions[0], (Vector3{turn, 2, 3 * turn}));
        EXPECT_EQ(g.m_normals[0], (Vector3{0, 0, turn}));
        EXPECT_EQ(g.m_tangents[0], (Vector3{turn, 0, 0}));
        EXPECT_EQ(g.m_tangents.size(), 3u) << "w is dropped";
        EXPECT_THAT(g.m_texCoords1,
                    testing::ElementsAre(Vector2{0.25f, 0.75f}, Vector2{1, 1}, Vector2{0, 0}));
        EXPECT_TRUE(g.m_texCoords0.empty());

        // The file's node 0 stands at index 2, behind two nodes that the model has before the
        // file's own.
        const vornGfx::nodeInfo& node = *m_model->m_nodeInfos.at(2);
        EXPECT_EQ(node.m_translation, (Vector3{turn, 2, 3 * turn}));
        // m_rotation holds degrees about the axes. Turning the axes about y negates a rotation's x
        // and z parts, and this one has neither, so both versions give 90.
        EXPECT_THAT(node.m_rotation, NearVector(Vector3{0, 90, 0})) << "a turn about y stays";
    }
}

// The node's transform in the model, from its own and its parents' local matrices.
vornMath::Matrix34 worldOf(const vornGfx::ModelDescription& model, int32_t node)
{
    // The product starts from a default-built matrix, which has to be the identity for the result
    // to be the chain's own transform.
    vornMath::Matrix34 world;
    // Climbs from the node to its root, whose m_parent is negative. Each parent is multiplied on
    // the left, so a point goes through the node's own matrix first and the root's last: root *
    // parent * node * point.
    for (; node >= 0; node = model.m_nodeInfos.at(size_t(node))->m_parent)
        world = model.m_nodeInfos.at(size_t(node))->getLocalMatrix() * world;
    return world;
}

// An exporter's armature: turned and scaled, with a turned bone below it, and a mesh skinned to
// both whose inverse bind matrices agree with them. Skinned in its bind pose, the mesh must stand
// where it is stored, however the joints turn: for VRM 0.x the half turn about y applies to the
// rotations and inverse bind matrices as it does to positions and translations.
TEST_F(Geometry, SkinnedBindPoseIsTheStoredMeshWhateverTheJointsTurn)
{
    using vornMath::Matrix34;
    using vornMath::Quat;
    // Both quaternions are written x, y, z, w, the order glTF uses, and have unit length: 0.28 and
    // 0.96 square to 0.0784 and 0.9216.
    struct Case {
        const char* name;
        Quat armature, bone;
    };
    // For VRM 0.x the half turn negates the x and z parts of a rotation. The case about y alone
    // would pass even without that, so the others, with x or z parts, are the ones that prove it.
    const Case cases[] = {
        {"a quarter turn about x",
         {0.70710677f, 0, 0, 0.70710677f},
         {0, 0, 0.38268343f, 0.92387953f}},
        {"about z and about x", {0, 0, 0.6f, 0.8f}, {0.28f, 0, 0, 0.96f}},
        {"about all three", {0.1f, -0.5f, 0.3f, 0.80622577f}, {-0.4f, 0.2f, 0.1f, 0.88881944f}},
        {"about y alone", {0, 0.6f, 0, 0.8f}, {0, -0.28f, 0, 0.96f}},
    };
    // The bone's place is in the armature's units, which are scaled by 0.01: 20, 35 and -10 there
    // are 0.2, 0.35 and -0.1 in the model, before the armature's turn.
    const Vector3 armatureAt{0.1f, 1.2f, -0.3f}, boneAt{20, 35, -10};
    const std::vector<float> positions = {0.1f, 1.3f, -0.2f, 0.4f, 1.1f, 0.3f, -0.3f, 1.6f, 0.5f};
    // The first vertex follows the armature alone, the second mixes both joints a quarter to three
    // quarters, and the third follows the bone alone.
    const std::vector<float> weights = {1, 0, 0, 0, 0.25f, 0.75f, 0, 0, 0, 1, 0, 0};
    // glTF stores a 4x4 matrix column by column, while Matrix34 has three rows addressed by row
    // and column. Row r of column c goes to 4 * c + r, so the translation's x, m[0][3], lands at
    // 12.
    const auto column = [](const Matrix34& m) {
        // Matrix34 has no bottom row. Entries 3, 7 and 11 stay 0 from here, and the 1 in the
        // corner is set after the loops.
        std::vector<float> values(16, 0);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                values[size_t(4 * c + r)] = m.m[r][c];
        values[15] = 1;
        return values;
    };
    // Each value exactly, as a JSON array.
    const auto list = [](const auto& values) {
        // Each value is written with a comma behind it, and the last comma is then turned into the
        // closing bracket. The list must not be empty, or the opening bracket itself would be
        // overwritten.
        std::string text = "[";
        for (const float v : values) {
            char number[32];
            // Nine significant digits are enough to read a float back unchanged. The longest such
            // text is about 15 characters, well within the buffer.
            std::snprintf(number, sizeof number, "%.9g,", double(v));
            text.append(number);
        }
        text.back() = ']';
        return text;
    };

    for (const int version : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "VRM " << version << ", " << c.name);
            // Translation, rotation and scale multiply in the order glTF gives a node's own
            // members, so this equals the matrix the loader should form for the node before any
            // turn of the axes.
            const Matrix34 armature = Matrix34::translate(armatureAt) *
                                      Matrix34::rotate(c.armature) *
                                      Matrix34::scale({0.01f, 0.01f, 0.01f});
            // The bone has no scale of its own but inherits the armature's, and its inverse
            // therefore holds a factor of 100.
            const Matrix34 bone = armature * Matrix34::translate(boneAt) * Matrix34::rotate(c.bone);
            std::vector<float> inverseBinds = column(Matrix34::inverse(armature));
            const std::vector<float> second = column(Matrix34::inverse(bone));
            // The matrices must follow the order of the skin's joint list, armature first and bone
            // second.
            inverseBinds.insert(inverseBinds.end(), second.begin(), second.end());

            GlbBuilder file = version == 0 ? GlbBuilder::vrm0() : GlbBuilder::vrm1();
            const int weightList = file.addAccessor(weights, "VEC4");
            // Each vertex names joint 0 in slot x and joint 1 in slot y, so the weights alone
            // decide which joint moves it.
            const int jointList =
                file.addAccessor(std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, "VEC4");
            const int matrices = file.addAccessor(inverseBinds, "MAT4");
            file.addMesh(positions, {0, 1, 2},
                         R"("WEIGHTS_0":)" + std::to_string(weightList) + R"(,"JOINTS_0":)" +
                             std::to_string(jointList));
            file.add("skins", R"({"inverseBindMatrices":)" + std::to_string(matrices) +
                                  R"(,"joints":[0,1]})");
            const Quat& a = c.armature;
            const Quat& b = c.bone;
            // The armature is node 0, the bone 1 and the body 2, as the skin's joint list and the
            // children expect.
            file.add("nodes", R"({"name":"Armature","children":[1,2],"translation":)" +
                                  list(std::vector{armatureAt.x, armatureAt.y, armatureAt.z}) +
                                  R"(,"rotation":)" + list(std::vector{a.x, a.y, a.z, a.w}) +
                                  R"(,"scale":[0.01,0.01,0.01]})");
            file.add("nodes", R"({"name":"Bone","translation":)" +
                                  list(std::vector{boneAt.x, boneAt.y, boneAt.z}) +
                                  R"(,"rotation":)" + list(std::vector{b.x, b.y, b.z, b.w}) + "}");
            // The body hangs below the scaled armature. A skinned mesh stands where its joints put
            // it, so the body's own world matrix has no part in the check.
            file.add("nodes", R"({"name":"Body","mesh":0,"skin":0})");
            m_model = std::make_unique<vornGfx::ModelDescription>();
            ASSERT_TRUE(load(file.build()));

            const vornGfx::geomInfo& g = geometry();
            // The sizes are asserted before the lists are indexed with fixed numbers below.
            ASSERT_EQ(g.m_skinJoints.size(), 2u);
            ASSERT_EQ(g.m_positions.size(), 3u);
            // In the bind pose a joint's world matrix and its inverse bind matrix cancel, so both
            // products should be the identity. If the loader turned one of the two and not the
            // other, they would not cancel.
            const Matrix34 skinning[2] = {
                worldOf(*m_model, g.m_skinJoints[0].m_nodeIndex) *
                    g.m_skinJoints[0].m_inverseBindMatrix,
                worldOf(*m_model, g.m_skinJoints[1].m_nodeIndex) *
                    g.m_skinJoints[1].m_inverseBindMatrix,
            };
            for (size_t v = 0; v < 3; ++v) {
                const Vector3& p = g.m_positions[v];
                const Vector4& w = g.m_skinWeights[v];
                // Slots z and w are left out because their weights are 0 in this file. The weights
                // of a vertex sum to 1, so two identities give 0.25 p + 0.75 p = p for the middle
                // one.
                const Vector3 skinned = skinning[0] * p * w.x + skinning[1] * p * w.y;
                EXPECT_THAT(skinned, NearVector(p)) << "vertex " << v;
            }
            // The armature itself stands turned in the model's axes.
            const float turn = version == 0 ? -1 : 1;
            // Subtracting the transformed origin removes the translation and leaves a direction.
            // The scale of 0.01 brings 100 down to length 1, a size that suits the tolerance. This
            // check is needed beside the skinning, which would also cancel if neither the joints
            // nor their matrices were turned.
            const Vector3 up =
                worldOf(*m_model, 2) * Vector3{0, 100, 0} - worldOf(*m_model, 2) * Vector3{};
            const Vector3 fileUp = armature * Vector3{0, 100, 0} - armature * Vector3{};
            EXPECT_THAT(up, NearVector((Vector3{turn * fileUp.x, fileUp.y, turn * fileUp.z})));
        }
    }
}

// A slot whose weight is zero or negative is stored with weight 0 and joint 0. What remains is not
// scaled up to 1: the second vertex keeps 0.6 and 0.3.
TEST_F(Geometry, SkinWeightsKeepPositiveSlotsAndJointsNameTheSkin)
{
    GlbBuilder file = GlbBuilder::vrm0();
    const int weights = file.addAccessor(
        std::vector<float>{0.5f, 0, -0.1f, 0.5f, 0.6f, 0.3f, 0, 0, 1, 0, 0, 0}, "VEC4");
    // Unused slots name joints other than 0 on purpose, so that a loader that kept them would
    // show.
    const int joints =
        file.addAccessor(std::vector<uint16_t>{3, 4, 5, 6, 0, 1, 2, 2, 6, 6, 6, 6}, "VEC4");
    std::vector<float> matrices;
    for (int j = 0; j < 7; ++j) {
        // An identity with the translation (0.5, -1, 0.25) in its last column, shared by the seven
        // joints.
        const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1, 0.25f, 1};
        matrices.insert(matrices.end(), translated, translated + 16);
    }
    const int inverseBinds = file.addAccessor(matrices, "MAT4");
    const std::string skinAttributes =
        R"("WEIGHTS_0":)" + std::to_string(weights) + R"(,"JOINTS_0":)" + std::to_string(joints);
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, skinAttributes);
    // Has no weights or joints. One node below uses this mesh with the skin and another without
    // it.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    file.add("skins", R"({"inverseBindMatrices":)" + std::to_string(inverseBinds) +
                          R"(,"joints":[1,2,3,4,5,6,7]})");
    // Nodes are numbered as they are added: this one is 0, the bones are 1 to 7, and the two after
    // them 8 and 9.
    file.add("nodes", R"({"name":"skinned","mesh":0,"skin":0})");
    for (int j = 1; j <= 7; ++j)
        file.add("nodes", R"({"name":"bone)" + std::to_string(j) + "\"}");
    file.add("nodes", R"({"name":"skinned without weights","mesh":1,"skin":0})");
    file.add("nodes", R"({"name":"rigid","mesh":1})");
    ASSERT_TRUE(load(file.build()));
    // One geometry for each of the three nodes that have a mesh, in node order; the bones add
    // none.
    ASSERT_EQ(m_model->m_geomInfos.size(), 3u);

    const vornGfx::geomInfo& skinned = geometry(0);
    EXPECT_THAT(skinned.m_skinWeights,
                testing::ElementsAre(Vector4(0.5f, 0, 0, 0.5f), Vector4(0.6f, 0.3f, 0, 0),
                                     Vector4(1, 0, 0, 0)));
    // Four slots a vertex. The first vertex named joints 3, 4, 5 and 6 with positive weights in
    // the outer slots only, which leaves 3, 0, 0, 6.
    EXPECT_THAT(skinned.m_skinJointIndices,
                testing::ElementsAre(3, 0, 0, 6, 0, 1, 0, 0, 6, 0, 0, 0));
    // The list holds the whole skin, including the joints that no vertex uses, so that a vertex's
    // joint numbers index it directly.
    ASSERT_EQ(skinned.m_skinJoints.size(), 7u);
    EXPECT_STREQ(skinned.m_skinJoints[3].m_name.chars, "bone4");
    // Skin entry 3 is the file's node 4, which stands at 4 + 2 = 6 in the model.
    EXPECT_EQ(skinned.m_skinJoints[3].m_nodeIndex, 6);
    // VRM 0.x: the translation's x and z turn, like the nodes'.
    EXPECT_EQ(skinned.m_skinJoints[3].m_inverseBindMatrix.getTranslate(),
              (Vector3{-0.5f, -1, -0.25f}));
    // The draw array has to carry the same cleaned slots as the separate lists: entry 0 has joint
    // 6 in its last slot.
    EXPECT_EQ(skinned.m_drawArray[0].joints[3], 6u);
    EXPECT_EQ(skinned.m_drawArray[2].weights, Vector4(1, 0, 0, 0));

    // A node with a skin whose mesh has no weights gets no skin data at all, not even the binding
    // to itself that a node without a skin gets.
    const vornGfx::geomInfo& withoutWeights = geometry(1);
    EXPECT_TRUE(withoutWeights.m_skinJoints.empty());
    EXPECT_TRUE(withoutWeights.m_skinWeights.empty());
    EXPECT_TRUE(withoutWeights.m_skinIndices.empty());

    // Bound with full weight to its own node.
    const vornGfx::geomInfo& rigid = geometry(2);
    ASSERT_EQ(rigid.m_skinJoints.size(), 1u);
    EXPECT_STREQ(rigid.m_skinJoints[0].m_name.chars, "rigid");
    // The file's node 9, two further on in the model.
    EXPECT_EQ(rigid.m_skinJoints[0].m_nodeIndex, 11);
    // The vertices are already in the node's own space, so nothing has to be undone before its
    // world matrix applies.
    EXPECT_EQ(rigid.m_skinJoints[0].m_inverseBindMatrix, vornMath::Matrix34::identity());
    EXPECT_THAT(rigid.m_skinWeights, testing::Each(Vector4(1, 0, 0, 0)));
    EXPECT_THAT(rigid.m_skinJointIndices, testing::Each(0u));
}

// A primitive needs both lists for skin weights: with one of them alone, the skinned node's
// geometry loads without any skin data.
TEST_F(Geometry, WeightsOrJointsAloneGiveNoSkinData)
{
    for (const char* attribute : {"WEIGHTS_0", "JOINTS_0"}) {
        SCOPED_TRACE(attribute);
        GlbBuilder file = GlbBuilder::vrm0();
        // The same bytes serve as weights and as joints. Read as joints they name joint 1 of a
        // skin that has only joint 0, so this load also shows that a list without its partner is
        // not held against the skin.
        const int list = file.addAccessor(std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                                          "VEC4", R"("normalized":true)");
        const int matrix = file.addAccessor(
            std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
        file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                     "\"" + std::string(attribute) + "\":" + std::to_string(list));
        file.add("skins",
                 R"({"inverseBindMatrices":)" + std::to_string(matrix) + R"(,"joints":[1]})");
        file.add("nodes", R"({"mesh":0,"skin":0})");
        file.add("nodes", R"({"name":"bone"})");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        ASSERT_TRUE(load(file.build()));
        EXPECT_TRUE(geometry().m_skinWeights.empty());
        EXPECT_TRUE(geometry().m_skinJointIndices.empty());
        EXPECT_TRUE(geometry().m_skinJoints.empty());
    }
}

TEST_F(Geometry, TangentsComeFromTheFileOrFromEachFace)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // Adds the accessor at the moment of the call and returns the attribute that names it. The
    // accessor therefore exists before addMesh adds the mesh's own.
    const auto uvs = [&](std::vector<float> values) {
        return R"("TEXCOORD_0":)" + std::to_string(file.addAccessor(values, "VEC2"));
    };
    // Corners (0, 0), (2, 0), (0, 2) and (2, 2). The index lists make two triangles of it, or the
    // first one alone.
    const std::vector<float> square = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
    // u along x: the tangent is x. v is stored flipped, so the file's v runs along -y.
    file.addMesh(square, {0, 1, 2, 1, 3, 2}, uvs({0, 1, 1, 1, 0, 0, 1, 0}));
    // Mirrored mapping, and a triangle whose corners share one coordinate.
    file.addMesh(square, {0, 1, 2, 1, 3, 2}, uvs({1, 1, 0, 1, 1, 0, 0.5f, 0.5f}));
    file.addMesh(square, {0, 1, 2});
    // These point along y, while the texture coordinates of the same mesh would give x, so the
    // result shows which source was taken.
    const int given =
        file.addAccessor(std::vector<float>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "VEC4");
    file.addMesh(square, {0, 1, 2},
                 uvs({0, 1, 1, 1, 0, 0}) + R"(,"TANGENT":)" + std::to_string(given));
    // u along y across a ten-thousandth of the texture: det is 1e-8, above 0 but not above the
    // epsilon.
    file.addMesh(square, {0, 1, 2}, uvs({0.5f, 0.5f, 0.5f, 0.5001f, 0.5001f, 0.5f}));
    // One node for each mesh, in order, so that geometry(i) is mesh i.
    for (int mesh = 0; mesh < 5; ++mesh)
        file.add("nodes", R"({"mesh":)" + std::to_string(mesh) + "}");
    ASSERT_TRUE(load(file.build()));

    // Computed tangents come one for each face, not one for each vertex. The index list repeats
    // the face's number for its three corners.
    EXPECT_THAT(geometry(0).m_tangents, testing::ElementsAre(Vector3{1, 0, 0}, Vector3{1, 0, 0}));
    EXPECT_THAT(geometry(0).m_tangentIndices, testing::ElementsAre(0, 0, 0, 1, 1, 1));
    // The mirrored face has a det of -1, and its u really runs along -x. The corners of the other
    // lie on one line in the texture, so its det is 0. Both get the x axis in place of a computed
    // tangent.
    EXPECT_THAT(geometry(1).m_tangents, testing::ElementsAre(Vector3{1, 0, 0}, Vector3{1, 0, 0}));
    EXPECT_TRUE(geometry(2).m_tangents.empty()) << "no texture coordinates, no tangents";
    // The file's tangents are kept one for each vertex, hence three and not one.
    EXPECT_THAT(geometry(3).m_tangents,
                testing::ElementsAre(Vector3{0, 1, 0}, Vector3{0, 1, 0}, Vector3{0, 1, 0}));
    // Dividing by so small a det would have given a tangent along y; the x axis shows that the
    // face was treated as one without a usable mapping.
    EXPECT_THAT(geometry(4).m_tangents, testing::ElementsAre(Vector3{1, 0, 0}));
}

// Two faces lying askew, each mapped linearly: p = o + u T + v B in the stored coordinates, so
// that the face's tangent is T itself, and no two components of it are alike.
TEST_F(Geometry, ComputedTangentFollowsUAcrossEachFace)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // Stored (u, v) = (0.1, 0.2), (0.7, 0.3), (0.2, 0.9); the file holds (u, 1 - v).
    const int uv = file.addAccessor(
        std::vector<float>{0.1f, 0.8f, 0.7f, 0.7f, 0.2f, 0.1f, 0.1f, 0.8f, 0.7f, 0.7f, 0.2f, 0.1f},
        "VEC2");
    // T = (2, 3, 6), B = (-3, 2, 0.5), o = (1, -2, 0.5); then T = (-1, 2, 2), B = (1, 1, -1).
    file.addMesh({0.6f, -1.3f, 1.2f, 1.5f, 0.7f, 4.85f, -1.3f, 0.4f, 2.15f, 0.1f, 0.4f, 0, -0.4f,
                  1.7f, 1.1f, 0.7f, 1.3f, -0.5f},
                 {0, 1, 2, 3, 4, 5}, R"("TEXCOORD_0":)" + std::to_string(uv));
    file.add("nodes", R"({"mesh":0})");
    ASSERT_TRUE(load(file.build()));

    const vornGfx::geomInfo& g = geometry();
    ASSERT_EQ(g.m_tangents.size(), 2u);
    // Tangents are stored with unit length: (2, 3, 6) has length 7, and (-1, 2, 2) has length 3. T
    // and B are not perpendicular in either face, so a result taken from a single edge would not
    // match.
    EXPECT_THAT(g.m_tangents[0], NearVector(Vector3{2 / 7.0f, 3 / 7.0f, 6 / 7.0f}));
    EXPECT_THAT(g.m_tangents[1], NearVector(Vector3{-1 / 3.0f, 2 / 3.0f, 2 / 3.0f}));
    EXPECT_THAT(g.m_tangentIndices, testing::ElementsAre(0, 0, 0, 1, 1, 1));
}

TEST_F(Geometry, DrawArrayHasAVertexForEachIndexEntry)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int uv = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}, "VEC2");
    // Four vertices but six index entries: vertices 1 and 2 belong to both triangles.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3},
                 R"("TEXCOORD_0":)" + std::to_string(uv), R"("material":1)");
    file.add("materials", "{}");
    file.add("materials", "{}");
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    file.add("nodes", R"({"mesh":0})");
    file.add("nodes", R"({"mesh":1})");
    ASSERT_TRUE(load(file.build()));

    const vornGfx::geomInfo& g = geometry();
    EXPECT_EQ(g.m_primitive, vornGfx::Primitive::Triangles);
    EXPECT_EQ(g.m_flags, 0);
    EXPECT_THAT(g.m_materialIndices, testing::ElementsAre(1));
    EXPECT_THAT(geometry(1).m_materialIndices, testing::ElementsAre(0))
        << "a primitive without a material draws with the first";
    // The draw array is already expanded through the index list, so its size is that of the index
    // list and a shared vertex appears twice.
    ASSERT_EQ(g.m_drawArray.size(), 6u);
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.m_drawArray[i].position, g.m_positions[indices[i]]);
        EXPECT_EQ(g.m_drawArray[i].texCoord0, g.m_texCoords0[indices[i]]);
        // Positions and texture coordinates are looked up by vertex, but computed tangents by
        // face: entries 0 to 2 take tangent 0, and 3 to 5 take tangent 1.
        EXPECT_EQ(g.m_drawArray[i].tangent, g.m_tangents[i / 3]);
    }
}

// Deltas on all three axes: VRM 0.x turns them about y like the positions. The block has room
// for a multiple of 4096 deltas.
TEST_F(Geometry, MorphDeltasFollowTheIndexList)
{
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        GlbBuilder file = version == 0 ? GlbBuilder::vrm0() : GlbBuilder::vrm1();
        std::vector<float> positions, deltas[2];
        std::vector<uint16_t> indices;
        // Makes each delta recognisable: y is 100 * target + vertex, and with 36 vertices the two
        // targets never share a value.
        const auto delta = [](int target, uint16_t i) {
            return Vector3{0.5f + float(i), float(100 * target + i), -0.25f - float(i)};
        };
        for (uint16_t i = 0; i < 36; ++i) {
            // The index list runs backwards, so entry i names vertex 35 - i. Deltas left in the
            // order of the vertices would end up in the wrong places.
            indices.push_back(uint16_t(35 - i));
            for (int c = 0; c < 3; ++c)
                positions.push_back(float(i));
            for (int t = 0; t < 2; ++t) {
                const Vector3 d = delta(t, i);
                deltas[t].insert(deltas[t].end(), {d.x, d.y, d.z});
            }
        }
        const int first = file.addAccessor(deltas[0], "VEC3");
        const int second = file.addAccessor(deltas[1], "VEC3");
        const std::string targets = R"("targets":[{"POSITION":)" + std::to_string(first) +
                                    R"(},{"POSITION":)" + std::to_string(second) + "}]";
        // The second name is a number, not a string. It must become an empty name and keep its
        // place, so that names and targets still match by number.
        const std::string names = R"("extras":{"targetNames":["blink",7]})";
        // VRM 0.x keeps the names on the primitive, VRM 1.0 on the mesh.
        if (version == 0)
            file.addMesh(positions, indices, {}, targets + "," + names);
        else
            file.addMesh(positions, indices, {}, targets, names);
        // 2048 index entries and two targets: exactly 4096 deltas.
        std::vector<uint16_t> many(2048);
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = uint16_t(i % 36);
        file.addMesh(positions, many, {}, targets + (version == 0 ? "," + names : ""),
                     version == 0 ? "" : names);
        file.add("nodes", R"({"mesh":0})");
        file.add("nodes", R"({"mesh":1})");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        // Has to exist before the load to see its allocations. Each version gets its own recorder,
        // so the count below covers one load.
        const vornBase::AllocationRecorder recorder;
        ASSERT_TRUE(load(file.build()));

        const vornGfx::geomInfo& g = geometry();
        EXPECT_THAT(g.m_morphTargetNames, testing::ElementsAre("blink", ""));
        ASSERT_NE(g.m_morphPosition, nullptr);
        const float turn = version == 0 ? -1 : 1;
        for (uint16_t i = 0; i < 36; ++i) {
            for (int t = 0; t < 2; ++t) {
                const Vector3 d = delta(t, uint16_t(35 - i));
                // Target t starts at 36 * t and holds one delta for each index entry. For t = 1
                // and i = 0, element 36 is the delta of vertex 35: (35.5, 135, -35.25), or (-35.5,
                // 135, 35.25) for VRM 0.x.
                EXPECT_EQ(g.m_morphPosition[36 * t + i], (Vector3{turn * d.x, d.y, turn * d.z}))
                    << "target " << t << ", entry " << i;
            }
        }
        // The first mesh needs 36 * 2 = 72 deltas, which are rounded up to 4096. The second needs
        // exactly 4096 and must not be given a further 4096.
        const auto morphBlock =
            testing::Field(&vornBase::AllocationRequest::size, 4096 * sizeof(Vector3));
        EXPECT_THAT(recorder.requests(), testing::Contains(morphBlock).Times(2))
            << "72 deltas and 4096 deltas both get room for 4096";
    }
}

// The last node that uses a mesh takes its targets; every node before it gets its own copy.
TEST_F(Geometry, EachNodeOfAMeshGetsItsMorphDeltas)
{
    GlbBuilder file = GlbBuilder::vrm0();
    const std::string target =
        std::to_string(file.addAccessor(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}, "VEC3"));
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 0, 1}, {},
                 R"("targets":[{"POSITION":)" + target +
                     R"(}],"extras":{"targetNames":["smile"]})");
    for (const char* node : {R"({"mesh":0})", R"({"mesh":0,"translation":[1,0,0]})"})
        file.add("nodes", node);
    ASSERT_TRUE(load(file.build()));

    ASSERT_EQ(m_model->m_geomInfos.size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        EXPECT_THAT(geometry(g).m_morphTargetNames, testing::ElementsAre("smile"));
        ASSERT_NE(geometry(g).m_morphPosition, nullptr);
        // The index list is 2, 0, 1. Entry 0 takes the delta of vertex 2, (7, 8, 9), and entry 2
        // that of vertex 1, (4, 5, 6), both turned about y. The two geometries must agree although
        // one holds a copy.
        EXPECT_EQ(geometry(g).m_morphPosition[0], (Vector3{-7, 8, -9}));
        EXPECT_EQ(geometry(g).m_morphPosition[2], (Vector3{-4, 5, -6}));
    }
}

// Deltas are counted in vectors, not in numbers: a target one vector short of the largest index
// entry is refused, though it holds more numbers than that entry.
TEST_F(Geometry, AMorphTargetNeedsADeltaForTheLargestIndexEntry)
{
    for (const size_t deltas : {3, 2}) {
        SCOPED_TRACE(deltas);
        GlbBuilder file = GlbBuilder::vrm1();
        // Two deltas are six numbers, which is more than the largest index, 2, but entry 2 needs a
        // third vector.
        const int target = file.addAccessor(std::vector<float>(3 * deltas, 1), "VEC3");
        file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                     R"("targets":[{"POSITION":)" + std::to_string(target) + "}]",
                     R"("extras":{"targetNames":["smile"]})");
        file.add("nodes", R"({"mesh":0})");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        if (deltas == 3) {
            EXPECT_TRUE(load(file.build()));
            continue;
        }
        EXPECT_FALSE(load(file.build()));
        expectRefused();
    }
}

TEST_F(Geometry, MorphTargetsWithoutNamesFailTheLoadWhereANodeUsesThem)
{
    GlbBuilder file = GlbBuilder::vrm0();
    const int delta = file.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
    // Names on the mesh are where VRM 1.0 keeps them, so a VRM 0.x file has none.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                 R"("targets":[{"POSITION":)" + std::to_string(delta) + "}]",
                 R"("extras":{"targetNames":["smile"]})");
    const Bytes unused = file.build();
    // The missing names matter only when a node builds the mesh, so the same mesh loads as long as
    // it is unused.
    ASSERT_TRUE(load(unused)) << "no node uses the mesh";

    // The builder keeps its contents after build(), so the second file is the first one plus a
    // node.
    file.add("nodes", R"({"mesh":0})");
    m_model = std::make_unique<vornGfx::ModelDescription>();
    EXPECT_FALSE(load(file.build()));
    expectRefused();
}

} // namespace
} // namespace vornTest
