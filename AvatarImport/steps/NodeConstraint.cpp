/*
 * Turns the JSON text of one node's constraint into a ConstraintInfo: its kind, source node,
 * weight and, for roll and aim, an axis. The member function only forwards to the reader in the
 * VRM namespace, which tries the kinds in a fixed order and looks up axis names in two tables.
 * Text that does not parse, or that holds no constraint, gives a record with only the node set.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {
namespace {

using vornGfx::VRM::ConstraintAxis;
using vornGfx::VRM::ConstraintInfo;
using vornGfx::VRM::ConstraintType;

struct AxisName {
    std::string_view name;
    ConstraintAxis axis;
};

constexpr AxisName kRollAxes[] = {
    {"X", ConstraintAxis::X},
    {"Y", ConstraintAxis::Y},
    {"Z", ConstraintAxis::Z},
};

// Aim axes carry a sign and roll axes do not, so the tables are kept apart: "X" is unknown for an
// aim, and "PositiveX" for a roll.
constexpr AxisName kAimAxes[] = {
    {"PositiveX", ConstraintAxis::PositiveX}, {"PositiveY", ConstraintAxis::PositiveY},
    {"PositiveZ", ConstraintAxis::PositiveZ}, {"NegativeX", ConstraintAxis::NegativeX},
    {"NegativeY", ConstraintAxis::NegativeY}, {"NegativeZ", ConstraintAxis::NegativeZ},
};

// Names are compared exactly: "x" is no roll axis. An unknown name leaves the axis as it is.
void ReadAxis(std::span<const AxisName> axes, const std::string& name, ConstraintAxis& axis)
{
    // The names within a table differ, so at most one entry matches and the loop needs no early
    // exit.
    for (const AxisName& entry : axes) {
        if (entry.name == name)
            axis = entry.axis;
    }
}

} // namespace

ConstraintInfo ReadNodeConstraint(int32_t node, std::string_view json)
{
    ConstraintInfo constraint;
    // Set before any parsing, so that the early returns below still say which node the record
    // belongs to.
    constraint.node = node;

    rapidjson::Document document;
    if (!ParseJson(document, json))
        return constraint;
    const JsonValue* kinds = FindJsonMember(document, "constraint");
    if (!kinds)
        return constraint;

    // A constraint of several kinds is the first of roll, aim and rotation.
    if (const JsonValue* roll = FindJsonMember(*kinds, "roll")) {
        constraint.type = ConstraintType::Roll;
        constraint.source = GetJsonInt(*roll, "source", 0);
        constraint.weight = GetJsonFloat(*roll, "weight", 0);
        ReadAxis(kRollAxes, GetJsonString(*roll, "rollAxis"), constraint.axis);
    } else if (const JsonValue* aim = FindJsonMember(*kinds, "aim")) {
        constraint.type = ConstraintType::Aim;
        constraint.source = GetJsonInt(*aim, "source", 0);
        constraint.weight = GetJsonFloat(*aim, "weight", 0);
        ReadAxis(kAimAxes, GetJsonString(*aim, "aimAxis"), constraint.axis);
    } else if (const JsonValue* rotation = FindJsonMember(*kinds, "rotation")) {
        // A rotation constraint has no axis to read, so the axis keeps its initial value.
        constraint.type = ConstraintType::Rotation;
        constraint.source = GetJsonInt(*rotation, "source", 0);
        constraint.weight = GetJsonFloat(*rotation, "weight", 0);
    }
    return constraint;
}

} // namespace VRM

vornGfx::VRM::ConstraintInfo ImportContext::ReadNodeConstraint(int32_t nodeIndex,
                                                               const std::string& json)
{
    // The VRM:: prefix matters: without it the name would find this member function, which would
    // then call itself without end.
    return VRM::ReadNodeConstraint(nodeIndex, json);
}
