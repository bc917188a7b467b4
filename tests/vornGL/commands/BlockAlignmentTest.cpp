// The geometry blocks on an OpenGL whose offset alignments are a real GPU's: 256 bytes for uniform
// blocks and 64 for storage blocks. Mesa's 16 would let a block of the wrong size or at the wrong
// offset pass, since every size the blocks have is a multiple of it.
#include "GeometryFixture.h"

#include "commands/CommandExecutor.h"
#include "commands/GeometryBlocks.h"
#include "commands/GeometryDraws.h"
#include "resources/DriverBuffers.h"
#include "vornGL/resources/ReadBack.h"

#include <Win32Layer.h>

#include <cstring>
#include <deque>

namespace vornTest {
namespace {

// Set before the driver starts, which reads them.
template <int kUniform, int kStorage>
struct GpuAlignments {
    win32Layer::IntegerLimit uniform{GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, kUniform};
    win32Layer::IntegerLimit storage{GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, kStorage};
};

struct Range {
    uint64_t offset, size;
    bool operator==(const Range&) const = default;
};

void PrintTo(const Range& range, std::ostream* out)
{
    *out << "{" << range.offset << ", " << range.size << "}";
}

template <class Driver, int kUniform = 256, int kStorage = 64>
class BlockAlignmentTest : private GpuAlignments<kUniform, kStorage>,
                           public GeometryListTest<Driver> {
protected:
    void SetUp() override
    {
        GeometryListTest<Driver>::SetUp();
        if (this->HasFatalFailure())
            return;
        // Every stream starts one byte in, so that no block lies at an offset that suits any
        // alignment.
        for (StreamingBuffer* stream : {blockStream1.get(), blockStream2.get(), blockStream3.get(),
                                        blockStream4.get(), blockStream6.get()}) {
            ASSERT_EQ(stream->getUsed(), 0u);
            ASSERT_TRUE(stream->allocate(1, 1));
        }
        // Nine lights at the origin, where every instance is: more than a 400-byte block has room
        // for in the 16-byte stride of uniform blocks.
        for (int i = 0; i < 9; ++i) {
            LocalLight& light = scene.emplace_back();
            light.range = 1;
        }
        LocalLight::makeActiveLightList(0, {}, this->lights[0]);
    }

    // The ranges of a binding, in the order of the list's records.
    static std::vector<Range> rangesOf(const InternalCommandList& list, int32_t binding)
    {
        std::vector<Range> ranges;
        for (const CommandRecord* record : list.records)
            if (record->type == IC_SET_BLOCK_RANGE) {
                const auto* range = static_cast<const SetBlockRangeRecord*>(record);
                if (range->binding == binding)
                    ranges.push_back({range->offset, range->size});
            }
        return ranges;
    }

    // The bytes of the stream's current half, as OpenGL holds them once the frame uploads them.
    std::vector<uint8_t> upload(StreamingBuffer& stream)
    {
        const int32_t half = flipStreams();
        uploadStreams(half);
        return readBuffer(*stream.getBuffer(half));
    }

    template <class T>
    static T readAt(const std::vector<uint8_t>& bytes, uint64_t offset)
    {
        T value{};
        if (offset + sizeof value <= bytes.size())
            std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }

    std::deque<LocalLight> scene;
};

using UniformAlignmentTest = BlockAlignmentTest<GfxDriver_OGL33>;
using StorageAlignmentTest = BlockAlignmentTest<GfxDriver_OGL44>;
using NoAlignmentTest = BlockAlignmentTest<GfxDriver_OGL33, 0>;

// Each block of the compatibility driver starts at the next multiple of the uniform alignment after
// the one before: the 784-byte instance blocks 1024 apart, joints and materials 256 apart, and the
// two instances of one skin share its joints.
TEST_F(UniformAlignmentTest, EveryBlockKindLiesAtMultiplesOfTheUniformAlignment)
{
    ASSERT_EQ(blockOffsetAlignment, 256);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    NodeInstance root, middle, tip;
    SkinController skin;
    for (const NodeInstance* node : {&root, &middle, &tip})
        skin.joints.push_back({node, vornMath::Matrix34::identity()});
    const std::vector<GeometryInstance*> four = {&addInstance(*geometry), &addInstance(*geometry),
                                                 &addInstance(*geometry, &skin),
                                                 &addInstance(*geometry, &skin)};
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(list, four, lights, drawCount);
    emitLightListBlock(list, LightView{}, lights);

    struct Binding {
        int32_t binding;
        std::vector<Range> ranges;
    };
    const Binding kBindings[] = {
        {kJointBinding, {{256, 48}, {512, 48}, {768, 144}, {768, 144}}},
        {kInstanceBinding, {{256, 784}, {1280, 784}, {2304, 784}, {3328, 784}}},
        {kUserMaterialBinding, {{256, 512}, {512, 512}, {768, 512}, {1024, 512}}},
        {kMorphBinding, {{0, 512}, {0, 512}, {0, 512}, {0, 512}}},
        {kInstancingBinding, {{256, 16}, {512, 16}, {768, 16}, {1024, 16}}},
        {kHintBinding, {{0, 12}, {0, 12}, {0, 12}, {0, 12}}},
        {kLightBinding, {{256, 9 * sizeof(LOCALLIGHT)}}},
    };
    for (const Binding& expected : kBindings)
        EXPECT_THAT(rangesOf(list, expected.binding), testing::ElementsAreArray(expected.ranges))
            << "binding " << expected.binding;

    // Each block holds its own nine light indices, which the next one leaves whole.
    const std::vector<uint8_t> bytes = upload(*blockStream3);
    for (const uint64_t block : {256, 1280, 2304, 3328}) {
        EXPECT_EQ(readAt<int32_t>(bytes, block + 240), 9) << "block at " << block;
        for (int32_t light = 0; light < 9; ++light)
            EXPECT_EQ(readAt<int32_t>(bytes, block + 272 + 16 * uint64_t(light)), light)
                << "block at " << block << ", light " << light;
    }
}

// The OpenGL 4.4 driver takes the alignment of storage blocks, not that of uniform blocks, for the
// instancing records of its lists and for its light list.
TEST_F(StorageAlignmentTest, RecordsAndLightsLieAtMultiplesOfTheStorageAlignment)
{
    ASSERT_EQ(blockOffsetAlignment, 64);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    const auto listOf = [&](size_t count) {
        GeometryListCommand::Payload payload;
        payload.material = material.get();
        for (size_t i = 0; i < count; ++i)
            payload.instances.push_back(&addInstance(*geometry));
        return GeometryListCommand(std::move(payload));
    };
    const GeometryListCommand one = listOf(1);
    const GeometryListCommand three = listOf(3);
    GeometryBatch batches[] = {{&newList(), &one, nullptr, 1}, {&newList(), &three, nullptr, 3}};
    drawGeometriesParallel(batches, lights);
    InternalCommandList& lightList = newList();
    emitLightListBlock(lightList, LightView{}, lights);

    // The workers may place the two lists' records in either order.
    std::vector<Range> records;
    for (const GeometryBatch& batch : batches)
        for (const Range& range : rangesOf(*batch.subList, kInstancingBinding))
            records.push_back(range);
    EXPECT_THAT(records,
                testing::AnyOf(testing::UnorderedElementsAre(Range{64, 16}, Range{128, 48}),
                               testing::UnorderedElementsAre(Range{64, 48}, Range{128, 16})));
    EXPECT_THAT(rangesOf(lightList, kLightBinding),
                testing::ElementsAre(Range{64, 9 * sizeof(LOCALLIGHT)}));
}

// An OpenGL that gives no alignment leaves the compatibility driver no place for a block: each
// range reads its stream's start, nothing is written there, and every instance is still drawn.
TEST_F(NoAlignmentTest, BlocksReadTheStreamsStartAndNothingIsWritten)
{
    ASSERT_EQ(blockOffsetAlignment, 0);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    NodeInstance root;
    SkinController skin;
    skin.joints = {{&root, vornMath::Matrix34::identity()}};
    const std::vector<GeometryInstance*> two = {&addInstance(*geometry),
                                                &addInstance(*geometry, &skin)};
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(list, two, lights, drawCount);
    emitLightListBlock(list, LightView{}, lights);

    EXPECT_EQ(drawCount, 2u);
    struct Binding {
        int32_t binding;
        Range range;
    };
    const Binding kBindings[] = {{kJointBinding, {0, 48}},
                                 {kInstanceBinding, {0, 784}},
                                 {kUserMaterialBinding, {0, 512}},
                                 {kMorphBinding, {0, 512}},
                                 {kInstancingBinding, {0, 16}}};
    for (const Binding& expected : kBindings)
        EXPECT_THAT(rangesOf(list, expected.binding),
                    testing::ElementsAre(expected.range, expected.range))
            << "binding " << expected.binding;
    EXPECT_THAT(rangesOf(list, kLightBinding), testing::IsEmpty());
    for (StreamingBuffer* stream :
         {blockStream1.get(), blockStream2.get(), blockStream3.get(), blockStream6.get()})
        EXPECT_EQ(stream->getUsed(), 1u) << "only the byte that the test placed";
}

} // namespace
} // namespace vornTest
