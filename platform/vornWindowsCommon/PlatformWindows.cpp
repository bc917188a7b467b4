/*
 * Creates windows and holds the application's window handle, its full-screen flag and the newest
 * input peripheral in file-level variables. Free functions set the handle and the flag, and
 * PlatformWindows reads them, so its instances share one state. Creating a window does not make it
 * the application's: that takes a call of setGameWindowImpl().
 */
#include "PlatformWindows.h"

#include <windows.h>

namespace {

HWND gameWindow;
bool fullScreenMode;
vornIO::windowsPeripheral* peripheral;

} // namespace

namespace vornPlatform {

PlatformWindows::~PlatformWindows()
{
    // The peripheral's destructor clears the pointer, so getInstance() gives null afterwards. The
    // window is only forgotten here, not destroyed.
    delete peripheral;
    gameWindow = nullptr;
}

WindowHandle PlatformWindows::getWindowHandle() const
{
    return gameWindow;
}

bool PlatformWindows::isFullScreenMode() const
{
    return fullScreenMode;
}

WindowHandle createWindowImpl(int x, int y, int width, int height, WindowProc proc, bool visible,
                              bool resizable, bool borderless, const char* className)
{
    // Registering a class again fails harmlessly. OpenGL wants a device context that stays valid.
    const WNDCLASSA windowClass = {.style = CS_OWNDC,
                                   .lpfnWndProc = DefWindowProcA,
                                   .hInstance = GetModuleHandleA(nullptr),
                                   .lpszClassName = className};
    RegisterClassA(&windowClass);

    DWORD style = borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    if (!resizable)
        style &= ~WS_THICKFRAME;
    RECT frame = {0, 0, width, height};
    // Grows the rectangle by the borders and the caption, which can move left and top below zero;
    // hence the differences in the call below.
    AdjustWindowRect(&frame, style, FALSE);

    const HWND window =
        CreateWindowExA(0, className, "", style, x, y, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    // Installed only now, so `proc` does not see the messages sent during creation. Windows of one
    // class can thus have different procedures.
    if (window && proc)
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    if (window && visible)
        ShowWindow(window, SW_SHOW);
    return window;
}

intptr_t vornWindowProc(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // The window must outlive the contexts that draw on it, so closing only ends the message loop.
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        // DefWindowProcA would destroy the window on WM_CLOSE, so the message must stop here.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void setGameWindowImpl(WindowHandle window)
{
    gameWindow = window;
}

WindowHandle getWindowHandleImpl()
{
    return gameWindow;
}

void fullScreenModeImpl(bool on)
{
    fullScreenMode = on;
}

} // namespace vornPlatform

namespace vornIO {

windowsPeripheral* windowsPeripheral::getInstance()
{
    return peripheral;
}

windowsPeripheral::windowsPeripheral()
{
    // The old object goes first: its destructor nulls the pointer, which would wipe out the new
    // entry if it ran after the assignment.
    delete peripheral;
    peripheral = this;
}

windowsPeripheral::~windowsPeripheral()
{
    peripheral = nullptr;
}

} // namespace vornIO
