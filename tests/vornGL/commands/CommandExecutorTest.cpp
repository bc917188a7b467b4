/*
 * Builds lists of command records by hand, runs them through executeCommandList with a started
 * driver, and compares what OpenGL, the test programs and the reference counts report afterwards
 * with what the records asked for. The fixture owns one pending list: tests append records to it,
 * execute hands it over and leaves none, and a test that runs several lists creates the next one
 * itself. Objects named by a record are mostly passed through holdRef, and execution drops that
 * reference again. Every execution through the fixture starts from a fresh RenderStateRecord, so
 * nothing that one list set is remembered for the next.
 */
#include "commands/CommandExecutor.h"

#include "vornGL/frame/FrameFixture.h"
#include "vornGL/resources/ReadBack.h"

#include <vornCore/GfxDriver.h>

#include <cstring>

namespace vornTest {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Records executed with the driver given, whose storage type decides how blocks are bound.
template <class Driver>
class ExecutorTest : public GlTest<Driver> {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before the driver starts, and the driver is started
        // before the first list is made.
        GlTest<Driver>::SetUp();
        this->initializeDriver();
        list = InternalCommandList::create();
        ASSERT_NE(list, nullptr);
    }

    // Runs whatever a test left pending, so that the list, its records and the references they
    // hold are released even when the test never called execute. After an execute the pointer is
    // null and nothing is run twice.
    void TearDown() override
    {
        if (list)
            execute();
    }

    // Appends a record to the pending list and returns it for its operands to be filled in. The
    // list keeps the record, so the reference is of use only until execute.
    template <class R>
    R& append()
    {
        R* record = appendRecord<R>(*list);
        EXPECT_NE(record, nullptr);
        return *record;
    }

    // Appends a record with the operands given.
    template <class R>
    void add(R operands)
    {
        // Operands are written as an aggregate whose header is an empty pair of braces, and the
        // assignment below copies that header over the appended record's. Without the type set
        // here first, the record would lose the type by which the executor recognises it.
        operands.type = R::kType;
        append<R>() = operands;
    }

    // Takes a reference for the record on top of the caller's own; execution gives it back.
    void setProgram(ShaderProgram& program)
    {
        append<SetProgramRecord>().program = holdRef(&program);
    }

    // Hands the pending list over and leaves null behind, which is what TearDown and the loops
    // that make a new list test for. The list and its records must not be touched afterwards.
    void execute()
    {
        // Constructing the state already applies the default rasterizer, blend and depth-stencil
        // states to OpenGL. State that a test sets by hand for one of these is therefore
        // overwritten before the first record runs.
        RenderStateRecord state;
        executeCommandList(std::exchange(list, nullptr), state);
    }

    // Returns x, y, width and height as OpenGL holds them, not as a record gave them.
    static std::array<GLint, 4> getViewport()
    {
        std::array<GLint, 4> viewport = {};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        return viewport;
    }

    // Executes the list and returns how many primitives its draws made.
    GLuint executeAndCountPrimitives()
    {
        // Wraps the whole execution in a query of generated primitives, so every draw in the list
        // adds to the one result and a test should put only the draws it means to count in it.
        GLuint query = 0;
        getGlFunction<PFNGLGENQUERIESPROC>("glGenQueries")(1, &query);
        getGlFunction<PFNGLBEGINQUERYPROC>("glBeginQuery")(GL_PRIMITIVES_GENERATED, query);
        execute();
        getGlFunction<PFNGLENDQUERYPROC>("glEndQuery")(GL_PRIMITIVES_GENERATED);
        GLuint generated = 0;
        // Asking for GL_QUERY_RESULT waits until the GPU has finished the query, so no polling is
        // needed before the value is used.
        getGlFunction<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv")(query, GL_QUERY_RESULT,
                                                                         &generated);
        getGlFunction<PFNGLDELETEQUERIESPROC>("glDeleteQueries")(1, &query);
        return generated;
    }

    // Starts a list that draws the quad's vertices with the program.
    void beginQuadDraw(ShaderProgram& program, Buffer& quad)
    {
        // The first call in a test uses the list that SetUp made; later calls come after an
        // execute, which left none.
        if (!list)
            list = InternalCommandList::create();
        setProgram(program);
        // The buffer goes before the format, because a vertex buffer record makes the executor
        // forget the format and specify it anew.
        append<SetVertexBufferRecord>().buffer = holdRef(asGL(&quad));
        add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    }

    // The buffer bound at each storage binding, or with another indexed query, such as a uniform
    // block's binding or a range's size, its value at each binding.
    static std::vector<GLint> getBlockBindings(GLenum query = GL_SHADER_STORAGE_BUFFER_BINDING)
    {
        // One entry for each binding, with 0 where nothing is bound, so a test can compare the
        // whole row and notice a block bound where none belongs.
        std::vector<GLint> bound;
        for (GLuint binding = 0; binding < kBindingCount; ++binding) {
            // OpenGL leaves the value alone when a query fails, so a failure shows as -1 and
            // cannot pass for an unbound 0.
            GLint value = -1;
            getGlFunction<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v")(query, binding, &value);
            bound.push_back(value);
        }
        return bound;
    }

    // The pending list, owned by the fixture until execute passes it on; null from then until a
    // test creates another.
    InternalCommandList* list = nullptr;
};

using CommandExecutorTest = ExecutorTest<GfxDriver_OGL44>;
using CompatibilityExecutorTest = ExecutorTest<GfxDriver_OGL33>;

// The executor compares a program with the one already in use and skips the call when they are the
// same, but the skipped record still holds a reference that has to go.
TEST_F(CommandExecutorTest, ASecondSetProgramOfTheSameProgramMakesNoCallAndDropsItsReference)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    setProgram(*program);
    setProgram(*program);
    // One reference is the test's own and two belong to the two records. After execution only the
    // test's is left.
    ASSERT_EQ(program->getRefCount(), 3);

    execute();

    EXPECT_EQ(program->useCount, 1);
    EXPECT_EQ(program->getRefCount(), 1);
}

// The program counts how often its vertex format is specified, and the count runs on over both
// lists: the first list adds one, the second another.
TEST_F(CommandExecutorTest, AVertexFormatIsSpecifiedAgainOnlyForAnotherLayoutOrAfterAVertexBuffer)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> quad = createQuad(driver());
    setProgram(*program);
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    // Differs from the record before it only in the last operand, 12 instead of 0, which is not
    // enough for the format to be specified again.
    add<SetVertexFormatRecord>({{}, positionLayout(), 12});
    execute();
    EXPECT_EQ(program->vertexFormatCount, 1);

    list = InternalCommandList::create();
    setProgram(*program);
    append<SetVertexBufferRecord>().buffer = holdRef(asGL(quad.get()));
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    // Repeats the layout with no vertex buffer in between, so it adds nothing: the total is 2, not
    // 3.
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    execute();
    EXPECT_EQ(program->vertexFormatCount, 2);
}

// Within one list: a vertex buffer forgets the format and an index buffer does not; a program
// forgets which blocks are bound, so that the next draw binds those that it declares.
TEST_F(CommandExecutorTest, AVertexBufferForgetsTheFormatAndAProgramForgetsTheBlocks)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<TestProgram> screen =
        TestProgram::create(UniformStorageType::StorageBuffer, TestProgram::Kind::Screen);
    const Ref<Buffer> quad = createQuad(driver());
    Ref<Buffer> blocks = driver().createBuffer();
    blocks->create(BufferType::Storage, 4096, BufferUsage::Static);

    // The first format record specifies the format, the one after the index buffer finds it still
    // valid, and the one after the vertex buffer specifies it again. That makes the two that are
    // expected below.
    setProgram(*program);
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    append<SetIndexBufferRecord>().buffer = holdRef(asGL(quad.get()));
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});
    append<SetVertexBufferRecord>().buffer = holdRef(asGL(quad.get()));
    add<SetVertexFormatRecord>({{}, positionLayout(), 0});

    // The ranges are recorded once, while the other program is in use. The first program is then
    // set again without new ranges, so its draw can only bind its blocks if the executor kept the
    // recorded ranges and forgot merely that they were bound.
    setProgram(*screen);
    for (int32_t binding = 0; binding < kBindingCount; ++binding)
        add<SetBlockRangeRecord>(
            {{}, binding, holdRef(asGL(blocks.get())), uint64_t(binding) * 256, 256});
    add<DrawArraysRecord>({{}, Primitive::Triangles, 0, 1});
    setProgram(*program);
    add<DrawArraysRecord>({{}, Primitive::Triangles, 0, 1});
    execute();

    EXPECT_EQ(program->vertexFormatCount, 2);
    const std::vector<GLint> bound = getBlockBindings();
    const GLint name = GLint(asGL(blocks.get())->getName());
    // Bindings 1, 2 and 6 are the ones this program declares; the rest stay empty although a range
    // was recorded for each.
    EXPECT_THAT(bound, ElementsAre(0, name, name, 0, 0, 0, name, 0));
}

// A begin that would measure nothing opens no query, and the end after it closes none: closing
// a query that is not open would be an OpenGL error.
TEST_F(CommandExecutorTest, ATimerBlockThatWouldMeasureNothingMakesNoQuery)
{
    const std::unique_ptr<GpuPerformanceQuery> query(driver().createGpuPerformanceQuery());
    query->createQueries();
    auto* timer = static_cast<GpuPerformanceQueryOGL*>(query.get());

    // The first begin has its end directly after it and the second is the last record of the list,
    // so neither encloses any work. The text record before them is ordinary work that lies outside
    // both.
    append<DebugTextRecord>();
    add<BeginTimerQueryRecord>({{}, timer, 0});
    append<EndTimerQueryRecord>();
    add<BeginTimerQueryRecord>({{}, timer, 1});
    execute();

    // Starts at -1, so that a query that fails is not taken for the 0 that means no open query.
    GLint open = -1;
    getGlFunction<PFNGLGETQUERYIVPROC>("glGetQueryiv")(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &open);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(query->collect(0), 0.0f);
    // Takes the line that the debug text record wrote to this channel.
    takeLog(vornBase::LogChannel::DebugConsole);
    query->deleteQueries();
}

// Gives every colour attachment its own clear colour, so that a clear that reached only the first
// buffer, or used one colour for them all, would show.
TEST_F(CommandExecutorTest, AClearOfAllThreeClearsDepthStencilAndEveryColourBuffer)
{
    std::vector<Ref<Texture>> colors;
    std::vector<AttachmentDesc> attachments;
    for (int index = 0; index < kColorAttachmentCount; ++index) {
        colors.push_back(createColorTexture(driver(), 4));
        attachments.push_back({index, colors.back().get()});
    }
    const Ref<Texture> depthStencil =
        driver().createTexture({.width = 4, .height = 4, .format = TextureFormat::DepthStencil});
    attachments.push_back({kDepthAttachment, depthStencil.get()});
    const Ref<Framebuffer> target = driver().createFramebuffer("eight");
    target->setAttachments(attachments);

    // Values for the clear to replace, then a state that lets nothing be written: the clear sets
    // the masks it needs itself.
    asGL(target.get())->bind();
    // Depth 0.25 and stencil 0x5A differ from the 1 and 0 expected after the clear, so a clear
    // that did nothing cannot pass.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.25f, 0x5A);
    append<SetFramebufferRecord>().framebuffer = holdRef(asGL(target.get()));
    // OpenGL applies the colour, depth and stencil write masks to clears too. With all of them
    // off, a clear that left the masks alone would change no buffer.
    append<SetDepthStencilStateRecord>().handle = StateInfo{.writeRed = false,
                                                            .writeGreen = false,
                                                            .writeBlue = false,
                                                            .writeAlpha = false,
                                                            .depthWrite = false,
                                                            .stencilMask = 0}
                                                      .getHandle();
    auto& clear = append<ClearRecord>();
    clear.color = clear.depth = clear.stencil = true;
    // Attachment 3, for example, gets red 0.375 and green 0.625. Red rises and green falls with
    // the index, so no two attachments share a colour.
    for (int index = 0; index < kColorAttachmentCount; ++index)
        clear.colors[index] = {float(index) / 8, 1 - float(index) / 8, 0.5f, 1};
    execute();

    for (int index = 0; index < kColorAttachmentCount; ++index) {
        Pixel pixel = {};
        // One pixel inside the attachment is enough, as a clear without a scissor covers the whole
        // of it.
        target->readPixelsRGBA8(index, 1, 1, 1, 1, &pixel);
        EXPECT_THAT(pixel, isNear({float(index) / 8, 1 - float(index) / 8, 0.5f})) << index;
    }
    float depth = 0;
    target->readDepth(2, 2, 1, 1, &depth);
    EXPECT_EQ(depth, 1.0f);
    uint8_t stencil = 0xFF;
    // Reads from whichever framebuffer is bound for reading, so this has to come while the target
    // is still bound there.
    glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 0);
    // The state record turned depth writes off and the clear turned them on for itself. They are
    // expected to be on still when the list ends.
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
}

// Each case attaches a single 1280 by 720 texture, once as a colour and once as a depth
// attachment, and scales its size by two different factors.
TEST_F(CommandExecutorTest, AScaledViewportTakesTheSizeOfTheFirstColourOrElseTheDepthAttachment)
{
    struct Case {
        TextureFormat format;
        int32_t attachment;
        float xFactor, yFactor;
        std::array<GLint, 4> viewport;
    };
    // 1280 * 0.5 = 640 and 720 * 0.25 = 180 for the colour attachment; 1280 * 1 = 1280 and 720 *
    // 0.1 = 72 for the depth attachment. The factors differ within a case, so swapped axes would
    // show.
    const Case cases[] = {
        {TextureFormat::RGBA8, 0, 0.5f, 0.25f, {0, 0, 640, 180}},
        {TextureFormat::Depth, kDepthAttachment, 1, 0.1f, {0, 0, 1280, 72}},
    };
    for (const Case& test : cases) {
        const Ref<Texture> texture =
            driver().createTexture({.width = 1280, .height = 720, .format = test.format});
        const Ref<Framebuffer> target = driver().createFramebuffer("scaled");
        const AttachmentDesc attachment = {test.attachment, texture.get()};
        target->setAttachments(std::span(&attachment, 1));

        if (!list)
            list = InternalCommandList::create();
        // The framebuffer is passed without holdRef, so this record keeps no reference to it and
        // the framebuffer must still be alive when the list is executed.
        add<SetViewportScaledRecord>({{}, test.xFactor, test.yFactor, asGL(target.get())});
        execute();
        EXPECT_EQ(getViewport(), test.viewport);
    }
}

// A range record only notes a range. Binding waits for the draw, which picks out the blocks that
// the program in use declares.
TEST_F(CommandExecutorTest, ADrawBindsOnlyTheBlocksThatTheProgramDeclares)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    Ref<Buffer> blocks = driver().createBuffer();
    blocks->create(BufferType::Storage, 4096, BufferUsage::Static);
    // Every binding holds the buffer beforehand, so the zeros expected below show that the
    // execution also cleared the bindings that the program does not declare, rather than that they
    // were never set.
    for (GLuint binding = 0; binding < kBindingCount; ++binding)
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, asGL(blocks.get())->getName());

    setProgram(*program);
    // Each range starts at its own offset, binding 6 at 1536 for example, so the sizes read back
    // below also tell which range landed at which binding.
    for (int32_t binding = 0; binding < kBindingCount; ++binding)
        add<SetBlockRangeRecord>(
            {{}, binding, holdRef(asGL(blocks.get())), uint64_t(binding) * 256, 256});
    add<DrawArraysRecord>({{}, Primitive::Triangles, 0, 1});
    execute();

    const std::vector<GLint> bound = getBlockBindings();
    const GLint name = GLint(asGL(blocks.get())->getName());
    EXPECT_THAT(bound, ElementsAre(0, name, name, 0, 0, 0, name, 0));
    // A storage block is an open array: its range runs to the end of the buffer.
    EXPECT_THAT(getBlockBindings(GL_SHADER_STORAGE_BUFFER_SIZE),
                ElementsAre(0, 4096 - 256, 4096 - 512, 0, 0, 0, 4096 - 1536, 0));
    // All the ranges gave their references back, including those that were never bound; only the
    // test's own is left.
    EXPECT_EQ(blocks->getRefCount(), 1);
}

// A uniform block has the size of its record, and a range without bytes is left unbound.
TEST_F(CompatibilityExecutorTest, ADrawBindsTheDeclaredUniformBlocksWithTheirRecordedSizes)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::UniformBuffer);
    Ref<Buffer> blocks = driver().createBuffer();
    blocks->create(BufferType::Uniform, 4096, BufferUsage::Static);

    setProgram(*program);
    // OpenGL refuses a range whose offset is not a multiple of the implementation's alignment, and
    // no implementation may ask for more than 256, so steps of 256 suit any. The joint range alone
    // has no bytes.
    for (int32_t binding = 0; binding < kBindingCount; ++binding)
        add<SetBlockRangeRecord>({{},
                                  binding,
                                  holdRef(asGL(blocks.get())),
                                  uint64_t(binding) * 256,
                                  binding == kJointBinding ? 0u : 48u});
    add<DrawArraysRecord>({{}, Primitive::Triangles, 0, 1});
    execute();

    const GLint name = GLint(asGL(blocks.get())->getName());
    EXPECT_THAT(getBlockBindings(GL_UNIFORM_BUFFER_BINDING),
                ElementsAre(0, 0, name, 0, 0, 0, 0, 0));
    // Binding 2 has the recorded 48 bytes, not the 3584 from its offset of 512 to the end of the
    // buffer, which a storage block would have been given.
    EXPECT_THAT(getBlockBindings(GL_UNIFORM_BUFFER_SIZE), ElementsAre(0, 0, 48, 0, 0, 0, 0, 0));
    // Binding a range of 0 bytes is an OpenGL error, so an empty log confirms that the joint range
    // was skipped and not merely refused.
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// Reads one integer of OpenGL's state; -1 comes back when the query fails, as OpenGL then leaves
// the value alone.
GLint getInteger(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The documented tables, in the order of the host's codes.
constexpr GLenum kGlBlendFactors[] = {GL_ZERO,      GL_ONE,
                                      GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// The test indexes this table and the ones below directly with the numeric code of a record's
// operand, so the order of the entries is what is being checked and must not be rearranged.
constexpr GLenum kGlBlendEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                        GL_MIN, GL_MAX};
constexpr GLenum kGlCompareFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kGlStencilOperations[] = {GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR};
// The 0 fills the place of the code that culls nothing, for which OpenGL has no face. The test
// does not compare the face for that code.
constexpr GLenum kGlCullFaces[] = {GL_BACK, 0, GL_FRONT, GL_FRONT_AND_BACK};
constexpr GLenum kGlFillModes[] = {GL_POINT, GL_LINE, GL_FILL};

// Every code of every table, each row's operands all different, applied through the records and
// read back from OpenGL.
TEST_F(CommandExecutorTest, EveryCodeOfTheStateTablesReachesOpenGL)
{
    // The four factors are offset by 0, 3, 5 and 7 and so differ in every row: row 4 uses codes 4,
    // 7, 9 and 1, with equations 4 and 1. Operands exchanged on their way would show, and over the
    // ten rows each operand takes every code.
    for (int32_t code = 0; code < 10; ++code) {
        const BlendInfo blend = {.enable = code % 2 == 1,
                                 .sourceColor = BlendFactor(code),
                                 .destinationColor = BlendFactor((code + 3) % 10),
                                 .sourceAlpha = BlendFactor((code + 5) % 10),
                                 .destinationAlpha = BlendFactor((code + 7) % 10),
                                 .colorEquation = BlendEquation(code % 5),
                                 .alphaEquation = BlendEquation((code + 2) % 5)};
        if (!list)
            list = InternalCommandList::create();
        append<SetBlendStateRecord>().handle = blend.getHandle();
        execute();
        // The factors and equations are expected in the even rows too, where blending is off: a
        // disabled state still passes on the rest of its operands.
        const std::array<GLint, 7> expected = {code % 2,
                                               GLint(kGlBlendFactors[code]),
                                               GLint(kGlBlendFactors[(code + 3) % 10]),
                                               GLint(kGlBlendFactors[(code + 5) % 10]),
                                               GLint(kGlBlendFactors[(code + 7) % 10]),
                                               GLint(kGlBlendEquations[code % 5]),
                                               GLint(kGlBlendEquations[(code + 2) % 5])};
        EXPECT_EQ(
            (std::array<GLint, 7>{glIsEnabled(GL_BLEND), getInteger(GL_BLEND_SRC_RGB),
                                  getInteger(GL_BLEND_DST_RGB), getInteger(GL_BLEND_SRC_ALPHA),
                                  getInteger(GL_BLEND_DST_ALPHA), getInteger(GL_BLEND_EQUATION_RGB),
                                  getInteger(GL_BLEND_EQUATION_ALPHA)}),
            expected)
            << "blend row " << code;
    }

    for (int32_t code = 0; code < 8; ++code) {
        // Row 5, for example, has depth function 5, stencil function 0 and stencil operations 1, 2
        // and 3, writes red and blue but not green and alpha, and turns the stencil test on and
        // both depth flags off. The reference 0x15 and the mask 0xB5 change with the row, so a
        // value left over from the row before would not match.
        const StateInfo depthStencil = {.depthFunction = CompareFunction(code),
                                        .stencilFunction = CompareFunction((code + 3) % 8),
                                        .stencilFail = StencilOperation(code % 4),
                                        .depthFail = StencilOperation((code + 1) % 4),
                                        .pass = StencilOperation((code + 2) % 4),
                                        .writeRed = (code & 1) != 0,
                                        .writeGreen = (code & 2) != 0,
                                        .writeBlue = (code & 4) != 0,
                                        .writeAlpha = (code & 1) == 0,
                                        .depthTest = code % 3 == 0,
                                        .depthWrite = code % 2 == 0,
                                        .stencilTest = code % 2 == 1,
                                        .stencilReference = 0x10 + code,
                                        .stencilMask = 0xB0u + uint32_t(code)};
        if (!list)
            list = InternalCommandList::create();
        append<SetDepthStencilStateRecord>().handle = depthStencil.getHandle();
        execute();
        GLboolean colorMask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        // The single stencil mask is expected as both the compare mask and the write mask, and the
        // back faces get the reference and compare mask of the front. The entry before the last
        // packs two flags, 2 for the depth test and 1 for depth writes: row 0 gives 3, row 2 gives
        // 1 and row 3 gives 2.
        const std::array<GLint, 16> expected = {GLint(kGlCompareFunctions[code]),
                                                GLint(kGlCompareFunctions[(code + 3) % 8]),
                                                GLint(kGlStencilOperations[code % 4]),
                                                GLint(kGlStencilOperations[(code + 1) % 4]),
                                                GLint(kGlStencilOperations[(code + 2) % 4]),
                                                0x10 + code,
                                                0xB0 + code,
                                                0xB0 + code,
                                                0x10 + code,
                                                0xB0 + code,
                                                code & 1 ? 1 : 0,
                                                code & 2 ? 1 : 0,
                                                code & 4 ? 1 : 0,
                                                code & 1 ? 0 : 1,
                                                (code % 3 == 0 ? 2 : 0) | (code % 2 == 0 ? 1 : 0),
                                                code % 2};
        EXPECT_EQ(
            (std::array<GLint, 16>{
                getInteger(GL_DEPTH_FUNC), getInteger(GL_STENCIL_FUNC), getInteger(GL_STENCIL_FAIL),
                getInteger(GL_STENCIL_PASS_DEPTH_FAIL), getInteger(GL_STENCIL_PASS_DEPTH_PASS),
                getInteger(GL_STENCIL_REF), getInteger(GL_STENCIL_VALUE_MASK),
                getInteger(GL_STENCIL_WRITEMASK), getInteger(GL_STENCIL_BACK_REF),
                getInteger(GL_STENCIL_BACK_VALUE_MASK), colorMask[0], colorMask[1], colorMask[2],
                colorMask[3], (glIsEnabled(GL_DEPTH_TEST) ? 2 : 0) | (depthMask ? 1 : 0),
                glIsEnabled(GL_STENCIL_TEST)}),
            expected)
            << "depth-stencil row " << code;
    }

    // Runs all twelve pairs of cull and fill mode, as both travel in one record and neither may
    // disturb the other.
    for (int32_t cull = 0; cull < 4; ++cull) {
        for (int32_t fill = 0; fill < 3; ++fill) {
            if (!list)
                list = InternalCommandList::create();
            add<SetRasterizerStateRecord>({{}, CullMode(cull), FillMode(fill)});
            execute();
            // OpenGL answers with two values here, the front faces' mode and the back faces', so
            // the array needs room for both.
            GLint polygonMode[2] = {};
            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
            // With culling off, the face that OpenGL still remembers is of no consequence, so it
            // is compared only when culling is on.
            const bool culls = CullMode(cull) != CullMode::None;
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE), culls) << cull;
            if (culls) {
                EXPECT_EQ(getInteger(GL_CULL_FACE_MODE), GLint(kGlCullFaces[cull])) << cull;
            }
            EXPECT_EQ(polygonMode[0], GLint(kGlFillModes[fill])) << fill;
            EXPECT_EQ(polygonMode[1], GLint(kGlFillModes[fill])) << fill;
        }
    }
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// Six vertices make as many primitives as each primitive code says, drawn as arrays and through
// 16-bit indices, and as many again for each further instance. A strip and a fan of six both make
// four triangles.
TEST_F(CommandExecutorTest, EveryPrimitiveCodeReachesOpenGL)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> quad = createQuad(driver());
    // The indices run in order, so the indexed draw makes the same primitives as the draw from
    // arrays and one table of counts serves both.
    constexpr uint16_t kIndices[] = {0, 1, 2, 3, 4, 5};
    const Ref<Buffer> indexBuffer = driver().createBuffer();
    indexBuffer->create(BufferType::Index, sizeof kIndices, BufferUsage::Static);
    indexBuffer->update(kIndices, 0, sizeof kIndices);

    // Six vertices make 6 points, 3 separate lines, a strip of 5 lines, 2 separate triangles, and
    // 4 triangles as a strip or a fan. With three instances the triangles, for example, come to 2
    // * 3 = 6.
    constexpr GLuint kPrimitives[] = {6, 3, 5, 2, 4, 4};
    for (int32_t code = 0; code < 6; ++code) {
        // Covers both kinds of draw with one instance and with three, so that an instance count
        // lost on either path shows as a third of the expected number.
        for (const auto& [indexed, instances] : {std::pair{false, 1u}, std::pair{true, 1u},
                                                 std::pair{false, 3u}, std::pair{true, 3u}}) {
            beginQuadDraw(*program, *quad);
            if (indexed) {
                append<SetIndexBufferRecord>().buffer = holdRef(asGL(indexBuffer.get()));
                add<DrawElementsRecord>({{}, Primitive(code), 6, 0, IndexType::U16, instances});
            } else {
                add<DrawArraysRecord>({{}, Primitive(code), 6, instances});
            }
            EXPECT_EQ(executeAndCountPrimitives(), kPrimitives[code] * instances)
                << "primitive " << code << ", " << indexed << ", " << instances << " instances";
        }
    }
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// With the restart index fixed at each type's largest value, the same bytes read as 8-, 16- and
// 32-bit indices hold 2, 1 and 3 restarts among six indices, so each type draws its own number of
// points; read from byte 4, six 16-bit indices hold 2.
TEST_F(CommandExecutorTest, EveryIndexTypeReadsIndicesOfItsWidthFromItsOffset)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> quad = createQuad(driver());
    // 24 bytes are exactly six 32-bit indices, the widest type, so none of the cases reads past
    // the end of the buffer.
    std::array<uint8_t, 24> bytes = {};
    bytes[0] = bytes[1] = 0xFF;
    // Bytes 0, 1 and 12 to 23 are 0xFF and the others 0. The first 32-bit index then has only two
    // of its four bytes set and is no restart, while the last three are.
    std::fill(bytes.begin() + 12, bytes.end(), 0xFF);
    const Ref<Buffer> indexBuffer = driver().createBuffer();
    indexBuffer->create(BufferType::Index, bytes.size(), BufferUsage::Static);
    indexBuffer->update(bytes.data(), 0, bytes.size());
    // This is a switch of the OpenGL context that no record here sets, so it is turned on once for
    // all cases and off again after the loop.
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);

    // From byte 0, six 8-bit indices cover bytes 0 to 5 and lose two points, 16-bit ones cover
    // bytes 0 to 11 and lose one, and 32-bit ones cover all 24 and lose three. From byte 4, 16-bit
    // indices cover bytes 4 to 15, where the last two are restarts.
    const std::tuple<IndexType, uint64_t, GLuint> cases[] = {{IndexType::U8, 0, 4},
                                                             {IndexType::U16, 0, 5},
                                                             {IndexType::U32, 0, 3},
                                                             {IndexType::U16, 4, 4}};
    for (const auto& [type, offset, points] : cases) {
        beginQuadDraw(*program, *quad);
        append<SetIndexBufferRecord>().buffer = holdRef(asGL(indexBuffer.get()));
        add<DrawElementsRecord>({{}, Primitive::Points, 6, offset, type, 1});
        EXPECT_EQ(executeAndCountPrimitives(), points)
            << "index type " << int(type) << " from byte " << offset;
    }
    glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// A callback draws into the viewport that the records before it set last, whichever set it.
TEST_F(CommandExecutorTest, ACallbackIsGivenTheViewportThatTheRecordsSetLast)
{
    const Ref<Texture> texture = driver().createTexture({.width = 1280, .height = 720});
    const Ref<Framebuffer> sized = driver().createFramebuffer("sized");
    const AttachmentDesc attachment = {0, texture.get()};
    sized->setAttachments(std::span(&attachment, 1));
    // Has no attachment at all, so there is no size to scale and the viewport is expected to come
    // out empty.
    const Ref<Framebuffer> empty = driver().createFramebuffer("empty");

    struct Case {
        FramebufferOGL* scaled; // Null for none after the viewport.
        Rect viewport;
    };
    // The first case skips the scaled record and keeps the plain viewport. In the second, the
    // scaled record must replace the origin 1, 2 as well as the size: 1280 * 0.5 = 640 and 720 *
    // 0.25 = 180.
    const Case cases[] = {{nullptr, {1, 2, 30, 40}},
                          {asGL(sized.get()), {0, 0, 640, 180}},
                          {asGL(empty.get()), {0, 0, 0, 0}}};
    for (const Case& test : cases) {
        if (!list)
            list = InternalCommandList::create();
        add<SetViewportRecord>({{}, 1, 2, 30, 40});
        if (test.scaled)
            add<SetViewportScaledRecord>({{}, 0.5f, 0.25f, test.scaled});
        // Stays empty if the callback is not called, is given no viewport, or finds its last
        // argument not null, so the one assertion after the execution catches all three.
        std::optional<Rect> seen;
        // The lambda captures nothing, as the record takes its data through a separate pointer.
        // That pointer leads to a local variable, which must live until the list has been
        // executed.
        add<CallFunctionRecord>({{},
                                 [](void* data, const Rect* viewport, void* alwaysNull) {
                                     if (viewport && !alwaysNull)
                                         *static_cast<std::optional<Rect>*>(data) = *viewport;
                                 },
                                 &seen});
        execute();
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ((std::array{seen->x, seen->y, seen->width, seen->height}),
                  (std::array{test.viewport.x, test.viewport.y, test.viewport.width,
                              test.viewport.height}));
    }
}

// 0x37 differs from 0, the clear value that OpenGL starts with, so a record without effect would
// be noticed.
TEST_F(CommandExecutorTest, AClearStencilRecordSetsTheStencilClearValue)
{
    add<ClearStencilRecord>({{}, 0x37});
    execute();
    EXPECT_EQ(getInteger(GL_STENCIL_CLEAR_VALUE), 0x37);
}

// Reads the width back as a float, because an integer query would round 3.5 and hide a lost
// fraction.
TEST_F(CommandExecutorTest, ALineWidthRecordSetsTheLineWidth)
{
    add<SetLineWidthRecord>({{}, 3.5f});
    execute();
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.5f);
}

// An update reaches the level or the offset that its record names, and a read reads the level
// that its record names; owned pixels are freed once uploaded, which the fixture checks.
TEST_F(CommandExecutorTest, UpdatesAndReadsReachTheLevelAndOffsetThatTheirRecordsName)
{
    // With a highest level of 1 the texture has two levels, 4 by 4 and 2 by 2 pixels, so the four
    // pixels below fill level 1 exactly.
    const Ref<Texture> texture =
        driver().createTexture({.width = 4, .height = 4, .highestLevel = 1});
    constexpr std::array<Pixel, 4> kLevel1 = {
        {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 160}}};
    // The last operand of the update record hands these pixels over to be freed, so they must come
    // from the matching allocator and not from an array on the stack. The test must not use them
    // after the execution.
    auto* pixels = static_cast<Pixel*>(vornAlloc(sizeof kLevel1, 0, __FILE__, __LINE__, 4));
    std::copy(kLevel1.begin(), kLevel1.end(), pixels);
    std::array<Pixel, 16> level0 = {}, level1 = {};
    add<UpdateTextureRecord>(
        {{}, texture.get(), 1, TextureFormat::RGBA8, 0, 0, 2, 2, pixels, true});
    // Both reads follow the update in the same list, so they also depend on the records being run
    // in order. They write into the test's arrays, which have to outlive the execution.
    add<ReadTextureRecord>({{}, texture.get(), 1, level1.data()});
    add<ReadTextureRecord>({{}, texture.get(), 0, level0.data()});

    const Ref<Buffer> buffer = driver().createBuffer();
    buffer->create(BufferType::Vertex, 48, BufferUsage::Static);
    // Fills the buffer with a byte that does not occur in the update, so that any byte written
    // outside the named range shows.
    const std::vector<uint8_t> before(48, 0xEE);
    buffer->update(before.data(), 0, before.size());
    constexpr std::array<uint8_t, 16> kBytes = {1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};
    // Bytes 16 to 31 of the 48 are replaced, and the 16 on either side must keep 0xEE. The source
    // is not handed over and must stay valid until the list has run.
    add<UpdateBufferRecord>({{}, holdRef(buffer.get()), kBytes.data(), 16, kBytes.size()});
    execute();

    EXPECT_THAT(std::span(level1).first(4), ElementsAreArray(kLevel1));
    // Level 0 was never written, so finding the new pixels in it would mean that the level was
    // ignored by the update or by the read.
    EXPECT_THAT(std::span(level0).first(4), testing::Not(ElementsAreArray(kLevel1)));
    std::vector<uint8_t> expected = before;
    std::copy(kBytes.begin(), kBytes.end(), expected.begin() + 16);
    EXPECT_EQ(readBuffer(*asGL(buffer.get())), expected);
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// The copy takes the region of the framebuffer that its record names, x along the rows.
TEST_F(CommandExecutorTest, ACopyFromTheFramebufferTakesTheRegionThatItsRecordNames)
{
    const Ref<Texture> color = createColorTexture(driver(), 4);
    std::array<Pixel, 16> pattern = {};
    // Each pixel carries its own index in red, so the copied pixels tell where they came from:
    // pixel 9 is {9, 144, 0, 255}. Green reaches 15 * 16 = 240 at most and still fits a byte.
    for (uint8_t index = 0; index < 16; ++index)
        pattern[index] = {index, uint8_t(index * 16), 0, 255};
    color->updateSubImage2D(pattern.data(), TextureFormat::RGBA8, 0, 0, 4, 4, 0);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    const Ref<Texture> copy = driver().createTexture({.width = 2, .height = 1});

    // The copy names no source of its own; it reads from the framebuffer that this record binds.
    append<SetFramebufferRecord>().framebuffer = holdRef(asGL(target.get()));
    add<CopyFramebufferToTextureRecord>({{}, holdRef(copy.get()), 1, 2, 2, 1});
    execute();

    std::array<Pixel, 2> copied = {};
    copy->readPixels(copied.data(), 0);
    // The region starts at x 1, y 2 and is two pixels wide, which are pixels 9 and 10 of the
    // pattern. With x and y exchanged it would start at pixel 6.
    EXPECT_THAT(copied, ElementsAre(pattern[2 * 4 + 1], pattern[2 * 4 + 2]));
}

// The full-screen draw ends with a record of no vertex array, which must unbind the one it drew
// with: a callback after it would otherwise draw through it.
TEST_F(CommandExecutorTest, ARecordOfNoVertexArrayUnbindsTheVertexArray)
{
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    vertexArray->setVertexBuffer(positionLayout(), quad.get());
    append<BindVertexArrayRecord>().vertexArray = holdRef(asGL(vertexArray.get()));
    // Appended without a vertex array, so its operand is null.
    append<BindVertexArrayRecord>();
    execute();
    EXPECT_EQ(getInteger(GL_VERTEX_ARRAY_BINDING), 0);
}

// A fresh state assumes nothing of the state that it inherits: it culls back faces and fills.
TEST_F(CommandExecutorTest, AFreshStateAppliesTheDefaultRasterizerState)
{
    // Sets the opposite of each default directly in OpenGL, so that a default which is merely
    // assumed and not applied shows.
    glCullFace(GL_FRONT);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The constructor does all the work; no record is run before the checks.
    const RenderStateRecord state;
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(getInteger(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_THAT(polygonMode, ElementsAre(GL_FILL, GL_FILL));
}

// So are the default blend and depth-stencil states: no blending, depth tested less or equal and
// written, no stencil test, every colour written.
TEST_F(CommandExecutorTest, AFreshStateAppliesTheDefaultBlendAndDepthStencilStates)
{
    // Each of these settings is the opposite of the default, except for the two colour channels
    // left on, so a default that is skipped leaves a trace in the checks below.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    const RenderStateRecord state;
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(getInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(depthMask);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_THAT(colorMask, Each(GLboolean(GL_TRUE)));
}

// An end directly after a begin that was skipped ends that begin, not the block still open before
// it, which goes on measuring.
TEST_F(CommandExecutorTest, AnEndAfterASkippedBeginLeavesTheOpenBlockOpen)
{
    const std::unique_ptr<GpuPerformanceQuery> query(driver().createGpuPerformanceQuery());
    query->createQueries();
    auto* timer = static_cast<GpuPerformanceQueryOGL*>(query.get());

    // The first begin has the text record after it and so opens a query. The second is followed
    // directly by the end and is skipped, and that end must be matched with it. OpenGL allows one
    // open query of elapsed time at a time, so opening the second would be an error as well.
    add<BeginTimerQueryRecord>({{}, timer, 0});
    append<DebugTextRecord>();
    add<BeginTimerQueryRecord>({{}, timer, 1});
    append<EndTimerQueryRecord>();
    execute();

    // Starts at 0, the answer for no open query, so a query that fails also fails the test.
    GLint open = 0;
    getGlFunction<PFNGLGETQUERYIVPROC>("glGetQueryiv")(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &open);
    EXPECT_NE(open, 0);
    // No end record is left for the open query, so the test closes it itself before the queries
    // are deleted.
    getGlFunction<PFNGLENDQUERYPROC>("glEndQuery")(GL_TIME_ELAPSED);
    takeLog(vornBase::LogChannel::DebugConsole);
    query->deleteQueries();
}

TEST_F(CommandExecutorTest, AnUnknownRecordTypeIsReportedAndTheNextRecordRuns)
{
    // Made without appendRecord, which needs a record type to append. It is only as large as the
    // header, so the executor may read its type but no operands.
    auto* unknown = static_cast<CommandRecord*>(std::calloc(1, sizeof(CommandRecord)));
    unknown->type = InternalCommandType(40);
    list->records.push_back(unknown);
    // The text serves as a marker: it can reach the log only if execution goes on after the
    // unknown record.
    std::strcpy(append<DebugTextRecord>().text, "next");
    execute();

    EXPECT_THAT(takeLog(vornBase::LogChannel::Assertion),
                ElementsAre("[ASSERT] InternalCommand(476) (false)\n"));
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole), ElementsAre("next\n"));
}

// A code from outside its table would index past it: the record is reported and does nothing,
// and its references still go.
TEST_F(CommandExecutorTest, OperandsOutsideTheirTablesAreReportedAndSkipped)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Buffer> blocks = driver().createBuffer();
    setProgram(*program);
    // Bindings run from 0 to 7, so 8 is the first one outside.
    add<SetBlockRangeRecord>({{}, 8, holdRef(asGL(blocks.get())), 0, 16});
    append<SetBlendStateRecord>().handle = 1 << 20;
    // One code outside its table leaves the whole blend state as it was.
    append<SetBlendStateRecord>().handle =
        BlendInfo{.enable = true, .colorEquation = BlendEquation(5)}.getHandle();
    // Equations end at code 4 and blend factors at 9. Both states ask for blending to be enabled,
    // so one that was applied in part would leave blending on.
    append<SetBlendStateRecord>().handle =
        BlendInfo{.enable = true, .destinationAlpha = BlendFactor(10)}.getHandle();
    append<SetDepthStencilStateRecord>().handle = -2;
    add<SetRasterizerStateRecord>({{}, CullMode(7), FillMode::Fill});
    add<DrawArraysRecord>({{}, Primitive(6), 3, 1});
    add<DrawElementsRecord>({{}, Primitive::Triangles, 3, 0, IndexType(3), 1});
    execute();

    // One error for each record after the program: the range, the three blend states, the
    // depth-stencil state, the rasterizer state and the two draws.
    EXPECT_EQ(takeErrors().size(), 8u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The refused range must still give back the reference that it held.
    EXPECT_EQ(blocks->getRefCount(), 1);
}

// The fixture fails the test if the nested list or a record outlives the execution.
TEST_F(CommandExecutorTest, ExecutionDropsEveryReferenceAndFreesNestedLists)
{
    const Ref<TestProgram> program = TestProgram::create(UniformStorageType::StorageBuffer);
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    const Ref<Framebuffer> target = createTarget(driver(), *texture, nullptr);
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    vertexArray->setVertexBuffer(positionLayout(), quad.get());

    // Execution is judged by the reference counts of these objects, so an object newly used by a
    // record below has to be listed here to be checked.
    const std::vector<const GfxObject*> objects = {program.get(), texture.get(), target.get(),
                                                   quad.get(), vertexArray.get()};
    // The counts are compared with what they were and not with 1, so references that the objects
    // may hold on one another do not matter.
    std::vector<int> countsBefore;
    for (const GfxObject* object : objects)
        countsBefore.push_back(object->getRefCount());

    InternalCommandList* nested = InternalCommandList::create();
    // Uses appendRecord directly, because the fixture's own helpers write to the outer list.
    appendRecord<SetProgramRecord>(*nested)->program = holdRef(program.get());
    // Before any program: the texture is bound nowhere and still let go.
    add<BindTextureRecord>({{}, 1, holdRef(texture.get())});
    append<SetFramebufferRecord>().framebuffer = holdRef(asGL(target.get()));
    // Passes the nested list on to the outer one, whose execution runs and frees it, so the test
    // must not use it afterwards.
    append<ExecuteListRecord>().list = nested;
    append<SetProgramRecord>().program = holdRef(program.get());
    add<BindTextureRecord>({{}, 3, holdRef(texture.get())});
    add<SetBlockRangeRecord>({{}, 2, holdRef(asGL(quad.get())), 0, 16});
    append<SetVertexBufferRecord>().buffer = holdRef(asGL(quad.get()));
    append<SetIndexBufferRecord>().buffer = holdRef(asGL(quad.get()));
    append<BindVertexArrayRecord>().vertexArray = holdRef(asGL(vertexArray.get()));
    append<BindVertexArrayRecord>();
    constexpr float kZeros[4] = {};
    // The array is only borrowed, and it lives until the end of the test, past the execution.
    add<UpdateBufferRecord>({{}, holdRef(quad.get()), kZeros, 0, sizeof kZeros});
    add<CopyFramebufferToTextureRecord>({{}, holdRef(texture.get()), 0, 0, 4, 4});
    // Has no framebuffer, so it exercises the path on which there is nothing to bind or to let go.
    append<SetFramebufferRecord>();
    execute();

    // The nested list and the outer one both set the program, yet it is put to use once: the
    // render state carries on from a nested list into the records after it.
    EXPECT_EQ(program->useCount, 1);
    std::vector<int> countsAfter;
    for (const GfxObject* object : objects)
        countsAfter.push_back(object->getRefCount());
    EXPECT_EQ(countsAfter, countsBefore);
}

// The render thread leaves the records of its frame to the main thread: the executor must not free
// them, and the pile frees them all, nested lists' too.
TEST_F(CommandExecutorTest, RecordsLeftToTheSpentPileStayUntilItFreesThem)
{
    InternalCommandList* nested = InternalCommandList::create();
    ASSERT_NE(nested, nullptr);
    appendRecord<SetLineWidthRecord>(*nested)->width = 3;
    add<SetViewportRecord>({{}, 1, 2, 30, 40});
    append<ExecuteListRecord>().list = nested;
    add<SetViewportRecord>({{}, 5, 6, 50, 60});
    // The pointers are copied out now, because the lists that hold them are gone after the
    // execution.
    const std::vector<CommandRecord*> records = {list->records[0], nested->records[0],
                                                 list->records[1], list->records[2]};
    // Taken once the vector above has its memory, so that this allocation does not disturb the
    // comparison after the execution.
    const size_t blocksBefore = vornBase::getLiveBlockCount();

    SpentRecords spent;
    RenderStateRecord state;
    // The pile has to be attached before the execution. That is why the fixture's execute is not
    // used here: it builds a state of its own that has no pile.
    state.spentRecords = &spent;
    executeCommandList(std::exchange(list, nullptr), state);

    // The last viewport can only be in place if the outer list went on after its nested list.
    EXPECT_EQ(getViewport(), (std::array<GLint, 4>{5, 6, 50, 60}));
    // Freed records would be reused by the heap, which writes over their first bytes.
    std::vector<InternalCommandType> types;
    for (const CommandRecord* record : records)
        types.push_back(record->type);
    EXPECT_THAT(types,
                ElementsAre(IC_SET_VIEWPORT, IC_SET_LINE_WIDTH, IC_EXECUTE_LIST, IC_SET_VIEWPORT));
    // The lists themselves go at once.
    EXPECT_EQ(vornBase::getLiveBlockCount(), blocksBefore - 2);
    // What the pile does not free, the leak check at the end of the process reports.
    spent.freeAll();
}

} // namespace
} // namespace vornTest
