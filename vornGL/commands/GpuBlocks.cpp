/*
 * Reserves space in the block streams and appends the records that bind it. For a single draw, the
 * joint and material blocks are allocated first; the caller fills them through `destination` and
 * passes the returned indices to emitSingleDrawBlocks(), which stores them in the instancing
 * record. The storage type decides whether a result is an index or a byte offset. Lights take
 * their own path: they are listed for the view, cut to one block, bound and then copied.
 */
#include "GpuBlocks.h"

#include "resources/DriverBuffers.h"

#include <cstring>
#include <new>

namespace vornGfx {
namespace {

// The shaders take a light's colour multiplied by this.
constexpr float kLightIntensityFactor = 3.1415925f;

uint64_t roundUp16(uint64_t size)
{
    return (size + 15) / 16 * 16;
}

} // namespace

void emitStreamRange(InternalCommandList& list, int32_t binding, uint64_t offset, uint64_t size)
{
    if (auto* record = appendRecord<SetBlockRangeRecord>(list)) {
        record->binding = binding;
        record->buffer = holdRef(getStreamingBlockBuffer(binding));
        record->offset = offset;
        record->size = size;
    }
}

int32_t allocJointBlocks(UniformStorageType storage, uint32_t count, std::byte*& destination)
{
    StreamingBuffer::Run joints(blockStreamAt(kJointBinding));
    return allocJointBlocks(joints, storage, count, destination);
}

int32_t allocJointBlocks(StreamingBuffer::Run& joints, UniformStorageType storage, uint32_t count,
                         std::byte*& destination)
{
    destination = nullptr;
    if (count == 0)
        return 0;
    const bool isStorage = describeDriver(storage).bindsStreamsWhole;
    // A joint index times the entry's size is its byte offset, so entries never straddle it.
    const uint64_t alignment = isStorage ? kJointEntrySize : uint64_t(blockOffsetAlignment);
    if (alignment == 0)
        return 0;
    const auto allocation = joints.allocate(count * kJointEntrySize, alignment);
    destination = allocation.pointer;
    // With storage blocks, byte offset 96 is entry 96 / 48 = 2. A result of 0 may also be the real
    // first entry, so success shows in `destination`, not here.
    return int32_t(isStorage ? allocation.offset / kJointEntrySize : allocation.offset);
}

int32_t allocMaterialBlock(UniformStorageType storage, uint64_t size, std::byte*& destination)
{
    StreamingBuffer::Run materials(blockStreamAt(kUserMaterialBinding));
    return allocMaterialBlock(materials, storage, size, destination);
}

int32_t allocMaterialBlock(StreamingBuffer::Run& materials, UniformStorageType storage,
                           uint64_t size, std::byte*& destination)
{
    destination = nullptr;
    if (size == 0)
        return 0;
    const bool isStorage = describeDriver(storage).bindsStreamsWhole;
    // Aligned to its own rounded size, a block's index times that size is its byte offset, and a
    // shader indexes the open array of its own structure.
    const uint64_t rounded = roundUp16(size);
    const uint64_t alignment = isStorage ? rounded : uint64_t(blockOffsetAlignment);
    if (alignment == 0)
        return 0;
    const auto allocation = materials.allocate(rounded, alignment);
    destination = allocation.pointer;
    // A 40-byte block takes 48 bytes, so with storage blocks one at offset 144 has index 144 / 48
    // = 3.
    return int32_t(isStorage ? allocation.offset / rounded : allocation.offset);
}

void emitSingleDrawBlocks(InternalCommandList& list, int32_t materialIndex, int32_t jointIndex)
{
    // Each range starts at byte 0, so indices count from the start of the stream, and ends at what
    // is used now: blocks allocated later lie outside it.
    for (const BlockBinding binding :
         {kUserMaterialBinding, kJointBinding, kMorphBinding, kInstanceBinding})
        emitStreamRange(list, binding, 0, blockStreamAt(binding).getUsed());

    const auto allocation = blockStreamAt(kInstancingBinding)
                                .allocate(sizeof(InstancingRecord), uint64_t(blockOffsetAlignment));
    emitStreamRange(list, kInstancingBinding, allocation.offset, sizeof(InstancingRecord));
    if (allocation) {
        // The fields run instance, joint, material, morph, so the joint index goes before the
        // material index, unlike in the parameters.
        const InstancingRecord record = {0, jointIndex, materialIndex, 0};
        std::memcpy(allocation.pointer, &record, sizeof record);
    }
}

void emitLightListBlock(InternalCommandList& list, const LightView& view,
                        ActiveLightLists& activeLightLists)
{
    LocalLight::List* active = nullptr;
    try {
        // operator[] inserts an empty list for a new key and may itself throw, in which case
        // `active` is still null in the handler.
        active = &activeLightLists[view.lightSetKey];
        LocalLight::makeActiveLightList(view.lightSetKey, view.volume, *active);
    } catch (const std::bad_alloc&) {
        // Lights that cannot be listed light nothing this frame, as if none reached the view.
        if (active)
            active->clear();
        return;
    }
    const LocalLight::List& lights = *active;

    // Lights beyond one block are dropped from the end: a limit of 16384 bytes and records of 96
    // would keep 170.
    const int32_t count =
        std::min(int32_t(lights.size()), maxBlockSize / int32_t(sizeof(LOCALLIGHT)));
    if (count < 1 || blockOffsetAlignment == 0)
        return;
    const auto allocation =
        blockStreamAt(kLightBinding)
            .allocate(count * sizeof(LOCALLIGHT), uint64_t(blockOffsetAlignment));
    if (!allocation)
        return;
    // The record stores just the range, so the bytes can be filled afterwards, as long as that
    // happens before the list is executed.
    emitStreamRange(list, kLightBinding, allocation.offset, count * sizeof(LOCALLIGHT));

    for (int32_t index = 0; index < count; ++index) {
        LOCALLIGHT record;
        lights[index]->copyUniform(record);
        // Scales the copy, so the light keeps its own colour and the factor does not build up from
        // frame to frame.
        record.color = record.color * kLightIntensityFactor;
        std::memcpy(allocation.pointer + index * sizeof(LOCALLIGHT), &record, sizeof record);
    }
}

} // namespace vornGfx
