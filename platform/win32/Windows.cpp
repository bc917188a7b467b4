// Windows lie off screen, without frames and without messages.

#include "State.h"

#include <Win32Layer.h>

#include <atomic>
#include <mutex>
#include <utility>

using win32Layer::fail;
using win32Layer::State;
using win32Layer::WindowCallLog;

namespace {

// Atomic, so that note() can turn away calls without taking the mutex while no log lives.
std::atomic<bool> isLogging;
std::mutex logMutex;
std::vector<WindowCallLog::Call> loggedCalls;

void note(WindowCallLog::Call call)
{
    if (!isLogging)
        return;
    const std::lock_guard lock(logMutex);
    loggedCalls.push_back(std::move(call));
}

} // namespace

WindowCallLog::WindowCallLog()
{
    const std::lock_guard lock(logMutex);
    // A note() that passed its check just as the last log ended may have added a call after that
    // log's own clear.
    loggedCalls.clear();
    isLogging = true;
}

WindowCallLog::~WindowCallLog()
{
    isLogging = false;
    const std::lock_guard lock(logMutex);
    loggedCalls.clear();
}

std::vector<WindowCallLog::Call> WindowCallLog::calls() const
{
    const std::lock_guard lock(logMutex);
    return loggedCalls;
}

WORD RegisterClassA(const WNDCLASSA*)
{
    return 1;
}

BOOL AdjustWindowRect(RECT*, DWORD, BOOL)
{
    // Windows have no frame here, so the client area is the whole window and the rectangle stays
    // as it is.
    return TRUE;
}

HWND CreateWindowExA(DWORD, const char*, const char*, DWORD, int, int, int width, int height, HWND,
                     void*, HINSTANCE, void*)
{
    // Handles are addresses of list elements, which stay put while other windows come and go.
    return &State().windows.emplace_back(HWND__{.width = width, .height = height});
}

BOOL DestroyWindow(HWND window)
{
    // Written down before the check, so a call with an unknown window is logged too.
    note({.function = "DestroyWindow", .window = window});
    const State state;
    if (!state.findWindow(window))
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    // The surfaces are found through the window, so they go first.
    win32Layer::destroySurfaces(window);
    state.windows.remove_if([window](const HWND__& candidate) { return &candidate == window; });
    return TRUE;
}

BOOL ShowWindow(HWND window, int command)
{
    note({.function = "ShowWindow", .window = window, .value = command});
    return FALSE;
}

BOOL GetClientRect(HWND window, RECT* rectangle)
{
    const State state;
    if (!state.findWindow(window))
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    *rectangle = {0, 0, window->width, window->height};
    return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    const State state;
    // An index that was never set reads as 0, since the map adds it with that value.
    return state.findWindow(window) ? window->longs[index] : fail(ERROR_INVALID_WINDOW_HANDLE);
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    const State state;
    // Returns the former value, which is 0 the first time and so looks the same as a failure.
    return state.findWindow(window) ? std::exchange(window->longs[index], value)
                                    : fail(ERROR_INVALID_WINDOW_HANDLE);
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

void PostQuitMessage(int exitCode)
{
    note({.function = "PostQuitMessage", .value = exitCode});
}

HDC GetDC(HWND window)
{
    return State().findWindow(window) ? &window->dc : fail<HDC>(ERROR_INVALID_WINDOW_HANDLE);
}

int ReleaseDC(HWND window, HDC dc)
{
    note({.function = "ReleaseDC", .window = window, .dc = dc});
    // WindowFromDC takes the lock itself, so no State may be held here. It gives null for an
    // unknown device context, which a null window would otherwise match.
    return window && WindowFromDC(dc) == window;
}

HWND WindowFromDC(HDC dc)
{
    return State().findWindow(dc);
}
