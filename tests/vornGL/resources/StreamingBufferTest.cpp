/*
 * Checks how transient data travels from host memory into OpenGL buffers, first on a
 * StreamingBuffer alone and then through the driver. A request takes aligned space from one half
 * of a stream; a flip switches to the other half and returns the number of the one just filled,
 * which the upload then hands to OpenGL. So the order is allocate, write, flip, upload, read back.
 * The later tests compare what the two drivers set up at initialization.
 */
#include "resources/DriverBuffers.h"

#include "ReadBack.h"
#include "support/GlTest.h"

#include <vornCore/Memory.h>
#include <vornCore/ShaderBlocks.h>
#include <vornWindowsCommon/PlatformWindows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace vornGfx {
namespace {

using testing::ElementsAre;

// The driver's vertex and index streams have this same capacity, so the driver tests reuse it as a
// size that is one byte too many.
constexpr uint64_t kCapacity = 4194304;

using StreamingBufferTest = vornTest::GlTest<>;

TEST_F(StreamingBufferTest, TheLastByteOfAHalfIsNeverHandedOut)
{
    StreamingBuffer stream(BufferType::Vertex, kCapacity);
    EXPECT_FALSE(stream.allocate(kCapacity, 1));
    EXPECT_EQ(stream.getUsed(), 0u);

    // The refusal above took nothing, so this starts at 0. A request fits only while its end stays
    // below the capacity, so after this one not even a single byte is left to give.
    const auto allocation = stream.allocate(kCapacity - 1, 1);
    EXPECT_TRUE(allocation);
    EXPECT_EQ(allocation.offset, 0u);
    EXPECT_FALSE(stream.allocate(1, 1));
}

TEST_F(StreamingBufferTest, FailedRequestLeavesRoomForASmallerOne)
{
    StreamingBuffer stream(BufferType::Uniform, 1000);
    ASSERT_TRUE(stream.allocate(100, 1));

    // The last would wrap past the end of the address space.
    for (const uint64_t size : {uint64_t{900}, uint64_t{1} << 63, ~uint64_t{0}, ~uint64_t{0} - 90})
        EXPECT_FALSE(stream.allocate(size, 1)) << size;
    // With 100 bytes used, 900 would end exactly at the capacity of 1000. The huge sizes overflow
    // a plain sum: 100 + (2^64 - 91) wraps to 9, which would look like a fit.
    EXPECT_EQ(stream.getUsed(), 100u);

    const auto allocation = stream.allocate(899, 1);
    EXPECT_EQ(allocation.offset, 100u);
    EXPECT_EQ(stream.getUsed(), 999u);
}

TEST_F(StreamingBufferTest, BlocksStartAtAMultipleOfTheirAlignment)
{
    StreamingBuffer stream(BufferType::Storage, 1000);
    ASSERT_TRUE(stream.allocate(100, 1));

    // The next multiple of 48 at or after 100 is 144; the 44 bytes between are padding and count
    // as used.
    const auto joints = stream.allocate(10, 48);
    EXPECT_EQ(joints.offset, 144u);
    const auto anywhere = stream.allocate(10, 1);
    EXPECT_EQ(anywhere.offset, 154u);
    EXPECT_EQ(anywhere.pointer - joints.pointer, 10);

    // An alignment of 0 gives nothing to round up to, and the next multiple of the other lies far
    // past the capacity. Neither may move the used count, which stays at 154 + 10 = 164.
    EXPECT_FALSE(stream.allocate(10, 0));
    EXPECT_FALSE(stream.allocate(1, ~uint64_t{0}));
    EXPECT_EQ(stream.getUsed(), 164u);
}

TEST_F(StreamingBufferTest, ThreadsAllocatingAtOnceGetDisjointBlocks)
{
    constexpr int kThreads = 8, kBlocksEach = 2000;
    StreamingBuffer stream(BufferType::Storage, kCapacity);
    // Taken before the threads start, so it is the base address of the half; subtracting it turns
    // the ends kept below into offsets.
    const std::byte* start = stream.allocate(0, 1).pointer; // An empty block at offset 0.
    std::vector<std::vector<StreamingBuffer::Allocation>> blocks(kThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocksEach; ++i) {
                // Sizes and alignments vary, as those of the different blocks do.
                const uint64_t size = 1 + (i * 7 + t) % 40, alignment = i % 3 == 0 ? 16 : 1;
                const auto allocation = stream.allocate(size, alignment);
                // No refusal is expected: 16000 blocks of at most 40 bytes and 15 of padding need
                // at most 880000 bytes. One that happens shows after the join, as a count below
                // kBlocksEach.
                if (!allocation)
                    continue;
                std::fill_n(allocation.pointer, size, std::byte(t + 1));
                blocks[t].push_back(allocation);
                blocks[t].back().pointer = allocation.pointer + size; // Keeps the end.
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    struct Span {
        uint64_t begin, end;
        int thread;
    };
    std::vector<Span> spans;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(blocks[t].size(), size_t(kBlocksEach));
        // The thread moved the first member on to the block's end, hence its name here.
        for (const auto& [end, offset] : blocks[t])
            spans.push_back({offset, uint64_t(end - start), t});
    }
    // Sorted by begin, neighbours are enough to compare: if no block reaches into the next, none
    // reaches into a later one.
    std::ranges::sort(spans, {}, &Span::begin);
    for (size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) {
            ASSERT_LE(spans[i - 1].end, spans[i].begin) << "blocks overlap";
        }
        for (uint64_t b = spans[i].begin; b < spans[i].end; ++b)
            ASSERT_EQ(start[b], std::byte(spans[i].thread + 1)) << "a block was overwritten";
    }
}

TEST_F(StreamingBufferTest, ARunHoldsOffOtherThreadsUntilItEnds)
{
    StreamingBuffer stream(BufferType::Storage, 1000);
    std::atomic<bool> isWaiting = false;
    uint64_t otherOffset = 0;
    std::thread other;
    {
        StreamingBuffer::Run run(stream);
        other = std::thread([&] {
            isWaiting = true;
            otherOffset = stream.allocate(8, 1).offset;
        });
        // The flag only says that the thread has started, not that it has reached allocate(). If
        // it is slower than the pause below, the expected offsets still hold.
        while (!isWaiting)
            std::this_thread::yield();
        // Time for the other thread to reach the lock, where it has to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(run.allocate(10, 1).offset, 0u);
        // From 10 the next multiple of 48 is 48. As 48 is not a power of two, rounding with a bit
        // mask would go wrong: (10 + 47) & ~47 is 16.
        EXPECT_EQ(run.allocate(10, 48).offset, 48u);
    }
    // Joined only after the run has ended: inside the block the join would wait for a thread that
    // itself waits for the run.
    other.join();
    // Behind both blocks of the run, at 48 + 10. These 8 bytes end at 66, and the next multiple of
    // 16 is 80.
    EXPECT_EQ(otherOffset, 58u);
    EXPECT_EQ(stream.allocate(1, 16).offset, 80u);
}

class DriverStreamsTest : public vornTest::GlTest<> {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets a freshly initialized driver
    // whose streams start empty in half 0.
    DriverStreamsTest() { initializeDriver(); }
};

TEST_F(DriverStreamsTest, TransientVerticesGoToTheHalfBeingFilled)
{
    VertexBufferRef vertices;
    auto* first = static_cast<uint8_t*>(driver().allocTransientVertices(vertices, 3));
    ASSERT_NE(first, nullptr);
    std::fill_n(first, 3, 7);
    EXPECT_EQ(vertices.buffer.get(), driver().getTransientVertexBuffer());
    EXPECT_EQ(vertices.offset, 0u);
    EXPECT_EQ(vertices.size, 3u);

    uint64_t offset = 99;
    auto* second = static_cast<uint8_t*>(driver().allocTransientVertexMemory(2, offset));
    ASSERT_NE(second, nullptr);
    std::fill_n(second, 2, 8);
    EXPECT_EQ(offset, 3u);

    // Fetched before the flip, since afterwards the driver answers with the buffer of the other
    // half.
    Buffer* filled = driver().getTransientVertexBuffer();
    const int32_t half = driver().flipStreamingBuffers();
    EXPECT_EQ(half, 0);
    EXPECT_NE(driver().getTransientVertexBuffer(), filled);
    driver().uploadStreamingBuffers(half);

    EXPECT_THAT(vornTest::readBuffer(*asGL(filled), 5), ElementsAre(7, 7, 7, 8, 8));

    // Each half is filled from its start again, and holds only what its frame wrote.
    for (const int32_t next : {1, 0}) {
        EXPECT_NE(driver().allocTransientVertexMemory(1, offset), nullptr);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(driver().flipStreamingBuffers(), next);
    }
}

TEST_F(DriverStreamsTest, IndicesHaveTheirOwnStream)
{
    IndexBufferRef indices;
    auto* pointer = static_cast<uint16_t*>(driver().allocTransientIndices(indices, 4));
    ASSERT_NE(pointer, nullptr);
    pointer[0] = 0x0102;
    pointer[1] = 0x0304;
    uint64_t offset = 99;
    EXPECT_NE(driver().allocTransientIndexMemory(2, offset), nullptr);
    EXPECT_EQ(offset, 4u);
    IndexBufferRef later;
    EXPECT_NE(driver().allocTransientIndices(later, 2), nullptr);
    EXPECT_EQ(later.offset, 6u);
    EXPECT_EQ(indices.buffer.get(), driver().getTransientIndexBuffer());
    EXPECT_NE(indices.buffer.get(), driver().getTransientVertexBuffer());

    driver().uploadStreamingBuffers(driver().flipStreamingBuffers());

    std::vector<uint8_t> expected(4);
    std::memcpy(expected.data(), pointer, 4);
    EXPECT_EQ(vornTest::readBuffer(*asGL(indices.buffer.get()), 4), expected);
}

TEST_F(DriverStreamsTest, RequestsThatFailLeaveTheReferenceAlone)
{
    VertexBufferRef vertices;
    IndexBufferRef indices;
    uint64_t offset = 99;
    // A size of 0 gives null here, unlike StreamingBuffer::allocate, which hands out an empty
    // block. On failure the offset is set to 0, while the references keep their null buffers.
    EXPECT_EQ(driver().allocTransientVertices(vertices, 0), nullptr);
    EXPECT_EQ(driver().allocTransientIndices(indices, kCapacity), nullptr);
    EXPECT_EQ(driver().allocTransientVertexMemory(0, offset), nullptr);
    EXPECT_EQ(offset, 0u);
    offset = 99;
    EXPECT_EQ(driver().allocTransientIndexMemory(kCapacity, offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(vertices.buffer);
    EXPECT_FALSE(indices.buffer);
}

// The bytes of the buffer behind each stream, as OpenGL has them. The drivers differ in the room
// for the instance blocks alone, which the uniform layout pads.
void expectStreamCapacities(GfxDriver& driver, GLint64 instanceBlocks)
{
    const std::pair<BufferGL*, GLint64> streams[] = {
        {asGL(driver.getTransientVertexBuffer()), 4194304},
        {asGL(driver.getTransientIndexBuffer()), 4194304},
        {getStreamingBlockBuffer(0), 104448},
        {getStreamingBlockBuffer(1), 50331648},
        {getStreamingBlockBuffer(2), 33554432},
        {getStreamingBlockBuffer(3), instanceBlocks},
        {getStreamingBlockBuffer(4), 2621440},
        {getStreamingBlockBuffer(5), 16777216},
        {getStreamingBlockBuffer(6), 4194304},
    };
    for (const auto& [buffer, capacity] : streams) {
        const auto index = &buffer - &streams[0].first;
        ASSERT_NE(buffer, nullptr) << "stream " << index;
        EXPECT_EQ(vornTest::getBufferParameter(*buffer, GL_BUFFER_SIZE), capacity)
            << "stream " << index << " (the vertices, the indices, then the blocks of bindings 0 "
            << "to 6)";
        // Written anew every frame.
        EXPECT_EQ(vornTest::getBufferParameter(*buffer, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW)
            << "stream " << index;
    }
}

TEST_F(DriverStreamsTest, EachStreamHasItsCapacity)
{
    expectStreamCapacities(driver(), 52428800);
    EXPECT_EQ(getStreamingBlockBuffer(7), nullptr);
    EXPECT_EQ(getStreamingBlockBuffer(-1), nullptr);
}

TEST_F(DriverStreamsTest, AFlipWithNothingAllocatedUploadsNothing)
{
    BufferGL* vertices = asGL(driver().getTransientVertexBuffer());
    constexpr uint8_t kOld[] = {5, 6};
    // Writes straight to the OpenGL buffer, past the stream, so the stream's used count stays 0
    // and the upload has nothing to put over these bytes.
    vertices->update(kOld, 0, 2);

    driver().uploadStreamingBuffers(driver().flipStreamingBuffers());

    EXPECT_THAT(vornTest::readBuffer(*vertices, 2), ElementsAre(5, 6));
}

// A geometry without a vertex hint of its own reads this one at binding 7, as a block of the
// driver's kind: one vertex, no morph targets, the first vertex 0.
void expectDefaultHint(GLenum blockBinding)
{
    ASSERT_TRUE(defaultHintBlock);
    BufferGL& hint = *asGL(defaultHintBlock.get());
    EXPECT_THAT(vornTest::readBuffer(hint), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    hint.bindRange(7, 0, sizeof(VertexHint));
    GLint bound = 0;
    // The block binds to the target it was made for, so the caller's binding point holds this name
    // only if the hint is of the expected kind.
    vornTest::getGlFunction<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v")(blockBinding, 7, &bound);
    EXPECT_EQ(GLuint(bound), hint.getName());
}

TEST_F(DriverStreamsTest, TheDefaultVertexHintIsAStorageBlock)
{
    expectDefaultHint(GL_SHADER_STORAGE_BUFFER_BINDING);
}

class CompatibilityStreamsTest : public vornTest::GlTest<GfxDriver_OGL33> {
protected:
    CompatibilityStreamsTest() { initializeDriver(); }
};

TEST_F(CompatibilityStreamsTest, EachStreamHasItsCapacity)
{
    expectStreamCapacities(driver(), 102760448);
}

TEST_F(CompatibilityStreamsTest, TheDefaultVertexHintIsAUniformBlock)
{
    expectDefaultHint(GL_UNIFORM_BUFFER_BINDING);
}

TEST_F(CompatibilityStreamsTest, MorphWeightsRestAtZeroInBothHalves)
{
    // Nobody writes them with uniform blocks, yet the shaders read them.
    for (const int half : {0, 1})
        EXPECT_EQ(vornTest::readBuffer(*blockStream5->getBuffer(half), kRestingMorphBlockSize),
                  std::vector<uint8_t>(kRestingMorphBlockSize, 0));
}

// New storage holds whatever the driver left there: here, the start of every new buffer is dirty.
class DirtyStorage {
public:
    // Puts allocate() in place of the loaded glBufferData until the destructor restores it. A
    // plain function pointer carries no object, so the real one is kept in a static. Two instances
    // must not overlap: the second would save allocate() as the original, which would then call
    // itself.
    DirtyStorage() { s_original = std::exchange(glBufferData.pointer, &allocate); }
    DirtyStorage(const DirtyStorage&) = delete;
    DirtyStorage& operator=(const DirtyStorage&) = delete;
    ~DirtyStorage() { glBufferData.pointer = s_original; }

private:
    static void allocate(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
    {
        s_original(target, size, data, usage);
        if (data)
            return;
        // Dirties the first 4096 bytes, or the whole of a smaller buffer. Buffers created with
        // data have already returned above.
        const std::vector<uint8_t> dirt(std::min<size_t>(size_t(size), 4096), 0xA5);
        glBufferSubData(target, 0, GLsizeiptr(dirt.size()), dirt.data());
    }

    static inline PFNGLBUFFERDATAPROC s_original;
};

using CompatibilityStartTest = vornTest::GlTest<GfxDriver_OGL33>;

TEST_F(CompatibilityStartTest, MorphWeightsRestAtZeroInBothHalvesOfStorageThatStartsDirty)
{
    {
        // Has to be in place before the driver creates its buffers, so this fixture leaves
        // initializeDriver() to the test.
        const DirtyStorage dirty;
        initializeDriver();
    }
    for (const int half : {0, 1})
        EXPECT_EQ(vornTest::readBuffer(*blockStream5->getBuffer(half), kRestingMorphBlockSize),
                  std::vector<uint8_t>(kRestingMorphBlockSize, 0))
            << "half " << half;
}

// The host keeps the input peripheral that the initialize of either driver makes, as its own; the
// request's site tells the two drivers apart.
void expectPeripheralMadeAt(const vornBase::AllocationRecorder& recorder, const char* file,
                            int line)
{
    EXPECT_NE(vornIO::windowsPeripheral::getInstance(), nullptr);
    // Only the first request is compared, so the peripheral has to be the first thing allocated
    // while the recorder runs. The tests therefore make the recorder directly before they
    // initialize the driver.
    ASSERT_FALSE(recorder.requests().empty());
    EXPECT_EQ(recorder.requests().front().file, file);
    EXPECT_EQ(recorder.requests().front().line, line);
}

using StorageStartTest = vornTest::GlTest<GfxDriver_OGL44>;

TEST_F(StorageStartTest, InitializeGivesTheHostAnInputPeripheral)
{
    const vornBase::AllocationRecorder recorder;
    initializeDriver();
    expectPeripheralMadeAt(recorder, "GfxDriver_OGL44", 97);
}

TEST_F(CompatibilityStartTest, InitializeGivesTheHostAnInputPeripheral)
{
    const vornBase::AllocationRecorder recorder;
    initializeDriver();
    expectPeripheralMadeAt(recorder, "GfxDriver_OGL33", 85);
}

} // namespace
} // namespace vornGfx
