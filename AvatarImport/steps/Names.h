#pragma once

#include <array>
#include <string_view>

namespace VRM {

// The humanoid bones that a VRM 1.0 file is searched for, in the order of the records they give.
// They carry the VRM 0.x names: a VRM 1.0 thumb's first bone, "leftThumbMetacarpal", is not among
// them, and its "leftThumbProximal" and "leftThumbDistal" are read under those names.
extern const std::array<std::string_view, 55> HumanBoneNames;

// The preset expressions of a VRM 1.0 file, in the order of the records they give.
extern const std::array<std::string_view, 19> ExpressionPresetNames;

} // namespace VRM
