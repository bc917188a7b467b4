#pragma once

#include "GpuBlocks.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/Geometry.h>

#include <span>

// Where the translation hands the geometry lists on. The OpenGL 4.4 driver reserves a sub-list for
// each list while it translates, and fills them all afterwards on the host's workers; the
// compatibility driver writes each list's draws in place.
namespace vornGfx {

// One geometry-list command of the OpenGL 4.4 driver, whose records go into `subList`, to which an
// IC_EXECUTE_LIST record of the frame's list already points.
struct GeometryBatch {
    InternalCommandList* subList;
    const GeometryListCommand* command;
    GameView* view; // The translation's current view when the command was met.
    uint64_t instanceCount;
};

// Whether the list's geometry has no indices or indices of a type that the executor knows. One of
// another type is reported, and its list is left out whole: no record, no block and no draw count.
bool hasKnownIndexType(const GeometryListCommand& command);

// Writes the blocks and the draw records of every batch. Returns when all are complete.
void drawGeometriesParallel(std::span<GeometryBatch> batches, ActiveLightLists& activeLightLists);

// Appends one draw for each instance, lit by the lights that the view's light lists hold, and
// counts them in `drawCount`.
void emitInstanceDraws(InternalCommandList& list, std::span<GeometryInstance* const> instances,
                       const ActiveLightLists& activeLightLists, uint32_t& drawCount);

} // namespace vornGfx
