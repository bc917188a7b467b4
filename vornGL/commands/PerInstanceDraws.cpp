#include "GeometryBlocks.h"
#include "GeometryDraws.h"

#include "resources/DriverBuffers.h"

#include <vornCore/Model.h>

#include <cstring>

// The compatibility driver's geometry lists: one draw for each instance, written in the command's
// place on the main thread.
namespace vornGfx {
namespace {

using vornMath::Matrix34;

// A uniform range that would run past the end of its stream's buffer ends there.
void emitUniformRange(InternalCommandList& list, BlockBinding binding, uint64_t offset,
                      uint64_t size)
{
    const uint64_t capacity = blockStreamAt(binding).getCapacity();
    emitStreamRange(list, binding, offset,
                    offset < capacity ? std::min(size, capacity - offset) : 0);
}

uint64_t allocUniformBlock(StreamingBuffer& stream, uint64_t size, std::byte*& destination)
{
    const auto block = stream.allocate(size, uint64_t(blockOffsetAlignment));
    destination = block.pointer;
    return block.offset;
}

// The offset of the instance's block, written when the instance first needs it.
int32_t assignInstanceBlock(GeometryInstance& instance, const ActiveLightLists& lights)
{
    GeometryInstance::DriverState& state = instance.driver;
    if (state.instanceBlockIndex == kUnassignedBlock) {
        std::byte* destination = nullptr;
        state.instanceBlockIndex = int32_t(allocUniformBlock(
            blockStreamAt(kInstanceBinding), sizeof(UniformInstanceBlock), destination));
        writeInstanceBlock<UniformInstanceBlock>(instance, destination, lights);
    }
    return state.instanceBlockIndex;
}

// The offset of the instance's joint entries. Instances of one skin controller share them.
int32_t assignJointBlock(GeometryInstance& instance)
{
    GeometryInstance::DriverState& state = instance.driver;
    if (state.jointBlockIndex != kUnassignedBlock)
        return state.jointBlockIndex;
    SkinController* skin = instance.getSkinController();
    if (!skin) {
        std::byte* destination = nullptr;
        state.jointBlockIndex =
            int32_t(allocUniformBlock(blockStreamAt(kJointBinding), kJointEntrySize, destination));
        if (destination) {
            const Matrix34 joint = getRigidJoint(instance);
            std::memcpy(destination, &joint, sizeof joint);
        }
        return state.jointBlockIndex;
    }
    if (skin->jointBlockOffset == kUnassignedBlock) {
        std::byte* destination = nullptr;
        skin->jointBlockOffset =
            allocJointBlocks(kOgl33Driver.storage, skin->getJointCount(), destination);
        if (destination)
            skin->getJointMatrices(reinterpret_cast<Matrix34*>(destination));
    }
    return state.jointBlockIndex = skin->jointBlockOffset;
}

int32_t assignMaterialBlock(MaterialInstance& materialInstance)
{
    if (materialInstance.blockIndex == kUnassignedBlock) {
        const uint64_t size = getUserBlockSize(materialInstance);
        materialInstance.blockIndex = size == 0 ? 0
                                                : allocMaterialBlock(kOgl33Driver.storage, size,
                                                                     materialInstance.destination);
        if (size != 0 && materialInstance.destination)
            copyUserValues(materialInstance, size);
    }
    return materialInstance.blockIndex;
}

// The ranges of one instance's blocks, each at its own offset.
void emitInstanceBlocks(InternalCommandList& list, GeometryInstance& instance,
                        const ActiveLightLists& lights)
{
    emitHintBlock(list, instance);
    std::byte* record = nullptr;
    const uint64_t recordOffset =
        allocUniformBlock(blockStreamAt(kInstancingBinding), sizeof(InstancingRecord), record);

    const SkinController* skin = instance.getSkinController();
    const uint64_t jointCount = skin ? skin->getJointCount() : 1;
    emitUniformRange(list, kJointBinding, uint64_t(assignJointBlock(instance)),
                     jointCount * kJointEntrySize);
    emitUniformRange(list, kInstanceBinding, uint64_t(assignInstanceBlock(instance, lights)),
                     sizeof(UniformInstanceBlock));
    emitUniformRange(list, kUserMaterialBinding,
                     uint64_t(assignMaterialBlock(instance.getMaterialInstance())),
                     kUniformUserBlockSize);
    // Nobody writes weights into this stream, so its start holds the zeros of a mesh at rest.
    emitUniformRange(list, kMorphBinding, 0, kRestingMorphBlockSize);
    emitUniformRange(list, kInstancingBinding, recordOffset, sizeof(InstancingRecord));
    if (record)
        std::memset(record, 0, sizeof(InstancingRecord));
}

} // namespace

void emitInstanceDraws(InternalCommandList& list, std::span<GeometryInstance* const> instances,
                       const ActiveLightLists& activeLightLists, uint32_t& drawCount)
{
    if (instances.empty() || !isDrawable(instances.front()->getGeometry()))
        return;
    for (GeometryInstance* instance : instances) {
        emitInstanceBlocks(list, *instance, activeLightLists);
        emitGeometryDraw(list, *instances.front(), 1);
        ++drawCount;
    }
}

} // namespace vornGfx
