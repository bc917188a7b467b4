#pragma once

#include <windows.h>

#include <EGL/egl.h>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Every window has one device context of its own, which lives as long as it does.
struct HDC__ {};

struct HWND__ {
    HDC__ dc;
    int width = 0;
    int height = 0;
    std::map<int, LONG_PTR> longs;
    bool hasPixelFormat = false;
    PIXELFORMATDESCRIPTOR pixelFormatRequest = {};
    int swapCount = 0;
    int swapInterval = 1;
    // EGL lets only one thread draw on a surface, so each context gets its own.
    std::map<HGLRC, EGLSurface> surfaces;
};

struct HGLRC__ {
    EGLContext egl = EGL_NO_CONTEXT;
    std::vector<EGLint> attributes;
    // What wglCreateContextAttribsARB was given, without its closing 0.
    std::vector<int> request;
    bool wasCurrent = false;
    bool isCurrent = false;
};

namespace win32Layer {

// The layer's objects, locked for as long as this lives. A handle is the address of its object.
class State {
public:
    State();

    HWND findWindow(HWND window) const;
    HWND findWindow(HDC dc) const;
    HGLRC findContext(HGLRC context) const;
    // Uses up one failure, if the function is to fail.
    bool faultStrikes(const std::string& function);

    std::list<HWND__>& windows;
    std::list<HGLRC__>& contexts;
    std::map<std::string, int>& faults;
    bool& debugContexts;
    std::vector<std::string>& extraExtensions;
    std::map<unsigned, int>& integerLimits;

private:
    struct Shared;
    explicit State(Shared& shared);

    std::lock_guard<std::mutex> m_lock;
};

// Sets the last error and gives the failure value of any call: FALSE, 0 or null.
template <class Result = BOOL>
Result fail(DWORD code)
{
    SetLastError(code);
    return {};
}

void destroySurfaces(HWND window);

// The extensions of the current context, without the extra ones.
int getOwnExtensionCount();

} // namespace win32Layer
