#pragma once

#include <vornCore/Math.h>

// The moving objects that the drawing benchmarks draw, through the backend and through the plain
// loop alike: tiny triangles over a tiny target, so that a frame costs what the CPU does for each
// object and next to nothing of the rasteriser.
namespace vornBench {

// The side of the square target, in pixels.
constexpr int kTargetSize = 64;
// Half the side of a triangle, in clip space: a fifth of a pixel's area.
constexpr float kHalfSide = 0.01f;
constexpr float kTriangle[] = {-kHalfSide, -kHalfSide, 0,         kHalfSide, -kHalfSide,
                               0,          0,          kHalfSide, 0};
constexpr vornGfx::Color kBackground = {0, 0, 0, 1};

// Where object `index` of `count` stands in `frame`: each circles its own place on a grid over
// the target and turns as it goes.
vornMath::Matrix34 motion(int index, int count, int frame);

// Never the background's.
vornGfx::Color colorOf(int index);

} // namespace vornBench
