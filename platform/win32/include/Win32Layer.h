// What Windows cannot be asked for: a look at the layer's windows, and calls that fail on demand.
#pragma once

#include <windows.h>

#include <climits>
#include <functional>
#include <string>

namespace win32Layer {

// While it lives, the next `count` calls of the named pixel-format or WGL function fail. For the
// name of an OpenGL or WGL extension function, wglGetProcAddress does not find it.
class WIN32_LAYER_API Fault {
public:
    explicit Fault(std::string function, int count = INT_MAX);
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;
    ~Fault();

private:
    std::string m_function;
};

// While it lives, every context made is a debug context, as some drivers hand out unasked.
class WIN32_LAYER_API DebugContexts {
public:
    DebugContexts();
    DebugContexts(const DebugContexts&) = delete;
    DebugContexts& operator=(const DebugContexts&) = delete;
    ~DebugContexts();
};

WIN32_LAYER_API int getSwapCount(HWND window);
WIN32_LAYER_API int getSwapInterval(HWND window);

// Takes the place of the debugger that hears OutputDebugStringA.
WIN32_LAYER_API void setDebugger(std::function<void(const char* text)> debugger);

} // namespace win32Layer
