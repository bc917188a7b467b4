// What the platform hands to Windows, as the Win32 layer writes it down.
#include "vornGL/BackendFixture.h"

#include "dllmain.h"

#include <Win32Layer.h>

namespace vornPlatform {
namespace {

using testing::ElementsAre;
using Call = win32Layer::WindowCallLog::Call;

using WindowCalls = vornTest::BackendTest;

// The windows that carry the contexts are never shown, not even for a moment.
TEST_F(WindowCalls, TheWindowsOfTheContextsAreOnlyHidden)
{
    const win32Layer::WindowCallLog log;
    vornPlatformInitialize();
    const std::vector<Call> calls = log.calls();
    ASSERT_EQ(calls.size(), 3u) << "the bootstrap window and the two context windows";
    for (const Call& call : calls) {
        EXPECT_EQ(call.function, "ShowWindow");
        EXPECT_EQ(call.value, SW_HIDE);
    }
    EXPECT_NE(calls[0].window, calls[1].window);
    EXPECT_NE(calls[1].window, calls[2].window);
}

// The host's message loop ends with the platform, and the game window goes before the contexts
// that drew on it.
TEST_F(WindowCalls, TheLastOfThePlatformEndsTheMessageLoopAndDestroysTheGameWindow)
{
    vornPlatformInitialize();
    const HWND window = createWindow();
    platform().attachWindow(window);
    delete vornGfx::GfxDriver::getInstance();

    const win32Layer::WindowCallLog log;
    delete Platform::getInstance();
    EXPECT_THAT(log.calls(), ElementsAre(Call{.function = "PostQuitMessage", .value = 0},
                                         Call{.function = "DestroyWindow", .window = window}));
}

TEST_F(WindowCalls, EveryDeviceContextThatAWindowLetsGoIsReleased)
{
    vornPlatformInitialize();
    const HWND window = createWindow();
    const HDC foreignDC = GetDC(createWindow());
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(foreignDC));
    {
        const win32Layer::WindowCallLog log;
        platform().makeCurrent(window);
        EXPECT_THAT(log.calls(),
                    ElementsAre(Call{.function = "ReleaseDC", .window = window, .dc = foreignDC}));
    }
    takeErrors();
    takeLog();

    const win32Layer::WindowCallLog log;
    platform().releaseWindowDC(window);
    EXPECT_THAT(log.calls(),
                ElementsAre(Call{.function = "ReleaseDC", .window = window, .dc = GetDC(window)}));
}

} // namespace
} // namespace vornPlatform
