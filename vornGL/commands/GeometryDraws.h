#pragma once

#include "GpuBlocks.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/Geometry.h>

#include <span>

// Where the translation hands the geometry lists on, and what the two drivers' ways of drawing
// them share. The two ways differ only so:
//
//                     OpenGL 4.4                          compatibility
//                     (ParallelGeometryDraws.cpp)         (PerInstanceDraws.cpp)
//   when              after the view, on the workers      in place, on the main thread
//   draws             one instanced draw for each list    one draw for each instance
//   blocks            each stream bound whole; a draw     each block bound at its own offset;
//                     finds its blocks by index through   every instancing record is zero
//                     its instancing record
//   joints            written for each instance           written once for each skin controller
//   morph weights     written                             not written: a block of zeros is bound
//   instance block    400 bytes                           784 bytes
namespace vornGfx {

// One geometry-list command of the OpenGL 4.4 driver, whose records go into `subList`, to which an
// IC_EXECUTE_LIST record of the frame's list already points.
struct GeometryBatch {
    InternalCommandList* subList;
    const GeometryListCommand* command;
    GameView* view; // The translation's current view when the command was met.
    uint64_t instanceCount;
};

// Writes the blocks and the draw records of every batch. Returns when all are complete.
void drawGeometriesParallel(std::span<GeometryBatch> batches, ActiveLightLists& activeLightLists);

// Appends one draw for each instance, lit by the lights that the view's light lists hold, and
// counts them in `drawCount`.
void emitInstanceDraws(InternalCommandList& list, std::span<GeometryInstance* const> instances,
                       const ActiveLightLists& activeLightLists, uint32_t& drawCount);

// Shared by both ways ----------------------------------------------------------------------------

// A geometry whose buffers are missing or not ready waits for a later frame.
bool isDrawable(const Geometry* geometry);

// Whether the list's geometry has no indices or indices of a type that the executor knows. One of
// another type is reported, and its list is left out whole: no record, no block and no draw count.
bool hasKnownIndexType(const GeometryListCommand& command);

uint64_t getUserBlockSize(const MaterialInstance& materialInstance);
void copyUserValues(MaterialInstance& materialInstance, uint64_t size);
size_t getMorphTargetCount(const GeometryInstance& instance);

// The one joint of a geometry that no skin moves.
vornMath::Matrix34 getRigidJoint(const GeometryInstance& instance);

// Binding 7, with the morph deltas that the hint describes.
void emitHintBlock(InternalCommandList& list, const GeometryInstance& instance);

// Draws `instanceCount` instances of the first one's geometry, which isDrawable() has accepted.
void emitGeometryDraw(InternalCommandList& list, GeometryInstance& first, uint32_t instanceCount);

} // namespace vornGfx
