#pragma once

#include <cstddef>
#include <string>

// Frames of many small moving objects, drawn by the backend as a host sends them and by the loops
// that one would write without it, on the same OpenGL in the same process.
namespace vornBench {

// Registers the drawing benchmarks: "draw/plain", "draw/ideal", "draw/instanced",
// "draw/instanced/sync", "draw/distinct", "draw/distinct/sync" and "draw/instanced/100000", each
// timed per frame. False, with a line on standard error, when the backend has no usable OpenGL.
bool registerDrawingBenchmarks();

// What the frames were drawn on.
std::string drawingRenderer();

// Ends the backend, after the last benchmark, and returns the number of vornAlloc blocks that it
// left behind.
size_t stopDrawing();

} // namespace vornBench
