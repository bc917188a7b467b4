/*
 * Translates buffers of draw commands into lists of backend records and checks the types, order
 * and contents of what comes out. The fixture holds one translation for each uniform storage type,
 * and a test picks between them with an argument, so the same commands can be tried under both. A
 * test fills a command buffer, translates it, looks at the records, and leaves the list to be
 * executed later. The framebuffer stack and the draw count belong to the translation object, not
 * to the list, so a test can ask for them or carry them on after a list is done.
 */
#include "commands/Translation.h"

#include "commands/CommandExecutor.h"
#include "resources/DriverBuffers.h"

#include "FrameTest.h"

namespace vornTest {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr auto kStorage = UniformStorageType::StorageBuffer;
constexpr auto kUniform = UniformStorageType::UniformBuffer;

// Every list made here is kept in lists until it is executed. Tests see a list only by const
// reference, so its records stay as the translation left them until TearDown or a test's own call
// of executeLists.
class TranslationTest : public GlTest<> {
protected:
    void SetUp() override
    {
        // The base set-up and the driver's initialisation both come before a test asks driver()
        // for textures or buffers.
        GlTest<>::SetUp();
        initializeDriver();
    }

    void TearDown() override { executeLists(); }

    // The records of the commands, which the list keeps until the test ends.
    const InternalCommandList& translate(const GameViewDrawCommandBuffer& commands,
                                         UniformStorageType storage = kStorage)
    {
        // Each storage type has a translation of its own, so what one keeps between calls, such as
        // pushed framebuffers, never shows up in the other.
        Translation& translation = storage == kStorage ? storageTranslation : uniformTranslation;
        InternalCommandList* list = InternalCommandList::create();
        // A reset comes before every translation, yet not everything goes with it: the uniform
        // translation still has its pushed framebuffers in the next call. The geometry draws are
        // generated last, once the whole command buffer has been walked.
        translation.reset();
        translation.translate(*list, commands, DrawingThread::Calling);
        translation.generateGeometryDraws();
        lists.push_back(list);
        return *list;
    }

    std::vector<InternalCommandType> typesOf(const GameViewDrawCommandBuffer& commands,
                                             UniformStorageType storage = kStorage)
    {
        return recordTypes(translate(commands, storage));
    }

    // Executing them drops the references that the records hold.
    void executeLists()
    {
        // The exchange empties the member before anything is executed, so when a test has called
        // this itself, TearDown finds no lists and none is executed twice.
        for (InternalCommandList* list : std::exchange(lists, {})) {
            // Each list starts from a fresh state record, so nothing noted for the list before it
            // can affect its execution.
            RenderStateRecord state;
            executeCommandList(list, state);
        }
    }

    Translation storageTranslation{kStorage};
    Translation uniformTranslation{kUniform};
    std::vector<InternalCommandList*> lists;
};

// Gives the record at an index as its real type. An index past the end throws from at(), but a
// wrong type is only a non-fatal failure and the cast still happens, so the values checked after
// such a failure mean nothing.
template <class R>
const R& recordAt(const InternalCommandList& list, size_t index)
{
    EXPECT_EQ(list.records.at(index)->type, R::kType);
    return static_cast<const R&>(*list.records.at(index));
}

// Packs the fields as x, y, width and height, so that one matcher compares a whole viewport.
std::array<int, 4> viewportOf(const SetViewportRecord& record)
{
    return {record.x, record.y, record.width, record.height};
}

// The clear command sets both a framebuffer and a viewport, the commands after the push change
// both, and the pop has to write both back.
TEST_F(TranslationTest, APopBringsBackThePushedFramebufferAndViewport)
{
    const Ref<Texture> color = createColorTexture(driver(), 4);
    const Ref<Framebuffer> pushed = createTarget(driver(), *color, nullptr);
    const Ref<Framebuffer> other = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({pushed.get(), {1, 2, 30, 40}, {}});
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferCommand>({other.get()});
    commands.add<ViewportCommand>({0, 0, 4, 4});
    commands.add<PopFramebufferCommand>();

    const InternalCommandList& list = translate(commands);

    // The clear command gives records 0 to 2 (framebuffer, viewport, clear), the push gives none,
    // the next two commands give 3 and 4, and the pop gives 5 and 6.
    ASSERT_EQ(list.records.size(), 7u);
    EXPECT_EQ(recordAt<SetFramebufferRecord>(list, 5).framebuffer, pushed.get());
    EXPECT_THAT(viewportOf(recordAt<SetViewportRecord>(list, 6)), ElementsAre(1, 2, 30, 40));
}

// Each pop makes the popped target the current one, which a push after it saves again.
TEST_F(TranslationTest, PushesAndPopsNestInTheirOrder)
{
    const Ref<Texture> color = createColorTexture(driver(), 4);
    Ref<Framebuffer> targets[4];
    for (Ref<Framebuffer>& target : targets)
        target = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({targets[0].get(), {1, 2, 3, 4}, {}});
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferClearCommand>({targets[1].get(), {5, 6, 7, 8}, {}});
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferCommand>({targets[2].get()});
    commands.add<ViewportCommand>({9, 10, 11, 12});
    commands.add<PopFramebufferCommand>();
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferClearCommand>({targets[3].get(), {13, 14, 15, 16}, {}});
    commands.add<PopFramebufferCommand>();
    commands.add<PopFramebufferCommand>();
    commands.add<PopFramebufferCommand>();

    const InternalCommandList& list = translate(commands);

    // After the records of the first two targets, the third and its viewport.
    ASSERT_EQ(list.records.size(), 17u);
    std::vector<std::pair<Framebuffer*, std::array<int, 4>>> restored;
    // Picks out the pairs that pops wrote. Records 0 to 7 come before the first pop, so the search
    // starts at 8. A clear command also writes a framebuffer and a viewport but follows them with
    // IC_CLEAR, which leaves out the fourth target's records at 10 to 12. The pops are found at 8,
    // 13 and 15; the last of these ends the list, so its size is tested before the record after it
    // is read.
    for (size_t index = 8; index + 1 < list.records.size(); ++index)
        if (list.records[index]->type == IC_SET_FRAMEBUFFER &&
            list.records[index + 1]->type == IC_SET_VIEWPORT &&
            (index + 2 == list.records.size() || list.records[index + 2]->type != IC_CLEAR))
            restored.emplace_back(recordAt<SetFramebufferRecord>(list, index).framebuffer,
                                  viewportOf(recordAt<SetViewportRecord>(list, index + 1)));
    using Entry = std::pair<Framebuffer*, std::array<int, 4>>;
    // The second target comes back twice because the push after the first pop saved it again. The
    // first target, pushed before everything else, comes back last.
    EXPECT_THAT(restored, ElementsAre(Entry{targets[1].get(), {5, 6, 7, 8}},
                                      Entry{targets[1].get(), {5, 6, 7, 8}},
                                      Entry{targets[0].get(), {1, 2, 3, 4}}));
    // Four pops meet three pushes, so the last pop finds nothing: it warns once and writes no
    // records.
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole),
                ElementsAre("[warn] framebuffer stack is empty!\n"));
}

// A restore reads the top of the stack without removing it, so two restores and a pop all bring
// back the same entry. Only the second pop finds the stack empty.
TEST_F(TranslationTest, ARestoreKeepsTheEntryAndAnEmptyStackOnlyWarns)
{
    GameViewDrawCommandBuffer commands;
    commands.add<ViewportCommand>({5, 6, 7, 8});
    commands.add<PushFramebufferCommand>();
    commands.add<RestoreFramebufferCommand>();
    commands.add<RestoreFramebufferCommand>();
    commands.add<PopFramebufferCommand>();
    commands.add<PopFramebufferCommand>();

    const InternalCommandList& list = translate(commands);

    EXPECT_THAT(recordTypes(list), ElementsAre(IC_SET_VIEWPORT, IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT,
                                               IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT,
                                               IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT));
    // Record 0 is the viewport command's own. The restores and the first pop then write pairs at
    // 1, 3 and 5, each with its viewport one record later.
    for (const size_t index : {2, 4, 6})
        EXPECT_THAT(viewportOf(recordAt<SetViewportRecord>(list, index)), ElementsAre(5, 6, 7, 8));
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole),
                ElementsAre("[warn] framebuffer stack is empty!\n"));
}

// Only the OpenGL 4.4 driver empties the stack at each translation.
TEST_F(TranslationTest, PushedFramebuffersOutliveATranslationOnlyInTheCompatibilityDriver)
{
    // The push and the pop are in separate buffers, so that each goes through a translation of its
    // own and the stack has to last from one to the next.
    GameViewDrawCommandBuffer push;
    push.add<PushFramebufferCommand>();
    GameViewDrawCommandBuffer pop;
    pop.add<PopFramebufferCommand>();

    translate(push, kUniform);
    EXPECT_THAT(typesOf(pop, kUniform), ElementsAre(IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT));
    translate(push, kStorage);
    EXPECT_THAT(typesOf(pop, kStorage), IsEmpty());
    // Takes out the warning that the pop on the emptied stack logged; its text is checked by the
    // tests above.
    takeLog(vornBase::LogChannel::DebugConsole);
}

TEST_F(TranslationTest, ASubBufferPutsItsRecordsInItsPlaceAndOtherBackendsTypesGiveNone)
{
    // The nested buffer is handed over by pointer, so it has to live until the translation has
    // walked it. One command of another type sits inside it and one outside, to show that both
    // levels pass over such commands and go on with the next.
    GameViewDrawCommandBuffer nested;
    nested.add<ClearCommand>();
    nested.addCommand(new GameViewDrawCommand(DrawCommandType(22)));
    GameViewDrawCommandBuffer commands;
    // A width of 70000 does not fit in 16 bits: 70000 - 65536 leaves 4464, the width expected in
    // the record below.
    commands.add<ViewportCommand>({0, 0, 70000, 1});
    commands.add<SubBufferCommand>({&nested});
    commands.addCommand(new GameViewDrawCommand(DrawCommandType(23)));
    commands.add<DepthStencilStateCommand>({kDefaultState});

    const InternalCommandList& list = translate(commands);

    EXPECT_THAT(recordTypes(list),
                ElementsAre(IC_SET_VIEWPORT, IC_CLEAR, IC_SET_DEPTH_STENCIL_STATE));
    // The viewport keeps the low 16 bits.
    EXPECT_EQ(recordAt<SetViewportRecord>(list, 0).width, 4464);
}

// One immediate draw and the full sequence of record types that it has to give under one storage
// type.
struct ImmediateCase {
    const char* name;
    UniformStorageType storage;
    bool indexed;
    Primitive primitive;
    std::vector<InternalCommandType> types;
};

// The blocks of a 4.4 draw are the four streams whole and the instancing record; those of a
// compatibility draw are the user block and the transform at their offsets.
TEST_F(TranslationTest, ImmediateDrawsGiveTheirRecordsInOrder)
{
    // Array draws bind a texture and set the rasterizer state even when no texture is given;
    // indexed draws do neither here. Lines and line strips add a line width just before the vertex
    // buffer. The storage cases have five block ranges, the uniform ones two.
    const ImmediateCase cases[] = {
        {"arrays without a texture",
         kStorage,
         false,
         Primitive::Triangles,
         {IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_SET_DEPTH_STENCIL_STATE, IC_SET_RASTERIZER_STATE,
          IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE,
          IC_SET_BLOCK_RANGE, IC_SET_VERTEX_BUFFER, IC_SET_VERTEX_FORMAT, IC_DRAW_ARRAYS}},
        {"lines",
         kStorage,
         false,
         Primitive::Lines,
         {IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_SET_DEPTH_STENCIL_STATE, IC_SET_RASTERIZER_STATE,
          IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE,
          IC_SET_BLOCK_RANGE, IC_SET_LINE_WIDTH, IC_SET_VERTEX_BUFFER, IC_SET_VERTEX_FORMAT,
          IC_DRAW_ARRAYS}},
        {"indexed without textures",
         kStorage,
         true,
         Primitive::LineStrip,
         {IC_SET_PROGRAM, IC_SET_DEPTH_STENCIL_STATE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE,
          IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_LINE_WIDTH,
          IC_SET_VERTEX_BUFFER, IC_SET_VERTEX_FORMAT, IC_SET_INDEX_BUFFER, IC_DRAW_ELEMENTS}},
        {"compatibility arrays",
         kUniform,
         false,
         Primitive::TriangleStrip,
         {IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_SET_DEPTH_STENCIL_STATE, IC_SET_RASTERIZER_STATE,
          IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE, IC_SET_VERTEX_BUFFER, IC_SET_VERTEX_FORMAT,
          IC_DRAW_ARRAYS}},
        {"compatibility indexed",
         kUniform,
         true,
         Primitive::Triangles,
         {IC_SET_PROGRAM, IC_SET_DEPTH_STENCIL_STATE, IC_SET_BLOCK_RANGE, IC_SET_BLOCK_RANGE,
          IC_SET_VERTEX_BUFFER, IC_SET_VERTEX_FORMAT, IC_SET_INDEX_BUFFER, IC_DRAW_ELEMENTS}},
    };

    // One program and one quad serve the cases of both storage types, since only the types of the
    // records are compared.
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    for (const ImmediateCase& test : cases) {
        DrawArraysCommand::Payload arrays =
            coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, 1, 1));
        arrays.draw.primitive = test.primitive;
        GameViewDrawCommandBuffer commands;
        // Both kinds of draw share the same draw part. The quad's buffer stands in as index
        // buffer, which is enough here because its contents are not looked at.
        if (test.indexed)
            commands.add<DrawIndexedCommand>({.draw = arrays.draw, .indexBuffer = quad.get()});
        else
            commands.add<DrawArraysCommand>(arrays);

        EXPECT_THAT(typesOf(commands, test.storage), ElementsAreArray(test.types)) << test.name;
    }
}

// An indexed immediate draw always reads 16-bit indices, from the command's byte offset.
TEST_F(TranslationTest, AnIndexedImmediateDrawReadsSixteenBitIndicesFromItsOffset)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Buffer> indices = driver().createBuffer();
    // The draw below stays within these 128 bytes: it starts at byte 36 and reads 21 indices of 2
    // bytes, so it ends at byte 78.
    indices->create(BufferType::Index, 128, BufferUsage::Static);
    const Ref<Texture> first = createColorTexture(driver(), 1);
    const Ref<Texture> second = createColorTexture(driver(), 1);
    const int32_t depthStencil = StateInfo{.depthFunction = CompareFunction::Greater}.getHandle();
    const DrawArraysCommand::Payload arrays =
        coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, 1, 1), depthStencil);
    GameViewDrawCommandBuffer commands;
    commands.add<DrawIndexedCommand>({.draw = arrays.draw,
                                      .indexBuffer = indices.get(),
                                      .indexOffset = 36,
                                      .indexCount = 21,
                                      .textures = {first.get(), second.get()}});

    for (const UniformStorageType storage : {kStorage, kUniform}) {
        const InternalCommandList& list = translate(commands, storage);
        // The draw closes the list under both storage types, so it is found from the end; the
        // block ranges before it differ in number. The cast is not checked first, so the next line
        // asserts the type before any field is read.
        const auto& draw = static_cast<const DrawElementsRecord&>(*list.records.back());
        ASSERT_EQ(draw.type, IC_DRAW_ELEMENTS);
        EXPECT_EQ(draw.indexType, IndexType::U16);
        EXPECT_EQ(draw.byteOffset, 36u);
        EXPECT_EQ(draw.indexCount, 21u);
        EXPECT_EQ(draw.instanceCount, 1u);
        EXPECT_EQ(draw.primitive, arrays.draw.primitive);
        // The index buffer is set right before the draw, also counted from the end.
        const auto& index =
            static_cast<const SetIndexBufferRecord&>(*list.records[list.records.size() - 2]);
        EXPECT_EQ(index.buffer, indices.get());
        // From the front the order is the same for both storage types: the program at 0, the two
        // textures at 1 and 2 with their slots as units, and the depth stencil state at 3.
        const auto& unit0 = recordAt<BindTextureRecord>(list, 1);
        const auto& unit1 = recordAt<BindTextureRecord>(list, 2);
        EXPECT_EQ(std::pair(unit0.unit, unit0.texture), std::pair(0, first.get()));
        EXPECT_EQ(std::pair(unit1.unit, unit1.texture), std::pair(1, second.get()));
        EXPECT_EQ(recordAt<SetDepthStencilStateRecord>(list, 3).handle, depthStencil);
    }
}

// The command claims 100000 bytes of user data, far more than it carries, and the copy must stop
// at the 512 bytes that it has room for.
TEST_F(TranslationTest, ImmediateUserDataIsCutToItsCommandsSize)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    DrawArraysCommand::Payload arrays = coloredQuad(*program, *quad, {1, 1, 1}, {});
    arrays.draw.userDataSize = 100000;
    GameViewDrawCommandBuffer commands;
    commands.add<DrawArraysCommand>(arrays);

    // The stream must be empty beforehand, or the amount used after the translation would not be
    // this draw's alone.
    ASSERT_EQ(blockStream2->getUsed(), 0u);
    translate(commands);
    EXPECT_EQ(blockStream2->getUsed(), 512u);
}

TEST_F(TranslationTest, AGeometryListIsOneDrawOfItsOwnListInTheOpenGL44DriverOnly)
{
    // The command has no material and no instances, yet the storage translation still gives it a
    // list to execute and counts it as a draw. The uniform translation writes and counts nothing
    // for it.
    GameViewDrawCommandBuffer commands;
    commands.add<GeometryListCommand>();

    EXPECT_THAT(typesOf(commands, kStorage), ElementsAre(IC_EXECUTE_LIST));
    EXPECT_EQ(storageTranslation.getDrawCount(), 1u);
    EXPECT_THAT(typesOf(commands, kUniform), IsEmpty());
    EXPECT_EQ(uniformTranslation.getDrawCount(), 0u);
}

TEST_F(TranslationTest, ScreenDrawsCountAndAScreenMaterialWithoutMaterialIsSkipped)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    driver().startup();
    ScreenShaderCommand::Payload screen;
    screen.program = program.get();
    // Only slot 4 is filled, and the expected records hold a single texture bind: empty slots of a
    // screen draw give none.
    screen.textures[4] = texture.get();
    GameViewDrawCommandBuffer commands;
    commands.add<ScreenShaderCommand>(screen);
    commands.add<ScreenMaterialCommand>();

    // All six records belong to the first command. The screen material command has no material, so
    // it adds neither a record nor a draw to the count.
    EXPECT_THAT(typesOf(commands),
                ElementsAre(IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_SET_RASTERIZER_STATE,
                            IC_BIND_VERTEX_ARRAY, IC_DRAW_ARRAYS, IC_BIND_VERTEX_ARRAY));
    EXPECT_EQ(storageTranslation.getDrawCount(), 1u);
    // The list is executed while the driver is still started, not left to TearDown, which runs
    // after the shutdown.
    executeLists();
    driver().shutdown();
}

// The view, shader and light blocks are copied into their streams and bound at their bindings; a
// light set without lights binds nothing.
TEST_F(TranslationTest, BlocksOfTheViewTheShaderAndTheLightsAreBoundWithTheirSizes)
{
    // The lights are not passed with any command; a light view finds them by key. One light has
    // key 7, and none is given key 8.
    LocalLight lights[2];
    lights[1].lightSetKey = 7;
    const LightView lit = {.lightSetKey = 7};
    const LightView unlit = {.lightSetKey = 8};
    GameViewDrawCommandBuffer commands;
    commands.add<ViewBlockCommand>();
    commands.add<ShaderBlockCommand>();
    commands.add<LightListCommand>({&lit});
    commands.add<LightListCommand>({&unlit});

    const InternalCommandList& list = translate(commands);

    // Four commands give three records, because the light view with key 8 finds no light and
    // writes no range.
    ASSERT_EQ(list.records.size(), 3u);
    // The defaulted comparison lets the matcher compare binding and size together. The offset is
    // left out, as it depends on where the stream stands.
    struct Range {
        int32_t binding;
        uint64_t size;
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> ranges;
    for (size_t index = 0; index < 3; ++index) {
        const auto& record = recordAt<SetBlockRangeRecord>(list, index);
        ranges.push_back({record.binding, record.size});
        EXPECT_EQ(record.buffer, getStreamingBlockBuffer(record.binding));
    }
    // The shader block and the lights share binding 4, so the later range takes the place of the
    // earlier one, and their sizes, 64 and 80, tell them apart.
    EXPECT_THAT(ranges, ElementsAre(Range{0, 816}, Range{4, 64}, Range{4, 80}));
}

// The program, the material's textures or the shader's own for empty slots, then the engine's.
TEST_F(TranslationTest, AScreenMaterialSetsUpItsProgramAndTextures)
{
    ShaderDesc desc;
    // Two texture uniforms make two slots. The material fills slot 0 itself and leaves slot 1 to
    // the shader's default.
    desc.info.uniforms = {{UniformType::Texture, "a"}, {UniformType::Texture, "b"}};
    const Ref<Texture> own = createColorTexture(driver(), 1);
    const Ref<Texture> fallback = createColorTexture(driver(), 1);
    // The default is a function that captures the reference by address, so fallback has to outlive
    // every call of it.
    desc.defaultTextures[1] = [&] { return fallback.get(); };
    const Ref<TestProgram> program =
        TestProgram::create(kStorage, TestProgram::Kind::Screen, std::move(desc));
    Material material(program->getShader());
    material.setShaderProgram(ShaderPass::Main, 0, program.get());
    material.setTexture(0, own.get());
    GameView view(4, 4);
    driver().startup();
    GameViewDrawCommandBuffer commands;
    // The view is set before the material is drawn and gives no record of its own: the first
    // record below is already the program.
    commands.add<SetGameViewCommand>({&view});
    commands.add<ScreenMaterialCommand>({&material, ShaderPass::Main});

    const InternalCommandList& list = translate(commands);

    // The five texture binds are the material's two slots followed by three of the engine's.
    EXPECT_THAT(recordTypes(list),
                ElementsAre(IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_BIND_TEXTURE, IC_BIND_TEXTURE,
                            IC_BIND_TEXTURE, IC_BIND_TEXTURE, IC_SET_RASTERIZER_STATE,
                            IC_BIND_VERTEX_ARRAY, IC_DRAW_ARRAYS, IC_BIND_VERTEX_ARRAY));
    std::vector<std::pair<int32_t, Texture*>> binds;
    for (size_t index = 1; index <= 5; ++index) {
        const auto& bind = recordAt<BindTextureRecord>(list, index);
        binds.emplace_back(bind.unit, bind.texture);
    }
    // The engine's units are bound even though there is no texture for them, each with null, so a
    // texture left there by an earlier draw is not sampled.
    EXPECT_THAT(binds,
                ElementsAre(std::pair{0, own.get()}, std::pair{1, fallback.get()},
                            std::pair{kShadowMapUnit, nullptr}, std::pair{kReflectionUnit, nullptr},
                            std::pair{kBrdfUnit, nullptr}));
    // As with the screen shader, execution has to come before the shutdown; TearDown then has no
    // lists left.
    executeLists();
    driver().shutdown();
}

} // namespace
} // namespace vornTest
