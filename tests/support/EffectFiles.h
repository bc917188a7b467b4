#pragma once

#include "support/MemoryFS.h"

#include <array>
#include <string>
#include <vector>

// Builders of the particle runtime's files, as its README describes them.
namespace vornTest {

enum EmitterFlags : uint32_t {
    kDrawsModel = 1,
    kAdditive = 2,
    kTintsBackground = 4,
    kFollowsTarget = 8,
};

struct EmitterSpec {
    uint32_t count = 1;
    float interval = 0;
    float life = 60;
    float speed = 0;
    float size = 1;
    std::array<float, 4> color = {1, 1, 1, 1};
    std::array<float, 3> direction = {0, 1, 0};
    float spread = 0;
    float fadeDistance = 0;
    uint32_t flags = 0;
    std::string texture, model, material;
};

Bytes effectFile(const std::vector<EmitterSpec>& emitters, uint32_t version = 1710);
// A square of side 1 in the xy plane, around the origin.
Bytes squareModelFile();
Bytes materialFile(std::array<float, 4> color, uint32_t version = 1710);
// A PNG of one colour, given as RGBA8.
Bytes pngFile(int width, int height, std::array<uint8_t, 4> color);

} // namespace vornTest
