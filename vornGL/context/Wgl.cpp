/*
 * Creates the OpenGL contexts and connects them to windows through WGL. The constructor first
 * makes a plain context to reach the creation extension, then creates three contexts that share
 * objects, makes the main one current and loads the function table. The handles are file-wide
 * variables, used by PlatformGL and by the free functions at the end alike. attachWindow must run
 * before makeRenderContextCurrent, and makeCurrent before swapBuffers, because each supplies the
 * device context that the other uses.
 */
#include "Wgl.h"

#include "GlFunctions.h"

#include <vornCore/ErrorState.h>
#include <vornCore/Log.h>

#include <GL/wglext.h>

#include <utility>

namespace vornPlatform {
namespace {

constexpr char kSiteFile[] = "Wgl";

// Each window here gets this one format, because WGL makes a context current only on a device
// context whose pixel format matches.
constexpr PIXELFORMATDESCRIPTOR kPixelFormat = {
    .nSize = sizeof(PIXELFORMATDESCRIPTOR),
    .nVersion = 1,
    .dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    .iPixelType = PFD_TYPE_RGBA,
    .cColorBits = 32,
    .cAlphaBits = 8,
    .cDepthBits = 24,
    .cStencilBits = 8,
    .iLayerType = PFD_MAIN_PLANE,
};

// clang-format off
constexpr int kContextAttributes[] = {
    WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
    WGL_CONTEXT_MINOR_VERSION_ARB, 4,
    WGL_CONTEXT_FLAGS_ARB, 0,
    WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
    0,
};
// clang-format on

// Shift-JIS: "[Warning] The device context that was created is not associated with the window. It
// is discarded and created anew."
constexpr char kForeignDCWarning[] =
    "\x81\x79\x8C\x78\x8D\x90\x81\x7A\x8D\xEC\x90\xAC\x82\xB5\x82\xBD\x83\x66\x83\x6F\x83\x43"
    "\x83\x58\x83\x52\x83\x93\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xAA\x83\x45\x83\x42\x83\x93"
    "\x83\x68\x83\x45\x82\xC9\x8A\xD6\x98\x41\x95\x74\x82\xAF\x82\xE7\x82\xEA\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42\x94\x6A\x8A\xFC\x82\xB5\x82\xC4\x90\x56\x82\xB5\x82\xAD"
    "\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x81\x42";

// A context can be current on only one thread at a time, hence separate ones for the main, second
// and render uses.
HGLRC mainContext;
HGLRC secondContext;
HGLRC renderContext;
HDC secondWindowDC;
HDC renderWindowDC;
HDC swapDC;
HWND currentWindow;
PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB;
std::string glExtensionString;

// Must run before a context is created for the device context or made current on it. Windows lets
// a window's pixel format be set only once.
bool setPixelFormat(HDC dc)
{
    const int format = ChoosePixelFormat(dc, &kPixelFormat);
    if (format == 0) {
        PRINTMSGF("ChoosePixelFormat fail");
        return false;
    }
    if (!SetPixelFormat(dc, format, &kPixelFormat)) {
        PRINTMSGF("SetPixelFormat fail");
        return false;
    }
    return true;
}

// A window that is drawn on keeps its device context in its user data.
HDC getKeptDC(HWND window)
{
    // Null when no device context was kept or releaseWindowDC has cleared it. The window's user
    // data is taken up by this, so its window procedure must not store anything else there.
    return reinterpret_cast<HDC>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

HDC acquireAndKeepDC(HWND window)
{
    const HDC dc = GetDC(window);
    setPixelFormat(dc);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dc));
    return dc;
}

// The window lasts until the process ends.
HDC createHiddenWindowDC()
{
    // Besides being hidden, the window spans x from -256 to -128, left of the primary screen's
    // origin.
    const HWND window =
        createWindowImpl(-256, 0, 128, 128, DefWindowProcA, false, false, true, "vornGLDummy");
    const HDC dc = GetDC(window);
    setPixelFormat(dc);
    ShowWindow(window, SW_HIDE);
    return dc;
}

// WGL hands out its context-creation extension only to a thread that has a context already.
void bootstrapDummyContext()
{
    const HDC dc = createHiddenWindowDC();
    // The context is left current, as the lookup below and glGetString in getContextString both
    // need one.
    wglMakeCurrent(dc, wglCreateContext(dc));
    wglCreateContextAttribsARB =
        vornGfx::getGlProcAddress<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    if (!wglCreateContextAttribsARB)
        PRINTMSGF("Fail to get proc 'wglCreateContextAttribsARB'.");
}

HGLRC createRenderingContext(HDC dc)
{
    // Falls through to the plain call both when the extension is missing and when the driver
    // refuses the requested 4.4 compatibility context.
    if (wglCreateContextAttribsARB)
        if (const HGLRC context = wglCreateContextAttribsARB(dc, nullptr, kContextAttributes))
            return context;

    PRINTMSGF("Use wglCreateContext.");
    const HGLRC context = wglCreateContext(dc);
    if (!context)
        PRINTMSGF("Fail create rendering context.");
    return context;
}

// Needs a current context and a loaded glGetStringi. Each name is followed by a space, the last
// one too.
std::string listExtensions()
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    std::string names;
    for (GLint i = 0; i < count; ++i)
        names.append(reinterpret_cast<const char*>(vornGfx::glGetStringi(GL_EXTENSIONS, i))) += ' ';
    return names;
}

const char* getContextString(GLenum name)
{
    // Lets the renderer and version strings be asked for before the constructor has made the main
    // context.
    if (!mainContext)
        bootstrapDummyContext();
    return reinterpret_cast<const char*>(glGetString(name));
}

void logMakeCurrentFailure(DWORD code)
{
    // The system allocates the text, so the call takes the address of the pointer and LocalFree
    // releases it. Inserts are ignored because no arguments are passed for them.
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    constexpr DWORD kDefaultLanguage = 0x400;

    PRINTMSGF("wglMakeCurrent fail error code %d", int(code));
    char* text = nullptr; // Stays null for the codes of OpenGL drivers, which have no text.
    FormatMessageA(kFlags, nullptr, code, kDefaultLanguage, reinterpret_cast<LPSTR>(&text), 0,
                   nullptr);
    PRINTMSGF("its error message %s", text ? text : "");
    LocalFree(text);
}

} // namespace

PlatformGL::PlatformGL()
{
    bootstrapDummyContext();
    const HDC firstWindowDC = createHiddenWindowDC();
    secondWindowDC = createHiddenWindowDC();

    mainContext = createRenderingContext(firstWindowDC);
    secondContext = createRenderingContext(firstWindowDC);
    renderContext = createRenderingContext(firstWindowDC);
    // Sharing is set up right after creation, while the contexts hold no objects of their own; WGL
    // may refuse it later.
    for (const HGLRC context : {secondContext, renderContext})
        if (!wglShareLists(mainContext, context))
            PRINTMSGF("Fail share list.");

    // Replaces the bootstrap context on this thread; loading the functions below relies on it.
    if (!wglMakeCurrent(firstWindowDC, mainContext))
        PRINTMSGF("Fail 'makecurrent'.");
    if (!wglGetCurrentContext() || !wglGetCurrentDC())
        PRINTERRORF("[ASSERT] %s(%d) %s %s", kSiteFile, 342,
                    "(wglGetCurrentContext() && wglGetCurrentDC())", "Fail initialize Opengl.\n");

    // The extensions are listed only when the whole table was found, since the listing itself
    // calls glGetStringi through it.
    glExtensionString = vornGfx::loadGlFunctions() ? listExtensions() : "";
}

PlatformGL::~PlatformGL()
{
    PostQuitMessage(0);
    DestroyWindow(getWindowHandleImpl());
    // Each handle is nulled as its context goes, so that getContextString can tell from
    // mainContext that there is none.
    for (HGLRC* context : {&mainContext, &secondContext, &renderContext})
        wglDeleteContext(std::exchange(*context, nullptr));
    renderWindowDC = swapDC = nullptr;
    currentWindow = nullptr;
}

void PlatformGL::drawVr()
{
    vornVr::Draw();
}

void PlatformGL::setVSync(bool on)
{
    if (!hasExtension("WGL_EXT_swap_control"))
        return;
    // The interval applies to the window of the current context, so one must be current. An
    // interval of 1 waits for a vertical blank at each swap, and 0 does not wait.
    if (const auto setSwapInterval =
            vornGfx::getGlProcAddress<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT"))
        setSwapInterval(on ? 1 : 0);
}

void PlatformGL::setFullScreen(bool on)
{
    fullScreenModeImpl(on);
}

const char* PlatformGL::getRendererString()
{
    return getContextString(GL_RENDERER);
}

const char* PlatformGL::getVersionString()
{
    return getContextString(GL_VERSION);
}

bool PlatformGL::hasExtension(const char* name) const
{
    return glExtensionString.find(name) != std::string::npos;
}

WindowHandle PlatformGL::createAppWindow(int x, int y, int width, int height, WindowProc proc,
                                         bool visible, bool resizable, bool borderless)
{
    return createWindowImpl(x, y, width, height, proc, visible, resizable, borderless,
                            "vornAppWindow");
}

intptr_t PlatformGL::windowProc(WindowHandle window, unsigned message, uintptr_t wParam,
                                intptr_t lParam)
{
    return vornWindowProc(window, message, wParam, lParam);
}

void PlatformGL::attachWindow(WindowHandle window)
{
    // Keeps the device context in the window as well, so a later makeCurrent on the same window
    // finds it and does not acquire another.
    renderWindowDC = acquireAndKeepDC(window);
    setGameWindowImpl(window);
}

void PlatformGL::makeCurrent(WindowHandle window)
{
    currentWindow = window;
    HDC dc = getKeptDC(window);
    // The kept handle may belong to another window; drawing through it would go to the wrong
    // place.
    if (dc && WindowFromDC(dc) != window) {
        vornGfx::setGfxErrorState("OpenGL Context Error", kSiteFile, 243, -1);
        PRINTMSGF("%s", kForeignDCWarning);
        // The exchange leaves dc null, which makes the next step acquire a fresh one.
        ReleaseDC(window, std::exchange(dc, nullptr));
    }

    swapDC = dc ? dc : acquireAndKeepDC(window);
    if (!wglMakeCurrent(swapDC, mainContext))
        if (const DWORD code = GetLastError())
            logMakeCurrentFailure(code);
}

WindowHandle PlatformGL::getCurrentWindow() const
{
    return currentWindow;
}

WindowSize PlatformGL::getClientSize() const
{
    RECT area = {};
    GetClientRect(currentWindow, &area);
    // The left and top of a client rectangle are always 0, so right and bottom are the width and
    // height. Without a valid window both stay 0.
    return {area.right, area.bottom};
}

void PlatformGL::releaseWindowDC(WindowHandle window)
{
    if (const HDC dc = getKeptDC(window)) {
        ReleaseDC(window, dc);
        // Cleared so that the next makeCurrent acquires a new device context and does not reuse
        // the released one.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    }
}

void PlatformGL::swapBuffers()
{
    if (!SwapBuffers(swapDC))
        vornGfx::setGfxErrorState("OpenGL Swap Error", kSiteFile, 197, -1);
}

// Uses a hidden window of its own, so this context never competes for the window that is drawn on.
// It becomes current on the calling thread.
bool makeSecondContextCurrent()
{
    return wglMakeCurrent(secondWindowDC, secondContext);
}

// Call it on the thread that is to render, after attachWindow has set renderWindowDC.
bool makeRenderContextCurrent()
{
    return wglMakeCurrent(renderWindowDC, renderContext);
}

void swapRenderWindow()
{
    // Presents the attached window, whichever window makeCurrent chose last for swapBuffers.
    SwapBuffers(renderWindowDC);
}

} // namespace vornPlatform
