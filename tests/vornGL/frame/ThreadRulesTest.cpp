// What the backend calls, and in which order, as the entry-point table and the Win32 layer hear it:
// which calls are followed by an error read, and which threads flush.
#include "FrameFixture.h"

#include "support/GlCalls.h"
#include "support/TestShaders.h"

#include <algorithm>
#include <optional>

namespace vornTest {
namespace {

using testing::Gt;

class ThreadRulesTest : public StartedDriverTest<> {
protected:
    // Made before the render thread starts and gone after it stops.
    GlCalls calls;
};

// Whether each call of the function is followed at once by an error read on its thread. The
// screenshot's read-back, the vertex-array binds, the making of vertex arrays and the deferred
// deletions go without one, but for the deletion of the textures.
struct ErrorRead {
    const char* function;
    bool isRead;
};

constexpr ErrorRead kErrorReads[] = {
    {"glReadPixels", false},         {"glBindVertexArray", false},    {"glGenVertexArrays", false},
    {"glDeleteVertexArrays", false}, {"glDeleteFramebuffers", false}, {"glDeleteTextures", true},
};

class ErrorReadTest : public ThreadRulesTest, public testing::WithParamInterface<bool> {};

TEST_P(ErrorReadTest, FollowsTheCallsThatTheConventionNames)
{
    start(GetParam());
    const Ref<Texture> screenColor = createColorTexture(driver(), kWindowSize);
    const Ref<Framebuffer> screen = createTarget(driver(), *screenColor, nullptr);
    GameViewStatics::getInstance()->resources.screenshotFramebuffer = screen;
    const Ref<TestProgram> screenProgram =
        TestProgram::create(driver().getUniformStorageType(), TestProgram::Kind::Screen);
    screenProgram->setDepthStencilHandle(StateInfo{.depthTest = false}.getHandle());

    // A vertex array and a framebuffer of the main context, and a texture, to be dropped.
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    vertexArray->setVertexBuffer(positionLayout(), quad.get());
    asGL(vertexArray.get())->bind();
    glBindVertexArray(0);
    Ref<Texture> color = createColorTexture(driver(), 4);
    Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    Pixel pixel;
    target->readPixelsRGBA8(0, 0, 0, 1, 1, &pixel);

    GlCalls::mark("frames");
    vertexArray = nullptr;
    target = nullptr;
    color = nullptr;
    view.requestScreenshot("shot", [](int32_t, int32_t, vornBase::Block, const std::string&) {});
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({screen.get(), {0, 0, kWindowSize, kWindowSize}});
    commands.add<ScreenShaderCommand>(
        {.program = screenProgram.get(), .textures = {screenColor.get()}});
    view.submitFrame(commands);
    view.submitFrame({});
    view.submitFrame({});
    stop();

    // The main thread's calls from the mark on, and the render thread's.
    std::vector<std::vector<std::string_view>> threads = calls.byThread();
    for (std::vector<std::string_view>& thread : threads) {
        const auto mark = std::ranges::find(thread, "frames");
        if (mark != thread.end())
            thread.erase(thread.begin(), mark + 1);
    }
    for (const ErrorRead& row : kErrorReads) {
        int made = 0, read = 0;
        for (const std::vector<std::string_view>& thread : threads) {
            for (size_t i = 0; i < thread.size(); ++i) {
                if (thread[i] != row.function)
                    continue;
                ++made;
                read += i + 1 < thread.size() && thread[i + 1] == "glGetError";
            }
        }
        EXPECT_THAT(made, Gt(0)) << row.function;
        EXPECT_EQ(read, row.isRead ? made : 0) << row.function;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ErrorReadTest, testing::Bool(),
                         [](const auto& test) { return test.param ? "OnRenderThread" : "AtOnce"; });

// Without the render thread the frame swaps the window that was made current only when asked to.
TEST_F(ThreadRulesTest, AFrameAtOnceSwapsOnlyWhenAsked)
{
    start(false);
    const HWND window = platform().getCurrentWindow();
    const int swaps = win32Layer::getSwapCount(window);
    view.submitFrame({}, false);
    EXPECT_EQ(win32Layer::getSwapCount(window), swaps);
    view.submitFrame({}, true);
    EXPECT_EQ(win32Layer::getSwapCount(window), swaps + 1);
}

// OpenGL may hand a deleted name out again, and a name deleted twice would take the later texture
// with it: the name of a dropped texture is deleted by one frame alone, on whichever thread runs
// the frames.
class DroppedTextureTest : public ThreadRulesTest, public testing::WithParamInterface<FrameMode> {};

TEST_P(DroppedTextureTest, HasItsNameDeletedOnce)
{
    start(GetParam() == FrameMode::OnRenderThread);
    Ref<Texture> texture = createColorTexture(driver(), 4);
    GlCalls::mark("frames");
    texture = nullptr;
    for (int frame = 0; frame < 3; ++frame)
        view.submitFrame({}, false);
    stop();

    int deletions = 0;
    for (std::vector<std::string_view>& thread : calls.byThread()) {
        const auto mark = std::ranges::find(thread, "frames");
        deletions += int(std::count(mark == thread.end() ? thread.begin() : mark, thread.end(),
                                    "glDeleteTextures"));
    }
    EXPECT_EQ(deletions, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, DroppedTextureTest, testing::ValuesIn(kFrameModes), frameModeName);

// The objects that the operations of the flush rule work on.
struct FlushObjects {
    GfxDriver& driver;
    Ref<Buffer> buffer;
    Ref<Texture> flat, cube, volume;
};

struct FlushRule {
    const char* operation;
    // The glFlush calls of one operation on any thread but the render thread, and on it.
    int offRenderThread, onRenderThread;
    void (*run)(FlushObjects& objects);
};

constexpr Pixel kFour[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};

// Filters, wraps, a shader build and the construction's end flush each, a cube map flushes after
// every face on every thread, and a copy from the framebuffer never flushes.
const FlushRule kFlushRules[] = {
    {"buffer update", 1, 0, [](FlushObjects& o) { o.buffer->update(kFour, 0, sizeof kFour); }},
    {"buffer update of no bytes", 0, 0, [](FlushObjects& o) { o.buffer->update(kFour, 0, 0); }},
    {"buffer unmap", 1, 0,
     [](FlushObjects& o) {
         o.buffer->map(BufferAccess::Write);
         o.buffer->unmap();
     }},
    {"2D update", 1, 0,
     [](FlushObjects& o) { o.flat->updateSubImage2D(kFour, TextureFormat::RGBA8, 0, 0, 2, 2, 0); }},
    {"cube face update", 1, 0,
     [](FlushObjects& o) {
         o.cube->updateCubeFace(kFour, TextureFormat::RGBA8, CubeFace::NegativeY, 0, 0, 2, 2, 0);
     }},
    {"3D update", 1, 0,
     [](FlushObjects& o) {
         o.volume->updateSubImage3D(kFour, TextureFormat::RGBA8, 0, 0, 1, 2, 2, 1, 0);
     }},
    {"read-back", 1, 0,
     [](FlushObjects& o) {
         Pixel pixels[16];
         o.flat->readPixelsRGBA8(pixels, 0);
     }},
    {"filter", 1, 0, [](FlushObjects& o) { o.flat->applyMinFilter(); }},
    {"wrap", 1, 0, [](FlushObjects& o) { o.volume->applyWrapR(); }},
    {"anisotropy", 1, 0, [](FlushObjects& o) { o.flat->setAnisotropy(2); }},
    {"2D construction", 6, 0,
     [](FlushObjects& o) {
         Ref(o.driver.createTexture({4, 4}));
     }},
    {"cube construction", 12, 6,
     [](FlushObjects& o) {
         Ref(o.driver.createTexture({.width = 4, .height = 4, .type = TEXTURETYPE::Cube}));
     }},
    {"shader build", 1, 0,
     [](FlushObjects& o) {
         const Ref<Shader> shader =
             Shader::create({.fileName = "flush.shader", .text = kMacroShader, .version = 2});
         const Ref<ShaderProgram> program(o.driver.createShaderProgram(*shader));
         EXPECT_TRUE(program->setup(0, ShaderPass::Main, ""));
         EXPECT_TRUE(program->isReady());
     }},
    {"copy from the framebuffer", 0, 0,
     [](FlushObjects& o) { o.flat->copyFromFramebuffer(0, 0, 2, 2); }},
};

// The operations of the table, each between two marks.
void runFlushRules(FlushObjects& objects)
{
    for (const FlushRule& row : kFlushRules) {
        GlCalls::mark(row.operation);
        row.run(objects);
        GlCalls::mark("end");
    }
}

TEST_F(ThreadRulesTest, OnlyTheRenderThreadLeavesOutTheFlushes)
{
    const auto flushes = [&](std::thread::id thread, const char* operation) {
        const std::vector<std::string_view> made = calls.between(thread, operation, "end");
        return int(std::ranges::count(made, "glFlush"));
    };
    for (const bool async : {false, true}) {
        start(async);
        std::optional<FlushObjects> held;
        FlushObjects& objects = held.emplace(
            driver(), driver().createBuffer(), driver().createTexture({4, 4}),
            driver().createTexture({.width = 4, .height = 4, .type = TEXTURETYPE::Cube}),
            driver().createTexture(
                {.width = 4, .height = 4, .depth = 4, .type = TEXTURETYPE::Texture3D}));
        objects.buffer->create(BufferType::Vertex, 64, BufferUsage::Dynamic);
        runFlushRules(objects);
        for (const FlushRule& row : kFlushRules)
            EXPECT_EQ(flushes(std::this_thread::get_id(), row.operation), row.offRenderThread)
                << row.operation << (async ? " beside the render thread" : " without one");

        if (async) {
            struct Frame {
                FlushObjects& objects;
                std::thread::id thread;
            } frame{objects, {}};
            GameViewDrawCommandBuffer commands;
            commands.add<FunctionCommand>({[](void* data, const Rect*, void*) {
                                               auto& frame = *static_cast<Frame*>(data);
                                               frame.thread = std::this_thread::get_id();
                                               runFlushRules(frame.objects);
                                           },
                                           &frame});
            view.submitFrame(commands);
            view.submitFrame({});
            ASSERT_NE(frame.thread, std::this_thread::get_id());
            for (const FlushRule& row : kFlushRules)
                EXPECT_EQ(flushes(frame.thread, row.operation), row.onRenderThread)
                    << row.operation << " on the render thread";
        }
        held.reset();
        stop();
    }
}

} // namespace
} // namespace vornTest
