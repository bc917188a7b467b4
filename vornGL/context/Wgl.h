#pragma once

#include <vornWindowsCommon/PlatformWindows.h>

namespace vornPlatform {

// Owns the three OpenGL contexts, which share their objects: the main one, the second one for a
// loading thread, and the render thread's. After construction the main one is current.
struct PlatformGL : PlatformWindows {
    PlatformGL();
    ~PlatformGL() override;

    void drawVr() override;
    void setVSync(bool on) override;
    void setFullScreen(bool on) override;

    const char* getRendererString() override;
    const char* getVersionString() override;
    bool hasExtension(const char* name) const override;

    WindowHandle createAppWindow(int x, int y, int width, int height, WindowProc proc, bool visible,
                                 bool resizable, bool borderless) override;
    intptr_t windowProc(WindowHandle window, unsigned message, uintptr_t wParam,
                        intptr_t lParam) override;
    void attachWindow(WindowHandle window) override;
    void makeCurrent(WindowHandle window) override;
    WindowHandle getCurrentWindow() const override;
    WindowSize getClientSize() const override;
    void releaseWindowDC(WindowHandle window) override;
    void swapBuffers() override;
};

// On a hidden window of its own.
bool makeSecondContextCurrent();

// Both act on the attached game window.
bool makeRenderContextCurrent();
void swapRenderWindow();

} // namespace vornPlatform
