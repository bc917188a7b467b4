// Built files through the whole load: what the readers fill arrives in the model's VRM records.
#include "MToonValues.h"

#include "support/GlbBuilder.h"
#include "support/HostTest.h"

#include <AvatarImport.h>

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vornGfx::Color;
using vornGfx::VRM::ConstraintAxis;
using vornGfx::VRM::ConstraintType;
using vornGfx::VRM::VRM0MToonParams;
using vornGfx::VRM::VRM10MToonParams;
using vornMath::Vector2;
using vornMath::Vector3;

// Takes a built file through the import into a model that the test then inspects. Tests add nodes,
// materials and the like to a GlbBuilder, call load, and read the records behind model.m_vrmInfo.
// They assert that the load succeeded before they follow that pointer.
class VrmFile : public vornTest::HostTest {
protected:
    // True when the file loaded; the model keeps what it got either way.
    bool load(const vornTest::GlbBuilder& builder)
    {
        // Every load uses the same path and the same model. A test that loads twice needs the
        // later file to take the earlier one's place, and should look at the result of load rather
        // than at the model, which may still hold records of the first file.
        m_fs.add("avatar.vrm", builder.build());
        // Has to be set before the import runs. Vrm1FillsEveryRecord names an image skin.png that
        // is never put into m_fs, and its load must still succeed.
        model.m_loadImageData = 0;
        return ImportContext().LoadVrm(&m_fs, "avatar.vrm", &model);
    }

    vornGfx::ModelDescription model;

private:
    vornTest::MemoryFS m_fs;
};

// Node numbers in the records are the file's plus two: node 1 arrives as 3 and node 0 as 2.
// Texture, mesh and morph indices are not shifted.
TEST_F(VrmFile, Vrm0FillsEveryRecord)
{
    // The spine bone has no node on purpose, to show what a missing reference turns into. The key
    // "stiffiness" is spelled this way in the VRM 0.x format, and the stiffness of 0.5 checked
    // below comes from it.
    auto file = vornTest::GlbBuilder::vrm0(R"({
        "humanoid": {"humanBones": [{"bone": "hips", "node": 1}, {"bone": "spine"}]},
        "secondaryAnimation": {
            "boneGroups": [{"stiffiness": 0.5, "bones": [1], "center": 0, "colliderGroups": [0]}],
            "colliderGroups": [{"node": 0, "colliders": [{"offset": {"x": 1, "y": 2, "z": 3},
                                                          "radius": 0.25}]}]},
        "materialProperties": [{"name": "skin", "floatProperties": {"_CullMode": 0},
                                "vectorProperties": {"_Color": [0.5, 0.5, 0.5, 1]},
                                "textureProperties": {"_MainTex": 0}}],
        "blendShapeMaster": {"blendShapeGroups": [
            {"name": "LookLeft", "presetName": "lookleft", "binds": [{"mesh": 0, "index": 0,
                                                                       "weight": 100}]}]},
        "firstPerson": {"lookAtTypeName": "BlendShape"}})");
    // The order of the add calls gives the indices that the JSON above refers to: root is node 0
    // and hips is node 1.
    file.add("nodes", R"({"name": "root", "children": [1]})");
    file.add("nodes", R"({"name": "hips", "translation": [1, 2, 3]})");
    file.add("materials", R"({"name": "skin"})");
    ASSERT_TRUE(load(file));

    const auto& vrm = *model.m_vrmInfo;
    EXPECT_EQ(vrm.version, 0);
    ASSERT_EQ(vrm.humanoidBones.size(), 2u);
    EXPECT_EQ(vrm.humanoidBones[0].node, 3);
    // The translation [1, 2, 3] changes sign in x and z, which is a half turn about the y axis.
    EXPECT_EQ(vrm.humanoidBones[0].matrix.getTranslate(), (Vector3{-1, 2, -3}))
        << "the node's local matrix, turned as VRM 0.x nodes are";
    // A bone without a node is kept, not dropped. Its node of 1 is what the shift makes of -1, and
    // its matrix is the identity because there is no node to take one from.
    EXPECT_EQ(vrm.humanoidBones[1].node, 1);
    EXPECT_EQ(vrm.humanoidBones[1].matrix, vornMath::Matrix34::identity());

    ASSERT_EQ(vrm.springBoneGroups.size(), 1u);
    EXPECT_EQ(vrm.springBoneGroups[0]->stiffness, 0.5f);
    EXPECT_THAT(vrm.springBoneGroups[0]->bones, ElementsAre(3));
    // The centre does not come out like the other references: 0 arrives as 1, not as 2.
    EXPECT_EQ(vrm.springBoneGroups[0]->center, 1);
    ASSERT_EQ(vrm.colliderGroups.size(), 1u);
    EXPECT_EQ(vrm.colliderGroups[0]->node, 2);
    // A collider's offset is mirrored in x alone, so [1, 2, 3] becomes [-1, 2, 3]; the hips'
    // translation above also changes its z.
    EXPECT_EQ(vrm.colliderGroups[0]->colliders[0].offset, (Vector3{-1, 2, 3}));

    ASSERT_EQ(vrm.mtoonMaterials.size(), 1u);
    const VRM0MToonParams& material = vrm.mtoonMaterials[0].vrm0;
    EXPECT_EQ(material.materialName, "skin");
    // The default is 2, as the VRM 1.0 test checks, so a 0 here must have come from the file.
    EXPECT_EQ(material.cullMode, 0);
    EXPECT_EQ(material.color, (Color{0.5f, 0.5f, 0.5f, 1}));
    // The index is passed on as it stands, though this test adds no texture to the file.
    EXPECT_EQ(material.mainTexture, 0);
    // The file does not set this one: reading some properties must leave the others at their
    // defaults.
    EXPECT_EQ(material.outlineCullMode, 1);

    ASSERT_EQ(vrm.blendShapes.size(), 1u);
    EXPECT_EQ(vrm.blendShapes[0]->binds[0].weight, 100);
    EXPECT_EQ(vrm.lookAtMode, vornGfx::VRM::kLookAtMorph);
    // A VRM 0.x file fills blendShapes and springBoneGroups; the lists for VRM 1.0 stay empty.
    EXPECT_THAT(vrm.expressions, IsEmpty());
    EXPECT_THAT(vrm.vrm10Springs, IsEmpty());
}

TEST_F(VrmFile, Vrm0WithoutValuesKeepsTheDefaults)
{
    // An entry without any key still has to produce a material record.
    auto file = vornTest::GlbBuilder::vrm0(R"({"materialProperties": [{}]})");
    file.add("materials", R"({"name": "plain"})");
    ASSERT_TRUE(load(file));

    const auto& vrm = *model.m_vrmInfo;
    ASSERT_EQ(vrm.mtoonMaterials.size(), 1u);
    vornTest::ExpectVrm0Defaults(vrm.mtoonMaterials[0].vrm0);
    // Parts that the extension leaves out give empty lists and no look-at mode. They do not fail
    // the load.
    EXPECT_THAT(vrm.humanoidBones, IsEmpty());
    EXPECT_THAT(vrm.springBoneGroups, IsEmpty());
    EXPECT_THAT(vrm.blendShapes, IsEmpty());
    EXPECT_EQ(vrm.lookAtMode, vornGfx::VRM::kLookAtNone);
}

TEST_F(VrmFile, Vrm1FillsEveryRecord)
{
    // The head is listed before the hips, so that the check on the order of the bones below can
    // tell the file's order from the import's.
    auto file = vornTest::GlbBuilder::vrm1(R"({"specVersion": "1.0",
        "humanoid": {"humanBones": {"head": {"node": 1}, "hips": {"node": 0}}},
        "expressions": {"preset": {"lookLeft": {"textureTransformBinds": [{"material": 0}]}}},
        "lookAt": {"type": "expression"}})");
    // Springs live in an extension of their own and refer to things by position: the spring names
    // collider group 0, which names collider 0, which sits on node 1.
    file.setExtension("VRMC_springBone", R"({
        "colliders": [{"node": 1, "shape": {"sphere": {"radius": 0.5}}}],
        "colliderGroups": [{"colliders": [0]}],
        "springs": [{"name": "hair", "colliderGroups": [0], "joints": [{"node": 1}]}]})");
    file.add("nodes", R"({"name": "hips", "children": [1], "translation": [1, 2, 3]})");
    // The constraint is written inside the node it acts on, so its record takes the node number
    // from that place: node 1 arrives as 3, and its source 0 as 2.
    file.add("nodes", R"({"name": "head", "extensions": {"VRMC_node_constraint": {
        "constraint": {"aim": {"source": 0, "aimAxis": "PositiveZ", "weight": 0.5}}}}})");
    file.add("images", R"({"name": "skin", "mimeType": "image/png", "uri": "skin.png"})");
    file.add("textures", R"({"source": 0})");
    // Values come from two places: the glTF material itself and its MToon extension. Both must end
    // up in the same vrm10 record.
    file.add("materials", R"({"name": "skin", "alphaMode": "BLEND", "alphaCutoff": 0.25,
        "doubleSided": true,
        "pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.2, 0.3, 0.4],
            "baseColorTexture": {"index": 0, "texCoord": 1,
                "extensions": {"KHR_texture_transform": {"offset": [0.5, 0.5], "scale": [2, 2]}}}},
        "normalTexture": {"index": 0, "scale": 0.75},
        "emissiveFactor": [0.6, 0.7, 0.8],
        "extensions": {"VRMC_materials_mtoon": {"shadingToonyFactor": 0.25,
            "outlineWidthMode": "worldCoordinates", "matcapTexture": {"index": 0}}}})");
    file.add("materials", R"({"name": "plain"})");
    ASSERT_TRUE(load(file));

    const auto& vrm = *model.m_vrmInfo;
    EXPECT_EQ(vrm.version, 1);
    EXPECT_EQ(vrm.specVersion, "1.0");
    ASSERT_EQ(vrm.humanoidBones.size(), 2u);
    EXPECT_EQ(vrm.humanoidBones[0].boneName, "hips") << "in the order of the bone table";
    // The translation keeps its signs here, unlike that of a VRM 0.x node.
    EXPECT_EQ(vrm.humanoidBones[0].matrix.getTranslate(), (Vector3{1, 2, 3}));
    EXPECT_EQ(vrm.humanoidBones[1].node, 3);

    ASSERT_EQ(vrm.constraints.size(), 1u);
    EXPECT_EQ(vrm.constraints[0].node, 3);
    EXPECT_EQ(vrm.constraints[0].source, 2);
    EXPECT_EQ(vrm.constraints[0].type, ConstraintType::Aim);
    EXPECT_EQ(vrm.constraints[0].axis, ConstraintAxis::PositiveZ);
    EXPECT_EQ(vrm.constraints[0].weight, 0.5f);

    ASSERT_EQ(vrm.vrm10Springs.size(), 1u);
    EXPECT_EQ(vrm.vrm10Springs[0].name, "hair");
    EXPECT_EQ(vrm.vrm10Springs[0].joints[0].node, 3);
    // Both steps of the lookup are already done in the record: the spring holds its groups and
    // their colliders, not indices into the lists.
    EXPECT_EQ(vrm.vrm10Springs[0].colliderGroups[0].colliders[0].radius, 0.5f);
    EXPECT_EQ(vrm.vrm10ColliderGroups.size(), 1u);

    // The second material has no MToon extension and gets a record all the same, so the records
    // line up with the file's materials.
    ASSERT_EQ(vrm.mtoonMaterials.size(), 2u);
    const VRM10MToonParams& skin = vrm.mtoonMaterials[0].vrm10;
    EXPECT_EQ(skin.materialName, "skin");
    EXPECT_EQ(skin.alphaMode, vornGfx::VRM::kAlphaModeBlend);
    EXPECT_EQ(skin.alphaCutoff, 0.25f);
    EXPECT_EQ(skin.doubleSided, 1);
    EXPECT_EQ(skin.baseColorFactor, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(skin.baseColorTexture.texture, 0);
    EXPECT_EQ(skin.baseColorTexture.texCoord, 1);
    EXPECT_EQ(skin.baseColorTexture.offset, (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(skin.baseColorTexture.scale, (Vector2{2, 2}));
    EXPECT_EQ(skin.normalTexture.texture, 0);
    EXPECT_EQ(skin.normalScale, 0.75f);
    // The file gives three numbers; the fourth is filled in as 1.
    EXPECT_EQ(skin.emissiveFactor, (Color{0.6f, 0.7f, 0.8f, 1}));
    // The material has an emissive colour but no emissive texture, and -1 stands for the missing
    // one, since 0 is a valid index.
    EXPECT_EQ(skin.emissiveTexture.texture, -1);
    EXPECT_EQ(skin.shadingToonyFactor, 0.25f);
    EXPECT_EQ(skin.outlineWidthMode, vornGfx::VRM::kOutlineWidthWorld);
    EXPECT_EQ(skin.matcapTexture.texture, 0);
    // The matcap entry gives an index and nothing else, and its missing coordinate set stays at
    // -1.
    EXPECT_EQ(skin.matcapTexture.texCoord, -1);
    EXPECT_EQ(vrm.mtoonMaterials[0].vrm0.cullMode, 2) << "the VRM 0.x part keeps its defaults";

    // A glTF material of nothing but a name: glTF's own default coordinate set 0, and every
    // documented default of both parts.
    EXPECT_EQ(vrm.mtoonMaterials[1].vrm10.materialName, "plain");
    vornTest::ExpectVrm10Defaults(vrm.mtoonMaterials[1].vrm10, 0);
    vornTest::ExpectVrm0Defaults(vrm.mtoonMaterials[1].vrm0);

    ASSERT_EQ(vrm.expressions.size(), 1u);
    // The look-at type is "expression" and the lookLeft preset binds a texture transform. In the
    // VRM 0.x file, where the lookleft group binds a morph, the mode is kLookAtMorph.
    EXPECT_EQ(vrm.lookAtMode, vornGfx::VRM::kLookAtTextureOrMaterial);
}

// Every text that the import takes from the VRM JSON ends at its first zero byte, as the host's
// records and its comparisons take it: a name, and a word that chooses a mode.
TEST_F(VrmFile, Vrm0TextsEndAtTheirFirstZeroByte)
{
    auto vrm0 = vornTest::GlbBuilder::vrm0(R"({"specVersion": "0.0\u0000beta",
        "humanoid": {"humanBones": [{"bone": "hips\u0000x", "node": 0}]},
        "materialProperties": [{"name": "skin\u0000x", "shader": "VRM/MToon\u0000x"}],
        "blendShapeMaster": {"blendShapeGroups": [{"name": "Joy\u0000x", "presetName":
            "lookleft\u0000x", "binds": [{"mesh": 0, "index": 0, "weight": 100}]}]},
        "firstPerson": {"lookAtTypeName": "BlendShape\u0000x"}})");
    // The accessor comes first because the mesh's JSON needs its index. It holds one offset for
    // each of the three vertices.
    const int delta = vrm0.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
    // The target names stand beside the targets here, while the VRM 1.0 test passes them as a
    // separate argument. Both ways must reach m_morphTargetNames.
    vrm0.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                 R"("targets":[{"POSITION":)" + std::to_string(delta) +
                     R"(}],"extras":{"targetNames":["smile\u0000x"]})");
    vrm0.add("nodes", R"({"name": "hips", "mesh": 0})");
    vrm0.add("materials", R"({"name": "skin"})");
    ASSERT_TRUE(load(vrm0));
    const auto& vrm = *model.m_vrmInfo;
    EXPECT_EQ(vrm.specVersion, "0.0");
    ASSERT_EQ(vrm.humanoidBones.size(), 1u);
    EXPECT_EQ(vrm.humanoidBones[0].boneName, "hips");
    ASSERT_EQ(vrm.mtoonMaterials.size(), 1u);
    EXPECT_EQ(vrm.mtoonMaterials[0].vrm0.materialName, "skin");
    EXPECT_EQ(vrm.mtoonMaterials[0].vrm0.shaderName, "VRM/MToon");
    ASSERT_EQ(vrm.blendShapes.size(), 1u);
    EXPECT_EQ(vrm.blendShapes[0]->name, "Joy");
    EXPECT_EQ(vrm.blendShapes[0]->presetName, "lookleft");
    // The word has to be cut before it is compared, or "BlendShape" with its tail would match no
    // mode.
    EXPECT_EQ(vrm.lookAtMode, vornGfx::VRM::kLookAtMorph);
    ASSERT_EQ(model.m_geomInfos.size(), 1u);
    EXPECT_THAT(model.m_geomInfos[0]->m_morphTargetNames, ElementsAre("smile"));
}

TEST_F(VrmFile, Vrm1TextsEndAtTheirFirstZeroByte)
{
    auto vrm1 = vornTest::GlbBuilder::vrm1(R"({"specVersion": "1.0\u0000",
        "lookAt": {"type": "bone\u0000x"}})");
    // A spring with no joints is still kept, as the size of 1 below shows.
    vrm1.setExtension("VRMC_springBone", R"({"springs": [{"name": "hair\u0000x", "joints": []}]})");
    vrm1.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, R"("targets":[{"POSITION":0}])",
                 R"("extras":{"targetNames":["blink\u0000x"]})");
    vrm1.add("nodes", R"({"mesh": 0})");
    ASSERT_TRUE(load(vrm1));
    const auto& vrm = *model.m_vrmInfo;
    EXPECT_EQ(vrm.specVersion, "1.0");
    EXPECT_EQ(vrm.lookAtMode, vornGfx::VRM::kLookAtBone);
    ASSERT_EQ(vrm.vrm10Springs.size(), 1u);
    EXPECT_EQ(vrm.vrm10Springs[0].name, "hair");
    ASSERT_EQ(model.m_geomInfos.size(), 1u);
    EXPECT_THAT(model.m_geomInfos[0]->m_morphTargetNames, ElementsAre("blink"));
}

TEST_F(VrmFile, Vrm1AlphaModesTakeTheirCodes)
{
    using namespace vornGfx::VRM;
    // CUTOUT is not an alpha mode of glTF. An unknown word gets a code of its own and does not
    // fail the load.
    const std::pair<const char*, int32_t> modes[] = {{"OPAQUE", kAlphaModeOpaque},
                                                     {"MASK", kAlphaModeMask},
                                                     {"BLEND", kAlphaModeBlend},
                                                     {"CUTOUT", kAlphaModeOther}};
    auto file = vornTest::GlbBuilder::vrm1();
    for (const auto& [mode, code] : modes)
        file.add("materials", std::string(R"({"alphaMode": ")") + mode + R"("})");
    ASSERT_TRUE(load(file));
    // Material i was added for mode i, so the index pairs them. If a record is missing, at()
    // throws and the test fails instead of reading past the end.
    for (size_t i = 0; i < std::size(modes); ++i)
        EXPECT_EQ(model.m_vrmInfo->mtoonMaterials.at(i).vrm10.alphaMode, modes[i].second)
            << modes[i].first;
}

TEST_F(VrmFile, Vrm0MaterialPropertiesReachTheirFields)
{
    // The property text and ExpectAllVrm0Properties belong together: a value changed in one has to
    // change in the other.
    auto file = vornTest::GlbBuilder::vrm0(vornTest::kAllVrm0Properties);
    file.add("materials", R"({"name": "skin"})");
    ASSERT_TRUE(load(file));
    vornTest::ExpectAllVrm0Properties(model.m_vrmInfo->mtoonMaterials.at(0).vrm0);
}

TEST_F(VrmFile, Vrm1MToonValuesReachTheirFields)
{
    // kAllMToonValues is a complete JSON value; the braces after it close the extensions and the
    // material.
    auto file = vornTest::GlbBuilder::vrm1();
    file.add("materials",
             std::string(R"({"name": "skin", "extensions": {"VRMC_materials_mtoon": )") +
                 vornTest::kAllMToonValues + "}}");
    ASSERT_TRUE(load(file));
    vornTest::ExpectAllMToonValues(model.m_vrmInfo->mtoonMaterials.at(0).vrm10);
}

// The file has two nodes, and neither source is one of them, yet the load succeeds. Code that uses
// a source must check its range first. 2147483647 plus two is 2147483649, which in 32 bits is
// -2147483647; -1 becomes 1.
TEST_F(VrmFile, ConstraintSourcesArePassedOnUnchecked)
{
    auto file = vornTest::GlbBuilder::vrm1();
    file.add("nodes", R"({"extensions": {"VRMC_node_constraint": {
        "constraint": {"rotation": {"source": 2147483647}}}}})");
    file.add("nodes", R"({"extensions": {"VRMC_node_constraint": {
        "constraint": {"roll": {"source": -1}}}}})");
    ASSERT_TRUE(load(file));
    const auto& constraints = model.m_vrmInfo->constraints;
    ASSERT_EQ(constraints.size(), 2u);
    EXPECT_EQ(constraints[0].source, -2147483647) << "the shift wraps";
    EXPECT_EQ(constraints[1].node, 3);
    EXPECT_EQ(constraints[1].source, 1);
}

TEST_F(VrmFile, AHumanoidBoneOutsideTheNodesFailsTheLoad)
{
    // The file has one node, so 0 is the one valid index: 1 lies just past the end, and -2 lies
    // below the -1 that a missing node amounts to.
    for (const char* bones :
         {R"([{"bone": "hips", "node": 1}])", R"([{"bone": "hips", "node": -2}])"}) {
        auto file = vornTest::GlbBuilder::vrm0(std::string(R"({"humanoid": {"humanBones": )") +
                                               bones + "}}");
        file.add("nodes", R"({"name": "hips"})");
        EXPECT_FALSE(load(file)) << bones;
    }
}

TEST_F(VrmFile, ATypeViolationFailsTheLoad)
{
    // ReadExpressions throws for this shape when it is called directly; through LoadVrm the same
    // violation has to come back as false.
    auto file = vornTest::GlbBuilder::vrm1(R"({"expressions": {"preset": []}})");
    EXPECT_FALSE(load(file));
    // Here boneGroups has the right type, but colliderGroups is absent. Leaving out
    // secondaryAnimation altogether is accepted, as Vrm0WithoutValuesKeepsTheDefaults shows.
    auto springs = vornTest::GlbBuilder::vrm0(R"({"secondaryAnimation": {"boneGroups": []}})");
    EXPECT_FALSE(load(springs));
}

} // namespace
