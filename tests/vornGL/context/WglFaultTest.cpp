// Faults that only the Win32 layer can make happen.
#include "vornGL/BackendFixture.h"

#include "context/GlFunctions.h"
#include "context/Wgl.h"
#include "dllmain.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/GameView.h>

#include <Win32Layer.h>

#include <GL/wglext.h>

#include <thread>

namespace vornPlatform {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using vornBase::LogChannel;
using vornTest::countOf;

using ContextFaults = vornTest::BackendTest;

TEST_F(ContextFaults, AMissingEntryPointIsLoggedAndCallsThroughItAreSkipped)
{
    // The fault is set before the start because entry points are looked up during
    // vornPlatformInitialize, and it stays in force for the skipped calls further down.
    const win32Layer::Fault missing("glCopyNamedBufferSubData");
    vornPlatformInitialize();

    constexpr char kPost[] = "Required OpenGL ext not found(glCopyNamedBufferSubData).";
    constexpr char kMessage[] = "function glCopyNamedBufferSubData not found.";
    EXPECT_THAT(takeLog(LogChannel::Post), ElementsAre(kPost));
    const std::vector<std::string> log = takeLog();
    // takeLog hands over the lines gathered so far and empties the channel, so the log is kept in
    // a variable for the several checks that follow.
    EXPECT_EQ(countOf(log, kMessage), 1u);
    EXPECT_THAT(log, Not(Contains("all required gl functions are found.")));
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    EXPECT_THAT(log, Contains(std::string("OpenGL Renderer : ") + text(GL_RENDERER)));
    EXPECT_THAT(log, Contains(std::string("OpenGL Version : ") + text(GL_VERSION)));
    EXPECT_FALSE(platform().hasExtension("GL_ARB_direct_state_access"));
    // hasExtension looks for plain text inside the list, and every GL extension name starts with
    // "G". Even this one letter is not found, so the list was left empty, not just short of one
    // name.
    EXPECT_FALSE(platform().hasExtension("G"));
    // The entry point tests as false when it was not found, yet it can still be called, as the
    // loop below does.
    EXPECT_FALSE(vornGfx::glCopyNamedBufferSubData);

    // The first skipped call says so; the ones after it are silent.
    for (int call = 0; call < 3; ++call)
        vornGfx::glCopyNamedBufferSubData(1, 2, 0, 0, 16);
    // Three calls give one line on each channel. The lines from the start were taken above, so
    // these come from the first skipped call alone.
    EXPECT_THAT(takeLog(LogChannel::Post), ElementsAre(kPost));
    EXPECT_THAT(takeLog(), ElementsAre(kMessage));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ContextFaults, WithoutAnyUsableOpenGlTheExportLogsAndReturns)
{
    // No pixel format means no context of either kind.
    const win32Layer::Fault noOpenGl("ChoosePixelFormat");
    vornPlatformInitialize();

    // Both singletons exist even though no context could be made, so callers can still reach them
    // after a failed start.
    ASSERT_NE(Platform::getInstance(), nullptr);
    ASSERT_NE(vornGfx::GfxDriver::getInstance(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    const std::vector<std::string> log = takeLog();
    // The counts follow the three contexts: three pixel formats and three creations fail, but
    // sharing fails twice, since the first context has nothing to share with.
    EXPECT_EQ(countOf(log, "ChoosePixelFormat fail"), 3u);
    EXPECT_EQ(countOf(log, "Fail to get proc 'wglCreateContextAttribsARB'."), 1u);
    EXPECT_EQ(countOf(log, "Fail create rendering context."), 3u);
    EXPECT_EQ(countOf(log, "Fail share list."), 2u);
    EXPECT_EQ(countOf(log, "function glBlendEquation not found."), 1u);
    EXPECT_EQ(countOf(log, "function glTextureSubImage2D not found."), 1u);
    EXPECT_EQ(countOf(log, "OpenGL Renderer : Unknown"), 1u);
    EXPECT_EQ(countOf(log, "OpenGL Version : Unknown"), 1u);
    EXPECT_EQ(takeLog(LogChannel::Post).size(), 92u);
    // The whole failed start raises one assertion, not one for each context.
    EXPECT_THAT(takeLog(LogChannel::Assertion),
                ElementsAre(AllOf(HasSubstr("Wgl"), HasSubstr("342"),
                                  HasSubstr("Fail initialize Opengl."))));

    EXPECT_FALSE(platform().hasExtension("GL_ARB_shader_storage_buffer_object"));
    // The renderer string stays null here. "Unknown" in the log above is a substitute for
    // printing, so users of this getter must handle null.
    EXPECT_EQ(platform().getRendererString(), nullptr);
}

// A refused pixel format and a refused first make-current are logged, and the start goes on.
TEST_F(ContextFaults, RefusalsOfThePixelFormatAndOfTheFirstMakeCurrentAreLogged)
{
    // One refused function, the line it leaves in the log, and how often that line is expected.
    struct Refusal {
        const char* function;
        const char* line;
        size_t count; // one for each hidden window, or the one make-current
    };
    for (const auto& [function, line, count] :
         {Refusal{"SetPixelFormat", "SetPixelFormat fail", 3},
          Refusal{"wglMakeCurrent", "Fail 'makecurrent'.", 1}}) {
        {
            // The inner scope ends the fault right after the start, so the log checks and the
            // deletions below run without it.
            const win32Layer::Fault refused(function);
            vornPlatformInitialize();
        }
        EXPECT_EQ(countOf(takeLog(), line), count) << function;
        // Lines left on the other two channels are dropped so that they don't carry over into the
        // next round.
        takeLog(LogChannel::Post);
        takeLog(LogChannel::Assertion);
        // Each round starts the platform anew within one test, so both singletons of this round
        // have to go first.
        delete vornGfx::GfxDriver::getInstance();
        delete Platform::getInstance();
    }
}

TEST_F(ContextFaults, WithoutTheContextCreationExtensionTheContextsAreLegacyAndStillShare)
{
    const win32Layer::Fault noExtension("wglCreateContextAttribsARB");
    vornPlatformInitialize();

    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(countOf(log, "Fail to get proc 'wglCreateContextAttribsARB'."), 1u);
    // One line for each of the three contexts: the main one, the second one and the render one.
    EXPECT_EQ(countOf(log, "Use wglCreateContext."), 3u);
    EXPECT_THAT(log, Not(Contains("Fail share list.")));
    EXPECT_THAT(log, Contains("all required gl functions are found."));

    const GLuint texture = vornTest::makeFinishedTexture();
    // The missing "Fail share list." line alone would not prove sharing, so a second thread reads
    // back the pixels of a texture made in the main context. The texture is deleted after that
    // look.
    const vornTest::Sighting second = vornTest::lookFromThread(makeSecondContextCurrent, texture);
    glDeleteTextures(1, &texture);
    EXPECT_THAT(second.pixels, testing::ElementsAreArray(vornTest::kTexturePixels));
}

TEST_F(ContextFaults, VSyncNeedsTheSwapControlExtensionInTheContextsList)
{
    vornPlatformInitialize();
    // The test means something only where the list lacks the name, so it stops here otherwise.
    ASSERT_FALSE(platform().hasExtension("WGL_EXT_swap_control"));
    const HWND window = createWindow();
    platform().makeCurrent(window);
    const int interval = win32Layer::getSwapInterval(window);

    // This asks for the opposite of the present state: with interval 1 it passes false, with 0 it
    // passes true. A call that took effect would change the interval, so an unchanged value shows
    // that it was ignored.
    platform().setVSync(interval == 0);
    EXPECT_EQ(win32Layer::getSwapInterval(window), interval);
}

TEST_F(ContextFaults, VSyncSetsTheSwapIntervalWhereTheContextsListNamesSwapControl)
{
    // The extra name has to be there before the start for the platform's list to contain it.
    const win32Layer::ExtraExtension swapControl("WGL_EXT_swap_control");
    vornPlatformInitialize();
    ASSERT_TRUE(platform().hasExtension("WGL_EXT_swap_control"));
    const HWND window = createWindow();
    platform().makeCurrent(window);

    // Off, on, off covers both directions of the change, whatever the interval was at first.
    for (const bool on : {false, true, false}) {
        platform().setVSync(on);
        EXPECT_EQ(win32Layer::getSwapInterval(window), on ? 1 : 0) << on;
    }
}

// The hidden windows and the game window all ask for the one format that the contexts are made
// for; the host's draws into the window need its depth and stencil bits.
TEST_F(ContextFaults, TheGameWindowAsksForDoubleBufferedRgbaWithDepthAndStencil)
{
    vornPlatformInitialize();
    const HWND window = createWindow();
    platform().attachWindow(window);

    // This compares what was asked for, not the format that the system picked, which may offer
    // more bits than the request.
    const PIXELFORMATDESCRIPTOR asked = win32Layer::getPixelFormatRequest(window);
    EXPECT_EQ(asked.nSize, sizeof(PIXELFORMATDESCRIPTOR));
    EXPECT_EQ(asked.nVersion, 1);
    EXPECT_EQ(asked.dwFlags, DWORD(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
    EXPECT_EQ(asked.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(asked.cColorBits, 32);
    EXPECT_EQ(asked.cAlphaBits, 8);
    EXPECT_EQ(asked.cDepthBits, 24);
    EXPECT_EQ(asked.cStencilBits, 8);
    EXPECT_EQ(asked.iLayerType, PFD_MAIN_PLANE);
}

// All three contexts ask for the one version and profile whose functions the drivers call.
TEST_F(ContextFaults, EveryContextAsksForOpenGl44CompatibilityWithoutFlags)
{
    vornPlatformInitialize();
    platform().attachWindow(createWindow());
    // The main context is current on this thread after the start, so it is read here. The other
    // two are read on threads of their own.
    std::vector<HGLRC> contexts = {wglGetCurrentContext()};
    // Each thread is joined before the next one starts, so the appends to contexts don't overlap
    // and need no lock.
    for (const auto makeCurrent : {makeSecondContextCurrent, makeRenderContextCurrent})
        std::thread([&] {
            EXPECT_TRUE(makeCurrent());
            contexts.push_back(wglGetCurrentContext());
            // A context can be current on one thread at a time, so it is let go before its thread
            // ends.
            wglMakeCurrent(nullptr, nullptr);
        }).join();

    // Names and values alternate, and the whole list is compared in order. An added, dropped or
    // moved attribute fails the test, even if the resulting context would be the same.
    const std::vector<int> expected = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
        WGL_CONTEXT_MINOR_VERSION_ARB, 4,
        WGL_CONTEXT_FLAGS_ARB,         0,
        WGL_CONTEXT_PROFILE_MASK_ARB,  WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB};
    for (const HGLRC context : contexts)
        EXPECT_EQ(win32Layer::getContextRequest(context), expected);
}

TEST_F(ContextFaults, AFailedMakeCurrentLogsTheCodeAndItsText)
{
    vornPlatformInitialize();
    const HWND window = createWindow();
    const HGLRC mainContext = wglGetCurrentContext();
    // The lines of the start are dropped, so that the check below can demand exactly the two lines
    // of the failure.
    takeLog();
    {
        const win32Layer::Fault refused("wglMakeCurrent", 1);
        platform().makeCurrent(window);
    }
    EXPECT_THAT(takeLog(), ElementsAre("wglMakeCurrent fail error code 6",
                                       "its error message Invalid handle."));
    // A refused make-current leaves the earlier binding in place: still the main context, and not
    // on the new window's device context.
    EXPECT_EQ(wglGetCurrentContext(), mainContext);
    EXPECT_NE(wglGetCurrentDC(), GetDC(window));
}

// Some drivers hand out debug contexts unasked; their messages go to the debugger, each labelled
// with its type.
TEST_F(ContextFaults, ADebugContextSendsItsMessagesToTheDebuggerWithTheirType)
{
    // Debug output is set up as the contexts are made, so this has to precede the start.
    const win32Layer::DebugContexts debugContexts;
    std::vector<std::string> heard;
    win32Layer::setDebugger([&heard](const char* text) { heard.emplace_back(text); });
    vornPlatformInitialize();
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
    // Synchronous output delivers a message before the GL call that caused it returns. The checks
    // below rely on this when they read heard straight after a call.
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));

    heard.clear();
    // GL_RGBA is a pixel format, not something that can be enabled, so this reliably raises
    // GL_INVALID_ENUM.
    glEnable(GL_RGBA);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    // One message reaches the debugger as three strings: the label, the text and a line break.
    EXPECT_THAT(heard, ElementsAre("Type: Error", HasSubstr("GL_INVALID_ENUM"), "\n"));

    // opengl32 exports only the old core functions, so this newer one is fetched at run time, with
    // the context current.
    const auto insert =
        vornGfx::getGlProcAddress<PFNGLDEBUGMESSAGEINSERTPROC>("glDebugMessageInsert");
    ASSERT_NE(insert, nullptr);
    const std::pair<GLenum, const char*> kLabels[] = {
        {GL_DEBUG_TYPE_ERROR, "Type: Error"},
        {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "Type: Deprecated Behaviour"},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "Type: Undefined Behaviour"},
        {GL_DEBUG_TYPE_PORTABILITY, "Type: Portability"},
        {GL_DEBUG_TYPE_PERFORMANCE, "Type: Performance"},
        {GL_DEBUG_TYPE_OTHER, "Type: Other"},
        {GL_DEBUG_TYPE_MARKER, "Type: Marker"},
        {GL_DEBUG_TYPE_PUSH_GROUP, "Type: Push Group"},
        {GL_DEBUG_TYPE_POP_GROUP, "Type: Pop Group"},
    };
    for (const auto& [type, label] : kLabels) {
        heard.clear();
        // A length of -1 tells GL that the text ends with a null character. The notification
        // severity shows that even the mildest messages are passed on.
        insert(GL_DEBUG_SOURCE_APPLICATION, type, 1, GL_DEBUG_SEVERITY_NOTIFICATION, -1, "frame 1");
        EXPECT_THAT(heard, ElementsAre(label, "frame 1", "\n")) << label;
    }
    // The hook holds a reference to heard, which ends with this test.
    win32Layer::setDebugger(nullptr);
}

// How the calling thread's context hands on its debug messages.
struct DebugLook {
    // Stays null if the look never ran or the context has no callback, so a look that was skipped
    // can't match the main context's.
    void* callback = nullptr;
    bool isSynchronous = false;
};

// Reads the state of whichever context is current on the calling thread, so it has to run on the
// thread whose context is in question.
DebugLook lookAtDebugOutput()
{
    DebugLook look;
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &look.callback);
    // Both switches must be on: output that is enabled but not synchronous gives false.
    look.isSynchronous = glIsEnabled(GL_DEBUG_OUTPUT) && glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    return look;
}

// What the contexts of the loading and the render thread say goes to the debugger too, as the main
// context's does.
TEST_F(ContextFaults, TheContextsOfTheLoadingAndTheRenderThreadSendTheirMessagesToTheDebugger)
{
    const win32Layer::DebugContexts debugContexts;
    vornPlatformInitialize();
    const DebugLook main = lookAtDebugOutput();
    // With a null callback here, the comparisons at the end would pass for contexts that have none
    // either.
    ASSERT_NE(main.callback, nullptr);

    DebugLook loading;
    std::thread([&] {
        vornGfx::GfxDriver::getInstance()->makeSharedContextCurrent();
        // Written on the other thread and read here after the join, so no lock is needed.
        loading = lookAtDebugOutput();
        wglMakeCurrent(nullptr, nullptr);
    }).join();

    // This setting is static and outlives the test, so it is switched on before the driver starts
    // and off again once the driver is finalized.
    vornGfx::GameViewStatics::setAsyncRendering(true);
    platform().attachWindow(createWindow());
    driver().initialize();
    driver().startup();
    DebugLook render;
    vornGfx::GameViewDrawCommandBuffer commands;
    // The function travels in the frame's command buffer and so runs where the frame is drawn. It
    // captures nothing and gets the address of render as its first argument, so render has to
    // outlive the frame.
    commands.add<vornGfx::FunctionCommand>({[](void* look, const vornGfx::Rect*, void*) {
                                                *static_cast<DebugLook*>(look) =
                                                    lookAtDebugOutput();
                                            },
                                            &render});
    vornGfx::GameView view(4, 4);
    view.submitFrame(commands);
    view.submitFrame({});
    driver().shutdown();
    driver().finalize();
    vornGfx::GameViewStatics::setAsyncRendering(false);

    // The looks are compared after the driver has been shut down and finalized, when the submitted
    // frames are behind it.
    for (const DebugLook& look : {loading, render}) {
        EXPECT_EQ(look.callback, main.callback);
        EXPECT_TRUE(look.isSynchronous);
    }
}

} // namespace
} // namespace vornPlatform
