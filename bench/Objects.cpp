/*
 * Places and colours each object by arithmetic on its arguments alone, so loops asked for the same
 * frame draw the same objects.
 */
#include "Objects.h"

#include <cmath>

namespace vornBench {

using vornMath::Matrix34;

Matrix34 motion(int index, int count, int frame)
{
    // The smallest square grid that holds all: 10 objects give side 4 and cells 0.5 wide.
    const int side = int(std::ceil(std::sqrt(float(count))));
    const float cell = 2.0f / float(side);
    const float phase = float(frame) * 0.05f + float(index) * 0.7f;
    const float x = -1 + (float(index % side) + 0.5f) * cell + 0.3f * cell * std::cos(phase);
    const float y = -1 + (float(index / side) + 0.5f) * cell + 0.3f * cell * std::sin(phase);
    return Matrix34::translate({x, y, 0}) *
           Matrix34::rotate({0, 0, std::sin(phase / 2), std::cos(phase / 2)});
}

vornGfx::Color colorOf(int index)
{
    // The three cycles together repeat a colour only after 7 * 11 * 13 = 1001 objects.
    return {0.2f + 0.8f * float(index % 7) / 6, 0.2f + 0.8f * float(index % 11) / 10,
            0.2f + 0.8f * float(index % 13) / 12, 1};
}

} // namespace vornBench
