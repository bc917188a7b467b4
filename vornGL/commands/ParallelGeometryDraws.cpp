#include "GeometryBlocks.h"
#include "GeometryDraws.h"
#include "KeySort.h"
#include "ScreenDraws.h"

#include "resources/DriverBuffers.h"

#include <vornCore/Model.h>
#include <vornCore/Performance.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

// The OpenGL 4.4 driver's geometry lists: one instanced draw for each list, written after the
// whole view on the host's workers.
namespace vornGfx {
namespace {

using vornBase::PerformanceAutoPeriod;
using vornBase::Timer;
using vornBase::WorkerThread;
using vornMath::Matrix34;

constexpr int kTimingBlock = 2;
constexpr uint64_t kMorphBlockAlignment = 256;

// Has each of `workerCount` workers take the indices worker, worker + workerCount, ... below
// `count`, runs `meanwhile` on this thread, and waits for all of them.
template <class Work, class Meanwhile = void (*)()>
void runIndicesOnWorkers(
    size_t count, int workerCount, const char* name, const Work& work,
    const Meanwhile& meanwhile = [] {})
{
    // The job function holds one pointer, which it keeps in place: a larger capture would need
    // memory that may not be there.
    struct Job {
        size_t count;
        size_t step;
        const char* name;
        const Work& work;
    } job{count, size_t(workerCount), name, work};
    WorkerThread::startJob(
        [&job](Timer* timer, int worker) {
            const PerformanceAutoPeriod period(job.name, kTimingBlock);
            for (size_t i = size_t(worker); i < job.count; i += job.step)
                job.work(i, *timer);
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

using BoneList = std::vector<std::pair<float, GeometryInstance*>>;

// Gives each instance of the batches that has none yet its joint entries and its instance block,
// and lists them for writing with their sort keys.
BoneList assignBoneBlocks(std::span<GeometryBatch> batches)
{
    const PerformanceAutoPeriod period("assign bone buffer", kTimingBlock);
    // Each instance goes in with its sort key, read while its state is at hand: comparing through
    // the instances, which lie all over the heap, would miss the cache at every step of the sort.
    BoneList keyed;
    size_t instanceCount = 0;
    for (const GeometryBatch& batch : batches)
        instanceCount += batch.command->instances.size();
    try {
        keyed.reserve(instanceCount);
    } catch (const std::bad_alloc&) {
        // Blocks that cannot be listed for writing are not given, as when they do not fit.
        for (const GeometryBatch& batch : batches) {
            for (GeometryInstance* instance : batch.command->instances) {
                GeometryInstance::DriverState& state = instance->driver;
                if (state.jointBlockIndex != kUnassignedBlock)
                    continue;
                state.jointBlockIndex = 0;
                state.jointDestination = nullptr;
                if (state.instanceBlockIndex == kUnassignedBlock) {
                    state.instanceBlockIndex = 0;
                    state.instanceDestination = nullptr;
                }
            }
        }
        return keyed;
    }
    StreamingBuffer::Run joints(blockStreamAt(kJointBinding));
    StreamingBuffer::Run instances(blockStreamAt(kInstanceBinding));
    for (const GeometryBatch& batch : batches) {
        const std::vector<GeometryInstance*>& list = batch.command->instances;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kInstancesAhead < list.size())
                prefetchInstance(list[i + kInstancesAhead]);
            GeometryInstance* instance = list[i];
            GeometryInstance::DriverState& state = instance->driver;
            if (state.jointBlockIndex != kUnassignedBlock)
                continue;
            // In the room reserved above.
            keyed.emplace_back(getSortKey(state.jointWriteTime), instance);
            const SkinController* skin = instance->getSkinController();
            state.jointBlockIndex =
                allocJointBlocks(joints, kOgl44Driver.storage, skin ? skin->getJointCount() : 1,
                                 state.jointDestination);
            if (state.instanceBlockIndex == kUnassignedBlock) {
                // Nothing else lives in this stream, so blocks lie back to back from its start.
                const auto block = instances.allocate(sizeof(StorageInstanceBlock), 1);
                state.instanceDestination = block.pointer;
                state.instanceBlockIndex = int32_t(block.offset / sizeof(StorageInstanceBlock));
            }
        }
    }
    // Only which worker writes what depends on the order: the smallest last write time goes first.
    // Without memory for the sort the order stays as it is.
    try {
        sortByKey(keyed);
    } catch (const std::bad_alloc&) {
    }
    return keyed;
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
void writeBoneBlocks(std::span<const BoneList::value_type> boneList, const ActiveLightLists& lights,
                     const Meanwhile& meanwhile)
{
    if (boneList.empty())
        return meanwhile();
    const PerformanceAutoPeriod period("bone writing", kTimingBlock);
    const int workerCount = WorkerThread::getThreadCount();
    // Made in place, as the job needs no memory of its own.
    char jobName[32];
    std::snprintf(jobName, sizeof jobName, "bone writing(%d)", workerCount);
    const size_t step = size_t(workerCount);
    runIndicesOnWorkers(
        boneList.size(), workerCount, jobName,
        [&](size_t i, const Timer& timer) {
            if (i + 2 * step < boneList.size())
                prefetchInstance(boneList[i + 2 * step].second);
            if (i + step < boneList.size())
                prefetchBoneWriting(*boneList[i + step].second);
            writeBones(*boneList[i].second, timer, lights);
        },
        meanwhile);
}

std::vector<MaterialEntry> assignMaterialBlocks(std::span<const GeometryBatch> batches)
{
    const PerformanceAutoPeriod period("assign material buffer", kTimingBlock);
    std::vector<MaterialEntry> materialList;
    StreamingBuffer::Run materials(blockStreamAt(kUserMaterialBinding));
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
            // A block that cannot be listed for writing is not given, as one that does not fit.
            try {
                materialList.push_back({&materialInstance, size});
            } catch (const std::bad_alloc&) {
                materialInstance.blockIndex = 0;
                materialInstance.destination = nullptr;
                continue;
            }
            materialInstance.blockIndex = allocMaterialBlock(materials, kOgl44Driver.storage, size,
                                                             materialInstance.destination);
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
    StreamingBuffer::Run morphs(blockStreamAt(kMorphBinding));
    for (const GeometryBatch& batch : batches) {
        for (GeometryInstance* instance : batch.command->instances) {
            GeometryInstance::DriverState& state = instance->driver;
            if (state.morphBlockIndex != kUnassignedBlock || getMorphTargetCount(*instance) == 0)
                continue;
            try {
                morphList.push_back(instance);
            } catch (const std::bad_alloc&) {
                state.morphDestination = nullptr;
                state.morphBlockIndex = 0;
                continue;
            }
            const auto block = morphs.allocate(sizeof(MorphBlock), kMorphBlockAlignment);
            state.morphDestination = block.pointer;
            state.morphBlockIndex = int32_t(block.offset / sizeof(MorphBlock));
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
    const auto records =
        blockStreamAt(kInstancingBinding).allocate(recordsSize, uint64_t(blockOffsetAlignment));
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
    for (const BlockBinding binding :
         {kJointBinding, kInstanceBinding, kUserMaterialBinding, kMorphBinding})
        emitStreamRange(list, binding, 0, blockStreamAt(binding).getUsed());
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

void drawGeometriesParallel(std::span<GeometryBatch> batches, ActiveLightLists& activeLightLists)
{
    const PerformanceAutoPeriod period("draw geometry command gen", kTimingBlock);
    const int workerCount = WorkerThread::getThreadCount();

    const BoneList boneList = assignBoneBlocks(batches);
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

} // namespace vornGfx
