/*
 * Exercises single calls on the driver outside any frame: factories under a failed allocation,
 * texture loading, the texture size limit and the shared context. GlTest supplies the driver and
 * the main thread's current context, and images come from a MemoryFS, so no test needs a picture
 * on disk. No frame is submitted, so results are read straight from return values, from pixels or
 * from WGL.
 */
#include "vornGL/frame/FrameFixture.h"

#include "support/MemoryFS.h"

#include <vornCore/Stream.h>

#include <functional>
#include <thread>

namespace vornTest {
namespace {

class DriverResourcesTest : public GlTest<> {};

// A factory that has no memory constructs nothing and gives null.
TEST_F(DriverResourcesTest, FactoriesGiveNullWithoutMemory)
{
    MemoryFS fs;
    fs.add("image.png", encodePng(1, 1, 4, std::array<uint8_t, 4>{1, 2, 3, 4}.data()));
    const vornIO::StreamPtr stream(fs.open("image.png", vornIO::OpenMode::Read));
    ASSERT_NE(stream, nullptr);

    const std::function<void*()> factories[] = {
        [&] { return driver().createFramebuffer("target"); },
        [&] { return driver().createVertexArrayObject(); },
        [&] { return driver().createGpuPerformanceQuery(); },
        [&] { return driver().createEmptyTexture(); },
        [&] {
            return driver().createTextureFromStream(*stream, TEXTURETYPE::Texture2D, false, false,
                                                    TEXTUREUSAGE::Color);
        },
    };
    // The fault is built anew for each factory, so its count restarts and the first allocation
    // inside that call fails. hasStruck shows that the null came from the fault and not from some
    // other refusal. The stream is opened beforehand, which keeps its allocations out of the
    // count.
    for (const auto& factory : factories) {
        const vornBase::AllocationFault fault(1);
        EXPECT_EQ(factory(), nullptr);
        EXPECT_TRUE(fault.hasStruck());
    }
}

TEST_F(DriverResourcesTest, ATextureFromAStreamIsLoadedAndOneFromAFileOnlyWhenItsPathResolves)
{
    MemoryFS fs;
    fs.add("image.png", encodePng(1, 1, 4, std::array<uint8_t, 4>{1, 2, 3, 4}.data()));
    const vornIO::StreamPtr stream(fs.open("image.png", vornIO::OpenMode::Read));
    const Ref<Texture> loaded = driver().createTextureFromStream(*stream, TEXTURETYPE::Texture2D,
                                                                 false, false, TEXTUREUSAGE::Color);
    ASSERT_TRUE(loaded);
    Pixel pixel = {};
    loaded->readPixelsRGBA8(&pixel, 0);
    EXPECT_EQ(pixel, (Pixel{1, 2, 3, 4}));

    EXPECT_EQ(driver().createTextureFromFile("no/such/image.png", TEXTURETYPE::Texture2D, {}, false,
                                             false, TEXTUREUSAGE::Color, false),
              nullptr);
}

// The value that the pending error would otherwise spoil is not trusted.
TEST_F(DriverResourcesTest, TheLargestTextureSizeFallsBackTo1024AfterAnError)
{
    EXPECT_GT(driver().getMaxTextureSize(), 1024);
    // GL_ZERO is no capability, so this leaves GL_INVALID_ENUM pending for the next query to find.
    glEnable(GL_ZERO);
    EXPECT_EQ(driver().getMaxTextureSize(), 1024);
}

TEST_F(DriverResourcesTest, TheSharedContextIsMadeCurrentOnTheCallersThread)
{
    const HGLRC mainContext = wglGetCurrentContext();
    std::thread([&] {
        EXPECT_TRUE(driver().makeSharedContextCurrent());
        EXPECT_NE(wglGetCurrentContext(), nullptr);
        EXPECT_NE(wglGetCurrentContext(), mainContext);
        // A context can be current on one thread at a time, so the thread lets it go before it
        // ends.
        wglMakeCurrent(nullptr, nullptr);
    }).join();
}

} // namespace
} // namespace vornTest
