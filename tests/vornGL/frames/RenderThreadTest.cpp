#include "context/FlushRule.h"

#include "FrameTest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace vornTest {
namespace {

using testing::Each;
using testing::IsEmpty;

// What a long run must keep flat: vornAlloc blocks, texture bytes and the texture and buffer names
// that the shared contexts know, with the resident memory, which allocators' caches may move, for
// a person to read.
struct Footprint {
    size_t blocks = 0;
    uint64_t textureBytes = 0;
    int textures = 0;
    int buffers = 0;
    long residentKiB = 0; // where the system tells it, else 0

    // The render thread may still hold a block or two of the frame that it last ended; a block
    // lost each frame would be hundreds.
    bool isFlatSince(const Footprint& earlier) const
    {
        constexpr size_t kInFlight = 2;
        return blocks <= earlier.blocks + kInFlight && earlier.blocks <= blocks + kInFlight &&
               textureBytes == earlier.textureBytes && textures == earlier.textures &&
               buffers == earlier.buffers;
    }
};

Footprint footprintOf(GfxDriver& driver)
{
    const auto isBuffer = getGlFunction<PFNGLISBUFFERPROC>("glIsBuffer");
    Footprint footprint{vornBase::getLiveBlockCount(), driver.getTextureMemoryUsage()};
    for (GLuint name = 1; name < 4096; ++name) {
        footprint.textures += glIsTexture(name) ? 1 : 0;
        footprint.buffers += isBuffer(name) ? 1 : 0;
    }
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    footprint.residentKiB = pages * 4;
    return footprint;
}

void PrintTo(const Footprint& f, std::ostream* out)
{
    *out << f.blocks << " blocks, " << f.textureBytes << " texture bytes, " << f.textures
         << " textures, " << f.buffers << " buffers, " << f.residentKiB << " KiB resident";
}

class RenderThreadTest : public StartedDriverTest<> {
protected:
    // A frame that clears the screenshot framebuffer, and first another target, to the colour,
    // with a screenshot asked for.
    void submitClear(Framebuffer* other, const Color& color, std::vector<Pixel>& pixels)
    {
        view.requestScreenshot("clear", [&pixels](int32_t width, int32_t height,
                                                  vornBase::Block block, const std::string&) {
            const auto* begin = reinterpret_cast<const Pixel*>(block.get());
            pixels.assign(begin, begin + width * height);
        });
        ClearValues clear;
        clear.colors[0] = color;
        GameViewDrawCommandBuffer commands;
        if (other)
            commands.add<SetFramebufferClearCommand>(
                {other, {0, 0, kWindowSize, kWindowSize}, clear});
        commands.add<SetFramebufferClearCommand>(
            {screen.get(), {0, 0, kWindowSize, kWindowSize}, clear});
        view.submitFrame(commands);
    }

    // The statics' framebuffers stay while frames are in flight.
    void useScreen()
    {
        screenColor = createColorTexture(driver(), kWindowSize);
        screen = createTarget(driver(), *screenColor, nullptr);
        GameViewStatics::getInstance()->resources.screenshotFramebuffer = screen;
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
    GameViewDrawCommandBuffer drawsOnOther;
};

// The long run's length: VORN_SOAK_FRAMES, else a length for every build.
int soakFrames()
{
    const char* frames = std::getenv("VORN_SOAK_FRAMES");
    return frames && std::atoi(frames) >= 300 ? std::atoi(frames) : 300;
}

// The render thread meets the main thread at its start-up barriers, sees the stop and ends; a
// second start in the same process draws again.
TEST_F(RenderThreadTest, StartsAndStopsWithNoFrameBetweenAndAgainWithOne)
{
    start(true);
    EXPECT_NE(renderThreadId.load(), 0u);
    stop();
    EXPECT_EQ(renderThreadId.load(), 0u);

    start(true);
    useScreen();
    std::vector<Pixel> pixels;
    submitClear(nullptr, {1, 0, 1}, pixels);
    // The stop meets the render thread after the swap and the screenshots of its frame.
    stop();
    EXPECT_EQ(pixels.size(), size_t(kWindowSize * kWindowSize));
    EXPECT_THAT(pixels, Each(Pixel{255, 0, 255, 255}));
}

// Frame after frame a new target is made and the one before dropped, while another thread stores
// buffers and the main thread draws at once now and then. The fixture fails the test for any
// reference or block left over.
TEST_F(RenderThreadTest, HundredsOfFramesWithResourcesMadeAndDroppedEndClean)
{
    start(true);
    useScreen();
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<TestProgram> screenProgram =
        TestProgram::create(driver().getUniformStorageType(), TestProgram::Kind::Screen);
    screenProgram->setDepthStencilHandle(StateInfo{.depthTest = false}.getHandle());
    const Ref<Texture> green = createColorTexture(driver(), 1);
    constexpr Pixel kGreen = {0, 255, 0, 255};
    green->updateSubImage2D(&kGreen, TextureFormat::RGBA8, 0, 0, 1, 1, 0);
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> immediateColor = createColorTexture(driver(), 8);
    const Ref<Framebuffer> immediateTarget = createTarget(driver(), *immediateColor, nullptr);

    std::vector<Ref<Buffer>> stored(30);
    std::thread storing([&] {
        for (Ref<Buffer>& buffer : stored) {
            buffer = driver().createBuffer();
            constexpr std::byte kBytes[16] = {};
            buffer->store(BufferType::Vertex, BufferUsage::Static, kBytes);
            std::this_thread::yield();
        }
    });

    drawsOnOther.add<ScreenShaderCommand>(
        {.program = screenProgram.get(), .textures = {green.get()}});

    std::vector<Pixel> pixels;
    const int frames = soakFrames();
    // Counted when frames of each kind have been drawn and the buffers are all stored.
    const int warm = frames / 3 / 50 * 50 + 1;
    Footprint warmFootprint;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == warm) {
            storing.join();
            warmFootprint = settledFootprint();
        }
        const Ref<Texture> color = createColorTexture(driver(), kWindowSize);
        const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
        const float red = float(frame % 256) / 255;
        submitClear(target.get(), {red, 1, 0}, pixels);

        // The screen draws' triangle has a vertex array for each of the two contexts.
        if (frame % 50 == 0) {
            GameViewDrawCommandBuffer immediate;
            immediate.add<SetFramebufferClearCommand>({immediateTarget.get(), {0, 0, 8, 8}, {}});
            immediate.add<DrawArraysCommand>(
                coloredQuad(*program, *quad, {0, 0, 1}, placeAt(-1, -1, 0, 1),
                            StateInfo{.depthTest = false}.getHandle()));
            immediate.add<ViewportCommand>({4, 0, 4, 8});
            immediate.add<ScreenShaderCommand>(
                {.program = screenProgram.get(), .textures = {green.get()}});
            view.drawImmediate(immediate);
            Pixel row[8] = {};
            immediateTarget->readPixelsRGBA8(0, 0, 4, 8, 1, row);
            EXPECT_EQ(row[0], (Pixel{0, 0, 255, 255}));
            EXPECT_EQ(row[7], (Pixel{0, 255, 0, 255}));
        }
    }
    const Footprint last = settledFootprint();
    EXPECT_TRUE(last.isFlatSince(warmFootprint))
        << testing::PrintToString(warmFootprint) << ", then after " << frames
        << " frames: " << testing::PrintToString(last);
    std::printf("footprint before frame %d: %s\nafter frame %d: %s\n", warm,
                testing::PrintToString(warmFootprint).c_str(), frames,
                testing::PrintToString(last).c_str());
    view.submitFrame({});
    // The last frame's red.
    EXPECT_THAT(pixels, Each(Pixel{uint8_t((frames - 1) % 256), 255, 0, 255}));
    for (const Ref<Buffer>& buffer : stored)
        EXPECT_TRUE(buffer->isReady());
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());
}

} // namespace
} // namespace vornTest
