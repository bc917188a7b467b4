#include "GeometryBlocks.h"
#include "GeometryDraws.h"
#include "KeySort.h"
#include "ScreenDraws.h"

#include "context/GlErrors.h"
#include "resources/DriverBuffers.h"

#include <vornCore/Model.h>
#include <vornCore/Performance.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

// The geometry lists of both drivers: one implementation, in which they differ only so.
//
//                     OpenGL 4.4                          compatibility
//   when              after the view, on the workers      in place, on the main thread
//   draws             one instanced draw for each list    one draw for each instance
//   blocks            each stream bound whole; a draw     each block bound at its own offset;
//                     finds its blocks by index through   every instancing record is zero
//                     its instancing record
//   joints            written for each instance           written once for each skin controller
//   morph weights     written                             not written: a block of zeros is bound
//   instance block    400 bytes                           784 bytes
namespace vornGfx {
namespace {

using vornBase::PerformanceAutoPeriod;
using vornBase::Timer;
using vornBase::WorkerThread;
using vornMath::Matrix34;

constexpr int kTimingBlock = 2;
constexpr uint64_t kMorphBlockAlignment = 256;

constexpr uint32_t kIndexSizes[] = {1, 2, 4};
static_assert(std::size(kIndexSizes) == size_t(IndexType::U32) + 1);

// A geometry whose buffers are missing or not ready waits for a later frame.
bool isDrawable(const Geometry* geometry)
{
    if (!geometry || geometry->elementCount == 0)
        return false;
    const Buffer* vertices = geometry->vertexData.vertices.buffer.get();
    const Buffer* indices = geometry->vertexData.indexBuffer.get();
    return vertices && vertices->isReady() && (!indices || indices->isReady());
}

uint64_t getUserBlockSize(const MaterialInstance& materialInstance)
{
    const Material* material = materialInstance.getMaterial();
    return material ? material->getShader().getInfo().getBufferSize() : 0;
}

void copyUserValues(MaterialInstance& materialInstance, uint64_t size)
{
    const std::span<const std::byte> values = materialInstance.getUserValues();
    std::memcpy(materialInstance.destination, values.data(),
                std::min<uint64_t>(size, values.size()));
}

size_t getMorphTargetCount(const GeometryInstance& instance)
{
    const Geometry* geometry = instance.getGeometry();
    return geometry && geometry->info ? geometry->info->m_morphTargetNames.size() : 0;
}

// The one joint of a geometry that no skin moves.
Matrix34 getRigidJoint(const GeometryInstance& instance)
{
    const NodeInstance* node = instance.getNodeInstance();
    return node ? node->getWorldMatrix() : Matrix34::identity();
}

void bindVertexArray(InternalCommandList& list, VertexArrayObjectGL* vertexArray)
{
    if (auto* record = appendRecord<BindVertexArrayRecord>(list))
        record->vertexArray = holdRef(vertexArray);
}

// The vertex array of an instance that draws through one, made when it is first needed and kept
// by the instance. Two workers may draw the same instance.
VertexArrayObjectGL* getInstanceVertexArray(GeometryInstance& instance)
{
    if (!instance.useVertexArray)
        return nullptr;
    const vornBase::SpinLockerWithoutSleep lock(instance.driver.lock);
    if (!instance.driver.vertexArray) {
        const Ref<VertexArrayObject> created = GfxDriver::getInstance()->createVertexArrayObject();
        if (!created)
            return nullptr;
        const VertexData& vertexData = instance.getGeometry()->vertexData;
        asGL(created.get())->setVertices(vertexData.descriptorId, vertexData.vertices);
        instance.driver.vertexArray = created;
    }
    return asGL(instance.driver.vertexArray.get());
}

// Binding 7, with the morph deltas that the hint describes.
void emitHintBlock(InternalCommandList& list, const GeometryInstance& instance)
{
    Buffer* hint = instance.getVertexHintBuffer();
    if (auto* record = appendRecord<SetBlockRangeRecord>(list)) {
        record->binding = kHintBinding;
        record->buffer = holdRef(asGL(hint ? hint : defaultHintBlock.get()));
        record->size = sizeof(VertexHint);
    }
    if (hint)
        if (Texture* morphTexture = instance.getMorphTexture())
            emitBindTextureCommand(list, kMorphUnit, morphTexture);
}

// Draws `instanceCount` instances of the first one's geometry, which isDrawable() has accepted.
void emitGeometryDraw(InternalCommandList& list, GeometryInstance& first, uint32_t instanceCount)
{
    const Geometry& geometry = *first.getGeometry();
    const VertexData& vertexData = geometry.vertexData;
    std::optional<uint32_t> indexSize;
    if (vertexData.indexBuffer && !(indexSize = lookUp(kIndexSizes, vertexData.indexType)))
        return;

    VertexArrayObjectGL* vertexArray = getInstanceVertexArray(first);
    if (vertexArray) {
        bindVertexArray(list, vertexArray);
    } else {
        emitVertexBufferCommands(list, vertexData.vertices.buffer.get(), vertexData.descriptorId,
                                 vertexData.vertices.offset);
    }
    if (auto* record = appendRecord<SetIndexBufferRecord>(list))
        record->buffer = holdRef(asGL(vertexData.indexBuffer.get()));

    if (!indexSize) {
        if (auto* record = appendRecord<DrawArraysRecord>(list)) {
            record->primitive = geometry.primitive;
            record->vertexCount = uint32_t(geometry.elementCount);
            record->instanceCount = instanceCount;
        }
    } else if (auto* record = appendRecord<DrawElementsRecord>(list)) {
        record->primitive = geometry.primitive;
        record->indexCount = uint32_t(geometry.elementCount);
        record->byteOffset = uint32_t(geometry.firstIndex) * *indexSize + vertexData.indexOffset;
        record->indexType = vertexData.indexType;
        record->instanceCount = instanceCount;
    }
    if (vertexArray)
        bindVertexArray(list, nullptr);
}

// OpenGL 4.4 -------------------------------------------------------------------------------------

// Has each of `workerCount` workers take the indices worker, worker + workerCount, ... below
// `count`, runs `meanwhile` on this thread, and waits for all of them.
template <class Work, class Meanwhile = void (*)()>
void runIndicesOnWorkers(
    size_t count, int workerCount, const char* name, const Work& work,
    const Meanwhile& meanwhile = [] {})
{
    WorkerThread::startJob(
        [&, name](Timer* timer, int worker) {
            const PerformanceAutoPeriod period(name, kTimingBlock);
            for (size_t i = size_t(worker); i < count; i += size_t(workerCount))
                work(i, *timer);
        },
        workerCount);
    meanwhile();
    WorkerThread::waitJobEnd();
}

// The same over the entries of a list.
template <class Entry, class Work>
void runOnWorkers(std::span<Entry> entries, int workerCount, const char* name, const Work& work)
{
    runIndicesOnWorkers(entries.size(), workerCount, name,
                        [&](size_t i, const Timer& timer) { work(entries[i], timer); });
}

// The instances lie all over the heap, and a pass over them would wait for memory at each one: the
// reads of the instances a few places ahead are started early, so that they arrive meanwhile.
constexpr size_t kInstancesAhead = 8;
constexpr size_t kCacheLine = 64;

// Forced inline: a function that only prefetches looks to the optimiser as if it did nothing, and
// a call to it may be dropped.
[[gnu::always_inline]] inline void prefetchInstance(const GeometryInstance* instance)
{
    const auto* bytes = reinterpret_cast<const char*>(instance);
    _mm_prefetch(bytes, _MM_HINT_T0);
    _mm_prefetch(bytes + kCacheLine, _MM_HINT_T0);
}

// What the bone writing reads and writes besides the instance itself, which must be at hand.
[[gnu::always_inline]] inline void prefetchBoneWriting(const GeometryInstance& instance)
{
    if (const NodeInstance* node = instance.getNodeInstance())
        _mm_prefetch(reinterpret_cast<const char*>(node), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(&instance.getMaterialInstance()), _MM_HINT_T0);
    if (const std::byte* block = instance.driver.instanceDestination)
        for (size_t line = 0; line < sizeof(StorageInstanceBlock); line += kCacheLine)
            __builtin_prefetch(block + line, 1);
    if (const std::byte* joints = instance.driver.jointDestination)
        __builtin_prefetch(joints, 1);
}

// The sort keys are measured times; whatever a float holds, they order strictly and weakly.
float getSortKey(float seconds)
{
    return std::isnan(seconds) ? std::numeric_limits<float>::infinity() : seconds;
}

struct MaterialEntry {
    MaterialInstance* instance;
    uint64_t size;
};

// Gives each instance of the batches that has none yet its joint entries and its instance block.
std::vector<GeometryInstance*> assignBoneBlocks(std::span<GeometryBatch> batches)
{
    const PerformanceAutoPeriod period("assign bone buffer", kTimingBlock);
    // Each instance goes in with its sort key, read while its state is at hand: comparing through
    // the instances, which lie all over the heap, would miss the cache at every step of the sort.
    std::vector<std::pair<float, GeometryInstance*>> keyed;
    size_t instanceCount = 0;
    for (const GeometryBatch& batch : batches)
        instanceCount += batch.command->instances.size();
    keyed.reserve(instanceCount);
    StreamingBuffer::Run joints(*blockStream1);
    StreamingBuffer::Run instances(*blockStream3);
    for (const GeometryBatch& batch : batches) {
        const std::vector<GeometryInstance*>& list = batch.command->instances;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kInstancesAhead < list.size())
                prefetchInstance(list[i + kInstancesAhead]);
            GeometryInstance* instance = list[i];
            GeometryInstance::DriverState& state = instance->driver;
            if (state.jointBlockIndex != kUnassignedBlock)
                continue;
            const SkinController* skin = instance->getSkinController();
            state.jointBlockIndex =
                allocJointBlocks(joints, UniformStorageType::StorageBuffer,
                                 skin ? skin->getJointCount() : 1, state.jointDestination);
            if (state.instanceBlockIndex == kUnassignedBlock) {
                // Nothing else lives in this stream, so blocks lie back to back from its start.
                const auto block = instances.allocate(sizeof(StorageInstanceBlock), 1);
                state.instanceDestination = block.pointer;
                state.instanceBlockIndex = int32_t(block.offset / sizeof(StorageInstanceBlock));
            }
            keyed.emplace_back(getSortKey(state.jointWriteTime), instance);
        }
    }
    // Only which worker writes what depends on the order: the smallest last write time goes first.
    sortByKey(keyed);
    std::vector<GeometryInstance*> boneList(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        boneList[i] = keyed[i].second;
    return boneList;
}

void writeBones(GeometryInstance& instance, const Timer& timer, const ActiveLightLists& lights)
{
    GeometryInstance::DriverState& state = instance.driver;
    const double start = timer.getTime(0);
    if (std::byte* joints = state.jointDestination) {
        if (const SkinController* skin = instance.getSkinController()) {
            skin->getJointMatrices(reinterpret_cast<Matrix34*>(joints));
        } else {
            const Matrix34 joint = getRigidJoint(instance);
            std::memcpy(joints, &joint, sizeof joint);
        }
    }
    const double jointsWritten = timer.getTime(0);
    writeInstanceBlock<StorageInstanceBlock>(instance, state.instanceDestination, lights);
    state.jointWriteTime = float(jointsWritten - start);
    state.blockWriteTime = float(timer.getTime(0) - jointsWritten);
}

// Runs `meanwhile` on this thread while the workers write. Each reading of the timer holds back
// the loads that follow it, so a worker starts its next two entries' reads a turn or two early.
template <class Meanwhile>
void writeBoneBlocks(std::span<GeometryInstance* const> boneList, const ActiveLightLists& lights,
                     const Meanwhile& meanwhile)
{
    if (boneList.empty())
        return meanwhile();
    const PerformanceAutoPeriod period("bone writing", kTimingBlock);
    const int workerCount = WorkerThread::getThreadCount();
    const std::string jobName = "bone writing(" + std::to_string(workerCount) + ")";
    const size_t step = size_t(workerCount);
    runIndicesOnWorkers(
        boneList.size(), workerCount, jobName.c_str(),
        [&](size_t i, const Timer& timer) {
            if (i + 2 * step < boneList.size())
                prefetchInstance(boneList[i + 2 * step]);
            if (i + step < boneList.size())
                prefetchBoneWriting(*boneList[i + step]);
            writeBones(*boneList[i], timer, lights);
        },
        meanwhile);
}

std::vector<MaterialEntry> assignMaterialBlocks(std::span<const GeometryBatch> batches)
{
    const PerformanceAutoPeriod period("assign material buffer", kTimingBlock);
    std::vector<MaterialEntry> materialList;
    StreamingBuffer::Run materials(*blockStream2);
    for (const GeometryBatch& batch : batches) {
        for (GeometryInstance* instance : batch.command->instances) {
            MaterialInstance& materialInstance = instance->getMaterialInstance();
            if (materialInstance.blockIndex != kUnassignedBlock)
                continue;
            const uint64_t size = getUserBlockSize(materialInstance);
            if (size == 0) {
                materialInstance.blockIndex = 0;
                continue;
            }
            materialInstance.blockIndex = allocMaterialBlock(
                materials, UniformStorageType::StorageBuffer, size, materialInstance.destination);
            materialList.push_back({&materialInstance, size});
        }
    }
    return materialList;
}

void writeMaterialBlocks(std::span<const MaterialEntry> materialList)
{
    if (materialList.empty())
        return;
    const PerformanceAutoPeriod period("write material buffer", kTimingBlock);
    runOnWorkers(std::span(materialList), WorkerThread::getThreadCount(), "material writing",
                 [](const MaterialEntry& entry, const Timer&) {
                     if (entry.instance->destination)
                         copyUserValues(*entry.instance, entry.size);
                 });
}

std::vector<GeometryInstance*> assignMorphBlocks(std::span<const GeometryBatch> batches)
{
    const PerformanceAutoPeriod period("assign morph buffer", kTimingBlock);
    std::vector<GeometryInstance*> morphList;
    StreamingBuffer::Run morphs(*blockStream5);
    for (const GeometryBatch& batch : batches) {
        for (GeometryInstance* instance : batch.command->instances) {
            GeometryInstance::DriverState& state = instance->driver;
            if (state.morphBlockIndex != kUnassignedBlock || getMorphTargetCount(*instance) == 0)
                continue;
            const auto block = morphs.allocate(sizeof(MorphBlock), kMorphBlockAlignment);
            state.morphDestination = block.pointer;
            state.morphBlockIndex = int32_t(block.offset / sizeof(MorphBlock));
            morphList.push_back(instance);
        }
    }
    return morphList;
}

void writeMorphBlocks(std::span<GeometryInstance* const> morphList)
{
    if (morphList.empty())
        return;
    const PerformanceAutoPeriod period("write morph buffer", kTimingBlock);
    runOnWorkers(
        std::span(morphList), WorkerThread::getThreadCount(), "morph writing",
        [](GeometryInstance* instance, const Timer&) {
            // A block holds as many weights as an instance; any further targets stay
            // at rest.
            const size_t count = std::min(getMorphTargetCount(*instance), kMaxMorphTargets);
            if (std::byte* destination = instance->driver.morphDestination)
                std::memcpy(destination, instance->morphWeights.data(), count * sizeof(float));
        });
}

// Binding 7 and the instancing records of a batch, and the streams over which their indices run.
void emitBatchBlocks(InternalCommandList& list, std::span<GeometryInstance* const> instances)
{
    emitHintBlock(list, *instances.front());

    const uint64_t recordsSize = instances.size() * sizeof(InstancingRecord);
    const auto records = blockStream6->allocate(recordsSize, uint64_t(blockOffsetAlignment));
    if (!records)
        return; // The draw reads the ranges that the executor holds from earlier records.
    for (size_t i = 0; i < instances.size(); ++i) {
        const GeometryInstance::DriverState& state = instances[i]->driver;
        const InstancingRecord record = {state.instanceBlockIndex, state.jointBlockIndex,
                                         instances[i]->getMaterialInstance().blockIndex,
                                         state.morphBlockIndex};
        std::memcpy(records.pointer + i * sizeof record, &record, sizeof record);
    }
    // From the start of each stream, so that the indices in the records address the blocks.
    const std::pair<int32_t, const StreamingBuffer*> streams[] = {
        {kJointBinding, blockStream1.get()},
        {kInstanceBinding, blockStream3.get()},
        {kUserMaterialBinding, blockStream2.get()},
        {kMorphBinding, blockStream5.get()}};
    for (const auto& [binding, stream] : streams)
        emitStreamRange(list, binding, 0, stream->getUsed());
    emitStreamRange(list, kInstancingBinding, records.offset, recordsSize);
}

void generateBatchDrawCommands(const GeometryBatch& batch)
{
    const GeometryListCommand& command = *batch.command;
    // Without a material there is no program to draw with.
    if (command.instances.empty() || !command.material)
        return;
    InternalCommandList& list = *batch.subList;
    emitMaterialProgramSetup(*command.material, list, command.pass, command.variantFlags,
                             batch.view);
    emitDepthStencilStateCommand(list, command.depthStencil);
    emitPolygonStateCommand(list, command.polygonState);

    if (!isDrawable(command.instances.front()->getGeometry()))
        return;
    emitBatchBlocks(list, command.instances);
    emitGeometryDraw(list, *command.instances.front(), uint32_t(command.instances.size()));
}

} // namespace

bool hasKnownIndexType(const GeometryListCommand& command)
{
    const Geometry* geometry =
        command.instances.empty() ? nullptr : command.instances.front()->getGeometry();
    return !geometry || !geometry->vertexData.indexBuffer ||
           lookUp(kIndexSizes, geometry->vertexData.indexType).has_value();
}

void drawGeometriesParallel(std::span<GeometryBatch> batches, ActiveLightLists& activeLightLists)
{
    const PerformanceAutoPeriod period("draw geometry command gen", kTimingBlock);
    const int workerCount = WorkerThread::getThreadCount();

    std::vector<GeometryInstance*> boneList = assignBoneBlocks(batches);
    // The material and morph blocks are placed while the workers write the bone blocks, which
    // read neither; each stream still hands out its blocks in the order of the batches.
    std::vector<MaterialEntry> materialList;
    std::vector<GeometryInstance*> morphList;
    writeBoneBlocks(boneList, activeLightLists, [&] {
        materialList = assignMaterialBlocks(batches);
        morphList = assignMorphBlocks(batches);
    });
    writeMaterialBlocks(materialList);
    writeMorphBlocks(morphList);

    // Each batch writes its own list, so the order only balances the workers.
    std::sort(batches.begin(), batches.end(), [](const GeometryBatch& a, const GeometryBatch& b) {
        return int32_t(uint32_t(a.instanceCount)) < int32_t(uint32_t(b.instanceCount));
    });
    runOnWorkers(
        batches, workerCount, "draw geometry command gen",
        [](const GeometryBatch& batch, const Timer&) { generateBatchDrawCommands(batch); });
}

// Compatibility -----------------------------------------------------------------------------------

namespace {

// A uniform range that would run past the end of its stream's buffer ends there.
void emitUniformRange(InternalCommandList& list, int32_t binding, const StreamingBuffer& stream,
                      uint64_t offset, uint64_t size)
{
    const uint64_t capacity = stream.getCapacity();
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
        state.instanceBlockIndex =
            int32_t(allocUniformBlock(*blockStream3, sizeof(UniformInstanceBlock), destination));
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
            int32_t(allocUniformBlock(*blockStream1, kJointEntrySize, destination));
        if (destination) {
            const Matrix34 joint = getRigidJoint(instance);
            std::memcpy(destination, &joint, sizeof joint);
        }
        return state.jointBlockIndex;
    }
    if (skin->jointBlockOffset == kUnassignedBlock) {
        std::byte* destination = nullptr;
        skin->jointBlockOffset =
            allocJointBlocks(UniformStorageType::UniformBuffer, skin->getJointCount(), destination);
        if (destination)
            skin->getJointMatrices(reinterpret_cast<Matrix34*>(destination));
    }
    return state.jointBlockIndex = skin->jointBlockOffset;
}

int32_t assignMaterialBlock(MaterialInstance& materialInstance)
{
    if (materialInstance.blockIndex == kUnassignedBlock) {
        const uint64_t size = getUserBlockSize(materialInstance);
        materialInstance.blockIndex = size == 0
                                          ? 0
                                          : allocMaterialBlock(UniformStorageType::UniformBuffer,
                                                               size, materialInstance.destination);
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
        allocUniformBlock(*blockStream6, sizeof(InstancingRecord), record);

    const SkinController* skin = instance.getSkinController();
    const uint64_t jointCount = skin ? skin->getJointCount() : 1;
    emitUniformRange(list, kJointBinding, *blockStream1, uint64_t(assignJointBlock(instance)),
                     jointCount * kJointEntrySize);
    emitUniformRange(list, kInstanceBinding, *blockStream3,
                     uint64_t(assignInstanceBlock(instance, lights)), sizeof(UniformInstanceBlock));
    emitUniformRange(list, kUserMaterialBinding, *blockStream2,
                     uint64_t(assignMaterialBlock(instance.getMaterialInstance())),
                     kUniformUserBlockSize);
    // Nobody writes weights into this stream, so its start holds the zeros of a mesh at rest.
    emitUniformRange(list, kMorphBinding, *blockStream5, 0, kRestingMorphBlockSize);
    emitUniformRange(list, kInstancingBinding, *blockStream6, recordOffset,
                     sizeof(InstancingRecord));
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
