#pragma once

#include <vornCore/Guid.h>
#include <vornCore/Memory.h>

#include <functional>
#include <string>

struct HWND__;

namespace vornPlatform {

using WindowHandle = HWND__*;
using WindowProc = intptr_t (*)(WindowHandle, unsigned message, uintptr_t wParam, intptr_t lParam);

struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
};

enum class ExecutePlatform { Windows };

// The windows and OpenGL contexts of the process. The rendering backend makes the one object, and
// the host deletes it last.
class VORN_CORE_API Platform : public vornBase::HostAllocated {
public:
    // Null while there is none.
    static Platform* getInstance();

    static ExecutePlatform getCurrentExecutePlatform() { return ExecutePlatform::Windows; }
    // Where the asset tool puts the converted form of an asset.
    static std::string getPathForToolExportInternalFormatAsset(const vornBase::Guid& guid,
                                                               ExecutePlatform platform);

    virtual ~Platform();

    virtual void drawVr() = 0;
    virtual void setVSync(bool on) = 0;
    virtual void setFullScreen(bool on) = 0;

    // Both are null without a usable OpenGL.
    virtual const char* getRendererString() = 0;
    virtual const char* getVersionString() = 0;
    virtual bool hasExtension(const char* name) const = 0;

    virtual WindowHandle createAppWindow(int x, int y, int width, int height, WindowProc proc,
                                         bool visible, bool resizable, bool borderless) = 0;
    virtual intptr_t windowProc(WindowHandle window, unsigned message, uintptr_t wParam,
                                intptr_t lParam) = 0;
    // Names the game window, which the render thread draws on.
    virtual void attachWindow(WindowHandle window) = 0;
    // Makes the main context current on the window, for the calling thread.
    virtual void makeCurrent(WindowHandle window) = 0;
    virtual WindowHandle getCurrentWindow() const = 0;
    virtual WindowSize getClientSize() const = 0;
    virtual void releaseWindowDC(WindowHandle window) = 0;
    virtual void swapBuffers() = 0;

protected:
    Platform();
};

} // namespace vornPlatform

namespace vornVr {

// Draw() calls the function that a headset's module has set, if any.
VORN_CORE_API void setDrawHook(std::function<void()> hook);
VORN_CORE_API void Draw();

} // namespace vornVr
