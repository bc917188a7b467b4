#include "vornGL/BackendTest.h"

#include "context/Wgl.h"
#include "dllmain.h"

#include <array>
#include <thread>

namespace vornPlatform {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using vornGfx::GfxError;

using Contexts = vornTest::BackendTest;

constexpr int kSide = 2;
constexpr std::array<uint8_t, kSide* kSide* 4> kPixels = {10, 20,  30,  40,  50,  60,  70,  80,
                                                          90, 100, 110, 120, 130, 140, 150, 160};

struct ThreadView {
    bool madeCurrent = false;
    HGLRC context = nullptr;
    std::vector<uint8_t> pixels;
};

// Runs on a thread of its own, which lets its context go before it ends.
ThreadView viewFromThread(bool (*makeCurrent)(), GLuint texture)
{
    ThreadView view;
    std::thread([&] {
        view.madeCurrent = makeCurrent();
        view.context = wglGetCurrentContext();
        view.pixels = vornTest::readTexture(texture, kSide, kSide);
        wglMakeCurrent(nullptr, nullptr);
    }).join();
    return view;
}

TEST_F(Contexts, TheOtherTwoSeeATextureOfTheMainOneFromTheirOwnThreads)
{
    vornPlatformInitialize();
    const HGLRC mainContext = wglGetCurrentContext();
    ASSERT_NE(mainContext, nullptr);
    platform().attachWindow(createWindow());

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 kPixels.data());
    glFinish();

    const ThreadView second = viewFromThread(makeSecondContextCurrent, texture);
    const ThreadView render = viewFromThread(makeRenderContextCurrent, texture);
    glDeleteTextures(1, &texture);

    for (const ThreadView& view : {second, render}) {
        EXPECT_TRUE(view.madeCurrent);
        EXPECT_NE(view.context, nullptr);
        EXPECT_NE(view.context, mainContext);
        EXPECT_THAT(view.pixels, testing::ElementsAreArray(kPixels));
    }
    EXPECT_NE(second.context, render.context);
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Contexts, ExtensionQueriesSearchTheMainContextsList)
{
    vornPlatformInitialize();
    EXPECT_THAT(takeLog(), Contains("all required gl functions are found."));

    EXPECT_TRUE(platform().hasExtension("GL_ARB_shader_storage_buffer_object"));
    EXPECT_TRUE(platform().hasExtension("GL_ARB_shader_storage"));
    EXPECT_TRUE(platform().hasExtension("GL_ARB_timer_query"));
    EXPECT_FALSE(platform().hasExtension("GL_VORN_no_such_extension"));
}

TEST_F(Contexts, MakeCurrentReplacesADeviceContextOfAnotherWindowOnce)
{
    vornPlatformInitialize();
    const HGLRC mainContext = wglGetCurrentContext();
    const HWND window = createWindow();
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(GetDC(createWindow())));
    takeLog();

    platform().makeCurrent(window);
    EXPECT_THAT(takeErrors(), ElementsAre(GfxError{"OpenGL Context Error", "Wgl", 243, -1}));
    // Shift-JIS for "[Warning]".
    EXPECT_THAT(takeLog(), ElementsAre(StartsWith("\x81\x79\x8C\x78\x8D\x90\x81\x7A")));
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(dc));
    EXPECT_EQ(wglGetCurrentDC(), dc);
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(platform().getCurrentWindow(), window);

    platform().makeCurrent(window);
    EXPECT_THAT(takeErrors(), IsEmpty());
    EXPECT_EQ(wglGetCurrentDC(), dc);
}

TEST_F(Contexts, SwapBuffersFailsUntilAWindowIsMadeCurrent)
{
    vornPlatformInitialize();
    platform().swapBuffers();
    EXPECT_THAT(takeErrors(), ElementsAre(GfxError{"OpenGL Swap Error", "Wgl", 197, -1}));

    // The game window keeps the device context that attachWindow gave it.
    const HWND window = createWindow();
    platform().attachWindow(window);
    const LONG_PTR attachedDC = GetWindowLongPtrA(window, GWLP_USERDATA);
    platform().makeCurrent(window);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(wglGetCurrentDC()), attachedDC);
    EXPECT_EQ(platform().getClientSize().width, 64);
    EXPECT_EQ(platform().getClientSize().height, 48);

    platform().swapBuffers();
    EXPECT_THAT(takeErrors(), IsEmpty());
}

} // namespace
} // namespace vornPlatform
