/*
 * Feeds small buffers of draw commands to the translation and checks the internal records that
 * come out: their types, their order and their fields. The fixture holds one translation for
 * storage blocks and one for uniform blocks, so that a test can put the same commands through both
 * drivers. Translating only records; the lists wait in the fixture until they are executed, in the
 * test or at tear-down. A few tests go further and read back pixels, buffers or OpenGL state.
 * Those that draw the full-screen triangle start the driver first, and execute their lists before
 * they shut it down.
 */
#include "commands/Translation.h"

#include "commands/CommandExecutor.h"
#include "commands/ScreenDraws.h"
#include "resources/DriverBuffers.h"

#include "vornGL/frame/FrameFixture.h"
#include "vornGL/resources/ReadBack.h"

#include <cstring>

namespace vornTest {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Here kStorage selects the OpenGL 4.4 driver's way of passing blocks and kUniform the
// compatibility driver's; the tests name a driver by its storage type.
constexpr auto kStorage = UniformStorageType::StorageBuffer;
constexpr auto kUniform = UniformStorageType::UniformBuffer;

// Keeps both translations and the lists they filled for the length of one test. State that a
// translation carries from one call to the next, such as the last viewport, is therefore visible
// to a second translate() in the same test, but not to another test.
class TranslationTest : public GlTest<> {
protected:
    // The base set-up comes first. The driver is initialized here but not started: a test that
    // needs the full-screen triangle calls startup() itself, and shutdown() at its end.
    void SetUp() override
    {
        GlTest<>::SetUp();
        initializeDriver();
    }

    // Runs the lists that the test left over. The test's own locals are destroyed by then, so the
    // records must keep alive what they point to. Tests that start the driver cannot wait for
    // this, as their records would run after the shutdown.
    void TearDown() override { executeLists(); }

    // The records of the commands, which the list keeps until the test ends.
    const InternalCommandList& translate(const GameViewDrawCommandBuffer& commands,
                                         UniformStorageType storage = kStorage)
    {
        // The same three steps run for either driver: reset, translate, then generate the draws of
        // the geometry lists that the translation met. The returned reference stays good while
        // further lists are added, since the vector holds pointers, but must not be used after
        // executeLists().
        Translation& translation = storage == kStorage ? storageTranslation : uniformTranslation;
        InternalCommandList* list = InternalCommandList::create();
        translation.reset();
        translation.translate(*list, commands, DrawingThread::Calling);
        translation.generateGeometryDraws();
        lists.push_back(list);
        return *list;
    }

    // For tests that need only the order of the records. The types are copied out, so the result
    // outlives the list, which still waits for its execution.
    std::vector<InternalCommandType> typesOf(const GameViewDrawCommandBuffer& commands,
                                             UniformStorageType storage = kStorage)
    {
        return recordTypes(translate(commands, storage));
    }

    // Executing them drops the references that the records hold.
    void executeLists()
    {
        // The exchange empties the member before the loop runs, so each list is executed once even
        // though a test may call this and TearDown() calls it again. Each list also starts from a
        // fresh state record, and nothing of the state tracked for one list carries over into the
        // next.
        for (InternalCommandList* list : std::exchange(lists, {})) {
            RenderStateRecord state;
            executeCommandList(list, state);
        }
    }

    // Starts the driver, draws `program` with `image` as its first texture over a cleared 4 x 4
    // target, and reads the target back.
    std::vector<Pixel> drawScreen(TestProgram& program, Texture& image, Texture* depth = nullptr)
    {
        // The colour texture and the framebuffer live only in this call, which is why the lists
        // are executed here and not left to the tear-down. With a null depth the target has colour
        // alone. The caller must shut the driver down afterwards.
        const Ref<Texture> color = createColorTexture(driver(), 4);
        const Ref<Framebuffer> target = createTarget(driver(), *color, depth);
        driver().startup();
        ScreenShaderCommand::Payload screen;
        screen.program = &program;
        screen.textures[0] = &image;
        GameViewDrawCommandBuffer commands;
        commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, 4, 4}, {}});
        commands.add<ScreenShaderCommand>(screen);

        // The translation only records the draw, so the pixels must be read after the execution;
        // before it the target would not even be cleared.
        translate(commands);
        executeLists();

        std::vector<Pixel> pixels(16);
        target->readPixelsRGBA8(0, 0, 0, 4, 4, pixels.data());
        return pixels;
    }

    // Two objects and not one with a switch: each has its own framebuffer stack and last viewport,
    // so what a test does in one driver cannot change the outcome in the other.
    Translation storageTranslation{kStorage};
    Translation uniformTranslation{kUniform};
    // Lists that are translated but not yet executed, in the order of their translation.
    std::vector<InternalCommandList*> lists;
};

// Gives the record at an index as its own type. An index past the end throws from at() and so
// fails the test. The type check is an EXPECT because the fatal ASSERT forms cannot be used in a
// function that returns a value.
template <class R>
const R& recordAt(const InternalCommandList& list, size_t index)
{
    EXPECT_EQ(list.records.at(index)->type, R::kType);
    return static_cast<const R&>(*list.records.at(index));
}

// Gathers the four fields into one array, so that a test can match the whole viewport at once and
// a failure prints all four numbers.
std::array<int, 4> viewportOf(const SetViewportRecord& record)
{
    return {record.x, record.y, record.width, record.height};
}

// A pop must restore both halves of the state, even when the framebuffer and the viewport were
// changed by separate commands after the push.
TEST_F(TranslationTest, APopBringsBackThePushedFramebufferAndViewport)
{
    // Both framebuffers can share one texture: the test compares framebuffer pointers and not what
    // is drawn.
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

    // The first command gives three records (framebuffer, viewport, clear), the push none, the
    // next two commands one each, and the pop two: 3 + 1 + 1 + 2 = 7. The pop's records are
    // therefore 5 and 6.
    ASSERT_EQ(list.records.size(), 7u);
    EXPECT_EQ(recordAt<SetFramebufferRecord>(list, 5).framebuffer, pushed.get());
    EXPECT_THAT(viewportOf(recordAt<SetViewportRecord>(list, 6)), ElementsAre(1, 2, 30, 40));
}

// A framebuffer set without a clear is as much the current one as one set with a clear.
TEST_F(TranslationTest, APopBringsBackAFramebufferSetWithoutAClear)
{
    const Ref<Texture> color = createColorTexture(driver(), 4);
    const Ref<Framebuffer> pushed = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferCommand>({pushed.get()});
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferCommand>({nullptr});
    commands.add<PopFramebufferCommand>();

    const InternalCommandList& list = translate(commands);

    // Each of the two set commands gives one record and the pop gives two, so the restored
    // framebuffer is record 2. Record 3 is the viewport, which no command here has set and which
    // is left unchecked.
    ASSERT_EQ(list.records.size(), 4u);
    EXPECT_EQ(recordAt<SetFramebufferRecord>(list, 2).framebuffer, pushed.get());
}

// Each translation starts on the window's framebuffer, in either driver; the viewport set last
// carries over.
TEST_F(TranslationTest, ATranslationStartsOnTheWindowWithTheLastViewport)
{
    // The first buffer leaves another framebuffer current and sets a viewport. The second only
    // pushes and pops, so its two records show the state that it started from.
    const Ref<Texture> color = createColorTexture(driver(), 4);
    const Ref<Framebuffer> earlier = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer first;
    first.add<SetFramebufferClearCommand>({earlier.get(), {1, 2, 30, 40}, {}});
    GameViewDrawCommandBuffer next;
    next.add<PushFramebufferCommand>();
    next.add<PopFramebufferCommand>();

    for (const UniformStorageType storage : {kStorage, kUniform}) {
        translate(first, storage);
        const InternalCommandList& list = translate(next, storage);
        ASSERT_EQ(list.records.size(), 2u) << int(storage);
        // Null stands for the window's framebuffer. Had the first buffer's target carried over,
        // the push would have saved it and this record would name it.
        EXPECT_EQ(recordAt<SetFramebufferRecord>(list, 0).framebuffer, nullptr) << int(storage);
        EXPECT_THAT(viewportOf(recordAt<SetViewportRecord>(list, 1)), ElementsAre(1, 2, 30, 40))
            << int(storage);
    }
}

// Each pop makes the popped target the current one, which a push after it saves again.
TEST_F(TranslationTest, PushesAndPopsNestInTheirOrder)
{
    // The stack goes through these states: push 0, push 1, pop to 1, push 1 again, pop to 1, pop
    // to 0, and a last pop with nothing left. Each target has a viewport of its own, so a restored
    // pair shows which entry it came from.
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
    // Collects what the pops restored. Records 0 to 7 belong to the commands before the first pop:
    // three for each of the two clears, then one for the third target and one for its viewport.
    std::vector<std::pair<Framebuffer*, std::array<int, 4>>> restored;
    // A command that sets and clears a target also gives a framebuffer record followed by a
    // viewport, but then a clear, which is how the fourth target's records at 10 to 12 are left
    // out. The last pair, at 15 and 16, has no record after it, hence the test against the size
    // before index + 2 is read.
    for (size_t index = 8; index + 1 < list.records.size(); ++index)
        if (list.records[index]->type == IC_SET_FRAMEBUFFER &&
            list.records[index + 1]->type == IC_SET_VIEWPORT &&
            (index + 2 == list.records.size() || list.records[index + 2]->type != IC_CLEAR))
            restored.emplace_back(recordAt<SetFramebufferRecord>(list, index).framebuffer,
                                  viewportOf(recordAt<SetViewportRecord>(list, index + 1)));
    using Entry = std::pair<Framebuffer*, std::array<int, 4>>;
    // Target 1 comes twice: it is restored by the first pop, saved again by the push after it, and
    // restored by the second pop.
    EXPECT_THAT(restored, ElementsAre(Entry{targets[1].get(), {5, 6, 7, 8}},
                                      Entry{targets[1].get(), {5, 6, 7, 8}},
                                      Entry{targets[0].get(), {1, 2, 3, 4}}));
    // Four pops meet three pushes. The fourth gives no records, only the warning, which keeps the
    // total at 17.
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole),
                ElementsAre("[warn] framebuffer stack is empty!\n"));
}

// A restore reads the top entry and leaves it there, so two restores and a pop can use one push.
// Only the second pop finds the stack empty.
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
    // Record 0 is the viewport command itself. Each of the two restores and the first pop then
    // gives a framebuffer and a viewport, which puts the restored viewports at 2, 4 and 6.
    for (const size_t index : {2, 4, 6})
        EXPECT_THAT(viewportOf(recordAt<SetViewportRecord>(list, index)), ElementsAre(5, 6, 7, 8));
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole),
                ElementsAre("[warn] framebuffer stack is empty!\n"));
}

// Only the OpenGL 4.4 driver empties the stack at each translation.
TEST_F(TranslationTest, PushedFramebuffersOutliveATranslationOnlyInTheCompatibilityDriver)
{
    GameViewDrawCommandBuffer push;
    push.add<PushFramebufferCommand>();
    GameViewDrawCommandBuffer pop;
    pop.add<PopFramebufferCommand>();

    // The push and the pop are in separate buffers, so the pop finds an entry only if the stack
    // outlived the translation in between. The compatibility driver restores it; the other finds
    // an empty stack and gives no records.
    translate(push, kUniform);
    EXPECT_THAT(typesOf(pop, kUniform), ElementsAre(IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT));
    translate(push, kStorage);
    EXPECT_THAT(typesOf(pop, kStorage), IsEmpty());
    // Takes the empty stack's warning out of the log. Its text is checked by the tests above.
    takeLog(vornBase::LogChannel::DebugConsole);
}

// Unhandled command types are placed both inside the nested buffer and after it, to show that
// neither stops the commands that follow. The nested buffer is passed by pointer and must live
// until the translation is done.
TEST_F(TranslationTest, ASubBufferPutsItsRecordsInItsPlaceAndOtherBackendsTypesGiveNone)
{
    GameViewDrawCommandBuffer nested;
    nested.add<ClearCommand>();
    nested.addCommand(new GameViewDrawCommand(DrawCommandType(22)));
    GameViewDrawCommandBuffer commands;
    commands.add<ViewportCommand>({0, 0, 70000, 1});
    commands.add<SubBufferCommand>({&nested});
    commands.addCommand(new GameViewDrawCommand(DrawCommandType(23)));
    commands.add<DepthStencilStateCommand>({kDefaultState});

    const InternalCommandList& list = translate(commands);

    // The nested clear stands between the outer viewport and the outer depth-stencil state, and
    // the types 22 and 23 leave no trace. The width of 70000 becomes 70000 - 65536 = 4464.
    EXPECT_THAT(recordTypes(list),
                ElementsAre(IC_SET_VIEWPORT, IC_CLEAR, IC_SET_DEPTH_STENCIL_STATE));
    // The viewport keeps the low 16 bits.
    EXPECT_EQ(recordAt<SetViewportRecord>(list, 0).width, 4464);
}

// Each flag and all eight colours reach the clear record, from both commands that clear.
TEST_F(TranslationTest, AClearCarriesItsThreeFlagsAndEightColours)
{
    // The two sets of flags are opposites, so a flag that is stuck at one value fails for one of
    // the commands. The colours differ by attachment: index 0 gives 0, 0.5, 1 and index 7 gives
    // 0.875, 0.5, 0.125.
    ClearValues clear = {.color = true, .depth = false, .stencil = true};
    for (int index = 0; index < kColorAttachmentCount; ++index)
        clear.colors[index] = {float(index) / 8, 0.5f, 1 - float(index) / 8};
    const ClearValues other = {
        .color = false, .depth = true, .stencil = false, .colors = clear.colors};
    GameViewDrawCommandBuffer commands;
    commands.add<ClearCommand>(clear);
    commands.add<SetFramebufferClearCommand>({nullptr, {}, other});

    const InternalCommandList& list = translate(commands);

    ASSERT_THAT(recordTypes(list),
                ElementsAre(IC_CLEAR, IC_SET_FRAMEBUFFER, IC_SET_VIEWPORT, IC_CLEAR));
    // The plain clear is record 0. The second command sets its framebuffer and viewport first, so
    // its clear is record 3.
    for (const auto& [index, values] : {std::pair{size_t(0), clear}, std::pair{size_t(3), other}}) {
        const auto& record = recordAt<ClearRecord>(list, index);
        EXPECT_EQ((std::array{record.color, record.depth, record.stencil}),
                  (std::array{values.color, values.depth, values.stencil}))
            << index;
        EXPECT_EQ(record.colors, values.colors) << index;
    }
}

// A copy keeps its area as given; a copy into no texture is dropped, as it has nowhere to go.
TEST_F(TranslationTest, ACopyToTextureKeepsItsAreaAndOneIntoNoTextureGivesNoRecord)
{
    // The copy without a texture comes first, so the single record that is left can be told by its
    // area as the second command's.
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    GameViewDrawCommandBuffer commands;
    commands.add<CopyToTextureCommand>({nullptr, {5, 6, 7, 8}});
    commands.add<CopyToTextureCommand>({texture.get(), {1, 2, 3, 4}});

    const InternalCommandList& list = translate(commands);

    ASSERT_EQ(list.records.size(), 1u);
    const auto& copy = recordAt<CopyFramebufferToTextureRecord>(list, 0);
    EXPECT_EQ(copy.texture, texture.get());
    EXPECT_THAT((std::array{copy.x, copy.y, copy.width, copy.height}), ElementsAre(1, 2, 3, 4));
}

// The error comes at translation: it is taken here before the list is ever executed. With no
// record, the state that was set before stays in force.
TEST_F(TranslationTest, AnUnknownPolygonStateIsReportedAndGivesNoRecord)
{
    GameViewDrawCommandBuffer commands;
    commands.add<PolygonStateCommand>({1 << 20});
    EXPECT_THAT(typesOf(commands), IsEmpty());
    EXPECT_THAT(takeErrors(), ElementsAre(isGlError(GL_INVALID_VALUE)));
}

// Each range names the place of its own block's bytes.
TEST_F(TranslationTest, EachBlockRangeNamesWhereItsBytesWereCopied)
{
    // Two blocks of different bytes go into one stream. If both ranges named the same offset, one
    // of them would read back the other's value.
    GameViewDrawCommandBuffer commands;
    for (const uint8_t value : {0x11, 0x22}) {
        ShaderBlockCommand::Payload block;
        block.block.fill(std::byte{value});
        commands.add<ShaderBlockCommand>(block);
    }

    const InternalCommandList& list = translate(commands);
    // The translation writes the blocks into the stream's current half. Flipping ends that half
    // and returns which one it was, and the upload brings its bytes to the buffer that the records
    // name; this must come before the buffer is read.
    uploadStreams(flipStreams());

    ASSERT_EQ(list.records.size(), 2u);
    for (size_t index = 0; index < 2; ++index) {
        const auto& range = recordAt<SetBlockRangeRecord>(list, index);
        const std::vector<uint8_t> bytes = readBuffer(*range.buffer);
        // A fatal check, because taking a subspan past the end of the bytes would be undefined.
        ASSERT_GE(bytes.size(), range.offset + 64);
        EXPECT_THAT(std::span(bytes).subspan(range.offset, 64), Each(index == 0 ? 0x11 : 0x22))
            << index;
    }
}

// One immediate draw and the record types it must give, in order. The storage picks the driver,
// and indexed picks between the two draw commands.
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
    // The cases differ by three rules. An arrays draw binds its texture even when there is none
    // and sets the rasterizer state, while an indexed draw does neither here. Line primitives add
    // a line width just before the vertex buffer. The 4.4 driver sets five block ranges and the
    // compatibility driver two.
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

    // One program and one quad serve all the cases. The quad is also passed as the index buffer,
    // which is enough where only the types of the records are compared.
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    for (const ImmediateCase& test : cases) {
        DrawArraysCommand::Payload arrays =
            coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, 1, 1));
        arrays.draw.primitive = test.primitive;
        // The transform and the instancing record are written also without user data.
        for (const uint64_t userDataSize : {sizeof(Color), uint64_t(0)}) {
            // The expected types are the same for both sizes: a draw without user data still sets
            // as many block ranges, so the bindings do not depend on the size.
            arrays.draw.userDataSize = userDataSize;
            GameViewDrawCommandBuffer commands;
            if (test.indexed)
                commands.add<DrawIndexedCommand>({.draw = arrays.draw, .indexBuffer = quad.get()});
            else
                commands.add<DrawArraysCommand>(arrays);

            EXPECT_THAT(typesOf(commands, test.storage), ElementsAreArray(test.types))
                << test.name << ", " << userDataSize << " bytes of user data";
        }
    }
}

// Record 0 sets the program, so the texture is record 1, as in the table of the arrays cases
// above.
TEST_F(TranslationTest, AnArraysDrawBindsItsTextureAtUnitZero)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> texture = createColorTexture(driver(), 1);
    DrawArraysCommand::Payload arrays = coloredQuad(*program, *quad, {1, 1, 1}, {});
    arrays.texture = texture.get();
    GameViewDrawCommandBuffer commands;
    commands.add<DrawArraysCommand>(arrays);

    const auto& bind = recordAt<BindTextureRecord>(translate(commands), 1);
    EXPECT_EQ(std::pair(bind.unit, bind.texture), std::pair(0, texture.get()));
}

// An indexed immediate draw always reads 16-bit indices, from the command's byte offset, and its
// vertices from theirs.
TEST_F(TranslationTest, AnIndexedImmediateDrawReadsSixteenBitIndicesFromItsOffset)
{
    // The offsets, the count, the depth state and the two textures are all given distinct values,
    // so that a field filled from the wrong source shows. The 21 indices of 2 bytes from offset 36
    // end at byte 78, inside the buffer of 128.
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Buffer> indices = driver().createBuffer();
    indices->create(BufferType::Index, 128, BufferUsage::Static);
    const Ref<Texture> first = createColorTexture(driver(), 1);
    const Ref<Texture> second = createColorTexture(driver(), 1);
    const int32_t depthStencil = StateInfo{.depthFunction = CompareFunction::Greater}.getHandle();
    DrawArraysCommand::Payload arrays =
        coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, 1, 1), depthStencil);
    arrays.draw.vertexOffset = 24;
    GameViewDrawCommandBuffer commands;
    commands.add<DrawIndexedCommand>({.draw = arrays.draw,
                                      .indexBuffer = indices.get(),
                                      .indexOffset = 36,
                                      .indexCount = 21,
                                      .textures = {first.get(), second.get()}});

    for (const UniformStorageType storage : {kStorage, kUniform}) {
        const InternalCommandList& list = translate(commands, storage);
        // The last three records are found from the end and the first four from the start, because
        // the number of block ranges between them differs: five with storage blocks, two with
        // uniform blocks.
        const auto& draw = static_cast<const DrawElementsRecord&>(*list.records.back());
        ASSERT_EQ(draw.type, IC_DRAW_ELEMENTS);
        EXPECT_EQ(draw.indexType, IndexType::U16);
        EXPECT_EQ(draw.byteOffset, 36u);
        EXPECT_EQ(draw.indexCount, 21u);
        EXPECT_EQ(draw.instanceCount, 1u);
        EXPECT_EQ(draw.primitive, arrays.draw.primitive);
        const auto& index =
            static_cast<const SetIndexBufferRecord&>(*list.records[list.records.size() - 2]);
        EXPECT_EQ(index.buffer, indices.get());
        const auto& format =
            static_cast<const SetVertexFormatRecord&>(*list.records[list.records.size() - 3]);
        EXPECT_EQ(std::pair(format.descriptorId, format.byteOffset),
                  std::pair(positionLayout(), uint64_t(24)));
        // Only the two textures that are given get a record, so the depth-stencil state follows
        // directly as record 3.
        const auto& unit0 = recordAt<BindTextureRecord>(list, 1);
        const auto& unit1 = recordAt<BindTextureRecord>(list, 2);
        EXPECT_EQ(std::pair(unit0.unit, unit0.texture), std::pair(0, first.get()));
        EXPECT_EQ(std::pair(unit1.unit, unit1.texture), std::pair(1, second.get()));
        EXPECT_EQ(recordAt<SetDepthStencilStateRecord>(list, 3).handle, depthStencil);
    }
}

// The size given in the command can exceed the room that the command has for user data. The copy
// is limited to that room, 512 bytes, and does not read on past the command.
TEST_F(TranslationTest, ImmediateUserDataIsCutToItsCommandsSize)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage);
    const Ref<Buffer> quad = createQuad(driver());
    DrawArraysCommand::Payload arrays = coloredQuad(*program, *quad, {1, 1, 1}, {});
    arrays.draw.userDataSize = 100000;
    GameViewDrawCommandBuffer commands;
    commands.add<DrawArraysCommand>(arrays);

    // The stream must be empty at first for the exact comparison below. That it then holds 512
    // bytes also shows that nothing else of this draw goes into this stream.
    ASSERT_EQ(blockStream2->getUsed(), 0u);
    translate(commands);
    EXPECT_EQ(blockStream2->getUsed(), 512u);
}

// Without instances, even with a material: the compatibility driver sets nothing up for it.
TEST_F(TranslationTest, AGeometryListIsOneDrawOfItsOwnListInTheOpenGL44DriverOnly)
{
    // The material gets a program for the main pass, so that the compatibility driver's empty
    // result comes from the missing instances and not from a missing program.
    const Ref<TestProgram> program = TestProgram::create(kUniform);
    Material material(program->getShader());
    material.setShaderProgram(ShaderPass::Main, 0, program.get());
    GameViewDrawCommandBuffer commands;
    commands.add<GeometryListCommand>({.material = &material});

    // The 4.4 driver puts one record into the main list that runs the geometry list's own list,
    // and counts it as a draw even with no instances. The compatibility driver adds no record and
    // counts nothing.
    EXPECT_THAT(typesOf(commands, kStorage), ElementsAre(IC_EXECUTE_LIST));
    EXPECT_EQ(storageTranslation.getDrawCount(), 1u);
    EXPECT_THAT(typesOf(commands, kUniform), IsEmpty());
    EXPECT_EQ(uniformTranslation.getDrawCount(), 0u);
}

// The screen material command has no material, so it must add neither records nor a draw to those
// of the screen shader before it.
TEST_F(TranslationTest, ScreenDrawsCountAndAScreenMaterialWithoutMaterialIsSkipped)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    // A screen draw uses the full-screen triangle, which the startup makes, so the driver is
    // started before the translation.
    driver().startup();
    ScreenShaderCommand::Payload screen;
    screen.program = program.get();
    screen.textures[4] = texture.get();
    screen.textures[kShaderTextureCount - 1] = texture.get();
    GameViewDrawCommandBuffer commands;
    commands.add<ScreenShaderCommand>(screen);
    commands.add<ScreenMaterialCommand>();

    const InternalCommandList& list = translate(commands);
    EXPECT_THAT(recordTypes(list), ElementsAre(IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_BIND_TEXTURE,
                                               IC_SET_RASTERIZER_STATE, IC_BIND_VERTEX_ARRAY,
                                               IC_DRAW_ARRAYS, IC_BIND_VERTEX_ARRAY));
    // Empty texture slots give no record, yet a texture keeps the unit of its slot: units are not
    // packed together. The last slot is used to show that the whole range is covered.
    EXPECT_EQ(recordAt<BindTextureRecord>(list, 1).unit, 4);
    EXPECT_EQ(recordAt<BindTextureRecord>(list, 2).unit, kShaderTextureCount - 1);
    EXPECT_EQ(storageTranslation.getDrawCount(), 1u);
    // Executed while the driver is still started, since the screen draw's records use its
    // triangle.
    executeLists();
    driver().shutdown();
}

// The view, shader and light blocks are copied into their streams and bound at their bindings; a
// light set without lights binds nothing.
TEST_F(TranslationTest, BlocksOfTheViewTheShaderAndTheLightsAreBoundWithTheirSizes)
{
    // The lights are not passed to the commands: the light lists find them by their key. Only the
    // second light has key 7; no light is given key 8.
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

    // One record each for the view block, the shader block and the lit list. The unlit list gives
    // none, and is not bound as an empty range.
    ASSERT_EQ(list.records.size(), 3u);
    // The equality operator lets the matcher compare whole ranges.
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
    // The shader block and the lights share binding 4, so the later one replaces the earlier, and
    // their sizes, 64 and 80, tell them apart here.
    EXPECT_THAT(ranges, ElementsAre(Range{0, 816}, Range{4, 64}, Range{4, 80}));
}

// The program, the material's textures or the shader's own for empty slots, then the engine's.
TEST_F(TranslationTest, AScreenMaterialSetsUpItsProgramAndTextures)
{
    // Slot 0 is filled by the material and slot 1 is left empty, so the second falls back on the
    // shader's default. The default is a function that captures the local texture by reference, so
    // that texture must outlive the translations.
    ShaderDesc desc;
    desc.info.uniforms = {{UniformType::Texture, "a"}, {UniformType::Texture, "b"}};
    const Ref<Texture> own = createColorTexture(driver(), 1);
    const Ref<Texture> fallback = createColorTexture(driver(), 1);
    desc.defaultTextures[1] = [&] { return fallback.get(); };
    const Ref<TestProgram> program =
        TestProgram::create(kStorage, TestProgram::Kind::Screen, std::move(desc));
    Material material(program->getShader());
    material.setShaderProgram(ShaderPass::Main, 0, program.get());
    material.setTexture(0, own.get());
    GameView view(4, 4);
    driver().startup();
    GameViewDrawCommandBuffer commands;
    commands.add<SetGameViewCommand>({&view});
    commands.add<ScreenMaterialCommand>({&material, ShaderPass::Main});

    const InternalCommandList& list = translate(commands);

    EXPECT_THAT(recordTypes(list),
                ElementsAre(IC_SET_PROGRAM, IC_BIND_TEXTURE, IC_BIND_TEXTURE, IC_BIND_TEXTURE,
                            IC_BIND_TEXTURE, IC_BIND_TEXTURE, IC_SET_RASTERIZER_STATE,
                            IC_BIND_VERTEX_ARRAY, IC_DRAW_ARRAYS, IC_BIND_VERTEX_ARRAY));
    std::vector<std::pair<int32_t, Texture*>> binds;
    for (size_t index = 1; index <= 5; ++index) {
        const auto& bind = recordAt<BindTextureRecord>(list, index);
        binds.emplace_back(bind.unit, bind.texture);
    }
    // The engine's three textures get a record even when they are null, so a unit does not keep a
    // texture from an earlier draw. That makes two records for the material and three for the
    // engine, the records 1 to 5.
    EXPECT_THAT(binds,
                ElementsAre(std::pair{0, own.get()}, std::pair{1, fallback.get()},
                            std::pair{kShadowMapUnit, nullptr}, std::pair{kReflectionUnit, nullptr},
                            std::pair{kBrdfUnit, nullptr}));

    // The next translation starts without a view, and so binds no reflection.
    GameViewDrawCommandBuffer withoutView;
    withoutView.add<ScreenMaterialCommand>({&material, ShaderPass::Main});
    const std::vector<InternalCommandType> types = typesOf(withoutView);
    // Two textures of the material, the shadow map and the BRDF texture: 2 + 2 = 4, one fewer than
    // with a view.
    EXPECT_EQ(std::count(types.begin(), types.end(), IC_BIND_TEXTURE), 4);
    executeLists();
    driver().shutdown();
}

// A screen material draws with its program of the pass that the command names.
TEST_F(TranslationTest, AScreenMaterialDrawsWithTheProgramOfItsPass)
{
    // Both programs are set on the same material, so a translation that ignored the pass would
    // pick the main one and fail.
    const Ref<TestProgram> main = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    const Ref<TestProgram> outline = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    Material material(main->getShader());
    material.setShaderProgram(ShaderPass::Main, 0, main.get());
    material.setShaderProgram(ShaderPass::Outline, 0, outline.get());
    driver().startup();
    GameViewDrawCommandBuffer commands;
    commands.add<ScreenMaterialCommand>({&material, ShaderPass::Outline});

    const InternalCommandList& list = translate(commands);

    EXPECT_EQ(recordAt<SetProgramRecord>(list, 0).program, outline.get());
    executeLists();
    driver().shutdown();
}

// A program that is not ready has nothing yet to sample the engine's textures with: it gets none.
TEST_F(TranslationTest, AScreenMaterialWhoseProgramIsNotReadyGetsNoEngineTextures)
{
    // The program is created but not built. Its material is translated like the others, and the
    // program record still comes first.
    const Ref<TestProgram> program = TestProgram::create(kStorage, TestProgram::Kind::Unbuilt);
    Material material(program->getShader());
    material.setShaderProgram(ShaderPass::Main, 0, program.get());
    GameViewDrawCommandBuffer commands;
    commands.add<ScreenMaterialCommand>({&material, ShaderPass::Main});

    const InternalCommandList& list = translate(commands);

    EXPECT_EQ(list.records.front()->type, IC_SET_PROGRAM);
    std::vector<int32_t> units;
    for (const CommandRecord* record : list.records)
        if (record->type == IC_BIND_TEXTURE)
            units.push_back(static_cast<const BindTextureRecord*>(record)->unit);
    // Each also accepts an empty list. The test asks only that no unit from the shadow map's
    // upwards is bound, and not how many textures the material itself brings.
    EXPECT_THAT(units, testing::Each(testing::Lt(kShadowMapUnit)));
}

// The one triangle maps the texture onto the target texel for texel, and leaves back faces culled
// for the draws after it.
TEST_F(TranslationTest, AScreenDrawCoversTheTargetWithItsTextureTexelForTexel)
{
    // The 16 texels are all different: red rises from 0 to 240, green falls from 255 to 15 and
    // blue is the index. A flipped, shifted or filtered image would not compare equal.
    const Ref<TestProgram> program = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    const Ref<Texture> image = createColorTexture(driver(), 4);
    std::vector<Pixel> pattern;
    for (uint8_t index = 0; index < 16; ++index)
        pattern.push_back({uint8_t(index * 16), uint8_t(255 - index * 16), index, 255});
    image->updateSubImage2D(pattern.data(), TextureFormat::RGBA8, 0, 0, 4, 4, 0);

    EXPECT_EQ(drawScreen(*program, *image), pattern);
    // The lists have been executed inside drawScreen(), so these queries see the state that the
    // draw left behind.
    GLint cullFace = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(cullFace, GL_BACK);
    driver().shutdown();
}

// The startup stores the triangle's three vertices and leaves its buffer unmapped: a GPU draws
// from no buffer that is still mapped.
TEST_F(TranslationTest, TheStartupStoresTheFullScreenTriangleUnmapped)
{
    // Nothing is drawn here: the startup alone must leave the buffer filled and unmapped.
    driver().startup();
    ASSERT_TRUE(fullScreenTriangleBuffer);
    BufferGL& triangle = *asGL(fullScreenTriangleBuffer.get());
    EXPECT_EQ(getBufferParameter(triangle, GL_BUFFER_MAPPED), GL_FALSE);
    // Each vertex is a position of three floats and a texture coordinate of two: (-1, -1), (3, -1)
    // and (-1, 3), all at depth 1. The coordinate runs from 0 to 2 over a width of 4, so it is
    // exactly 1 at the target's edge, where the position is 1, and the target shows the texture
    // from 0 to 1.
    constexpr float kVertices[] = {-1, -1, 1, 0, 0, 3, -1, 1, 2, 0, -1, 3, 1, 0, 2};
    std::vector<uint8_t> expected(sizeof kVertices);
    std::memcpy(expected.data(), kVertices, sizeof kVertices);
    // Compares the bytes, and with them the size: 15 floats make 60 bytes, so extra vertices would
    // fail as well.
    EXPECT_EQ(readBuffer(triangle), expected);
    driver().shutdown();
}

// The triangle lies on the far plane, where a cleared depth buffer is, and is drawn once: a program
// that tests for equal depths and adds what it draws to the target leaves the texture there as it
// is.
TEST_F(TranslationTest, AScreenDrawCoversTheFarPlaneOnce)
{
    const Ref<TestProgram> program = TestProgram::create(kStorage, TestProgram::Kind::Screen);
    // At another depth than the cleared one the triangle would fail the equal test and leave the
    // clear colour. Depth writes are off, so the draw itself cannot change what the test compares
    // against.
    program->setDepthStencilHandle(
        StateInfo{.depthFunction = CompareFunction::Equal, .depthWrite = false}.getHandle());
    program->setBlendHandle(BlendInfo{
        .enable = true, .destinationColor = BlendFactor::One, .destinationAlpha = BlendFactor::One}
                                .getHandle());
    const Ref<Texture> image = createColorTexture(driver(), 4);
    // The colours lie below half the range, so a pixel drawn twice would show: 60 would become 120
    // and 120 would become 240, without being cut at 255.
    const std::vector<Pixel> texels(16, Pixel{60, 120, 30, 255});
    image->updateSubImage2D(texels.data(), TextureFormat::RGBA8, 0, 0, 4, 4, 0);
    const Ref<Texture> depth =
        driver().createTexture({.width = 4, .height = 4, .format = TextureFormat::DepthStencil});

    EXPECT_EQ(drawScreen(*program, *image, depth.get()), texels);
    driver().shutdown();
}

// A screen draw's user data, as many bytes as its shader declares, go to the material stream.
TEST_F(TranslationTest, AScreenDrawCopiesTheUserDataThatItsShaderDeclares)
{
    // The texture takes no room in the block and the colour takes 16 bytes, so the user data below
    // has just the size that the shader declares.
    ShaderDesc desc;
    desc.type = ShaderType::Screen;
    desc.info.uniforms = {{UniformType::Texture, "image"}, {UniformType::Color4, "tint"}};
    const Ref<TestProgram> program =
        TestProgram::create(kStorage, TestProgram::Kind::Screen, std::move(desc));
    driver().startup();
    ScreenShaderCommand::Payload screen;
    screen.program = program.get();
    screen.userData.assign(16, std::byte{0x5A});
    GameViewDrawCommandBuffer commands;
    commands.add<ScreenShaderCommand>(screen);

    for (const UniformStorageType storage : {kStorage, kUniform}) {
        // Both translations write to the same stream, so the second starts where the first left
        // off. The test measures the growth, and allows for more than 16 bytes, as padding may be
        // added.
        const uint64_t usedBefore = blockStream2->getUsed();
        const std::vector<InternalCommandType> types = typesOf(commands, storage);
        EXPECT_NE(std::find(types.begin(), types.end(), IC_SET_BLOCK_RANGE), types.end());
        EXPECT_GE(blockStream2->getUsed(), usedBefore + 16);
    }
    executeLists();
    driver().shutdown();
}

// A screen draw whose user data is shorter than its shader declares leaves zeros in the rest of its
// block, and not what an earlier frame wrote into the same half.
TEST_F(TranslationTest, AScreenDrawFillsWhatItsUserDataLacksWithZeros)
{
    // Two colours, so that the declared block is larger than the 4 bytes that the second draw
    // brings.
    ShaderDesc desc;
    desc.type = ShaderType::Screen;
    desc.info.uniforms = {{UniformType::Texture, "image"},
                          {UniformType::Color4, "tint"},
                          {UniformType::Color4, "glow"}};
    const Ref<TestProgram> program =
        TestProgram::create(kStorage, TestProgram::Kind::Screen, std::move(desc));
    const uint64_t declared = program->getShader().getInfo().getBufferSize();
    ASSERT_EQ(declared, 32u);
    driver().startup();
    // Builds a buffer with one screen draw whose user data is the given number of bytes, each of
    // the given value.
    const auto screenDraw = [&](size_t size, std::byte value) {
        ScreenShaderCommand::Payload screen;
        screen.program = program.get();
        screen.userData.assign(size, value);
        GameViewDrawCommandBuffer commands;
        commands.add<ScreenShaderCommand>(screen);
        return commands;
    };

    for (const UniformStorageType storage : {kStorage, kUniform}) {
        SCOPED_TRACE(storage == kStorage ? "storage blocks" : "uniform blocks");
        // Both draws start a fresh pass over the same half.
        driver().flipStreamingBuffers();
        driver().flipStreamingBuffers();
        // The first draw fills all 32 bytes with 0x5A. The second brings only 4 bytes and starts
        // at the same place, so a copy that left the rest alone would show 0x5A from byte 4 on.
        translate(screenDraw(32, std::byte{0x5A}), storage);
        driver().flipStreamingBuffers();
        driver().flipStreamingBuffers();
        translate(screenDraw(4, std::byte{0x11}), storage);
        // The flip returns the half that the second draw wrote, and that half has to be uploaded
        // before its buffer can be read.
        const int32_t half = driver().flipStreamingBuffers();
        driver().uploadStreamingBuffers(half);

        const std::vector<uint8_t> bytes = readBuffer(*blockStream2->getBuffer(half), declared);
        // The half was started afresh, so the block lies at its beginning: 4 bytes of data and 28
        // zeros, 32 in all.
        EXPECT_THAT(bytes,
                    ElementsAreArray({0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    // The lists of both drivers are executed together here, before the shutdown that their records
    // must not outlive.
    executeLists();
    driver().shutdown();
}

} // namespace
} // namespace vornTest
