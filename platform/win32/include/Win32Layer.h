// What Windows cannot be asked for: a look at the layer's windows, and calls that fail on demand.
#pragma once

#include <windows.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// While it lives, the extension list of every context, as glGetStringi gives it, also names the
// extension after its own, as drivers do that list their WGL extensions there.
class WIN32_LAYER_API ExtraExtension {
public:
    explicit ExtraExtension(std::string name);
    ExtraExtension(const ExtraExtension&) = delete;
    ExtraExtension& operator=(const ExtraExtension&) = delete;
    ~ExtraExtension();

private:
    std::string m_name;
};

// While it lives, glGetIntegerv gives the value for the named limit, as an OpenGL with that limit
// would.
class WIN32_LAYER_API IntegerLimit {
public:
    IntegerLimit(unsigned name, int value);
    IntegerLimit(const IntegerLimit&) = delete;
    IntegerLimit& operator=(const IntegerLimit&) = delete;
    ~IntegerLimit();

private:
    unsigned m_name;
};

// What the last ChoosePixelFormat on the window's device context asked for.
WIN32_LAYER_API PIXELFORMATDESCRIPTOR getPixelFormatRequest(HWND window);
WIN32_LAYER_API int getSwapCount(HWND window);
// The attributes, in pairs of name and value, that wglCreateContextAttribsARB was given for the
// context; empty for a context of wglCreateContext.
WIN32_LAYER_API std::vector<int> getContextRequest(HGLRC context);
WIN32_LAYER_API int getSwapInterval(HWND window);

// While it lives, every call of an OpenGL 1.1 function that the system's library exports is
// written down with the thread that made it. Functions that wglGetProcAddress hands out are not
// heard; whoever wraps them can write their calls down with note(). One log at a time.
class WIN32_LAYER_API GlCallLog {
public:
    struct Call {
        const char* function;
        std::thread::id thread;
    };

    GlCallLog();
    GlCallLog(const GlCallLog&) = delete;
    GlCallLog& operator=(const GlCallLog&) = delete;
    ~GlCallLog();

    // In the order in which they were made.
    std::vector<Call> calls() const;

    static void note(const char* function);
};

// While it lives, the calls that change what Windows shows or holds outside the layer's own state
// are written down with what they were given: ShowWindow with its window and command,
// PostQuitMessage with its exit code, DestroyWindow with its window, ReleaseDC with its window and
// device context. One log at a time.
class WIN32_LAYER_API WindowCallLog {
public:
    struct Call {
        std::string function;
        HWND window = nullptr;
        HDC dc = nullptr;
        int value = 0; // the show command or the exit code
        bool operator==(const Call&) const = default;
    };

    WindowCallLog();
    WindowCallLog(const WindowCallLog&) = delete;
    WindowCallLog& operator=(const WindowCallLog&) = delete;
    ~WindowCallLog();

    // In the order in which they were made.
    std::vector<Call> calls() const;
};

// Takes the place of the debugger that hears OutputDebugStringA.
WIN32_LAYER_API void setDebugger(std::function<void(const char* text)> debugger);

} // namespace win32Layer
