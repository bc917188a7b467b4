#pragma once

#include <vornCore/Platform.h>

#ifdef vornWindowsCommon_EXPORTS
#define VORN_WINDOWS_API VORN_EXPORT
#else
#define VORN_WINDOWS_API VORN_IMPORT
#endif

namespace vornPlatform {

class VORN_WINDOWS_API PlatformWindows : public Platform {
public:
    ~PlatformWindows() override;

    virtual WindowHandle getWindowHandle() const;
    virtual bool isFullScreenMode() const;
};

// Makes a window whose client area has the given size; null when that fails.
VORN_WINDOWS_API WindowHandle createWindowImpl(int x, int y, int width, int height, WindowProc proc,
                                               bool visible, bool resizable, bool borderless,
                                               const char* className);
VORN_WINDOWS_API intptr_t vornWindowProc(WindowHandle window, unsigned message, uintptr_t wParam,
                                         intptr_t lParam);

// The application's window.
VORN_WINDOWS_API void setGameWindowImpl(WindowHandle window);
VORN_WINDOWS_API WindowHandle getWindowHandleImpl();

// Notes the mode for isFullScreenMode(); the window itself stays as it is.
VORN_WINDOWS_API void fullScreenModeImpl(bool on);

} // namespace vornPlatform

namespace vornIO {

// The input devices. The platform owns the newest one made, and deletes the one before.
class VORN_WINDOWS_API windowsPeripheral : public vornBase::HostAllocated {
public:
    // Null while there is none.
    static windowsPeripheral* getInstance();

    windowsPeripheral();
    virtual ~windowsPeripheral();
};

} // namespace vornIO
