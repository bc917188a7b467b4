#pragma once

#include <cstdint>
#include <vector>

// The scene that vornhost draws when it is given no files of its own: a small figure and an effect,
// made here as real files, so that they are read by the same two loaders as any other.
namespace vornhost {

using Bytes = std::vector<uint8_t>;

// A VRM 1.0 avatar: a textured figure of boxes, skinned to five joints whose pose lowers its arms
// from the pose it was modelled in, with the morph target "wide" that widens its head.
Bytes makeFigureFile();

// A particle effect of orange sparks that rise and fan out.
Bytes makeSparksFile();

} // namespace vornhost
