/*
 * Loads small glTF files built in memory and checks the node list that ends up on the model:
 * names, tree links and local transforms. Two synthetic nodes, _root_ at 0 and _base_ at 1, come
 * first, so file node i is found at index i + 2. The tree tests compare flattened copies of the
 * links, while the others read the loaded nodes directly.
 */
#include "ImportFixture.h"

namespace vornTest {
namespace {

// One node's place in the tree. The links are indexes into m_nodeInfos, with -1 for none.
struct Links {
    std::string name;
    int32_t parent, firstChild, nextSibling;
    bool operator==(const Links&) const = default;

    // GoogleTest finds this by argument-dependent lookup and uses it to print entries when a match
    // fails.
    friend void PrintTo(const Links& links, std::ostream* out)
    {
        *out << links.name << " (parent " << links.parent << ", first child " << links.firstChild
             << ", next sibling " << links.nextSibling << ")";
    }
};

class Nodes : public ImportTest {
protected:
    // Flattens the node list in order. The checks inside are EXPECT because ASSERT returns without
    // a value, which would not compile in a function with a result.
    std::vector<Links> links()
    {
        std::vector<Links> result;
        for (size_t i = 0; i < m_model->m_nodeInfos.size(); ++i) {
            const vornGfx::nodeInfo& node = *m_model->m_nodeInfos[i];
            // The ordinal equals the position, which lets the expected links be read as positions
            // in the list.
            EXPECT_EQ(node.m_ordinal, int32_t(i));
            EXPECT_EQ(node.m_owner, m_model.get());
            EXPECT_EQ(node.m_flags, 0);
            result.push_back({std::string(node.m_name.view()), node.m_parent, node.m_firstChild,
                              node.m_nextSibling});
        }
        return result;
    }
};

TEST_F(Nodes, FileNodesHangUnderTwoSyntheticRoots)
{
    GlbBuilder file = GlbBuilder::vrm1();
    file.add("nodes", R"({"name":"A","children":[2]})");
    file.add("nodes", R"({"name":"second root"})");
    file.add("nodes", R"({"name":"B"})");
    ASSERT_TRUE(load(file.build()));
    // File indexes shift by two: A lists child 2, which is B at 4. No file node lists A or "second
    // root", so both hang under _base_, chained as siblings from 2 to 3.
    EXPECT_THAT(links(), testing::ElementsAre(Links{"_root_", -1, 1, -1}, Links{"_base_", 0, 2, -1},
                                              Links{"A", 1, 4, 3}, Links{"second root", 1, -1, -1},
                                              Links{"B", 2, -1, -1}));
}

TEST_F(Nodes, FileWithoutNodesStillHasTheRoots)
{
    ASSERT_TRUE(load(GlbBuilder::vrm0().build()));
    EXPECT_THAT(links(),
                testing::ElementsAre(Links{"_root_", -1, 1, -1}, Links{"_base_", 0, -1, -1}));
}

// The later parent wins, and both list the node; no circle results, so the file loads.
TEST_F(Nodes, NodeUnderTwoParentsStaysAsListed)
{
    GlbBuilder file = GlbBuilder::vrm1();
    file.add("nodes", R"({"name":"P","children":[2,3]})");
    file.add("nodes", R"({"name":"Q","children":[3]})");
    file.add("nodes", R"({"name":"a"})");
    file.add("nodes", R"({"name":"b"})");
    ASSERT_TRUE(load(file.build()));
    // b is file node 3 and so sits at 5. Its parent is Q at 3, yet P's child chain still runs from
    // a at 4 to b, so walking down from P meets a node with another parent.
    EXPECT_THAT(links(), testing::ElementsAre(Links{"_root_", -1, 1, -1}, Links{"_base_", 0, 2, -1},
                                              Links{"P", 1, 4, 3}, Links{"Q", 1, 5, -1},
                                              Links{"a", 2, -1, 5}, Links{"b", 3, -1, -1}));
}

TEST_F(Nodes, NamesAreCutTo63Characters)
{
    const std::string name(70, 'n');
    GlbBuilder file = GlbBuilder::vrm1();
    // The mesh gives the model a geometry, whose first skin joint repeats the node's name and must
    // be cut alike.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    file.add("nodes", R"({"mesh":0,"name":")" + name + "\"}");
    ASSERT_TRUE(load(file.build()));
    EXPECT_EQ(m_model->m_nodeInfos.at(2)->m_name.view(), name.substr(0, 63));
    EXPECT_EQ(m_model->m_nodeInfos.at(2)->m_name.length, 63u);
    EXPECT_EQ(m_model->m_geomInfos.at(0)->m_skinJoints.at(0).m_name.view(), name.substr(0, 63));
}

// Any one value away from the identity makes the node's transform its own.
TEST_F(Nodes, EachValueOfTranslationAndScaleReachesTheNode)
{
    struct Case {
        const char* node;
        vornMath::Vector3 translation, scale;
    };
    const Case cases[] = {
        {R"({"translation":[5,0,0]})", {5, 0, 0}, {1, 1, 1}},
        {R"({"translation":[0,5,0]})", {0, 5, 0}, {1, 1, 1}},
        {R"({"translation":[0,0,5]})", {0, 0, 5}, {1, 1, 1}},
        {R"({"scale":[2,1,1]})", {}, {2, 1, 1}},
        {R"({"scale":[1,2,1]})", {}, {1, 2, 1}},
        {R"({"scale":[1,1,2]})", {}, {1, 1, 2}},
        {R"({"scale":[1,0,1]})", {}, {1, 0, 1}},
    };
    GlbBuilder file = GlbBuilder::vrm1();
    for (const Case& c : cases)
        file.add("nodes", c.node);
    ASSERT_TRUE(load(file.build()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].node);
        EXPECT_EQ(m_model->m_nodeInfos.at(i + 2)->m_translation, cases[i].translation);
        EXPECT_EQ(m_model->m_nodeInfos.at(i + 2)->m_scale, cases[i].scale);
    }
}

TEST_F(Nodes, TransformsReachTheNodesAsTranslationRotationAndScale)
{
    GlbBuilder file = GlbBuilder::vrm1();
    file.add("nodes", R"({"translation":[0,0,0.001]})");
    // The rotation is 45 degrees about z: its last two values are the sine and cosine of 22.5
    // degrees.
    file.add("nodes", R"({"rotation":[0,0,0.38268343,0.92387953],"scale":[2,3,4]})");
    file.add("nodes", R"({"rotation":[0.1,-0.2,0.3,0.92736185]})");
    // A matrix reaches only the humanoid: the node keeps the defaults.
    file.add("nodes", R"({"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]})");
    ASSERT_TRUE(load(file.build()));

    const auto& nodes = m_model->m_nodeInfos;
    EXPECT_EQ(nodes[2]->m_translation, (vornMath::Vector3{0, 0, 0.001f}));
    EXPECT_NEAR(nodes[3]->m_rotation.z, 45, 1e-4);
    EXPECT_EQ(nodes[3]->m_scale, (vornMath::Vector3{2, 3, 4}));
    // Scale comes before rotation: (1,0,0) becomes (2,0,0), then turns to (1.414, 1.414). In the
    // other order y would be 0.707 * 3, about 2.12.
    const vornMath::Vector3 corner = nodes[3]->getLocalMatrix() * vornMath::Vector3{1, 0, 0};
    EXPECT_NEAR(corner.x, 1.41421356, 1e-5);
    EXPECT_NEAR(corner.y, 1.41421356, 1e-5);
    // Degrees are radians times the single-precision constant 57.295784, exactly.
    const vornMath::Vector3 radians =
        vornGfx::VRM::Quat::GetEularXYZ(vornMath::Quat(0.1f, -0.2f, 0.3f, 0.92736185f));
    EXPECT_EQ(nodes[4]->m_rotation,
              (vornMath::Vector3{radians.x * 57.295784f, radians.y * 57.295784f,
                                 radians.z * 57.295784f}));
    EXPECT_EQ(nodes[5]->m_translation, vornMath::Vector3{});
    EXPECT_EQ(nodes[5]->m_rotation, vornMath::Vector3{});
    EXPECT_EQ(nodes[5]->getLocalMatrix(), vornMath::Matrix34::identity());
}

} // namespace
} // namespace vornTest
