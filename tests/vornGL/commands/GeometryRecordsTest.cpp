/*
 * Checks the records and the stream blocks that geometry draws are turned into, before the
 * executor runs them. A test fills commands with instances, has drawGeometriesParallel,
 * emitInstanceDraws or a Translation write a list, then picks records out by type and reads the
 * stream bytes back from OpenGL. With the OpenGL 4.4 driver a list becomes one instanced draw
 * whose records hold block indices; with the 3.3 driver each instance is a draw with block ranges
 * of its own. The streams are shared globals, so tests allocate from them first where an index or
 * offset has to differ from zero. Lists come from newList, so that TearDown still executes them.
 */
#include "GeometryFixture.h"

#include "commands/CommandExecutor.h"
#include "commands/GeometryBlocks.h"
#include "commands/GeometryDraws.h"
#include "commands/Translation.h"
#include "resources/DriverBuffers.h"
#include "vornGL/resources/ReadBack.h"

#include <vornCore/Locks.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <set>

namespace vornTest {
namespace {

// The records that the generation writes, looked at before the executor runs them.
template <class Driver>
class GeometryRecordsTest : public GeometryListTest<Driver> {
protected:
    // Geometries that wait for a later frame: one without elements, one whose vertex buffer has no
    // storage yet, and one whose index buffer has none.
    std::vector<std::unique_ptr<Geometry>> createUnreadyGeometries()
    {
        std::vector<std::unique_ptr<Geometry>> geometries;
        // All three start out drawable, and each then loses one thing, so a test that fails on one
        // of them shows which condition was missed.
        for (int i = 0; i < 3; ++i)
            geometries.push_back(this->createGeometry(makeSquares({{0, 0, 0.1f}})));
        geometries[0]->elementCount = 0;
        // createBuffer gives a buffer object only; storage comes with create(), which is left out
        // here and for the index buffer below.
        geometries[1]->vertexData.vertices.buffer = this->driver().createBuffer();
        geometries[2]->vertexData.indexBuffer = this->driver().createBuffer();
        return geometries;
    }

    // Hands the streams' current halves over to OpenGL, and returns the bytes of one of them.
    std::vector<uint8_t> uploadAndRead(StreamingBuffer& stream, uint64_t end)
    {
        // Only the first call flips and uploads; a second flip would turn to the other half. Later
        // calls read the same half, so whatever a test wants to read must be written before its
        // first call.
        if (!uploaded) {
            uploadedHalf = flipStreams();
            uploadStreams(uploadedHalf);
            uploaded = true;
        }
        // The bytes start at the half's beginning, so a range's offset can index them directly,
        // and end must lie past the last byte wanted.
        return readBuffer(*stream.getBuffer(uploadedHalf), end);
    }

    // Picks the records of one type in list order. The type tag is what makes the downcast valid,
    // and the pointers refer to the list's own records, not to copies.
    template <class R>
    static std::vector<const R*> recordsOf(const InternalCommandList& list)
    {
        std::vector<const R*> found;
        for (const CommandRecord* record : list.records)
            if (record->type == R::kType)
                found.push_back(static_cast<const R*>(record));
        return found;
    }

    // Gives the first range at a binding, or null if there is none. In a list with a draw for each
    // instance, later draws bind further ranges at the same binding, which this does not show.
    static const SetBlockRangeRecord* rangeOf(const InternalCommandList& list, int32_t binding)
    {
        for (const auto* range : recordsOf<SetBlockRangeRecord>(list))
            if (range->binding == binding)
                return range;
        return nullptr;
    }

    // The first `count` instancing records of a list, as OpenGL holds them; none without a range.
    std::vector<std::array<int32_t, 4>> instancingRecords(const InternalCommandList& list,
                                                          size_t count)
    {
        const SetBlockRangeRecord* range = rangeOf(list, kInstancingBinding);
        // The function returns a value, so it reports a plain failure and gives an empty vector,
        // which then differs from what the caller expects.
        if (!range) {
            ADD_FAILURE() << "the list binds no instancing records";
            return {};
        }
        // A record is four 32-bit indices, 16 bytes. With an offset of 256 and a count of 4, the
        // read ends at byte 320.
        const std::vector<uint8_t> bytes = uploadAndRead(*blockStream6, range->offset + 16 * count);
        std::vector<std::array<int32_t, 4>> records;
        for (size_t i = 0; i < count; ++i)
            records.push_back(readAt<std::array<int32_t, 4>>(bytes, range->offset + 16 * i));
        return records;
    }

    // Copies the bytes out because an offset in a byte vector need not be aligned for T. The
    // caller must have read at least up to offset + sizeof(T).
    template <class T>
    static T readAt(const std::vector<uint8_t>& bytes, uint64_t offset)
    {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }

    // A fixture object serves one test only, so each test starts with nothing uploaded.
    bool uploaded = false;
    int32_t uploadedHalf = 0;
};

using StorageRecordsTest = GeometryRecordsTest<GfxDriver_OGL44>;
using UniformRecordsTest = GeometryRecordsTest<GfxDriver_OGL33>;

// Flags and render states keep the payload's defaults; a test that needs others sets them before
// it builds the command.
GeometryListCommand::Payload listOf(Material& material, std::vector<GeometryInstance*> instances)
{
    GeometryListCommand::Payload list;
    list.material = &material;
    list.instances = std::move(instances);
    return list;
}

TEST_F(StorageRecordsTest, ListsThatShareAnInstanceShareItsBlocksAndEachIsOneDraw)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    std::vector<GeometryInstance*> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(&addInstance(*geometry));
    // This instance is third in one list and first in the other. A list draws through its first
    // instance, so only the second list should bind a vertex array.
    five[2]->useVertexArray = true;
    const GeometryListCommand all(listOf(*material, five));
    const GeometryListCommand again(listOf(*material, {five[2]}));
    const GeometryListCommand none(listOf(*material, {}));

    InternalCommandList& allList = newList();
    InternalCommandList& againList = newList();
    InternalCommandList& noneList = newList();
    // Each batch names its list, its command and its instance count; the last one has no instances
    // and should leave its list empty.
    GeometryBatch batches[] = {{&allList, &all, nullptr, 5},
                               {&againList, &again, nullptr, 1},
                               {&noneList, &none, nullptr, 0}};
    drawGeometriesParallel(batches, lights);

    EXPECT_TRUE(noneList.records.empty());
    const auto draws = recordsOf<DrawArraysRecord>(allList);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->instanceCount, 5u);
    // One square is two triangles of three vertices, and the five instances do not multiply that
    // number.
    EXPECT_EQ(draws[0]->vertexCount, 6u);
    const SetBlockRangeRecord* allRecords = rangeOf(allList, kInstancingBinding);
    const SetBlockRangeRecord* againRecords = rangeOf(againList, kInstancingBinding);
    ASSERT_TRUE(allRecords && againRecords);
    // Five records of 16 bytes each.
    EXPECT_EQ(allRecords->size, 80u);
    EXPECT_EQ(rangeOf(allList, kInstanceBinding)->size, 5 * sizeof(StorageInstanceBlock));
    // The first instance here does not ask for a vertex array, and the third one's wish has no
    // effect on the list.
    EXPECT_TRUE(recordsOf<BindVertexArrayRecord>(allList).empty());
    const auto binds = recordsOf<BindVertexArrayRecord>(againList);
    ASSERT_EQ(binds.size(), 2u) << "the instance's vertex array, then none";
    EXPECT_EQ(binds[0]->vertexArray, five[2]->driver.vertexArray.get());
    EXPECT_NE(binds[0]->vertexArray, nullptr);
    EXPECT_EQ(binds[1]->vertexArray, nullptr);
    // The vertex array already holds the vertex format, so the list need not set it.
    EXPECT_TRUE(recordsOf<SetVertexFormatRecord>(againList).empty());

    // Reading up to the capacity covers both lists' records, whichever of them was placed first.
    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream6, blockStream6->getCapacity());
    const auto shared = readAt<InstancingRecord>(bytes, againRecords->offset);
    // The shared instance is at place 2, so its record begins 32 bytes into the first list's
    // range. Equal bytes mean that its blocks were placed once and both records point to them.
    const auto inAll = readAt<InstancingRecord>(bytes, allRecords->offset + 2 * 16);
    EXPECT_EQ(std::memcmp(&shared, &inAll, sizeof shared), 0);
    std::vector<int32_t> instanceBlocks;
    for (int i = 0; i < 5; ++i) {
        const auto record = readAt<InstancingRecord>(bytes, allRecords->offset + i * 16);
        instanceBlocks.push_back(record.instanceBlock);
        EXPECT_EQ(record.jointBlock, record.instanceBlock) << "one joint each, in list order";
        EXPECT_EQ(record.morphBlock, -1) << "no morph targets";
    }
    // The streams were empty, so the indices count up from zero in list order, although another
    // batch uses one of the instances too.
    EXPECT_THAT(instanceBlocks, testing::ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(StorageRecordsTest, IndexedAndMorphedGeometryDrawsFromItsOffsetWithItsWeights)
{
    const std::vector<Vertex> vertices = makeSquares({{0, 0, 0.1f}});
    const auto morphed = this->createGeometry(vertices);
    morphed->vertexData.indexBuffer = this->driver().createBuffer();
    morphed->vertexData.indexBuffer->create(BufferType::Index, 256, BufferUsage::Static);
    // The index buffer's offset is in bytes while firstIndex counts indices: 64 + 10 * 2 = 84 for
    // the 16-bit type that the draw is expected to have.
    morphed->vertexData.indexOffset = 64;
    morphed->firstIndex = 10;
    geomInfo info;
    info.m_morphTargetNames = {"a", "b", "c"};
    // The geometry keeps a plain pointer, so the info has to outlive the generation of the draws.
    morphed->info = &info;
    morphed->vertexHintBuffer = this->driver().createBuffer();
    morphed->vertexHintBuffer->create(BufferType::Storage, sizeof(VertexHint), BufferUsage::Static);
    morphed->morphTexture = this->driver().createTexture({.width = 4, .height = 4});
    const auto unhinted = this->createGeometry(vertices);
    // This geometry has a morph texture but no target names and no hint buffer, which shows that
    // the texture alone does not bring about a morph bind.
    unhinted->morphTexture = morphed->morphTexture;

    GeometryInstance& withWeights = addInstance(*morphed);
    withWeights.morphWeights[0] = 0.25f;
    withWeights.morphWeights[1] = 0.5f;
    withWeights.morphWeights[2] = 0.75f;
    const GeometryListCommand indexed(listOf(*material, {&withWeights}));
    const GeometryListCommand plain(listOf(*material, {&addInstance(*unhinted)}));
    InternalCommandList& indexedList = newList();
    InternalCommandList& plainList = newList();
    GeometryBatch batches[] = {{&indexedList, &indexed, nullptr, 1},
                               {&plainList, &plain, nullptr, 1}};
    drawGeometriesParallel(batches, lights);

    const auto draws = recordsOf<DrawElementsRecord>(indexedList);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->byteOffset, 84u);
    EXPECT_EQ(draws[0]->indexType, IndexType::U16);
    // Only binds at the morph unit count, as the list may bind other textures for its material.
    const auto isMorphBind = [](const BindTextureRecord* bind) { return bind->unit == kMorphUnit; };
    EXPECT_EQ(std::ranges::count_if(recordsOf<BindTextureRecord>(indexedList), isMorphBind), 1);
    EXPECT_EQ(std::ranges::count_if(recordsOf<BindTextureRecord>(plainList), isMorphBind), 0);
    EXPECT_EQ(rangeOf(indexedList, kHintBinding)->buffer, morphed->vertexHintBuffer.get());
    // Without a hint buffer of its own, the geometry gets the default block, so the shader's
    // binding is filled either way.
    EXPECT_EQ(rangeOf(plainList, kHintBinding)->buffer, defaultHintBlock.get());
    EXPECT_EQ(rangeOf(indexedList, kHintBinding)->size, 12u);
    EXPECT_EQ(rangeOf(plainList, kHintBinding)->size, 12u);

    const int32_t morphBlock = withWeights.driver.morphBlockIndex;
    // A negative index would turn into a huge unsigned offset below, so the test stops here
    // instead.
    ASSERT_GE(morphBlock, 0);
    const std::vector<uint8_t> weights =
        uploadAndRead(*blockStream5, uint64_t(morphBlock + 1) * sizeof(MorphBlock));
    // The third weight lies two floats, 8 bytes, into the block; the first lies at its start.
    EXPECT_EQ(readAt<float>(weights, morphBlock * sizeof(MorphBlock) + 8), 0.75f);
    EXPECT_EQ(readAt<float>(weights, morphBlock * sizeof(MorphBlock)), 0.25f);
}

// A geometry may have more targets than a block holds weights. Each instance's block takes its
// first weights and no more: the rest would be read from past the instance's own weights, and
// written over the blocks that follow.
TEST_F(StorageRecordsTest, EachBlockTakesTheFirstWeightsOfAnInstanceOfMoreTargets)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    geomInfo info;
    // The number of names is the number of targets, here four times what a block has room for.
    info.m_morphTargetNames.assign(4 * kMaxMorphTargets, "target");
    geometry->info = &info;
    GeometryInstance& rising = addInstance(*geometry);
    GeometryInstance& falling = addInstance(*geometry);
    // The values count up from 1 in one instance and down from -1 in the other, so each float
    // tells both whose weight it is and which place it had.
    for (size_t i = 0; i < kMaxMorphTargets; ++i) {
        rising.morphWeights[i] = float(i + 1);
        falling.morphWeights[i] = -float(i + 1);
    }
    const GeometryListCommand command(listOf(*material, {&rising, &falling}));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 2}};
    drawGeometriesParallel(batches, lights);

    const int32_t first = rising.driver.morphBlockIndex;
    // The blocks must be neighbours, or an overrun of one would not show up in the other.
    ASSERT_EQ(falling.driver.morphBlockIndex, first + 1);
    const std::vector<uint8_t> bytes =
        uploadAndRead(*blockStream5, uint64_t(first + 2) * sizeof(MorphBlock));
    const auto block = [&](int32_t index) {
        // The block's weights are a plain array, which has to become a std::array to be compared
        // with the instance's.
        return std::to_array(
            readAt<MorphBlock>(bytes, uint64_t(index) * sizeof(MorphBlock)).weights);
    };
    EXPECT_EQ(block(first), rising.morphWeights);
    EXPECT_EQ(block(first + 1), falling.morphWeights);
}

// Streams that already hold blocks put every kind of index somewhere else, so that each field of
// a record shows which value it carries.
TEST_F(StorageRecordsTest, EachInstancingRecordCarriesItsInstancesOwnFourIndices)
{
    // The counts 20, 5, 10 and 7 are in units of each stream's block, so they are the first index
    // that each stream should hand out next.
    ASSERT_TRUE(blockStream1->allocate(20 * kJointEntrySize, kJointEntrySize));
    ASSERT_TRUE(blockStream2->allocate(5 * 16, 16));
    ASSERT_TRUE(blockStream3->allocate(10 * sizeof(StorageInstanceBlock), 1));
    ASSERT_TRUE(blockStream5->allocate(7 * sizeof(MorphBlock), 256));
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    geomInfo info;
    info.m_morphTargetNames = {"a", "b"};
    geometry->info = &info;
    NodeInstance root, bone, tip;
    SkinController skin;
    // Three joints take three entries in a row, so the next instance's joint comes at 20 + 3 = 23.
    skin.joints = {{&root, vornMath::Matrix34::identity()},
                   {&bone, vornMath::Matrix34::identity()},
                   {&tip, vornMath::Matrix34::identity()}};
    GeometryInstance& skinned = addInstance(*geometry, &skin);
    GeometryInstance& rigid = addInstance(*geometry);
    // It shares the skinned instance's material instance.
    GeometryInstance& sharing = instances.emplace_back(geometry.get(), materialInstances.front());
    // A material whose shader has no user values has no block to index.
    const Ref<Shader> bare = Shader::create({});
    Material bareMaterial(*bare);
    GeometryInstance& unvalued =
        instances.emplace_back(geometry.get(), materialInstances.emplace_back(&bareMaterial));
    const GeometryListCommand command(listOf(*material, {&skinned, &rigid, &sharing, &unvalued}));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 4}};
    drawGeometriesParallel(batches, lights);

    // Each of the four instances has its own morph block, the one with a shared material instance
    // too: 7 + 4 = 11.
    EXPECT_EQ(blockStream5->getUsed(), 11 * sizeof(MorphBlock));
    using Fields = std::array<int32_t, 4>;
    // The fields are instance block, first joint, user block and morph block. The third record
    // repeats user block 5, which it shares with the first, and the fourth has 0 there because its
    // shader has no values.
    EXPECT_THAT(instancingRecords(list, 4),
                testing::ElementsAre(Fields{10, 20, 5, 7}, Fields{11, 23, 6, 8},
                                     Fields{12, 24, 5, 9}, Fields{13, 25, 0, 10}));
}

// A later view of the frame finds the joints in place, and places the other blocks all the same.
TEST_F(StorageRecordsTest, AnInstanceWhoseJointsAreInPlaceStillGetsItsOtherBlocks)
{
    // Filling the user and morph streams makes 5 and 7 the first indices there, so a block that
    // was skipped would not pass for one that was placed.
    ASSERT_TRUE(blockStream2->allocate(5 * 16, 16));
    ASSERT_TRUE(blockStream5->allocate(7 * sizeof(MorphBlock), 256));
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    geomInfo info;
    info.m_morphTargetNames = {"a"};
    geometry->info = &info;
    GeometryInstance& instance = addInstance(*geometry);
    // Indices set before the draw stand for blocks that an earlier view has placed; the generation
    // should carry them over as they are.
    instance.driver.jointBlockIndex = 3;
    instance.driver.instanceBlockIndex = 4;
    // The other way round: its instance block stays where it is.
    GeometryInstance& placed = addInstance(*geometry);
    placed.driver.instanceBlockIndex = 6;
    const GeometryListCommand command(listOf(*material, {&instance, &placed}));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 2}};
    drawGeometriesParallel(batches, lights);

    // Both instances came with an instance block, so nothing may have been taken from that stream.
    EXPECT_EQ(blockStream3->getUsed(), 0u);
    using Fields = std::array<int32_t, 4>;
    // The second instance had no joint yet and gets the first entry, 0. User blocks 5 and 6 and
    // morph blocks 7 and 8 are handed out in list order.
    EXPECT_THAT(instancingRecords(list, 2),
                testing::ElementsAre(Fields{4, 3, 5, 7}, Fields{6, 0, 6, 8}));
}

// A single draw's record: no instance block, its transform's joint, its user block, no morph.
TEST_F(StorageRecordsTest, ASingleDrawsRecordCarriesItsJointAndItsUserBlock)
{
    // With nine joints and five 16-byte blocks in place, the draw's own joint and user block
    // should be 9 and 5, which cannot be mistaken for the zeros of the unused fields.
    ASSERT_TRUE(blockStream1->allocate(9 * kJointEntrySize, kJointEntrySize));
    ASSERT_TRUE(blockStream2->allocate(5 * 16, 16));
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> quad = createQuad(this->driver());
    DrawArraysCommand::Payload arrays = coloredQuad(*program, *quad, {1, 1, 1}, {});
    GameViewDrawCommandBuffer commands;
    commands.add<DrawArraysCommand>(arrays);
    Translation translation(UniformStorageType::StorageBuffer);
    InternalCommandList& list = newList();
    // A single draw's blocks and record are written during the translation itself, so no separate
    // generation of geometry draws is called for.
    translation.translate(list, commands, DrawingThread::Calling);

    EXPECT_THAT(instancingRecords(list, 1),
                testing::ElementsAre(std::array<int32_t, 4>{0, 9, 5, 0}));
}

// A block of 40 bytes takes 48, aligned to 48, so that its index times 48 is its offset.
TEST_F(StorageRecordsTest, AMaterialBlockIsAlignedToItsRoundedSize)
{
    // From byte 100, the next multiple of 48 is 144, which is index 3. The block then ends at 144
    // + 48 = 192, where index 4 begins.
    ASSERT_TRUE(blockStream2->allocate(100, 1));
    std::byte* destination = nullptr;
    EXPECT_EQ(allocMaterialBlock(UniformStorageType::StorageBuffer, 40, destination), 3);
    EXPECT_EQ(blockStream2->getUsed(), 192u);
    ASSERT_NE(destination, nullptr);
    std::byte* next = nullptr;
    EXPECT_EQ(allocMaterialBlock(UniformStorageType::StorageBuffer, 40, next), 4);
    EXPECT_EQ(next - destination, 48);
}

// A light list holds as many 80-byte records as the largest block does.
TEST_F(StorageRecordsTest, ALightListStopsAtTheRecordsThatABlockHolds)
{
    // The limit is a global that other tests use too. It is put back right after the call, before
    // an assertion could leave the test.
    const int32_t savedMaxBlockSize = std::exchange(maxBlockSize, 65536);
    std::vector<std::unique_ptr<LocalLight>> scene;
    for (int i = 0; i < 1000; ++i) {
        // The lights are not passed on: those that exist and carry the view's key are found by
        // themselves, so they have to stay alive until the block is written.
        scene.push_back(std::make_unique<LocalLight>());
        scene.back()->lightSetKey = 3;
    }
    InternalCommandList& list = newList();
    emitLightListBlock(list, LightView{.lightSetKey = 3}, lights);
    maxBlockSize = savedMaxBlockSize;

    const SetBlockRangeRecord* range = rangeOf(list, kLightBinding);
    ASSERT_TRUE(range);
    // 65536 / 80 is 819.2, so 819 records fit and take 819 * 80 = 65520 bytes. The other 181 of
    // the 1000 lights are left out.
    EXPECT_EQ(range->size, 65520u);
    // The stream must not have taken room for the lights that were left out.
    EXPECT_EQ(blockStream4->getUsed(), range->offset + 65520u);
}

// The size of an index follows from its type, and gives the byte at which the first index lies.
// A type outside the three draws nothing and is reported.
TEST_F(StorageRecordsTest, AnIndexedDrawStartsAtItsFirstIndexInTheSizeOfItsType)
{
    struct Case {
        IndexType type;
        std::optional<uint32_t> byteOffset;
    };
    // The byte offset is 64 + 10 * size: 74 for one byte, 84 for two, 104 for four. The last entry
    // has no size and so no offset.
    const Case kCases[] = {{IndexType::U8, 74},
                           {IndexType::U16, 84},
                           {IndexType::U32, 104},
                           {IndexType(3), std::nullopt}};
    std::deque<std::unique_ptr<Geometry>> geometries;
    // Batches keep pointers to the commands, and a deque does not move its elements when it grows
    // at the end; a vector could.
    std::deque<GeometryListCommand> commands;
    std::vector<GeometryBatch> batches;
    std::vector<InternalCommandList*> subLists;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        Geometry& geometry =
            *geometries.emplace_back(this->createGeometry(makeSquares({{0, 0, 0.1f}})));
        geometry.vertexData.indexBuffer = this->driver().createBuffer();
        geometry.vertexData.indexBuffer->create(BufferType::Index, 256, BufferUsage::Static);
        geometry.vertexData.indexType = kCases[i].type;
        geometry.vertexData.indexOffset = 64;
        geometry.firstIndex = 10;
        // Each list has one instance more than the one before.
        std::vector<GeometryInstance*> list(i + 1, &addInstance(geometry));
        commands.emplace_back(listOf(*material, list));
        subLists.push_back(&newList());
        // Batches are sorted by their instance count. Distinct counts from 1 to 4 let the check
        // below tie each draw to its own list.
        batches.push_back({subLists.back(), &commands.back(), nullptr, i + 1});
    }
    drawGeometriesParallel(batches, lights);

    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE("index type " + std::to_string(int(kCases[i].type)));
        const auto draws = recordsOf<DrawElementsRecord>(*subLists[i]);
        // An indexed geometry must not fall back to a draw without indices either, not even for
        // the unknown type.
        EXPECT_TRUE(recordsOf<DrawArraysRecord>(*subLists[i]).empty());
        if (!kCases[i].byteOffset) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0]->byteOffset, *kCases[i].byteOffset);
        EXPECT_EQ(draws[0]->indexCount, 6u);
        EXPECT_EQ(draws[0]->indexType, kCases[i].type);
        EXPECT_EQ(draws[0]->instanceCount, i + 1);
    }
    // Exactly one error is expected: the three known types report nothing, and the unknown one
    // reports once.
    EXPECT_THAT(takeErrors(), testing::ElementsAre(testing::AllOf(
                                  testing::Field(&GfxError::message, "OpenGL Error"),
                                  testing::Field(&GfxError::code, int(GL_INVALID_ENUM)))));
}

// A list's depth-stencil and polygon states come before its blocks and its draw.
TEST_F(StorageRecordsTest, AListSetsItsDepthStencilAndPolygonStatesBeforeItsDraw)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    // The payload is changed before it becomes a command, since the test's commands are const from
    // then on.
    GeometryListCommand::Payload payload = listOf(*material, {&addInstance(*geometry)});
    payload.depthStencil =
        StateInfo{.depthFunction = CompareFunction::Greater, .depthWrite = false}.getHandle();
    payload.polygonState = PolygonState{CullMode::Front, FillMode::Line}.getHandle();
    const GeometryListCommand command(std::move(payload));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 1}};
    drawGeometriesParallel(batches, lights);

    const auto depthStencil = recordsOf<SetDepthStencilStateRecord>(list);
    const auto polygon = recordsOf<SetRasterizerStateRecord>(list);
    ASSERT_EQ(depthStencil.size(), 1u);
    ASSERT_EQ(polygon.size(), 1u);
    // The comparison uses the command's handle, because the payload has been moved from.
    EXPECT_EQ(depthStencil[0]->handle, command.depthStencil);
    EXPECT_EQ(polygon[0]->cullMode, CullMode::Front);
    EXPECT_EQ(polygon[0]->fillMode, FillMode::Line);
    // A record's place is found by its address, so two records of the same type are not confused.
    const auto placeOf = [&](const CommandRecord* record) {
        return std::ranges::find(list.records, record) - list.records.begin();
    };
    // The first range is the earliest block of the list, so a state placed before it comes before
    // the other blocks as well.
    const auto firstRange = recordsOf<SetBlockRangeRecord>(list).front();
    EXPECT_LT(placeOf(depthStencil[0]), placeOf(firstRange));
    EXPECT_LT(placeOf(polygon[0]), placeOf(firstRange));
}

TEST_F(StorageRecordsTest, AGeometryThatIsNotReadyGetsNoBlocksAndNoDraw)
{
    const auto geometries = createUnreadyGeometries();
    std::deque<GeometryListCommand> commands;
    std::vector<GeometryBatch> batches;
    for (const auto& geometry : geometries) {
        // Each geometry gets a list of its own, so that one that is skipped cannot hide behind
        // another that is drawn.
        commands.emplace_back(listOf(*material, {&addInstance(*geometry)}));
        batches.push_back({&newList(), &commands.back(), nullptr, 1});
    }
    drawGeometriesParallel(batches, lights);

    for (size_t i = 0; i < geometries.size(); ++i) {
        const InternalCommandList& list = *lists[i];
        // Geometry 0 has no elements, 1 no vertex storage and 2 no index storage. No range here
        // means that no block was bound for a draw that will not come.
        EXPECT_THAT(recordsOf<SetBlockRangeRecord>(list), testing::IsEmpty()) << "geometry " << i;
        EXPECT_THAT(recordsOf<DrawArraysRecord>(list), testing::IsEmpty()) << "geometry " << i;
        // Both kinds of draw are looked for, because only the third geometry has an index buffer.
        EXPECT_THAT(recordsOf<DrawElementsRecord>(list), testing::IsEmpty()) << "geometry " << i;
    }
}

// Each light of the view's set gets its record in the list's order, its colour scaled by a step
// below pi; lights of another set get none.
TEST_F(StorageRecordsTest, ALightListHoldsTheRecordsOfItsSetWithTheirColoursScaled)
{
    struct Light {
        int32_t set;
        vornMath::Vector3 color, position;
        float range;
        vornMath::Vector3 scaled; // The colour as the shaders get it.
    };
    // The light of the other set stands between the two that count, so the test shows both that it
    // is left out and that no gap remains in its place.
    const Light kLights[] = {
        {5, {1, 2, 0.5f}, {1, 2, 3}, 0.5f, {3.1415925f, 6.283185f, 1.5707963f}},
        {6, {9, 9, 9}, {0, 0, 0}, 1, {}},
        {5, {0.25f, 0, 4}, {-1, 0, 2}, 2, {0.78539813f, 0, 12.56637f}},
    };
    // The lights are built in place and keep their addresses while more are added.
    std::deque<LocalLight> scene;
    for (const Light& light : kLights) {
        LocalLight& added = scene.emplace_back();
        added.lightSetKey = light.set;
        added.color = light.color;
        added.position = light.position;
        added.range = light.range;
    }
    // The block does not start at the stream's start.
    ASSERT_TRUE(blockStream4->allocate(16, 16));
    InternalCommandList& list = newList();
    emitLightListBlock(list, LightView{.lightSetKey = 5}, lights);

    // The call also leaves the set's lights in the lists under their key; at() would throw if the
    // key had not been filled.
    EXPECT_EQ(lights.at(5).size(), 2u);
    const SetBlockRangeRecord* range = rangeOf(list, kLightBinding);
    ASSERT_TRUE(range);
    // An offset above zero makes sure that the reads below follow the range and not just the start
    // of the stream.
    EXPECT_GT(range->offset, 0u);
    EXPECT_EQ(range->size, 2 * sizeof(LOCALLIGHT));
    const std::vector<uint8_t> bytes =
        uploadAndRead(*blockStream4, range->offset + 2 * sizeof(LOCALLIGHT));
    // The second record belongs to the third light of the scene, as the one between is of another
    // set.
    for (const auto& [place, light] : {std::pair{0u, kLights[0]}, {1u, kLights[2]}}) {
        const auto record = readAt<LOCALLIGHT>(bytes, range->offset + place * sizeof(LOCALLIGHT));
        EXPECT_EQ(record.color, light.scaled) << "light " << place;
        EXPECT_EQ(record.position, light.position) << "light " << place;
        EXPECT_EQ(record.range, light.range) << "light " << place;
    }
}

// With no room left for its instancing record, a single draw reads the stream's start and nothing
// is written.
TEST_F(StorageRecordsTest, ASingleDrawWithoutRoomForItsRecordReadsTheStreamsStart)
{
    // One byte is left, too little for a record of 16.
    ASSERT_TRUE(blockStream6->allocate(blockStream6->getCapacity() - 1, 1));
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> quad = createQuad(this->driver());
    GameViewDrawCommandBuffer commands;
    commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {1, 1, 1}, {}));
    Translation translation(UniformStorageType::StorageBuffer);
    InternalCommandList& list = newList();
    translation.translate(list, commands, DrawingThread::Calling);

    const SetBlockRangeRecord* range = rangeOf(list, kInstancingBinding);
    ASSERT_TRUE(range);
    // The range still covers one whole record, so the draw has a valid range to read, whatever the
    // stream's start holds.
    EXPECT_EQ(range->offset, 0u);
    EXPECT_EQ(range->size, 16u);
}

// No joints and no user values place nothing, whatever the streams already hold.
TEST_F(StorageRecordsTest, NoJointsAndNoUserValuesPlaceNothing)
{
    // With both streams partly used, a result of 0 cannot just be the next free index, which would
    // be 5 for the joints.
    ASSERT_TRUE(blockStream1->allocate(5 * kJointEntrySize, kJointEntrySize));
    ASSERT_TRUE(blockStream2->allocate(100, 1));
    std::byte earlier{};
    for (const UniformStorageType storage :
         {UniformStorageType::StorageBuffer, UniformStorageType::UniformBuffer}) {
        // The pointers start at a real byte, so finding null afterwards proves that the calls
        // reset them.
        std::byte* joints = &earlier;
        std::byte* values = &earlier;
        EXPECT_EQ(allocJointBlocks(storage, 0, joints), 0);
        EXPECT_EQ(allocMaterialBlock(storage, 0, values), 0);
        EXPECT_EQ(joints, nullptr);
        EXPECT_EQ(values, nullptr);
    }
    // A request for nothing must not even take up padding for alignment.
    EXPECT_EQ(blockStream1->getUsed(), 5 * kJointEntrySize);
    EXPECT_EQ(blockStream2->getUsed(), 100u);
}

// Blocks that do not fit get index 0 and are written nowhere; the list still draws.
TEST_F(StorageRecordsTest, AnInstanceWithoutRoomForItsBlocksCarriesIndexZero)
{
    // One byte is left in each of the four block streams. The stream of the instancing records is
    // not filled, so the record itself can be written and read back.
    for (StreamingBuffer* stream :
         {blockStream1.get(), blockStream2.get(), blockStream3.get(), blockStream5.get()})
        ASSERT_TRUE(stream->allocate(stream->getCapacity() - 1, 1));
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    geomInfo info;
    info.m_morphTargetNames = {"a", "b"};
    geometry->info = &info;
    const GeometryListCommand command(listOf(*material, {&addInstance(*geometry)}));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 1}};
    drawGeometriesParallel(batches, lights);

    // The morph index is 0 here, not the -1 of a geometry without targets: the instance has
    // weights, only no room for them.
    EXPECT_THAT(instancingRecords(list, 1), testing::ElementsAre(std::array<int32_t, 4>{}));
    EXPECT_EQ(recordsOf<DrawArraysRecord>(list).size(), 1u);
}

// Without a material there is no program to draw with, so the list gives no records.
TEST_F(StorageRecordsTest, AListWithoutAMaterialGivesNoRecords)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    GeometryListCommand::Payload payload = listOf(*material, {&addInstance(*geometry)});
    // The instance still has a material instance of its own, which does not stand in for the
    // list's missing material.
    payload.material = nullptr;
    const GeometryListCommand command(std::move(payload));
    InternalCommandList& list = newList();
    GeometryBatch batches[] = {{&list, &command, nullptr, 1}};
    drawGeometriesParallel(batches, lights);

    EXPECT_THAT(list.records, testing::IsEmpty());
}

// The host's worker pool for one test.
struct Workers {
    // The destructor ends the pool on each way out of a test, including the early return of a
    // fatal assertion.
    explicit Workers(int count) { vornBase::WorkerThread::initialize(count); }
    ~Workers() { vornBase::WorkerThread::finalize(); }
};

// An instance that notes which worker writes its batch: the draw generation asks the first
// instance of a batch for its vertex hint, and nothing else asks.
class NotingInstance : public GeometryInstance {
public:
    using GeometryInstance::GeometryInstance;

    Buffer* getVertexHintBuffer() const override
    {
        // The call comes on the thread that writes the batch, so the current worker's index tells
        // who took it.
        worker = vornBase::WorkerThread::getCurrentWorkerIndex();
        return GeometryInstance::getVertexHintBuffer();
    }

    // Atomic because a worker writes it and the test thread reads it, mutable because the getter
    // is const. The start value -2 remains if nobody asked.
    mutable std::atomic<int> worker = -2;
};

// Sorted by their instance counts, the batches go to the workers in turn.
TEST_F(StorageRecordsTest, ThreeWorkersTakeTheSortedBatchesInTurn)
{
    const Workers workers(3);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    GeometryInstance& other = addInstance(*geometry);
    // An instance with an atomic member can be neither copied nor moved, so the container must
    // build it in place and leave it there.
    std::deque<NotingInstance> firsts;
    std::deque<GeometryListCommand> commands;
    std::vector<GeometryBatch> batches;
    // The counts are out of order on purpose: in the given order, the batches of 7, 1 and 6 would
    // go to workers 0, 1 and 2.
    for (const int count : {7, 1, 6, 2, 5, 3, 4}) {
        std::vector<GeometryInstance*> list = {
            &firsts.emplace_back(geometry.get(), materialInstances.front())};
        // The rest of the list is filled with an ordinary instance, so the noting one is only ever
        // the first of its own batch.
        list.resize(size_t(count), &other);
        commands.emplace_back(listOf(*material, list));
        batches.push_back({&newList(), &commands.back(), nullptr, uint64_t(count)});
    }
    drawGeometriesParallel(batches, lights);

    // Indexed by instance count. No batch has 0 instances, so that place keeps its -1.
    std::vector<int> workerOfCount(8, -1);
    for (size_t i = 0; i < firsts.size(); ++i)
        workerOfCount[commands[i].instances.size()] = firsts[i].worker;
    // In ascending order, a batch of n instances goes to worker (n - 1) % 3: 4 goes to worker 0, 5
    // to worker 1, and 7 to worker 0 again.
    EXPECT_THAT(workerOfCount, testing::ElementsAre(-1, 0, 1, 2, 0, 1, 2, 0));
}

// An instance at which every worker waits for all the others, the first time it draws it: the
// workers then reach its vertex array together, right after the vertex hint.
class MeetingInstance : public GeometryInstance {
public:
    // The barrier opens only when workerCount workers have come, so each worker of the pool must
    // be given a batch with this instance, or the others wait forever.
    MeetingInstance(const Geometry* geometry, MaterialInstance& values, int workerCount)
        : GeometryInstance(geometry, values), m_meeting(vornBase::Barrier::newBarrier(workerCount)),
          m_arrived(size_t(workerCount))
    {}

    Buffer* getVertexHintBuffer() const override
    {
        const int worker = vornBase::WorkerThread::getCurrentWorkerIndex();
        // exchange returns the old value, so a worker waits on its first visit only and goes
        // straight through for its later batches.
        if (!m_arrived.at(size_t(worker)).exchange(true))
            m_meeting->wait();
        return GeometryInstance::getVertexHintBuffer();
    }

private:
    // The host's barrier, a mutex and a condition variable: the Windows build's std::barrier left
    // its waiters asleep here now and then under Wine.
    const std::unique_ptr<vornBase::Barrier> m_meeting;
    // One flag for each worker, sized once in the constructor, since a vector of atomics cannot
    // grow. Mutable because the getter is const.
    mutable std::vector<std::atomic<bool>> m_arrived;
};

// Batches on different workers that start with the same instance make its vertex array once.
TEST_F(StorageRecordsTest, WorkersThatShareAnInstanceMakeOneVertexArrayForIt)
{
    constexpr int kWorkers = 8;
    const Workers workers(kWorkers);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    MeetingInstance shared(geometry.get(), materialInstances.emplace_back(material.get()),
                           kWorkers);
    shared.useVertexArray = true;
    // One command serves all the batches; only the lists they write to differ.
    const GeometryListCommand command(listOf(*material, {&shared}));
    std::vector<GeometryBatch> batches;
    // 64 batches in turn over 8 workers are 8 for each, so no worker stays away from the barrier.
    for (int i = 0; i < 64; ++i)
        batches.push_back({&newList(), &command, nullptr, 1});
    drawGeometriesParallel(batches, lights);

    ASSERT_NE(shared.driver.vertexArray.get(), nullptr);
    for (const GeometryBatch& batch : batches) {
        const auto binds = recordsOf<BindVertexArrayRecord>(*batch.subList);
        // The first bind is the instance's vertex array and the second is none; only the first one
        // holds a reference.
        ASSERT_EQ(binds.size(), 2u);
        EXPECT_EQ(binds[0]->vertexArray, shared.driver.vertexArray.get());
    }
    // The instance's, and one reference of each batch's first bind.
    EXPECT_EQ(shared.driver.vertexArray->getRefCount(), 1 + 64);
}

TEST_F(UniformRecordsTest, InstancesOfOneSkinShareItsJointsAndEachIsADrawOfItsOwn)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    NodeInstance root, bone;
    SkinController skin;
    skin.joints = {{&root, vornMath::Matrix34::identity()},
                   {&bone, vornMath::Matrix34::identity()}};
    std::vector<GeometryInstance*> three;
    for (int i = 0; i < 3; ++i)
        three.push_back(&addInstance(*geometry, &skin));
    // The instancing records land on bytes that a frame before left in this half of the stream.
    const auto stale = blockStream6->allocate(1024, 1);
    ASSERT_TRUE(stale);
    // The pattern differs from zero, so the check at the end shows that the four indices were
    // really written and not just found as zero.
    std::memset(stale.pointer, 0xAB, 1024);
    // One flip leads to the other half and the next one back to this one, where allocation starts
    // over on the stale bytes.
    blockStream6->flip();
    blockStream6->flip();
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    // The count is added to and not set, so it starts at zero here and goes on through the second
    // call below.
    emitInstanceDraws(list, three, lights, drawCount);

    EXPECT_EQ(drawCount, 3u);
    const auto draws = recordsOf<DrawArraysRecord>(list);
    ASSERT_EQ(draws.size(), 3u);
    // Sets keep distinct offsets only, so their sizes tell how many different blocks the three
    // draws read.
    std::set<uint64_t> jointOffsets, instanceOffsets, recordOffsets;
    int morphRanges = 0;
    for (const SetBlockRangeRecord* range : recordsOf<SetBlockRangeRecord>(list)) {
        switch (range->binding) {
        case kJointBinding:
            jointOffsets.insert(range->offset);
            // Two joints of 48 bytes each; the range covers the whole skin.
            EXPECT_EQ(range->size, 96u);
            break;
        case kInstanceBinding:
            instanceOffsets.insert(range->offset);
            EXPECT_EQ(range->size, 784u);
            break;
        case kUserMaterialBinding:
            EXPECT_EQ(range->size, 512u);
            break;
        case kInstancingBinding:
            recordOffsets.insert(range->offset);
            break;
        case kMorphBinding:
            ++morphRanges;
            // The geometry has no targets, so each draw binds the start of the morph stream just
            // to have the binding filled.
            EXPECT_EQ(range->offset, 0u);
            EXPECT_EQ(range->size, 512u);
            break;
        }
        // OpenGL rejects a uniform buffer range whose offset is not a multiple of the driver's
        // alignment.
        EXPECT_EQ(range->offset % uint64_t(blockOffsetAlignment), 0u);
    }
    // One joint block for the shared skin, but an instance block and an instancing record for each
    // of the three draws.
    EXPECT_EQ(jointOffsets.size(), 1u);
    EXPECT_EQ(instanceOffsets.size(), 3u);
    ASSERT_EQ(recordOffsets.size(), 3u);
    EXPECT_EQ(morphRanges, 3);
    for (const DrawArraysRecord* draw : draws)
        EXPECT_EQ(draw->instanceCount, 1u);

    // A vertex buffer without storage is not ready: nothing is drawn, nothing counted.
    Geometry unready;
    // The geometry does have elements, so the missing storage is the only reason left to skip it.
    unready.elementCount = 6;
    unready.vertexData.vertices.buffer = this->driver().createBuffer();
    emitInstanceDraws(list, std::vector{&addInstance(unready)}, lights, drawCount);
    EXPECT_EQ(drawCount, 3u);

    // The set is sorted, so its last offset is the largest, and reading 16 bytes past it covers
    // the three records.
    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream6, *recordOffsets.rbegin() + 16);
    for (const uint64_t offset : recordOffsets)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(readAt<int32_t>(bytes, offset + 4 * i), 0);
}

TEST_F(UniformRecordsTest, ARigidInstanceHasItsOwnJointAndRangesEndWithTheirStream)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    // The material block lands within the last hundred bytes of its stream.
    ASSERT_TRUE(blockStream2->allocate(blockStream2->getCapacity() - 100, 1));
    GeometryInstance& rigid = addInstance(*geometry);
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(list, std::vector{&rigid}, lights, drawCount);

    const SetBlockRangeRecord* material = rangeOf(list, kUserMaterialBinding);
    ASSERT_TRUE(material);
    EXPECT_GT(material->offset, blockStream2->getCapacity() - 100);
    // The range is cut at the end of the stream, as a range past the buffer's end would not be
    // valid.
    EXPECT_EQ(material->offset + material->size, blockStream2->getCapacity());

    const SetBlockRangeRecord* joint = rangeOf(list, kJointBinding);
    ASSERT_TRUE(joint);
    // An instance without a skin takes a single joint entry, and its matrix here is the identity.
    EXPECT_EQ(joint->size, 48u);
    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream1, joint->offset + 48);
    EXPECT_EQ(readAt<vornMath::Matrix34>(bytes, joint->offset), vornMath::Matrix34::identity());
}

TEST_F(UniformRecordsTest, AGeometryThatIsNotReadyIsNeitherDrawnNorCounted)
{
    uint32_t drawCount = 0;
    // The loop keeps the returned vector alive until its end, so the geometries last while their
    // instances are being looked at.
    for (const auto& geometry : createUnreadyGeometries()) {
        InternalCommandList& list = newList();
        emitInstanceDraws(list, std::vector{&addInstance(*geometry)}, lights, drawCount);
        // The whole list has to be empty: a skipped geometry must not leave states or binds behind
        // either.
        EXPECT_THAT(list.records, testing::IsEmpty());
    }
    EXPECT_EQ(drawCount, 0u);
}

template <class Driver>
using IndexTypeTest = GeometryRecordsTest<Driver>;
using BothDrivers = testing::Types<GfxDriver_OGL44, GfxDriver_OGL33>;
// The test below runs once for each driver, so it has to stick to results that hold for both ways
// of drawing.
TYPED_TEST_SUITE(IndexTypeTest, BothDrivers);

// A geometry whose indices are of a type outside the executor's table cannot be drawn, and takes
// nothing of the frame: in either driver its list gives no record, no block and no draw.
TYPED_TEST(IndexTypeTest, AListOfAnUnknownIndexTypeIsSkippedWhole)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    geometry->vertexData.indexBuffer = this->driver().createBuffer();
    geometry->vertexData.indexBuffer->create(BufferType::Index, 256, BufferUsage::Static);
    // The buffer has storage and the geometry has elements, so the type is the only thing that
    // keeps it from being drawn.
    geometry->vertexData.indexType = IndexType(3);
    GeometryInstance& instance = this->addInstance(*geometry);
    GameViewDrawCommandBuffer commands;
    commands.add<GeometryListCommand>(listOf(*this->material, {&instance}));
    // Reads how far the streams for joints, user values, instances, morph weights and instancing
    // records are used. The light stream is left out, as the command has no lights.
    const auto used = [] {
        std::vector<uint64_t> used;
        for (const auto* stream :
             {&blockStream1, &blockStream2, &blockStream3, &blockStream5, &blockStream6})
            used.push_back((*stream)->getUsed());
        return used;
    };
    const std::vector<uint64_t> usedBefore = used();

    // The storage type is asked of the driver, so each run takes the path that its driver would.
    Translation translation(this->driver().getUniformStorageType());
    InternalCommandList& list = this->newList();
    translation.reset();
    translation.translate(list, commands, DrawingThread::Calling);
    // The translation only sets the geometry list aside; its draws are written here, so the checks
    // make sense only after this call.
    translation.generateGeometryDraws();

    EXPECT_THAT(list.records, testing::IsEmpty());
    EXPECT_EQ(translation.getDrawCount(), 0u);
    EXPECT_EQ(used(), usedBefore);
    // The instance must stay unassigned. An index without a written block would make a later draw
    // in the frame read bytes that are not its own.
    EXPECT_EQ(instance.driver.instanceBlockIndex, kUnassignedBlock);
    // One error for the whole list, even though the type is looked at in more than one step of the
    // frame.
    EXPECT_THAT(this->takeErrors(), testing::ElementsAre(isGlError(GL_INVALID_ENUM)));
}

// An instance that is drawn again in the frame reads the blocks that its first draw wrote.
TEST_F(UniformRecordsTest, AnInstanceDrawnTwiceKeepsItsBlocks)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    GeometryInstance& rigid = addInstance(*geometry);
    InternalCommandList& first = newList();
    InternalCommandList& second = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(first, std::vector{&rigid}, lights, drawCount);
    // Taken between the two draws, so that growth caused by the second one alone would show.
    const uint64_t jointsUsed = blockStream1->getUsed();
    emitInstanceDraws(second, std::vector{&rigid}, lights, drawCount);

    EXPECT_EQ(blockStream1->getUsed(), jointsUsed);
    // These three hold the instance's own data, which does not change within the frame, so the
    // second draw has to bind the same offsets.
    for (const int32_t binding : {kJointBinding, kInstanceBinding, kUserMaterialBinding}) {
        const SetBlockRangeRecord* before = rangeOf(first, binding);
        const SetBlockRangeRecord* again = rangeOf(second, binding);
        ASSERT_TRUE(before && again) << "binding " << binding;
        EXPECT_EQ(again->offset, before->offset) << "binding " << binding;
    }
    // The instancing record belongs to the draw and not to the instance, so the second draw gets a
    // new one.
    EXPECT_NE(rangeOf(second, kInstancingBinding)->offset,
              rangeOf(first, kInstancingBinding)->offset);
}

// The first instance's geometry and vertex array serve the whole list; the others bring only
// their blocks.
TEST_F(UniformRecordsTest, EveryInstanceOfAListDrawsThroughTheFirstOnesVertexArray)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    GeometryInstance& first = addInstance(*geometry);
    // Only the first instance asks for a vertex array, although the two share their geometry.
    first.useVertexArray = true;
    GeometryInstance& second = addInstance(*geometry);
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(list, std::vector{&first, &second}, lights, drawCount);

    ASSERT_NE(first.driver.vertexArray.get(), nullptr);
    // The second instance's blocks are used but its vertex array is not asked for, so none is
    // made.
    EXPECT_EQ(second.driver.vertexArray.get(), nullptr);
    std::vector<const VertexArrayObjectGL*> bound;
    for (const BindVertexArrayRecord* bind : recordsOf<BindVertexArrayRecord>(list))
        bound.push_back(bind->vertexArray);
    const VertexArrayObjectGL* vertexArray = asGL(first.driver.vertexArray.get());
    // Each of the two draws binds the array and then none, so the state after a draw does not
    // depend on which one came last.
    EXPECT_THAT(bound, testing::ElementsAre(vertexArray, nullptr, vertexArray, nullptr));
    // The vertex array already refers to the vertex buffer, so binding it again would be of no
    // use.
    EXPECT_THAT(recordsOf<SetVertexBufferRecord>(list), testing::IsEmpty());
}

} // namespace
} // namespace vornTest
