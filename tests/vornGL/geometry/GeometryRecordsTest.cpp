/*
 * Checks the records that geometry drawing writes and the block data that goes with them. A test
 * builds geometry and instances, generates their lists with drawGeometriesParallel for the OpenGL
 * 4.4 driver or emitInstanceDraws for the 3.3 one, and reads the records. It can then upload the
 * block streams and read them back at the offsets that the records name. The 4.4 tests expect one
 * instanced draw for a list, with blocks found by index; the 3.3 tests expect a draw for each
 * instance, with blocks found by offset. Lists are executed only in TearDown, so the records stay
 * readable throughout a test.
 */
#include "GeometryTest.h"

#include "commands/CommandExecutor.h"
#include "commands/GeometryBlocks.h"
#include "commands/GeometryDraws.h"
#include "resources/DriverBuffers.h"
#include "vornGL/resources/ReadBack.h"

#include <cstring>
#include <deque>
#include <set>

namespace vornTest {
namespace {

// The records that the generation writes, looked at before the executor runs them.
template <class Driver>
class GeometryRecordsTest : public GeometryTest<Driver> {
protected:
    void SetUp() override
    {
        GeometryTest<Driver>::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the driver is used.
        if (this->HasFatalFailure())
            return;
        shader = this->createLitShader();
        material = std::make_unique<Material>(*shader);
        this->addProgram(*material);
    }

    void TearDown() override
    {
        // The executor drops the references that the records hold.
        RenderStateRecord state;
        // The lists run before the base fixture is torn down, while the driver that their records
        // need is still there.
        for (InternalCommandList* list : lists)
            executeCommandList(list, state);
        GeometryTest<Driver>::TearDown();
    }

    // Keeps the pointer for TearDown, so a test must not execute or delete the list itself.
    InternalCommandList& newList() { return *lists.emplace_back(InternalCommandList::create()); }

    // Both containers are deques because adding at the end leaves references to earlier elements
    // valid. Tests hold on to the returned instances while adding more, which a growing vector
    // would break.
    GeometryInstance& addInstance(const Geometry& geometry, SkinController* skin = nullptr)
    {
        MaterialInstance& values = materialInstances.emplace_back(material.get());
        return instances.emplace_back(&geometry, values, nullptr, skin);
    }

    // Hands the streams' current halves over to OpenGL, and returns the bytes of one of them.
    std::vector<uint8_t> uploadAndRead(StreamingBuffer& stream, uint64_t end)
    {
        // The streams are flipped once for a test, and later calls read the same half. Everything
        // to be read must therefore be generated before the first call; what is written after it
        // goes to the other half. The bytes returned run from the start of the half up to end.
        if (!uploaded) {
            uploadedHalf = flipStreams();
            uploadStreams(uploadedHalf);
            uploaded = true;
        }
        return readBuffer(*stream.getBuffer(uploadedHalf), end);
    }

    // Collects the records of one type in list order. The pointers are the list's own and last
    // until the list is executed.
    template <class R>
    static std::vector<const R*> recordsOf(const InternalCommandList& list)
    {
        std::vector<const R*> found;
        for (const CommandRecord* record : list.records)
            if (record->type == R::kType)
                found.push_back(static_cast<const R*>(record));
        return found;
    }

    // Finds the first range at a binding, or null when the list has none. In a list with several
    // draws, the later ranges at that binding are not seen.
    static const SetBlockRangeRecord* rangeOf(const InternalCommandList& list, int32_t binding)
    {
        for (const auto* range : recordsOf<SetBlockRangeRecord>(list))
            if (range->binding == binding)
                return range;
        return nullptr;
    }

    // Copies the bytes out, since an offset into a byte vector need not suit the alignment of T.
    // The caller makes sure that offset plus the size of T stays within the bytes read.
    template <class T>
    static T readAt(const std::vector<uint8_t>& bytes, uint64_t offset)
    {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }

    // Members are destroyed in reverse order, so the instances go before the material instances,
    // and those before the material and the shader that they were made from.
    Ref<Shader> shader;
    std::unique_ptr<Material> material;
    std::deque<MaterialInstance> materialInstances;
    std::deque<GeometryInstance> instances;
    std::vector<InternalCommandList*> lists;
    ActiveLightLists lights;
    bool uploaded = false;
    int32_t uploadedHalf = 0;
};

using StorageRecordsTest = GeometryRecordsTest<GfxDriver_OGL44>;
using UniformRecordsTest = GeometryRecordsTest<GfxDriver_OGL33>;

// Sets the material and the instances only; everything else in the payload keeps its default.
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
    // One instance asks for a vertex array. It is in both lists, to show that this counts when it
    // is drawn alone and not when it is one of five.
    five[2]->useVertexArray = true;
    const GeometryListCommand all(listOf(*material, five));
    const GeometryListCommand again(listOf(*material, {five[2]}));
    const GeometryListCommand none(listOf(*material, {}));

    InternalCommandList& allList = newList();
    InternalCommandList& againList = newList();
    InternalCommandList& noneList = newList();
    // The last value of each batch is the number of instances in its command: 5, 1 and 0.
    GeometryBatch batches[] = {{&allList, &all, nullptr, 5},
                               {&againList, &again, nullptr, 1},
                               {&noneList, &none, nullptr, 0}};
    drawGeometriesParallel(batches, lights);

    EXPECT_TRUE(noneList.records.empty());
    const auto draws = recordsOf<DrawArraysRecord>(allList);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->instanceCount, 5u);
    EXPECT_EQ(draws[0]->vertexCount, 6u);
    const SetBlockRangeRecord* allRecords = rangeOf(allList, kInstancingBinding);
    const SetBlockRangeRecord* againRecords = rangeOf(againList, kInstancingBinding);
    ASSERT_TRUE(allRecords && againRecords);
    // Five instancing records of 16 bytes each make 80.
    EXPECT_EQ(allRecords->size, 80u);
    EXPECT_EQ(rangeOf(allList, kInstanceBinding)->size, 5 * sizeof(StorageInstanceBlock));
    // A draw of several instances sets the vertex format instead of using the vertex array of one
    // of them.
    EXPECT_TRUE(recordsOf<BindVertexArrayRecord>(allList).empty());
    const auto binds = recordsOf<BindVertexArrayRecord>(againList);
    ASSERT_EQ(binds.size(), 2u) << "the instance's vertex array, then none";
    EXPECT_EQ(binds[0]->vertexArray, five[2]->driver.vertexArray.get());
    EXPECT_NE(binds[0]->vertexArray, nullptr);
    EXPECT_EQ(binds[1]->vertexArray, nullptr);
    EXPECT_TRUE(recordsOf<SetVertexFormatRecord>(againList).empty());

    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream6, blockStream6->getCapacity());
    const auto shared = readAt<InstancingRecord>(bytes, againRecords->offset);
    // The shared instance is third in the long list, so its record starts 2 * 16 = 32 bytes into
    // that range. Equal bytes mean that both lists name the same blocks, so the instance's data
    // was written once.
    const auto inAll = readAt<InstancingRecord>(bytes, allRecords->offset + 2 * 16);
    EXPECT_EQ(std::memcmp(&shared, &inAll, sizeof shared), 0);
    std::vector<int32_t> instanceBlocks;
    for (int i = 0; i < 5; ++i) {
        const auto record = readAt<InstancingRecord>(bytes, allRecords->offset + i * 16);
        instanceBlocks.push_back(record.instanceBlock);
        EXPECT_EQ(record.jointBlock, record.instanceBlock) << "one joint each, in list order";
        EXPECT_EQ(record.morphBlock, -1) << "no morph targets";
    }
    // The blocks are numbered from 0 in list order, and the second list has not added a sixth.
    EXPECT_THAT(instanceBlocks, testing::ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(StorageRecordsTest, IndexedAndMorphedGeometryDrawsFromItsOffsetWithItsWeights)
{
    const std::vector<Vertex> vertices = makeSquares({{0, 0, 0.1f}});
    const auto morphed = this->createGeometry(vertices);
    morphed->vertexData.indexBuffer = this->driver().createBuffer();
    morphed->vertexData.indexBuffer->create(BufferType::Index, 256, BufferUsage::Static);
    // The index offset is in bytes and the first index is a count, so the draw starts at 64 + 10 *
    // 2 = 84.
    morphed->vertexData.indexOffset = 64;
    morphed->firstIndex = 10;
    geomInfo info;
    info.m_morphTargetNames = {"a", "b", "c"};
    morphed->info = &info;
    morphed->vertexHintBuffer = this->driver().createBuffer();
    morphed->vertexHintBuffer->create(BufferType::Storage, sizeof(VertexHint), BufferUsage::Static);
    morphed->morphTexture = this->driver().createTexture({.width = 4, .height = 4});
    // Has the same morph texture but neither target names nor a hint buffer, so it must be drawn
    // as plain geometry: no texture at the morph unit, and the default hint block.
    const auto unhinted = this->createGeometry(vertices);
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
    const auto isMorphBind = [](const BindTextureRecord* bind) { return bind->unit == kMorphUnit; };
    EXPECT_EQ(std::ranges::count_if(recordsOf<BindTextureRecord>(indexedList), isMorphBind), 1);
    EXPECT_EQ(std::ranges::count_if(recordsOf<BindTextureRecord>(plainList), isMorphBind), 0);
    EXPECT_EQ(rangeOf(indexedList, kHintBinding)->buffer, morphed->vertexHintBuffer.get());
    EXPECT_EQ(rangeOf(plainList, kHintBinding)->buffer, defaultHintBlock.get());

    // The generation notes the block's index in the instance. It is negative when there is no
    // block, so it is asserted before it is used to work out an offset.
    const int32_t morphBlock = withWeights.driver.morphBlockIndex;
    ASSERT_GE(morphBlock, 0);
    const std::vector<uint8_t> weights =
        uploadAndRead(*blockStream5, uint64_t(morphBlock + 1) * sizeof(MorphBlock));
    // The weights are floats packed one after another, so the third, 0.75, is 8 bytes into the
    // block.
    EXPECT_EQ(readAt<float>(weights, morphBlock * sizeof(MorphBlock) + 8), 0.75f);
    EXPECT_EQ(readAt<float>(weights, morphBlock * sizeof(MorphBlock)), 0.25f);
}

TEST_F(UniformRecordsTest, InstancesOfOneSkinShareItsJointsAndEachIsADrawOfItsOwn)
{
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.1f}}));
    NodeInstance root, bone;
    SkinController skin;
    // Two joints of 48 bytes each give the range of 96 bytes expected below.
    skin.joints = {{&root, vornMath::Matrix34::identity()},
                   {&bone, vornMath::Matrix34::identity()}};
    std::vector<GeometryInstance*> three;
    for (int i = 0; i < 3; ++i)
        three.push_back(&addInstance(*geometry, &skin));
    InternalCommandList& list = newList();
    uint32_t drawCount = 0;
    emitInstanceDraws(list, three, lights, drawCount);

    EXPECT_EQ(drawCount, 3u);
    const auto draws = recordsOf<DrawArraysRecord>(list);
    ASSERT_EQ(draws.size(), 3u);
    // Sets keep distinct offsets only, so their sizes tell how many separate blocks the three
    // draws use.
    std::set<uint64_t> jointOffsets, instanceOffsets, recordOffsets;
    for (const SetBlockRangeRecord* range : recordsOf<SetBlockRangeRecord>(list)) {
        switch (range->binding) {
        case kJointBinding:
            jointOffsets.insert(range->offset);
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
        }
        // Every range, whatever its binding, has to start at a multiple of the alignment that the
        // driver reports.
        EXPECT_EQ(range->offset % uint64_t(blockOffsetAlignment), 0u);
    }
    // One joint offset for three draws shows that the skin's joints were written once, while each
    // draw has an instance block and an instancing record of its own.
    EXPECT_EQ(jointOffsets.size(), 1u);
    EXPECT_EQ(instanceOffsets.size(), 3u);
    ASSERT_EQ(recordOffsets.size(), 3u);
    for (const DrawArraysRecord* draw : draws)
        EXPECT_EQ(draw->instanceCount, 1u);

    // A vertex buffer without storage is not ready: nothing is drawn, nothing counted.
    Geometry unready;
    unready.elementCount = 6;
    unready.vertexData.vertices.buffer = this->driver().createBuffer();
    // The draw count is added to and not set, so it stays at 3 when the unready instance is
    // skipped.
    emitInstanceDraws(list, std::vector{&addInstance(unready)}, lights, drawCount);
    EXPECT_EQ(drawCount, 3u);

    // The set is ordered, so its last element is the highest offset, and 16 bytes more take in the
    // whole of the last record.
    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream6, *recordOffsets.rbegin() + 16);
    // Each draw binds its blocks by offset, so the indices in its record are all 0, counted from
    // the start of the bound range.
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
    // The stream stands at capacity - 100 when the block is placed, and aligning the offset moves
    // it past that point.
    EXPECT_GT(material->offset, blockStream2->getCapacity() - 100);
    // A material range is normally 512 bytes, but fewer than 100 are left here, so it is cut to
    // end exactly where the stream does.
    EXPECT_EQ(material->offset + material->size, blockStream2->getCapacity());

    const SetBlockRangeRecord* joint = rangeOf(list, kJointBinding);
    ASSERT_TRUE(joint);
    // Without a skin the instance still gets one joint of 48 bytes, a single 3 by 4 matrix of
    // floats, which is the identity because no node was given.
    EXPECT_EQ(joint->size, 48u);
    const std::vector<uint8_t> bytes = uploadAndRead(*blockStream1, joint->offset + 48);
    EXPECT_EQ(readAt<vornMath::Matrix34>(bytes, joint->offset), vornMath::Matrix34::identity());
}

} // namespace
} // namespace vornTest
