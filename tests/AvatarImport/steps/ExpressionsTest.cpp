/*
 * Feeds small JSON texts of both VRM versions to the expression and look-at readers and checks
 * what lands in a VrmInfo. The JSON is parsed first, then a reader fills the info passed beside
 * the root, and the expectations look at that info alone. For the look-at mode two readers run in
 * turn on one info, the expressions or blend shapes first. Odd entries in the texts show which
 * input is dropped, which is zeroed and which keeps a default.
 */
#include "VrmJson.h"

#include "support/HostTest.h"

#include <steps/VrmReaders.h>

#include <gmock/gmock.h>

namespace VRM {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using vornGfx::VRM::ExpressionInfo;
using vornGfx::VRM::VrmInfo;
using vornTest::ParseJsonText;

class Expressions : public vornTest::HostTest {};

TEST_F(Expressions, Vrm0GroupsKeepTheirBindsAndValues)
{
    VrmInfo info;
    // The second bind and the second material value lack most members, and the second group has an
    // object and a number where lists belong. Such entries still count: both groups and both
    // records of the first group must come out.
    ReadBlendShapes(ParseJsonText(R"({"blendShapeMaster": {"blendShapeGroups": [
        {"name": "Joy", "presetName": "joy",
         "binds": [{"mesh": 2, "index": 5, "weight": 100}, {"weight": "1"}],
         "materialValues": [{"materialName": "face", "propertyName": "_Color",
                             "targetValue": [1, 0.5]}, {"targetValue": {}}]},
        {"binds": {"mesh": 1}, "materialValues": 3}]}})"),
                    info);

    // ASSERT ends the test on a wrong count, so the indexing below cannot run past the end.
    ASSERT_EQ(info.blendShapes.size(), 2u);
    const auto& joy = *info.blendShapes[0];
    EXPECT_EQ(joy.name, "Joy");
    EXPECT_EQ(joy.presetName, "joy");
    ASSERT_EQ(joy.binds.size(), 2u);
    EXPECT_EQ(joy.binds[0].mesh, 2);
    EXPECT_EQ(joy.binds[0].index, 5);
    EXPECT_EQ(joy.binds[0].weight, 100) << "weights are not rescaled";
    EXPECT_EQ(joy.binds[1].mesh, 0);
    EXPECT_EQ(joy.binds[1].index, 0);
    // The weight "1" is a string, not a number, so it reads as 0 rather than 1.
    EXPECT_EQ(joy.binds[1].weight, 0);
    ASSERT_EQ(joy.materialValues.size(), 2u);
    EXPECT_EQ(joy.materialValues[0].materialName, "face");
    EXPECT_EQ(joy.materialValues[0].propertyName, "_Color");
    EXPECT_THAT(joy.materialValues[0].targetValue, ElementsAre(1, 0.5f));
    EXPECT_THAT(joy.materialValues[1].targetValue, IsEmpty());
    EXPECT_THAT(info.blendShapes[1]->binds, IsEmpty()) << "binds that are no list are left out";
    EXPECT_THAT(info.blendShapes[1]->materialValues, IsEmpty());
}

TEST_F(Expressions, Vrm1PresetsComeInTableOrder)
{
    VrmInfo info;
    // The file lists blink before happy, spells "Sad" with a capital and puts lookLeft under
    // custom. The reader follows the order of its preset table and matches names exactly, so
    // happy, then blink, are all that remain.
    ReadExpressions(ParseJsonText(R"({"expressions": {
        "preset": {
          "blink": {"morphTargetBinds": [{"node": 4, "index": 2, "weight": 0.5}, {}]},
          "happy": {"textureTransformBinds": [{"material": 3, "offset": [0.25]},
                                              {"scale": [2]}, {"scale": {}}]},
          "Sad": {}},
        "custom": {"lookLeft": {"morphTargetBinds": [{"index": 1}]}}}})"),
                    info);

    ASSERT_THAT(info.expressions, ElementsAre(Field(&ExpressionInfo::name, "happy"),
                                              Field(&ExpressionInfo::name, "blink")));
    const auto& happy = info.expressions[0];
    ASSERT_EQ(happy.textureTransformBinds.size(), 3u);
    EXPECT_EQ(happy.textureTransformBinds[0].material, 3);
    EXPECT_THAT(happy.textureTransformBinds[0].offset, ElementsAre(0.25f, 0));
    // An absent scale keeps the default (1, 1), but a present one replaces it whole: [2] gives (2,
    // 0), and an object in place of the array gives (0, 0).
    EXPECT_THAT(happy.textureTransformBinds[0].scale, ElementsAre(1, 1));
    EXPECT_EQ(happy.textureTransformBinds[1].material, 0);
    EXPECT_THAT(happy.textureTransformBinds[1].offset, ElementsAre(0, 0));
    EXPECT_THAT(happy.textureTransformBinds[1].scale, ElementsAre(2, 0));
    EXPECT_THAT(happy.textureTransformBinds[2].scale, ElementsAre(0, 0));
    const auto& blink = info.expressions[1];
    ASSERT_EQ(blink.morphTargetBinds.size(), 2u);
    EXPECT_EQ(blink.morphTargetBinds[0].node, 4) << "the file's node index";
    EXPECT_EQ(blink.morphTargetBinds[0].index, 2);
    EXPECT_EQ(blink.morphTargetBinds[0].weight, 0.5f);
    EXPECT_EQ(blink.morphTargetBinds[1].node, 0);
    EXPECT_EQ(blink.morphTargetBinds[1].index, 0);
    EXPECT_EQ(blink.morphTargetBinds[1].weight, 0);
}

TEST_F(Expressions, LookAtModeFollowsTheTypeAndTheLookLeftRecord)
{
    // Expected modes: 0 for bones, 1 for a lookLeft record with morph binds alone, 2 when it also
    // has texture transform binds or material values, and -1 otherwise. Type names are exact and
    // differ by version: "bone" and "expression" in 1.0, "Bone" and "BlendShape" in 0.x. The 0.x
    // record is found by presetName, not by name.
    const struct {
        int32_t version;
        const char* json;
        int32_t mode;
    } cases[] = {
        {1, R"({"lookAt": {"type": "bone"}})", 0},
        {1, R"({"lookAt": {"type": "Bone"}})", -1},
        {1, R"({"lookAt": {"type": 1}})", -1},
        {1, R"({})", -1},
        {1,
         R"({"lookAt": {}, "expressions": {"preset": {"lookLeft": {"morphTargetBinds": [{}]}}}})",
         -1},
        {1, R"({"lookAt": {"type": "expression"}, "expressions": {"preset": {"lookLeft": {
            "morphTargetBinds": [{}], "textureTransformBinds": [{}]}}}})",
         2},
        {1, R"({"lookAt": {"type": "expression"}, "expressions": {"preset": {"lookLeft": {
            "morphTargetBinds": [{}]}}}})",
         1},
        {1, R"({"lookAt": {"type": "expression"}, "expressions": {"preset": {"lookLeft": {}}}})",
         -1},
        {1, R"({"lookAt": {"type": "expression"}, "expressions": {"preset": {},
            "custom": {"lookLeft": {"morphTargetBinds": [{}]}}}})",
         -1},
        {0, R"({"firstPerson": {"lookAtTypeName": "Bone"}})", 0},
        {0, R"({"firstPerson": {"lookAtTypeName": "bone"}})", -1},
        {0, R"({"firstPerson": {}})", -1},
        {0, R"({"firstPerson": {"lookAtTypeName": "blendShape"}, "blendShapeMaster": {
            "blendShapeGroups": [{"presetName": "lookleft", "binds": [{}]}]}})",
         -1},
        {0, R"({"firstPerson": {"lookAtTypeName": "BlendShape"}, "blendShapeMaster": {}})", -1},
        {0, R"({"firstPerson": {"lookAtTypeName": "BlendShape"}, "blendShapeMaster": {
            "blendShapeGroups": [{"name": "lookleft", "presetName": "unknown", "binds": [{}]},
                                 {"presetName": "lookleft", "binds": [{}], "materialValues": [{}]}]}})",
         2},
        {0, R"({"firstPerson": {"lookAtTypeName": "BlendShape"}, "blendShapeMaster": {
            "blendShapeGroups": [{"presetName": "lookleft", "binds": [{}]}]}})",
         1},
        {0, R"({"firstPerson": {"lookAtTypeName": "BlendShape"}, "blendShapeMaster": {
            "blendShapeGroups": [{"name": "lookleft", "binds": [{}]}]}})",
         -1},
    };
    for (const auto& expected : cases) {
        const auto root = ParseJsonText(expected.json);
        VrmInfo info;
        // No row expects 5, so a reader that leaves the field untouched instead of writing -1
        // fails here.
        info.lookAtMode = 5;
        // ReadLookAt gets the same info afterwards, so the expression data of the matching version
        // must already be in it.
        if (expected.version == 0)
            ReadBlendShapes(root, info);
        else
            ReadExpressions(root, info);
        ReadLookAt(root, expected.version, info);
        EXPECT_EQ(info.lookAtMode, expected.mode) << expected.json;
    }
}

} // namespace
} // namespace VRM
