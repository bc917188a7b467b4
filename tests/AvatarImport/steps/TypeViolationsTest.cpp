/*
 * Runs the avatar import's readers on hand-written JSON in which a value has the wrong type, and
 * checks which rule stops them. A table row names a reader, a JSON text and the expected rule;
 * Violation runs that reader on the text and hands back the message of the exception it throws, or
 * "no failure". The readers are called directly, without building a whole avatar file, so a
 * failing row points at one of them. Rows pass nothing on to each other, and their order does not
 * matter.
 */
#include "VrmJson.h"

#include "AvatarImport.h"

#include "support/HostTest.h"

#include <steps/VrmReaders.h>

namespace VRM {
namespace {

// Picks the reader that Violation runs. Humanoid0 and Humanoid1 lead to the same function, as do
// LookAt0 and LookAt1; the pairs differ in the 0 or 1 that is passed along. A new value needs its
// own case in Violation: without one nothing is called, and the result is "no failure".
enum class Reader {
    Humanoid0,
    Humanoid1,
    Constraint,
    Vrm0Springs,
    Vrm1Springs,
    Vrm0Materials,
    Vrm1Materials,
    BlendShapes,
    Expressions,
    LookAt0,
    LookAt1
};

// Reads the text as the reader's part of a file, and tells which rule of the file failed.
std::string Violation(Reader reader, const char* json)
{
    // The targets are made anew for each call, so a row cannot see what an earlier one filled in.
    // Their contents are dropped at the end; the result is the failure's text alone.
    vornGfx::VRM::VrmInfo info;
    vornGfx::VRM::VRM10MToonParams params;
    UnbackedMemoryBudget budget;
    // The parse happens inside the call as well. ParseJsonText records a test failure for a text
    // that does not parse, but still returns its document, so the reader runs on it anyway.
    return vornTest::FailureOf([&] {
        switch (reader) {
        case Reader::Humanoid0:
            ReadHumanoid(vornTest::ParseJsonText(json), 0);
            break;
        case Reader::Humanoid1:
            ReadHumanoid(vornTest::ParseJsonText(json), 1);
            break;
        case Reader::Constraint:
            // This reader takes the text itself, as ReadSpringBones and ReadMToonExtension do, so
            // the check in ParseJsonText does not cover their rows.
            ReadNodeConstraint(0, json);
            break;
        case Reader::Vrm0Springs:
            ReadSecondaryAnimation(vornTest::ParseJsonText(json), info);
            break;
        case Reader::Vrm1Springs:
            ReadSpringBones(json, info, budget);
            break;
        case Reader::Vrm0Materials:
            ReadMaterialProperties(vornTest::ParseJsonText(json), info);
            break;
        case Reader::Vrm1Materials:
            ReadMToonExtension(json, params);
            break;
        case Reader::BlendShapes:
            ReadBlendShapes(vornTest::ParseJsonText(json), info);
            break;
        case Reader::Expressions:
            ReadExpressions(vornTest::ParseJsonText(json), info);
            break;
        case Reader::LookAt0:
            ReadLookAt(vornTest::ParseJsonText(json), 0, info);
            break;
        case Reader::LookAt1:
            ReadLookAt(vornTest::ParseJsonText(json), 1, info);
            break;
        }
    });
}

class TypeViolations : public vornTest::HostTest {};

TEST_F(TypeViolations, FailTheLoadWithTheRuleTheyBreak)
{
    // The comparison takes the whole message. The array rule therefore includes the site in front
    // of its check, while the object and number rules are the bare check.
    constexpr const char* kObject = "IsObject()";
    constexpr const char* kArray = "AvatarImport(1891): HasJsonArray(value, id)";
    constexpr const char* kNumber = "IsNumber()";
    // Rows follow the order of the Reader values. A shape that one version needs can break the
    // other: humanBones as {} fails the array rule for Humanoid0, and as [] it fails the object
    // rule for Humanoid1.
    const struct {
        Reader reader;
        const char* json;
        const char* rule;
    } cases[] = {
        {Reader::Humanoid0, R"({"humanoid": 1})", kObject},
        {Reader::Humanoid0, R"({"humanoid": {"humanBones": {}}})", kArray},
        {Reader::Humanoid0, R"({"humanoid": {"humanBones": [1]}})", kObject},
        {Reader::Humanoid1, R"({"humanoid": {"humanBones": []}})", kObject},
        {Reader::Humanoid1, R"({"humanoid": {"humanBones": {"hips": 3}}})", kObject},
        {Reader::Constraint, R"({"constraint": []})", kObject},
        {Reader::Constraint, R"({"constraint": {"aim": 1}})", kObject},
        {Reader::Vrm0Springs, R"({"secondaryAnimation": []})", kObject},
        {Reader::Vrm0Springs, R"({"secondaryAnimation": {"boneGroups": {}}})", kArray},
        {Reader::Vrm0Springs, R"({"secondaryAnimation": {"boneGroups": [1]}})", kObject},
        {Reader::Vrm0Springs, R"({"secondaryAnimation": {"boneGroups": [{"gravityDir": [0, 1]}]}})",
         kObject},
        {Reader::Vrm0Springs, R"({"secondaryAnimation": {"boneGroups": [], "colliderGroups": {}}})",
         kArray},
        {Reader::Vrm0Springs,
         R"({"secondaryAnimation": {"boneGroups": [], "colliderGroups": [{"colliders": [1]}]}})",
         kObject},
        {Reader::Vrm1Springs, R"({"colliders": [{"shape": []}]})", kObject},
        {Reader::Vrm1Springs, R"({"colliders": [{"shape": {"sphere": {"offset": ["a"]}}}]})",
         kNumber},
        {Reader::Vrm0Materials, R"({"materialProperties": {}})", kArray},
        {Reader::Vrm0Materials, R"({"materialProperties": [1]})", kObject},
        {Reader::Vrm0Materials, R"({"materialProperties": [{"floatProperties": []}]})", kObject},
        {Reader::Vrm0Materials, R"({"materialProperties": [{"vectorProperties": 1}]})", kObject},
        {Reader::Vrm0Materials, R"({"materialProperties": [{"textureProperties": "a"}]})", kObject},
        {Reader::Vrm0Materials,
         R"({"materialProperties": [{"vectorProperties": {"_Color": [1, "a"]}}]})", kNumber},
        {Reader::Vrm1Materials, R"({"shadeMultiplyTexture": 1})", kObject},
        {Reader::Vrm1Materials, R"({"matcapTexture": {"extensions": []}})", kObject},
        {Reader::Vrm1Materials,
         R"({"matcapTexture": {"extensions": {"KHR_texture_transform": 1}}})", kObject},
        {Reader::Vrm1Materials, R"({"matcapFactor": [1, "a"]})", kNumber},
        {Reader::BlendShapes, R"({"blendShapeMaster": 1})", kObject},
        {Reader::BlendShapes, R"({"blendShapeMaster": {"blendShapeGroups": {}}})", kArray},
        {Reader::BlendShapes, R"({"blendShapeMaster": {"blendShapeGroups": [1]}})", kObject},
        {Reader::BlendShapes, R"({"blendShapeMaster": {"blendShapeGroups": [{"binds": [1]}]}})",
         kObject},
        {Reader::BlendShapes, R"({"blendShapeMaster": {"blendShapeGroups": [
            {"materialValues": [{"targetValue": [null]}]}]}})",
         kNumber},
        {Reader::Expressions, R"({"expressions": 1})", kObject},
        {Reader::Expressions, R"({"expressions": {"preset": []}})", kObject},
        {Reader::Expressions, R"({"expressions": {"preset": {"happy": 1}}})", kObject},
        {Reader::Expressions, R"({"expressions": {"preset": {"happy": {"morphTargetBinds": {}}}}})",
         kArray},
        {Reader::Expressions,
         R"({"expressions": {"preset": {"aa": {"textureTransformBinds": [1]}}}})", kObject},
        {Reader::Expressions,
         R"({"expressions": {"preset": {"aa": {"textureTransformBinds": [{"scale": [true]}]}}}})",
         kNumber},
        {Reader::LookAt0, R"({"firstPerson": []})", kObject},
        {Reader::LookAt1, R"({"lookAt": 1})", kObject},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the printed JSON tells which row
    // it was. A reader that accepts its text yields "no failure", which equals none of the three
    // rules, so a check that has gone missing shows up too.
    for (const auto& expected : cases)
        EXPECT_EQ(Violation(expected.reader, expected.json), expected.rule) << expected.json;
}

} // namespace
} // namespace VRM
