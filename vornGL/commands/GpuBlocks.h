#pragma once

#include "InternalCommand.h"

#include "resources/StreamingBuffer.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Lights.h>

#include <map>

// The per-frame blocks that the screen and immediate draws, and the light lists, write into the
// streaming buffers. The OpenGL 4.4 driver binds each stream whole and has the shaders index it;
// the compatibility driver binds each block at its own offset.
namespace vornGfx {

using ActiveLightLists = std::map<int32_t, LocalLight::List>;

constexpr uint64_t kJointEntrySize = sizeof(vornMath::Matrix34);
static_assert(kJointEntrySize == 48);

// The 16-byte record by which a shader finds an instance's blocks.
struct InstancingRecord {
    int32_t instanceBlock = 0;
    int32_t jointBlock = 0;
    int32_t materialBlock = 0;
    int32_t morphBlock = 0;
};
static_assert(sizeof(InstancingRecord) == 16 && offsetof(InstancingRecord, materialBlock) == 8);

// Both give 0 for a count or a size of 0, and 0 when the stream is full; `destination` is then
// null. With storage blocks the result is the index of the first entry, with uniform blocks the
// byte offset.
int32_t allocJointBlocks(UniformStorageType storage, uint32_t count, std::byte*& destination);
int32_t allocMaterialBlock(UniformStorageType storage, uint64_t size, std::byte*& destination);
// The same within a run of allocations on the joint or the material stream.
int32_t allocJointBlocks(StreamingBuffer::Run& joints, UniformStorageType storage, uint32_t count,
                         std::byte*& destination);
int32_t allocMaterialBlock(StreamingBuffer::Run& materials, UniformStorageType storage,
                           uint64_t size, std::byte*& destination);

// The streams' ranges and the instancing record of one draw, for the OpenGL 4.4 driver.
void emitSingleDrawBlocks(InternalCommandList& list, int32_t materialIndex, int32_t jointIndex);

// Binds the active local lights of the view at binding 4, as many as a block holds.
void emitLightListBlock(InternalCommandList& list, const LightView& view,
                        ActiveLightLists& activeLightLists);

// Appends a block range of the current half of a binding's stream.
void emitStreamRange(InternalCommandList& list, int32_t binding, uint64_t offset, uint64_t size);

} // namespace vornGfx
