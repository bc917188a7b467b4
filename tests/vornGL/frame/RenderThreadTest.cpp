#include "context/FlushRule.h"
#include "resources/BufferGL.h"

#include "FrameFixture.h"
#include "LoadedAvatar.h"

#include "support/EffectFiles.h"

#include <vornCore/Particles.h>
#include <vornCore/Performance.h>
#include <vornCore/Plugin.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

namespace vornTest {
namespace {

using testing::Each;
using testing::IsEmpty;

// What a long run must keep flat: vornAlloc blocks, texture bytes, the texture, buffer and
// program names that the shared contexts know, the framebuffer and vertex-array names of the main
// context; and the resident memory, within a margin.
struct Footprint {
    size_t blocks = 0;
    uint64_t textureBytes = 0;
    int textures = 0;
    int buffers = 0;
    int programs = 0;
    int framebuffers = 0;
    int vertexArrays = 0;
    long residentKiB = 0; // where the system tells it, else 0

    // The render thread may still hold a block or two of the frame that it last ended; a block
    // lost each frame would be hundreds.
    bool isFlatSince(const Footprint& earlier) const
    {
        constexpr size_t kInFlight = 2;
        return blocks <= earlier.blocks + kInFlight && earlier.blocks <= blocks + kInFlight &&
               textureBytes == earlier.textureBytes && textures == earlier.textures &&
               buffers == earlier.buffers && programs == earlier.programs &&
               framebuffers == earlier.framebuffers && vertexArrays == earlier.vertexArrays;
    }
};

// The KiB that the process has in memory, or 0 where the figure would not tell of its own use.
// Windows builds leave it out: the file is Linux's, and under Wine it would tell of the emulator.
// The sanitisers' own records of the memory grow as they please, and the address sanitiser keeps
// freed memory from reuse for a while, on purpose.
long residentKiB()
{
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 0;
#else
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    return pages * 4;
#endif
}

// The names to look through: up to a fresh name of each kind at least, since a context may hand
// out names that climb all along, and a long run would soon pass any fixed bound.
GLuint nameBound()
{
    GLuint texture = 0, buffer = 0, framebuffer = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glDeleteTextures(1, &texture);
    getGlFunction<PFNGLGENBUFFERSPROC>("glGenBuffers")(1, &buffer);
    getGlFunction<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers")(1, &buffer);
    const GLuint program = getGlFunction<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    getGlFunction<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    getGlFunction<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &framebuffer);
    getGlFunction<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &framebuffer);
    getGlFunction<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays")(1, &vertexArray);
    getGlFunction<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays")(1, &vertexArray);
    return std::max({texture, buffer, program, framebuffer, vertexArray, 4096u});
}

Footprint footprintOf(GfxDriver& driver)
{
    const auto isBuffer = getGlFunction<PFNGLISBUFFERPROC>("glIsBuffer");
    const auto isProgram = getGlFunction<PFNGLISPROGRAMPROC>("glIsProgram");
    const auto isFramebuffer = getGlFunction<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
    const auto isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    // A deleted program lives on while it is current, as the last one that a frame drew with at
    // once is.
    getGlFunction<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    Footprint footprint{vornBase::getLiveBlockCount(), driver.getTextureMemoryUsage()};
    const GLuint bound = nameBound();
    for (GLuint name = 1; name <= bound; ++name) {
        footprint.textures += glIsTexture(name) ? 1 : 0;
        footprint.buffers += isBuffer(name) ? 1 : 0;
        footprint.programs += isProgram(name) ? 1 : 0;
        footprint.framebuffers += isFramebuffer(name) ? 1 : 0;
        footprint.vertexArrays += isVertexArray(name) ? 1 : 0;
    }
    footprint.residentKiB = residentKiB();
    return footprint;
}

void PrintTo(const Footprint& f, std::ostream* out)
{
    *out << f.blocks << " blocks, " << f.textureBytes << " texture bytes, " << f.textures
         << " textures, " << f.buffers << " buffers, " << f.programs << " programs, "
         << f.framebuffers << " framebuffers, " << f.vertexArrays << " vertex arrays, "
         << f.residentKiB << " KiB resident";
}

class RenderThreadTest : public StartedDriverTest<> {
protected:
    using Draws = std::function<void(GameViewDrawCommandBuffer&)>;

    void TearDown() override
    {
        StartedDriverTest<>::TearDown();
        if (particleLoader) {
            particleLoader.reset();
            driver().finalizeParticles();
        }
    }

    // A frame that clears the screenshot framebuffer, and first another target, to the colour,
    // with a screenshot asked for. The draws follow the clear of their target.
    void submitClear(Framebuffer* other, const Color& color, std::vector<Pixel>& pixels,
                     const Draws& drawOnOther = {}, const Draws& drawOnScreen = {})
    {
        view.requestScreenshot("clear", [&pixels](int32_t width, int32_t height,
                                                  vornBase::Block block, const std::string&) {
            const auto* begin = reinterpret_cast<const Pixel*>(block.get());
            pixels.assign(begin, begin + width * height);
        });
        ClearValues clear;
        clear.colors[0] = color;
        GameViewDrawCommandBuffer commands;
        if (other) {
            commands.add<SetFramebufferClearCommand>(
                {other, {0, 0, kWindowSize, kWindowSize}, clear});
            if (drawOnOther)
                drawOnOther(commands);
        }
        commands.add<SetFramebufferClearCommand>(
            {screen.get(), {0, 0, kWindowSize, kWindowSize}, clear});
        if (drawOnScreen)
            drawOnScreen(commands);
        // The instances that stay from frame to frame have their blocks written anew.
        commands.resetBlockIndices();
        view.submitFrame(commands);
    }

    // The statics' framebuffers stay while frames are in flight.
    void useScreen()
    {
        screenColor = createColorTexture(driver(), kWindowSize);
        screen = createTarget(driver(), *screenColor, nullptr);
        GameViewStatics::getInstance()->resources.screenshotFramebuffer = screen;
    }

    void useParticles()
    {
        driver().initializeParticles();
        particleLoader.reset(driver().createParticleLoader());
        ASSERT_TRUE(particleLoader);
    }

    // Plays the effect ten units down the view's axis; null, with the test failed, when it does
    // not load.
    Ref<ParticleInstance> playEffect(vornIO::FS& fs, const char* path)
    {
        const Ref<ParticleRoot> root = particleLoader->loadParticle(&fs, path);
        EXPECT_TRUE(root) << path;
        if (!root)
            return nullptr;
        const Ref<ParticleAsset> asset = new (vornBase::SourceSite{}) ParticleAsset(root.get());
        Ref<ParticleInstance> instance = asset->createInstance();
        instance->play(vornMath::Matrix34::translate({0, 0, -10}), 0);
        return instance;
    }

    // Counted once the frames in flight are done and what they dropped is gone.
    Footprint settledFootprint()
    {
        for (int frame = 0; frame < 3; ++frame)
            view.submitFrame({});
        return footprintOf(driver());
    }

    Ref<Texture> screenColor;
    Ref<Framebuffer> screen;
    std::unique_ptr<vornPlugin::ParticleLoaderDesc> particleLoader;
};

// The same helpers for behaviours that hold in both modes.
class FramesTest : public RenderThreadTest, public testing::WithParamInterface<FrameMode> {
protected:
    void startInMode() { start(GetParam() == FrameMode::OnRenderThread); }
};

INSTANTIATE_TEST_SUITE_P(Modes, FramesTest, testing::ValuesIn(kFrameModes), frameModeName);

// The long run's length: VORN_SOAK_FRAMES, else a length for every build.
int soakFrames()
{
    const char* frames = std::getenv("VORN_SOAK_FRAMES");
    return frames && std::atoi(frames) >= 300 ? std::atoi(frames) : 300;
}

// The main thread frees the records of each frame that the render thread executed while the next
// one runs: kept until the stop, these frames' records would take about 40 MiB.
TEST_F(RenderThreadTest, RecordsOfEachFrameAreFreedWhileTheNextRuns)
{
    start(true);
    constexpr int kViewports = 20'000;
    const auto submitViewports = [this] {
        GameViewDrawCommandBuffer commands;
        for (int i = 0; i < kViewports; ++i)
            commands.add<ViewportCommand>({0, 0, 1 + i % kWindowSize, kWindowSize});
        view.submitFrame(commands);
    };
    for (int frame = 0; frame < 10; ++frame)
        submitViewports();
    const long warmKiB = residentKiB();
    for (int frame = 0; frame < 60; ++frame)
        submitViewports();
    EXPECT_LE(residentKiB(), warmKiB + 8 * 1024) << "resident memory grew";
    EXPECT_THAT(takeGfxErrorState().errors, IsEmpty());
}

// The render thread meets the main thread at its start-up barriers, sees the stop and ends; a
// second start in the same process draws again. The host's meter knows it while it runs.
TEST_F(RenderThreadTest, StartsAndStopsWithNoFrameBetweenAndAgainWithOne)
{
    using Meter = vornBase::PerformanceMeter;
    start(true);
    const vornBase::ThreadId id = renderThreadId;
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Meter::getThreadName(id), "Render");
    EXPECT_EQ(Meter::getThreadPriority(id), 1);
    stop();
    EXPECT_EQ(renderThreadId.load(), 0u);
    EXPECT_EQ(Meter::getThreadName(id), "");

    start(true);
    useScreen();
    std::vector<Pixel> pixels;
    submitClear(nullptr, {1, 0, 1}, pixels);
    // The stop meets the render thread after the swap and the screenshots of its frame.
    stop();
    EXPECT_EQ(pixels.size(), size_t(kWindowSize * kWindowSize));
    EXPECT_THAT(pixels, Each(Pixel{255, 0, 255, 255}));
}

constexpr Pixel kAvatarPixel = {kAvatarColor[0], kAvatarColor[1], kAvatarColor[2], kAvatarColor[3]};

// The particle runtime reads back the vertex buffer binding before its draws and puts it back
// after them. A buffer drawn from in one frame and dropped must not come back through that as an
// empty buffer of the same name in the next.
TEST_P(FramesTest, BufferDroppedAfterItsDrawLeavesNoNameThroughTheParticleDraws)
{
    startInMode();
    useScreen();
    useParticles();
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    GLuint name = 0;
    {
        const Ref<Buffer> quad = createQuad(driver());
        name = asGL(quad.get())->getName();
        GameViewDrawCommandBuffer commands;
        commands.add<SetFramebufferClearCommand>({screen.get(), {0, 0, kWindowSize, kWindowSize}});
        commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {0, 0, 1},
                                                    placeAt(-1, -1, 1, 1),
                                                    StateInfo{.depthTest = false}.getHandle()));
        view.submitFrame(commands);
    }
    GameViewDrawCommandBuffer particles;
    driver().addParticleDrawCommands(particles, {}, vornMath::Matrix4::identity(), 1.0f / 60, 0);
    for (int frame = 0; frame < 3; ++frame)
        view.submitFrame(particles);
    EXPECT_FALSE(getGlFunction<PFNGLISBUFFERPROC>("glIsBuffer")(name));
}

// What a frame drew from stays bound in no context after it, so that a buffer dropped by the main
// thread goes at once: the next frame's first command finds nothing bound.
TEST_F(RenderThreadTest, AFrameLeavesNoVertexArrayOrBufferBoundForTheNext)
{
    start(true);
    useScreen();
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({screen.get(), {0, 0, kWindowSize, kWindowSize}});
    commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {0, 0, 1}, placeAt(-1, -1, 1, 1),
                                                StateInfo{.depthTest = false}.getHandle()));
    view.submitFrame(commands);

    std::array<GLint, 3> bound = {-1, -1, -1};
    GameViewDrawCommandBuffer next;
    next.add<FunctionCommand>({[](void* data, const Rect*, void*) {
                                   auto& bound = *static_cast<std::array<GLint, 3>*>(data);
                                   glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound[0]);
                                   glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound[1]);
                                   glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound[2]);
                               },
                               &bound});
    view.submitFrame(next);
    view.submitFrame({});
    EXPECT_THAT(bound, Each(0));
}

// OpenGL does not share framebuffers and vertex arrays, so the render thread cannot delete those
// that the main context made for immediate draws; the main thread does, once a frame. Drawn at
// once, the frame body does it in the same context.
TEST_P(FramesTest, NamesThatImmediateDrawsMadeAreDeletedByTheNextFrame)
{
    startInMode();
    const auto isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    const auto isFramebuffer = getGlFunction<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    vertexArray->setVertexBuffer(positionLayout(), quad.get());
    asGL(vertexArray.get())->bind();
    GLint vertexArrayName = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArrayName);
    glBindVertexArray(0);

    Ref<Texture> color = createColorTexture(driver(), 4);
    Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer immediate;
    immediate.add<SetFramebufferClearCommand>({target.get(), {0, 0, 4, 4}, {}});
    view.drawImmediate(immediate);
    GLint framebufferName = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferName);
    ASSERT_TRUE(isVertexArray(GLuint(vertexArrayName)));
    ASSERT_TRUE(isFramebuffer(GLuint(framebufferName)));

    vertexArray = nullptr;
    target = nullptr;
    color = nullptr;
    view.submitFrame({});
    EXPECT_FALSE(isVertexArray(GLuint(vertexArrayName)));
    EXPECT_FALSE(isFramebuffer(GLuint(framebufferName)));
}

// A vertex array that the render context made and that is dropped after the last frame goes with
// the stop, in that context, and is not left there for the contexts' lifetime.
TEST_F(RenderThreadTest, AVertexArrayOfTheRenderContextDroppedAfterTheLastFrameGoesWithTheStop)
{
    start(true);
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    vertexArray->setVertexBuffer(positionLayout(), quad.get());
    struct Made {
        VertexArrayObject* vertexArray;
        GLint name = 0;
    } made{vertexArray.get()};
    GameViewDrawCommandBuffer commands;
    commands.add<FunctionCommand>({[](void* data, const Rect*, void*) {
                                       auto& made = *static_cast<Made*>(data);
                                       GLint bound = 0;
                                       glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
                                       asGL(made.vertexArray)->bind();
                                       glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &made.name);
                                       glBindVertexArray(GLuint(bound));
                                   },
                                   &made});
    view.submitFrame(commands);
    view.submitFrame({});
    ASSERT_NE(made.name, 0);

    vertexArray = nullptr;
    stop();
    bool isVertexArray = true;
    std::thread([&] {
        ASSERT_TRUE(vornPlatform::makeRenderContextCurrent());
        isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray")(GLuint(made.name));
        wglMakeCurrent(nullptr, nullptr);
    }).join();
    EXPECT_FALSE(isVertexArray);
}

// An immediate draw flips and uploads the streaming buffers that the frame body in flight still
// uploads from, so it waits for the body. The body here waits for the main thread's upload, up to
// a time that the upload would take many times over if it did not wait.
TEST_F(RenderThreadTest, AnImmediateDrawUploadsOnlyAfterTheFrameBodyInFlight)
{
    struct Uploads {
        std::mutex mutex;
        std::condition_variable made;
        std::thread::id mainThread = std::this_thread::get_id();
        bool byMainThread = false;
        bool duringBody = false;
        PFNGLBUFFERSUBDATAPROC original = nullptr;
    };
    static Uploads* uploads;
    Uploads heard;
    uploads = &heard;
    heard.original =
        std::exchange(vornGfx::glBufferSubData.pointer,
                      [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
                          uploads->original(target, offset, size, data);
                          if (std::this_thread::get_id() != uploads->mainThread)
                              return;
                          const std::lock_guard lock(uploads->mutex);
                          uploads->byMainThread = true;
                          uploads->made.notify_all();
                      });
    start(true);
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> color = createColorTexture(driver(), 8);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);

    GameViewDrawCommandBuffer frame;
    frame.add<FunctionCommand>({[](void*, const Rect*, void*) {
                                    std::unique_lock lock(uploads->mutex);
                                    uploads->duringBody =
                                        uploads->made.wait_for(lock, std::chrono::seconds(1), [] {
                                            return uploads->byMainThread;
                                        });
                                },
                                nullptr});
    {
        const std::lock_guard lock(heard.mutex);
        heard.byMainThread = false;
    }
    view.submitFrame(frame);
    GameViewDrawCommandBuffer immediate;
    immediate.add<SetFramebufferClearCommand>({target.get(), {0, 0, 8, 8}, {}});
    immediate.add<DrawArraysCommand>(coloredQuad(*program, *quad, {0, 0, 1}, placeAt(-1, -1, 1, 1),
                                                 StateInfo{.depthTest = false}.getHandle()));
    view.drawImmediate(immediate);
    view.submitFrame({});
    stop();
    vornGfx::glBufferSubData.pointer = heard.original;

    EXPECT_TRUE(heard.byMainThread);
    EXPECT_FALSE(heard.duringBody);
}

// Cube maps are sampled across the edges of their faces in the render context too.
TEST_F(RenderThreadTest, TheRenderContextSamplesCubeMapsSeamlessly)
{
    start(true);
    GLboolean seamless = GL_FALSE;
    GameViewDrawCommandBuffer commands;
    commands.add<FunctionCommand>({[](void* seamless, const Rect*, void*) {
                                       *static_cast<GLboolean*>(seamless) =
                                           glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS);
                                   },
                                   &seamless});
    view.submitFrame(commands);
    view.submitFrame({});
    EXPECT_TRUE(seamless);
}

// Where the avatar covers the screen: the middle half in x and y.
bool isUnderAvatar(int x, int y, int size)
{
    return x >= size / 4 && x < size * 3 / 4 && y >= size / 4 && y < size * 3 / 4;
}

// Frame after frame a new target is made and the one before dropped, while another thread stores
// buffers and the main thread draws at once now and then. All along an avatar is loaded through
// the importer, drawn and dropped, its program rebuilt between, and particle effects are played
// and killed. The fixture fails the test for any reference or block left over.
TEST_P(FramesTest, HundredsOfFramesWithResourcesMadeAndDroppedEndClean)
{
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"));
    DefaultMemoryFS files;
    files.add("avatars/small.vrm", smallAvatarFile());
    files.add("fx/spark.efk", effectFile({{.count = 20,
                                           .interval = 1,
                                           .life = 20,
                                           .speed = 0.1f,
                                           .size = 0.5f,
                                           .spread = 1,
                                           .texture = "spark.png"}}));
    files.add("fx/spark.png", pngFile(2, 2, {255, 255, 255, 255}));

    startInMode();
    useScreen();
    useParticles();
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<TestProgram> screenProgram =
        TestProgram::create(driver().getUniformStorageType(), TestProgram::Kind::Screen);
    screenProgram->setDepthStencilHandle(StateInfo{.depthTest = false}.getHandle());
    const Ref<Texture> green = createColorTexture(driver(), 1);
    constexpr Pixel kGreen = {0, 255, 0, 255};
    green->updateSubImage2D(&kGreen, TextureFormat::RGBA8, 0, 0, 1, 1, 0);
    const Ref<Buffer> quad = createQuad(driver());

    std::vector<Ref<Buffer>> stored(30);
    std::thread storing([&] {
        for (Ref<Buffer>& buffer : stored) {
            buffer = driver().createBuffer();
            constexpr std::byte kBytes[16] = {};
            buffer->store(BufferType::Vertex, BufferUsage::Static, kBytes);
            std::this_thread::yield();
        }
    });

    // The avatar is loaded anew every kAvatarPeriod frames and its program rebuilt every
    // kProgramPeriod; an effect plays from frame 10 to frame 40 of every 50. The footprints are
    // counted where one avatar and no effect live.
    constexpr int kAvatarPeriod = 30, kProgramPeriod = 10, kEffectPeriod = 50;
    std::unique_ptr<LoadedAvatar> avatar;
    Ref<ParticleInstance> effect;
    uint32_t mostParticleInstances = 0;
    const vornMath::Matrix4 projection =
        vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
    const Draws drawOnOther = [&](GameViewDrawCommandBuffer& commands) {
        commands.add<ScreenShaderCommand>(
            {.program = screenProgram.get(), .textures = {green.get()}});
        driver().addParticleDrawCommands(commands, {}, projection, 1.0f / 60, 0);
    };
    const Draws drawOnScreen = [&](GameViewDrawCommandBuffer& commands) {
        commands.add<ViewBlockCommand>({ViewBlock{}});
        avatar->addDrawCommands(commands);
    };

    std::vector<Pixel> pixels;
    int picturesWithoutAvatar = 0;
    const int frames = soakFrames();
    // Counted when frames of each kind have been drawn and the buffers are all stored.
    const int warm = frames / 3 / kEffectPeriod * kEffectPeriod + 1;
    Footprint warmFootprint;
    const auto began = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == warm) {
            storing.join();
            warmFootprint = settledFootprint();
        }
        if (frame % kAvatarPeriod == 0) {
            avatar.reset();
            avatar = LoadedAvatar::load(files, "avatars/small.vrm");
            ASSERT_TRUE(avatar);
        } else if (frame % kProgramPeriod == 0) {
            avatar->rebuildProgram();
        }
        if (frame % kEffectPeriod == 10) {
            effect = playEffect(files, "fx/spark.efk");
            // The log keeps a line for each load, and would grow all along.
            takeLog();
        } else if (frame % kEffectPeriod == 40 && effect) {
            effect->kill();
            effect = nullptr;
        }
        ASSERT_THAT(takeErrors(), IsEmpty()) << "frame " << frame;

        const Ref<Texture> color = createColorTexture(driver(), kWindowSize);
        const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
        const float red = float(frame % 256) / 255;
        driver().queueParticleUpdate(1.0f / 60);
        submitClear(target.get(), {red, 1, 0}, pixels, drawOnOther, drawOnScreen);
        mostParticleInstances =
            std::max(mostParticleInstances, driver().getParticleInstanceCount());
        if (!pixels.empty() && pixels[pixels.size() / 2 + kWindowSize / 2] != kAvatarPixel)
            ++picturesWithoutAvatar;

        // The screen draws' triangle has a vertex array for each of the two contexts. The target
        // and a second avatar are made for the draw and dropped after it: their framebuffer and
        // vertex arrays belong to the main context.
        if (frame % 50 == 0) {
            const Ref<Texture> immediateColor = createColorTexture(driver(), 8);
            const Ref<Framebuffer> immediateTarget =
                createTarget(driver(), *immediateColor, nullptr);
            const std::unique_ptr<LoadedAvatar> drawnAtOnce =
                LoadedAvatar::load(files, "avatars/small.vrm");
            ASSERT_TRUE(drawnAtOnce);
            GameViewDrawCommandBuffer immediate;
            immediate.add<SetFramebufferClearCommand>({immediateTarget.get(), {0, 0, 8, 8}, {}});
            immediate.add<DrawArraysCommand>(
                coloredQuad(*program, *quad, {0, 0, 1}, placeAt(-1, -1, 0, 1),
                            StateInfo{.depthTest = false}.getHandle()));
            immediate.add<ViewportCommand>({4, 0, 4, 8});
            immediate.add<ScreenShaderCommand>(
                {.program = screenProgram.get(), .textures = {green.get()}});
            immediate.add<ViewBlockCommand>({ViewBlock{}});
            drawnAtOnce->addDrawCommands(immediate);
            view.drawImmediate(immediate);
            Pixel row[8] = {};
            immediateTarget->readPixelsRGBA8(0, 0, 4, 8, 1, row);
            EXPECT_EQ(row[0], (Pixel{0, 0, 255, 255}));
            EXPECT_EQ(row[7], (Pixel{0, 255, 0, 255}));
        }
    }
    if (effect)
        std::exchange(effect, nullptr)->kill();
    const Footprint last = settledFootprint();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_TRUE(last.isFlatSince(warmFootprint))
        << testing::PrintToString(warmFootprint) << ", then after " << frames
        << " frames: " << testing::PrintToString(last);
    // The allocators and the driver keep caches that may settle a little later: in 300 frames the
    // figure moved by up to 2 MiB. 40 KiB lost in each frame would pass the margin there, and a
    // few KiB lost with each avatar or effect in a run of 100,000 frames.
    constexpr long kResidentMarginKiB = 8 * 1024;
    EXPECT_LE(last.residentKiB, warmFootprint.residentKiB + kResidentMarginKiB)
        << "resident memory grew";
    std::printf("footprint before frame %d: %s\nafter frame %d: %s\n%.1f s\n", warm,
                testing::PrintToString(warmFootprint).c_str(), frames,
                testing::PrintToString(last).c_str(), seconds);

    view.submitFrame({});
    EXPECT_EQ(picturesWithoutAvatar, 0);
    EXPECT_GT(mostParticleInstances, 0u);
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
    // The last frame's red, with the avatar over its middle.
    ASSERT_EQ(pixels.size(), size_t(kWindowSize * kWindowSize));
    const Pixel lastRed = {uint8_t((frames - 1) % 256), 255, 0, 255};
    int wrongPixels = 0;
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
            wrongPixels += pixels[size_t(y * kWindowSize + x)] !=
                           (isUnderAvatar(x, y, kWindowSize) ? kAvatarPixel : lastRed);
    EXPECT_EQ(wrongPixels, 0);
    for (const Ref<Buffer>& buffer : stored)
        EXPECT_TRUE(buffer->isReady());
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());
    writePicture(kWindowSize, kWindowSize, pixels);
}

} // namespace
} // namespace vornTest
