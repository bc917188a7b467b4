// Faults that only the Win32 layer can make happen.
#include "vornGL/BackendTest.h"

#include "context/GlFunctions.h"
#include "context/Wgl.h"
#include "dllmain.h"

#include <Win32Layer.h>

#include <thread>

namespace vornPlatform {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using vornBase::LogChannel;
using vornTest::countOf;

using ContextFaults = vornTest::BackendTest;

TEST_F(ContextFaults, AMissingEntryPointIsLoggedAndCallsThroughItAreSkipped)
{
    const win32Layer::Fault missing("glCopyNamedBufferSubData");
    vornPlatformInitialize();

    constexpr char kPost[] = "Required OpenGL ext not found(glCopyNamedBufferSubData).";
    constexpr char kMessage[] = "function glCopyNamedBufferSubData not found.";
    EXPECT_THAT(takeLog(LogChannel::Post), ElementsAre(kPost));
    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(countOf(log, kMessage), 1u);
    EXPECT_THAT(log, Not(Contains("all required gl functions are found.")));
    EXPECT_THAT(log, Contains(StartsWith("OpenGL Renderer : llvmpipe")));
    EXPECT_THAT(log, Contains(StartsWith("OpenGL Version : 4.")));
    EXPECT_FALSE(platform().hasExtension("GL_ARB_direct_state_access"));
    EXPECT_FALSE(platform().hasExtension("G"));
    EXPECT_FALSE(vornGfx::glCopyNamedBufferSubData);

    // The first skipped call says so; the ones after it are silent.
    for (int call = 0; call < 3; ++call)
        vornGfx::glCopyNamedBufferSubData(1, 2, 0, 0, 16);
    EXPECT_THAT(takeLog(LogChannel::Post), ElementsAre(kPost));
    EXPECT_THAT(takeLog(), ElementsAre(kMessage));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ContextFaults, WithoutAnyUsableOpenGlTheExportLogsAndReturns)
{
    // No pixel format means no context of either kind.
    const win32Layer::Fault noOpenGl("ChoosePixelFormat");
    vornPlatformInitialize();

    ASSERT_NE(Platform::getInstance(), nullptr);
    ASSERT_NE(vornGfx::GfxDriver::getInstance(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(countOf(log, "ChoosePixelFormat fail"), 3u);
    EXPECT_EQ(countOf(log, "Fail to get proc 'wglCreateContextAttribsARB'."), 1u);
    EXPECT_EQ(countOf(log, "Fail create rendering context."), 3u);
    EXPECT_EQ(countOf(log, "Fail share list."), 2u);
    EXPECT_EQ(countOf(log, "function glBlendEquation not found."), 1u);
    EXPECT_EQ(countOf(log, "function glTextureSubImage2D not found."), 1u);
    EXPECT_EQ(countOf(log, "OpenGL Renderer : Unknown"), 1u);
    EXPECT_EQ(countOf(log, "OpenGL Version : Unknown"), 1u);
    EXPECT_EQ(takeLog(LogChannel::Post).size(), 92u);
    EXPECT_THAT(takeLog(LogChannel::Assertion),
                ElementsAre(AllOf(HasSubstr("Wgl"), HasSubstr("342"),
                                  HasSubstr("Fail initialize Opengl."))));

    EXPECT_FALSE(platform().hasExtension("GL_ARB_shader_storage_buffer_object"));
    EXPECT_EQ(platform().getRendererString(), nullptr);
}

TEST_F(ContextFaults, WithoutTheContextCreationExtensionTheContextsAreLegacyAndStillShare)
{
    const win32Layer::Fault noExtension("wglCreateContextAttribsARB");
    vornPlatformInitialize();

    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(countOf(log, "Fail to get proc 'wglCreateContextAttribsARB'."), 1u);
    EXPECT_EQ(countOf(log, "Use wglCreateContext."), 3u);
    EXPECT_THAT(log, Not(Contains("Fail share list.")));
    EXPECT_THAT(log, Contains("all required gl functions are found."));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    GLboolean seen = GL_FALSE;
    std::thread([&] {
        if (makeSecondContextCurrent())
            seen = glIsTexture(texture);
        wglMakeCurrent(nullptr, nullptr);
    }).join();
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(seen);
}

TEST_F(ContextFaults, VSyncNeedsTheSwapControlExtensionInTheContextsList)
{
    vornPlatformInitialize();
    ASSERT_FALSE(platform().hasExtension("WGL_EXT_swap_control"));
    const HWND window = createWindow();
    platform().makeCurrent(window);
    const int interval = win32Layer::getSwapInterval(window);

    platform().setVSync(interval == 0);
    EXPECT_EQ(win32Layer::getSwapInterval(window), interval);
}

} // namespace
} // namespace vornPlatform
