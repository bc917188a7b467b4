/*
 * Carries out the pixel format and WGL calls on EGL, with off-screen pbuffers in place of window
 * surfaces. A caller sets the pixel format of a device context, creates a context for it, makes
 * that current and can then ask for extension functions. Windows and contexts live in State, which
 * the calls hold while they look up and change them, whereas the current context and device
 * context are kept for each thread. Helpers such as createContext() take the lock themselves,
 * while getSurface() and releaseCurrentContext() count on a caller that holds it.
 */
#include "State.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

#include <EGL/eglext.h>

#include <algorithm>
#include <string_view>

using win32Layer::fail;
using win32Layer::State;

namespace {

// Must not be 0, which is what ChoosePixelFormat returns on failure.
constexpr int kPixelFormat = 1;

// The one pixel format: RGBA with 8 bits each, 24 bits of depth and 8 of stencil.
struct Device {
    Device()
    {
        // EGL takes the colour, depth and stencil sizes as minimums, and EGL_NONE ends the list.
        constexpr EGLint kWanted[] = {EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      24,
                                      EGL_STENCIL_SIZE,
                                      8,
                                      EGL_NONE};
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        EGLint count = 0;
        // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as
        // well. ChoosePixelFormat reports an unusable device as a failure.
        isUsable = eglInitialize(display, nullptr, nullptr) &&
                   eglChooseConfig(display, kWanted, &config, 1, &count) && count == 1;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool isUsable = false;
};

const Device& device()
{
    // Set up by the first call. C++ lets other threads wait until a static local is complete, so
    // no lock is needed here.
    static const Device instance;
    return instance;
}

// Other threads cannot see these two, so HGLRC__::isCurrent tells them that a context is taken.
thread_local HGLRC currentContext;
thread_local HDC currentDC;

bool makeEglCurrent(EGLSurface surface, EGLContext context)
{
    // EGL keeps the bound API for each thread and starts with OpenGL ES, so desktop OpenGL is
    // bound before the calls that depend on it.
    return eglBindAPI(EGL_OPENGL_API) &&
           eglMakeCurrent(device().display, surface, surface, context);
}

void releaseCurrentContext()
{
    // The caller must hold a State, because isCurrent is read by other threads. Without a current
    // context there is nothing to do.
    if (!currentContext)
        return;
    makeEglCurrent(EGL_NO_SURFACE, EGL_NO_CONTEXT);
    currentContext->isCurrent = false;
    currentContext = nullptr;
    currentDC = nullptr;
}

EGLContext createEglContext(EGLContext share, const std::vector<EGLint>& attributes)
{
    eglBindAPI(EGL_OPENGL_API);
    // EGL reads the attributes up to EGL_NONE, so the list must already end with it.
    return eglCreateContext(device().display, device().config, share, attributes.data());
}

// `attributes` are pairs of name and value.
void addDebugFlag(std::vector<EGLint>& attributes)
{
    // Runs before EGL_NONE is added, so that the list is still whole pairs. Flags of 2 become 3,
    // as the debug bit is 1; a list without flags gets a new pair at its end.
    for (size_t i = 0; i + 1 < attributes.size(); i += 2)
        if (attributes[i] == EGL_CONTEXT_FLAGS_KHR) {
            attributes[i + 1] |= EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR;
            return;
        }
    attributes.insert(attributes.end(), {EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR});
}

HGLRC createContext(const char* function, HDC dc, HGLRC share, std::vector<EGLint> attributes)
{
    State state;
    const HWND window = state.findWindow(dc);
    // The fault is asked last, so a call with a bad handle does not use one up. A null share is
    // allowed and means no sharing.
    if (!window || (share && !state.findContext(share)) || state.faultStrikes(function))
        return fail<HGLRC>(ERROR_INVALID_HANDLE);
    if (!window->hasPixelFormat)
        return fail<HGLRC>(ERROR_INVALID_PIXEL_FORMAT);

    if (state.debugContexts)
        addDebugFlag(attributes);
    attributes.push_back(EGL_NONE);
    const EGLContext egl = createEglContext(share ? share->egl : EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT)
        return fail<HGLRC>(ERROR_INVALID_OPERATION);
    // A list never moves its elements, so this address stays valid as the handle until
    // wglDeleteContext removes the entry. The attributes are kept with their EGL_NONE, ready for
    // wglShareLists to use again.
    return &state.contexts.emplace_back(HGLRC__{egl, std::move(attributes)});
}

HGLRC createContextAttribs(HDC dc, HGLRC share, const int* attributes)
{
    // The flag and profile bits have the same values in both interfaces.
    const std::map<int, EGLint> eglNames = {
        {WGL_CONTEXT_MAJOR_VERSION_ARB, EGL_CONTEXT_MAJOR_VERSION},
        {WGL_CONTEXT_MINOR_VERSION_ARB, EGL_CONTEXT_MINOR_VERSION},
        {WGL_CONTEXT_FLAGS_ARB, EGL_CONTEXT_FLAGS_KHR},
        {WGL_CONTEXT_PROFILE_MASK_ARB, EGL_CONTEXT_OPENGL_PROFILE_MASK},
    };
    std::vector<EGLint> translated;
    std::vector<int> request;
    // The list must not be null and must end with a 0 in the place of a name. A name missing from
    // the map makes at() throw.
    for (; attributes[0] != 0; attributes += 2) {
        translated.insert(translated.end(), {eglNames.at(attributes[0]), attributes[1]});
        request.insert(request.end(), {attributes[0], attributes[1]});
    }
    const HGLRC context =
        createContext("wglCreateContextAttribsARB", dc, share, std::move(translated));
    // createContext() has given the lock back, but nobody else has been handed the new context
    // yet.
    if (context)
        context->request = std::move(request);
    return context;
}

BOOL setSwapInterval(int interval)
{
    const State state;
    // The interval belongs to the window, not the context. With nothing current, currentDC is
    // null, which matches no window, so the call fails. The value is only stored, for
    // getSwapInterval() to read.
    const HWND window = state.findWindow(currentDC);
    if (!window)
        return fail(ERROR_INVALID_HANDLE);
    window->swapInterval = interval;
    return TRUE;
}

EGLSurface getSurface(HWND window, HGLRC context)
{
    // A first use inserts a null entry, which equals EGL_NO_SURFACE, so the surface is made just
    // then. If EGL fails, the entry stays null and the next call tries again.
    EGLSurface& surface = window->surfaces[context];
    if (surface == EGL_NO_SURFACE) {
        // The surface keeps the size that the window has now, with at least one pixel each way: 0
        // by 600 becomes 1 by 600.
        const EGLint size[] = {EGL_WIDTH, std::max(window->width, 1), EGL_HEIGHT,
                               std::max(window->height, 1), EGL_NONE};
        surface = eglCreatePbufferSurface(device().display, device().config, size);
    }
    return surface;
}

// The context's own extensions come first, then the extra ones.
const GLubyte* GLAPIENTRY getStringi(GLenum name, GLuint index)
{
    static const auto passedOn =
        reinterpret_cast<PFNGLGETSTRINGIPROC>(eglGetProcAddress("glGetStringi"));
    const GLuint ownCount = GLuint(win32Layer::getOwnExtensionCount());
    // With 200 own extensions and one extra, index 200 gives the extra one. Index 201 goes on to
    // the driver, which then raises the OpenGL error for it.
    if (name != GL_EXTENSIONS || index < ownCount)
        return passedOn(name, index);
    const State state;
    if (index - ownCount >= state.extraExtensions.size())
        return passedOn(name, index);
    // The text still belongs to the list, so the pointer holds only until the extra extensions
    // change.
    return reinterpret_cast<const GLubyte*>(state.extraExtensions[index - ownCount].c_str());
}

template <class Function>
PROC toProc(Function* function)
{
    // GCC's warning about casts between function types accepts void (*)() as a step between. The
    // receiver must cast back to the true type before calling.
    return reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(function));
}

} // namespace

void win32Layer::destroySurfaces(HWND window)
{
    // Leaves the destroyed surfaces in the map, so the window itself has to go before the lock
    // does, as in DestroyWindow.
    for (const auto& [context, surface] : window->surfaces)
        eglDestroySurface(device().display, surface);
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    State state;
    const HWND window = state.findWindow(dc);
    if (!window)
        return fail(ERROR_INVALID_HANDLE);
    // Stored before the checks below, so getPixelFormatRequest() also shows a request that then
    // failed.
    if (descriptor)
        window->pixelFormatRequest = *descriptor;
    if (!device().isUsable || state.faultStrikes("ChoosePixelFormat"))
        return fail(ERROR_INVALID_PIXEL_FORMAT);
    return kPixelFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    State state;
    const HWND window = state.findWindow(dc);
    if (!window)
        return fail(ERROR_INVALID_HANDLE);
    if (format != kPixelFormat || state.faultStrikes("SetPixelFormat"))
        return fail(ERROR_INVALID_PIXEL_FORMAT);
    // createContext() and wglMakeCurrent both refuse a window without this mark.
    window->hasPixelFormat = true;
    return TRUE;
}

BOOL SwapBuffers(HDC dc)
{
    {
        // The inner block gives the lock back before the driver is called. The swap is counted
        // whether or not the device context is current.
        const State state;
        const HWND window = state.findWindow(dc);
        if (!window)
            return fail(ERROR_INVALID_HANDLE);
        ++window->swapCount;
    }
    // Nothing is shown, but a swap also sends the frame's commands on their way.
    static const auto flush = eglGetProcAddress("glFlush");
    // glFlush acts on the calling thread's current context, which draws to another window if the
    // device contexts differ.
    if (dc == currentDC)
        flush();
    return TRUE;
}

HGLRC wglCreateContext(HDC dc)
{
    return createContext("wglCreateContext", dc, nullptr, {});
}

BOOL wglDeleteContext(HGLRC context)
{
    const State state;
    if (!state.findContext(context))
        return fail(ERROR_INVALID_HANDLE);
    if (context == currentContext)
        releaseCurrentContext();
    // This thread has released the context by now, so a mark that is still set means that another
    // thread is using it.
    if (context->isCurrent)
        return fail(ERROR_BUSY);

    // The entry must go along with the surface: a later context could get the same address and
    // would find a dead surface under it.
    for (HWND__& window : state.windows)
        if (const auto entry = window.surfaces.extract(context))
            eglDestroySurface(device().display, entry.mapped());
    eglDestroyContext(device().display, context->egl);
    state.contexts.remove_if([context](const HGLRC__& candidate) { return &candidate == context; });
    return TRUE;
}

// EGL fixes sharing when a context is made, so the destination is made anew. That loses nothing:
// WGL too refuses a destination that may hold objects.
BOOL wglShareLists(HGLRC source, HGLRC destination)
{
    State state;
    if (!state.findContext(source) || !state.findContext(destination))
        return fail(ERROR_INVALID_HANDLE);
    // wasCurrent is never reset, so a context that was current just once is refused for good.
    if (destination->wasCurrent || state.faultStrikes("wglShareLists"))
        return fail(ERROR_INVALID_OPERATION);

    // The new context is made first, so a failure leaves the destination as it was. Only the EGL
    // context behind the handle is replaced, and the caller's HGLRC stays valid.
    const EGLContext sharing = createEglContext(source->egl, destination->attributes);
    if (sharing == EGL_NO_CONTEXT)
        return fail(ERROR_INVALID_OPERATION);
    eglDestroyContext(device().display, destination->egl);
    destination->egl = sharing;
    return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
    State state;
    // Comes before the window lookup, so releasing works with any device context, even null, and
    // uses up no fault.
    if (!context) {
        releaseCurrentContext();
        return TRUE;
    }
    const HWND window = state.findWindow(dc);
    if (!window || !state.findContext(context) || state.faultStrikes("wglMakeCurrent"))
        return fail(ERROR_INVALID_HANDLE);
    if (!window->hasPixelFormat)
        return fail(ERROR_INVALID_PIXEL_FORMAT);
    // A context may be current on one thread at a time, but its own thread may make it current
    // again, for instance with another window.
    if (context->isCurrent && context != currentContext)
        return fail(ERROR_BUSY);
    if (!makeEglCurrent(getSurface(window, context), context->egl))
        return fail(ERROR_INVALID_OPERATION);

    // Cleared before the new mark is set, because both may be the same context, which must end up
    // marked. The records change only after EGL has succeeded.
    if (currentContext)
        currentContext->isCurrent = false;
    context->isCurrent = context->wasCurrent = true;
    currentContext = context;
    currentDC = dc;
    return TRUE;
}

HGLRC wglGetCurrentContext()
{
    return currentContext;
}

HDC wglGetCurrentDC()
{
    return currentDC;
}

PROC wglGetProcAddress(const char* name)
{
    // Without a current context the answer is null and no fault is used up. The temporary State
    // ends with the condition, so the lock is free again below.
    if (!currentContext || State().faultStrikes(name))
        return nullptr;
    if (name == std::string_view("wglCreateContextAttribsARB"))
        return toProc(createContextAttribs);
    if (name == std::string_view("wglSwapIntervalEXT"))
        return toProc(setSwapInterval);
    if (name == std::string_view("glGetStringi"))
        return toProc(getStringi);
    return toProc(eglGetProcAddress(name));
}
