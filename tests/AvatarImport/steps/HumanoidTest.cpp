/*
 * Checks the humanoid bone list, the name tables and the node constraints read from VRM JSON.
 * ReadHumanoid turns either version's layout into records of a bone name and a node number, and
 * SetHumanoidMatrices then uses that number to pick each bone's matrix from a node list. The node
 * numbers come out two higher than in the JSON, while ReadNodeConstraint leaves its source index
 * as the file has it. The constraint tests pass JSON text directly, without parsing it first.
 */
#include "VrmJson.h"

#include <steps/Names.h>
#include <steps/VrmReaders.h>

#include <gmock/gmock.h>

namespace VRM {
namespace {

using testing::ElementsAre;
using testing::Field;
using vornGfx::VRM::ConstraintAxis;
using vornGfx::VRM::ConstraintType;
using vornGfx::VRM::HumanoidInfo;
using vornTest::ParseJsonText;

// Matches one record by name and node and leaves its matrix unchecked, since ReadHumanoid is
// tested here before any matrices are set. The node is the shifted number, not the one written in
// the JSON.
auto Bone(const char* name, int32_t node)
{
    return testing::AllOf(Field(&HumanoidInfo::boneName, name), Field(&HumanoidInfo::node, node));
}

TEST(Humanoid, Vrm0ListsEveryEntryInFileOrder)
{
    const auto root = ParseJsonText(R"({"humanoid": {"humanBones": [
        {"bone": "spine", "node": 4}, {"bone": "hips", "node": 0}, {"node": 3}, {"bone": "neck"}]}})");
    // Each node is the file's index plus 2: 4 becomes 6 and 0 becomes 2. An entry without a node
    // counts as -1 and so gives 1, and one without a bone name stays in the list with an empty
    // name. Nothing is dropped or sorted for version 0.
    EXPECT_THAT(ReadHumanoid(root, 0),
                ElementsAre(Bone("spine", 6), Bone("hips", 2), Bone("", 5), Bone("neck", 1)));
}

TEST(Humanoid, Vrm1WalksTheTableWithItsNames)
{
    // Both thumb names of the table are read where a file has them; others are not.
    const auto root = ParseJsonText(R"({"humanoid": {"humanBones": {
        "head": {"node": -1}, "upperChest": {"node": 9}, "leftThumbMetacarpal": {"node": 7},
        "leftThumbDistal": {"node": 8}, "hips": {"node": 3}, "spine": {}, "Neck": {"node": 1},
        "chest": {"node": -2}}}})");
    // Only -1 means no node: -2 is kept, for the matrices to refuse.
    EXPECT_THAT(ReadHumanoid(root, 1),
                ElementsAre(Bone("hips", 5), Bone("chest", 0), Bone("leftThumbDistal", 10),
                            Bone("upperChest", 11)));
}

// The order of each table is the order of the records that a file gives.
TEST(Humanoid, NameTablesHoldEveryNameInOrder)
{
    // The comparison covers length and order, so adding, removing or moving a name fails here. The
    // elements are std::string_view, which compares the characters rather than the addresses of
    // the literals. Note that upperChest stands at the very end, after the fingers, and not beside
    // chest.
    EXPECT_THAT(HumanBoneNames,
                testing::ElementsAreArray<std::string_view>({"hips",
                                                             "leftUpperLeg",
                                                             "rightUpperLeg",
                                                             "leftLowerLeg",
                                                             "rightLowerLeg",
                                                             "leftFoot",
                                                             "rightFoot",
                                                             "spine",
                                                             "chest",
                                                             "neck",
                                                             "head",
                                                             "leftShoulder",
                                                             "rightShoulder",
                                                             "leftUpperArm",
                                                             "rightUpperArm",
                                                             "leftLowerArm",
                                                             "rightLowerArm",
                                                             "leftHand",
                                                             "rightHand",
                                                             "leftToes",
                                                             "rightToes",
                                                             "leftEye",
                                                             "rightEye",
                                                             "jaw",
                                                             "leftThumbProximal",
                                                             "leftThumbIntermediate",
                                                             "leftThumbDistal",
                                                             "leftIndexProximal",
                                                             "leftIndexIntermediate",
                                                             "leftIndexDistal",
                                                             "leftMiddleProximal",
                                                             "leftMiddleIntermediate",
                                                             "leftMiddleDistal",
                                                             "leftRingProximal",
                                                             "leftRingIntermediate",
                                                             "leftRingDistal",
                                                             "leftLittleProximal",
                                                             "leftLittleIntermediate",
                                                             "leftLittleDistal",
                                                             "rightThumbProximal",
                                                             "rightThumbIntermediate",
                                                             "rightThumbDistal",
                                                             "rightIndexProximal",
                                                             "rightIndexIntermediate",
                                                             "rightIndexDistal",
                                                             "rightMiddleProximal",
                                                             "rightMiddleIntermediate",
                                                             "rightMiddleDistal",
                                                             "rightRingProximal",
                                                             "rightRingIntermediate",
                                                             "rightRingDistal",
                                                             "rightLittleProximal",
                                                             "rightLittleIntermediate",
                                                             "rightLittleDistal",
                                                             "upperChest"}));
    // "custom" holds index 0, so the presets start at 1. Moving a name also changes the order in
    // which ReadExpressions lists its results.
    EXPECT_THAT(ExpressionPresetNames,
                testing::ElementsAreArray<std::string_view>(
                    {"custom", "happy", "angry", "sad", "relaxed", "surprised", "aa", "ih", "ou",
                     "ee", "oh", "blink", "blinkLeft", "blinkRight", "lookUp", "lookDown",
                     "lookLeft", "lookRight", "neutral"}));
}

TEST(Humanoid, NoHumanoidOrNoBonesGiveNone)
{
    // A missing humanoid object and one without humanBones both give an empty list in either
    // version, not an exception. The text is added to the message because one loop covers both.
    for (const char* text : {R"({})", R"({"humanoid": {}})"}) {
        EXPECT_TRUE(ReadHumanoid(ParseJsonText(text), 0).empty()) << text;
        EXPECT_TRUE(ReadHumanoid(ParseJsonText(text), 1).empty()) << text;
    }
}

TEST(Humanoid, BonesTakeTheirNodesLocalMatrixAndMustNameANode)
{
    // Element 12 holds the x translation, as the check on getTranslate below shows. A matrix that
    // differs from the identity makes it visible which list entry a bone took.
    vornMath::Matrix4 moved;
    moved.m[12] = 5;
    const vornMath::Matrix4 matrices[] = {moved, vornMath::Matrix4::identity(), moved};
    // A bone's node indexes the matrix list directly: node 2 takes the third entry, which is
    // moved, and node 1 takes the second, the identity. Counting from one would swap the results.
    std::vector<HumanoidInfo> bones = {{"hips", 2}, {"spine", 1}};
    SetHumanoidMatrices(bones, matrices);
    EXPECT_EQ(bones[0].matrix.getTranslate(), (vornMath::Vector3{5, 0, 0}));
    EXPECT_EQ(bones[1].matrix, vornMath::Matrix34::identity());

    // With three matrices the accepted nodes are 1 and 2. Node 3 is one past the end, and 0 is
    // refused although the list has an entry there. A file's node of -2 becomes 0 after the shift
    // in ReadHumanoid, so it ends in this failure.
    for (int32_t node : {3, 0, -1, -7}) {
        std::vector<HumanoidInfo> outside = {{"head", node}};
        // FailureOf runs the call and hands back its failure text. Comparing the end alone leaves
        // the start of the message open.
        EXPECT_THAT(vornTest::FailureOf([&] { SetHumanoidMatrices(outside, matrices); }),
                    testing::EndsWith("humanoid bone node in the node list"))
            << node;
    }
}

TEST(NodeConstraint, EachKindReadsItsMembers)
{
    // Each row gives the text and the full expected result. A known kind with missing members gets
    // source 0 and weight 0, while no known kind leaves source at -1. A weight written as a string
    // counts as 0, as in the second aim row. Where both aim and roll are present, roll wins with
    // source 6, although aim stands first. The last row is cut off in the middle and gives the
    // defaults instead of throwing.
    const struct {
        const char* json;
        ConstraintType type;
        int32_t source;
        float weight;
        ConstraintAxis axis;
    } cases[] = {
        {R"({"constraint": {"aim": {"source": 4, "aimAxis": "NegativeY", "weight": 0.5}}})",
         ConstraintType::Aim, 4, 0.5f, ConstraintAxis::NegativeY},
        {R"({"constraint": {"roll": {"source": 1, "rollAxis": "Z", "weight": 0.25}}})",
         ConstraintType::Roll, 1, 0.25f, ConstraintAxis::Z},
        // Names are exact, and a missing source is the file's first node.
        {R"({"constraint": {"roll": {"rollAxis": "x"}}})", ConstraintType::Roll, 0, 0,
         ConstraintAxis::None},
        {R"({"constraint": {"aim": {"source": 2, "aimAxis": "positiveX", "weight": "1"}}})",
         ConstraintType::Aim, 2, 0, ConstraintAxis::None},
        {R"({"constraint": {"rotation": {"source": 3, "weight": 0.75}}})", ConstraintType::Rotation,
         3, 0.75f, ConstraintAxis::None},
        {R"({"constraint": {"aim": {"weight": 0.5}}})", ConstraintType::Aim, 0, 0.5f,
         ConstraintAxis::None},
        {R"({"constraint": {"rotation": {}}})", ConstraintType::Rotation, 0, 0,
         ConstraintAxis::None},
        {R"({"constraint": {"aim": {"source": 5}, "roll": {"source": 6}}})", ConstraintType::Roll,
         6, 0, ConstraintAxis::None},
        // What is no constraint of a known kind keeps the defaults.
        {R"({"constraint": {"twist": {"source": 3}}})", ConstraintType::None, -1, 0,
         ConstraintAxis::None},
        {R"({"other": {}})", ConstraintType::None, -1, 0, ConstraintAxis::None},
        {R"({"constraint": )", ConstraintType::None, -1, 0, ConstraintAxis::None},
    };
    for (const auto& expected : cases) {
        // The node number is passed in by the caller and must come back unchanged, even when the
        // text holds no constraint.
        const auto constraint = ReadNodeConstraint(7, expected.json);
        EXPECT_EQ(constraint.node, 7) << expected.json;
        EXPECT_EQ(constraint.type, expected.type) << expected.json;
        EXPECT_EQ(constraint.source, expected.source) << expected.json;
        EXPECT_EQ(constraint.weight, expected.weight) << expected.json;
        EXPECT_EQ(constraint.axis, expected.axis) << expected.json;
    }
}

// Each name gives its own axis, and only in the table of its kind.
TEST(NodeConstraint, EachAxisNameGivesItsOwnAxis)
{
    // The rows cross the kinds on purpose: "PositiveX" under roll and "X" under aim both give
    // None, as does the incomplete "Negative".
    const struct {
        const char* kind;
        const char* name;
        ConstraintAxis axis;
    } axes[] = {
        {"roll", "X", ConstraintAxis::X},
        {"roll", "Y", ConstraintAxis::Y},
        {"roll", "Z", ConstraintAxis::Z},
        {"roll", "PositiveX", ConstraintAxis::None},
        {"aim", "PositiveX", ConstraintAxis::PositiveX},
        {"aim", "PositiveY", ConstraintAxis::PositiveY},
        {"aim", "PositiveZ", ConstraintAxis::PositiveZ},
        {"aim", "NegativeX", ConstraintAxis::NegativeX},
        {"aim", "NegativeY", ConstraintAxis::NegativeY},
        {"aim", "NegativeZ", ConstraintAxis::NegativeZ},
        {"aim", "Negative", ConstraintAxis::None},
        {"aim", "X", ConstraintAxis::None},
    };
    for (const auto& expected : axes) {
        // A std::string is needed here, because a literal and a const char pointer cannot be
        // joined with a plus sign.
        const std::string kind = expected.kind;
        // The kind is used twice, as the object's key and as the prefix of the axis key. For roll
        // and X the text becomes {"constraint": {"roll": {"rollAxis": "X"}}}.
        const std::string json = R"({"constraint": {")" + kind + R"(": {")" + kind + R"(Axis": ")" +
                                 expected.name + R"("}}})";
        EXPECT_EQ(ReadNodeConstraint(0, json).axis, expected.axis) << json;
    }
}

} // namespace
} // namespace VRM
