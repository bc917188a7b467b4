#include "GeometryDraws.h"

namespace vornGfx {

// Geometry draws are not generated yet: a batch's sub-list stays empty, and the compatibility
// driver draws no instance.

void drawGeometriesParallel(std::span<GeometryBatch>, ActiveLightLists&) {}

void emitInstanceDraws(InternalCommandList&, std::span<GeometryInstance* const>, uint32_t&) {}

} // namespace vornGfx
