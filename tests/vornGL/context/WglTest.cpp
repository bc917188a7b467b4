/*
 * Checks the ordinary behaviour of the platform's GL contexts and of its window device contexts,
 * with no faults set. Each test starts the platform itself and then works through platform(), raw
 * GL and Win32 calls, and the error and log queues, which are emptied as they are read. The device
 * context tests share one rule: a window's GWLP_USERDATA slot holds the device context that the
 * platform uses for it, and zero means that it has none. The sharing test looks at one texture
 * from other threads, since each thread has its own current context.
 */
#include "vornGL/BackendFixture.h"

#include "context/GlFunctions.h"
#include "context/Wgl.h"
#include "dllmain.h"

namespace vornPlatform {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using vornGfx::GfxError;
using vornTest::lookFromThread;
using vornTest::Sighting;

using Contexts = vornTest::BackendTest;

TEST_F(Contexts, TheOtherTwoSeeATextureOfTheMainOneFromTheirOwnThreads)
{
    vornPlatformInitialize();
    const HGLRC mainContext = wglGetCurrentContext();
    ASSERT_NE(mainContext, nullptr);
    platform().attachWindow(createWindow());

    // The texture is finished before the other threads look, since sharing a texture does not by
    // itself order the work of different contexts.
    const GLuint texture = vornTest::makeFinishedTexture();
    const Sighting second = lookFromThread(makeSecondContextCurrent, texture);
    const Sighting render = lookFromThread(makeRenderContextCurrent, texture);
    glDeleteTextures(1, &texture);

    for (const Sighting& sighting : {second, render}) {
        EXPECT_NE(sighting.context, nullptr);
        EXPECT_NE(sighting.context, mainContext);
        EXPECT_THAT(sighting.pixels, testing::ElementsAreArray(vornTest::kTexturePixels));
    }
    // With the two comparisons against mainContext above, this shows that all three contexts are
    // different ones.
    EXPECT_NE(second.context, render.context);
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Contexts, ExtensionQueriesSearchTheMainContextsList)
{
    vornPlatformInitialize();
    EXPECT_THAT(takeLog(), Contains("all required gl functions are found."));

    EXPECT_TRUE(platform().hasExtension("GL_ARB_shader_storage_buffer_object"));
    // The search is for plain text, so the front part of a longer name matches too: this is found
    // inside GL_ARB_shader_storage_buffer_object.
    EXPECT_TRUE(platform().hasExtension("GL_ARB_shader_storage"));
    EXPECT_TRUE(platform().hasExtension("GL_ARB_timer_query"));
    // Each name is followed by a space, so a name with one after it matches that name alone.
    EXPECT_TRUE(platform().hasExtension("GL_ARB_timer_query "));
    EXPECT_FALSE(platform().hasExtension("GL_VORN_no_such_extension"));

    // The first and the last of the context's list are in it too.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 1);
    // The count is above 1, so these are two different names. The last one would be missed if the
    // list were built without a space at its end.
    for (const GLint index : {0, count - 1}) {
        const auto* name =
            reinterpret_cast<const char*>(vornGfx::glGetStringi(GL_EXTENSIONS, GLuint(index)));
        EXPECT_TRUE(platform().hasExtension((std::string(name) + ' ').c_str())) << name;
    }
}

TEST_F(Contexts, AnOrdinaryContextHasNoDebugOutput)
{
    vornPlatformInitialize();
    // Starts as a non-null value, its own address, so the null checked below must have been
    // written by the query.
    void* callback = &callback;
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
    EXPECT_EQ(callback, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_DEBUG_OUTPUT));
    EXPECT_FALSE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));
}

TEST_F(Contexts, MakeCurrentReplacesADeviceContextOfAnotherWindowOnce)
{
    vornPlatformInitialize();
    const HGLRC mainContext = wglGetCurrentContext();
    const HWND window = createWindow();
    // Plants the device context of a second window in this window's slot, which makeCurrent must
    // notice as foreign.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(GetDC(createWindow())));
    takeLog();

    platform().makeCurrent(window);
    // The mismatch is reported as one error and one warning, but it doesn't stop the call: the
    // window's own device context is stored and made current.
    EXPECT_THAT(takeErrors(), ElementsAre(GfxError{"OpenGL Context Error", "Wgl", 243, -1}));
    // Shift-JIS for "[Warning]".
    EXPECT_THAT(takeLog(), ElementsAre(StartsWith("\x81\x79\x8C\x78\x8D\x90\x81\x7A")));
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(dc));
    EXPECT_EQ(wglGetCurrentDC(), dc);
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_EQ(platform().getCurrentWindow(), window);

    // The slot now holds the right device context, so a second call finds nothing to report.
    platform().makeCurrent(window);
    EXPECT_THAT(takeErrors(), IsEmpty());
    EXPECT_EQ(wglGetCurrentDC(), dc);
}

// The window forgets a device context that was let go, and the next make-current gets one anew.
TEST_F(Contexts, AReleasedDeviceContextIsAcquiredAgainByTheNextMakeCurrent)
{
    vornPlatformInitialize();
    const HWND window = createWindow();
    platform().attachWindow(window);
    platform().releaseWindowDC(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 0);

    platform().makeCurrent(window);
    // An empty slot is an ordinary case and is filled silently, unlike a slot with another
    // window's device context, which raises an error.
    EXPECT_THAT(takeErrors(), IsEmpty());
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(dc));
    EXPECT_EQ(wglGetCurrentDC(), dc);
}

// The platform's VR draw is the host's hook, which a headset's module sets.
TEST_F(Contexts, TheVrDrawCallsTheHostsHook)
{
    vornPlatformInitialize();
    int draws = 0;
    vornVr::setDrawHook([&draws] { ++draws; });
    platform().drawVr();
    // The hook refers to the local counter, so it is replaced with an empty one before the test
    // ends.
    vornVr::setDrawHook({});
    EXPECT_EQ(draws, 1);
}

TEST_F(Contexts, SwapBuffersFailsUntilAWindowIsMadeCurrent)
{
    vornPlatformInitialize();
    platform().swapBuffers();
    // After the start a context is current, but no window has been chosen yet, so the swap reports
    // an error instead of presenting.
    EXPECT_THAT(takeErrors(), ElementsAre(GfxError{"OpenGL Swap Error", "Wgl", 197, -1}));

    // The game window keeps the device context that attachWindow gave it.
    const HWND window = createWindow();
    platform().attachWindow(window);
    // Read before makeCurrent, so that the comparison shows the same device context being used
    // again, not a newly acquired one.
    const LONG_PTR attachedDC = GetWindowLongPtrA(window, GWLP_USERDATA);
    platform().makeCurrent(window);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(wglGetCurrentDC()), attachedDC);
    EXPECT_EQ(platform().getClientSize().width, 64);
    EXPECT_EQ(platform().getClientSize().height, 48);

    platform().swapBuffers();
    // The first error was taken above, so an empty queue here speaks for the second swap alone.
    EXPECT_THAT(takeErrors(), IsEmpty());
}

} // namespace
} // namespace vornPlatform
