/*
 * Fills the table of OpenGL entry points from the current context, logs those that are missing and
 * sets up debug messages. A context must be current first, because WGL looks functions up for that
 * context. A missing function does not stop the loading; the caller learns of it from the result.
 */
#include "GlFunctions.h"

#include <vornCore/Log.h>

#include <utility>

namespace vornGfx {
namespace {

constexpr std::pair<GLenum, const char*> kDebugLabels[] = {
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

void onGlDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                      const void*)
{
    // A type that the table lacks is printed without a label.
    for (const auto& [labelled, label] : kDebugLabels)
        if (type == labelled)
            OutputDebugStringA(label);
    OutputDebugStringA(message);
    OutputDebugStringA("\n");
}

template <class Pointer>
bool load(GlFunction<Pointer>& function)
{
    function.pointer = getGlProcAddress<Pointer>(function.name);
    // Cleared on every load, so that after a reload a skipped call is logged once again.
    function.skipWasLogged = false;
    if (!function)
        logMissingGlFunction(function.name);
    return bool(function);
}

const char* getStringOrUnknown(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "Unknown";
}

} // namespace

void logMissingGlFunction(const char* name)
{
    vornBase::LogPost::outputf(1, "Required OpenGL ext not found(%s).", name);
    PRINTMSGF("function %s not found.", name);
}

bool loadGlFunctions()
{
    bool allFound = true;
// The &= does not short-circuit, so the functions after a missing one are still loaded and logged.
#define VORN_GL_FUNCTION(name, Pointer) allFound &= load(name);
#include "GlFunctionList.inc"
#undef VORN_GL_FUNCTION

    PRINTMSGF("OpenGL Renderer : %s", getStringOrUnknown(GL_RENDERER));
    PRINTMSGF("OpenGL Version : %s", getStringOrUnknown(GL_VERSION));
    if (allFound)
        PRINTMSGF("all required gl functions are found.");
    setupGlDebugOutput();
    return allFound;
}

void setupGlDebugOutput()
{
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT))
        return;

    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous messages arrive inside the call that caused them, so a breakpoint in the
    // callback shows the culprit on the stack.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    if (glDebugMessageCallback)
        glDebugMessageCallback(onGlDebugMessage, nullptr);
    // Zero ids with GL_DONT_CARE selects all messages, including the low-severity ones that are
    // off by default.
    if (glDebugMessageControl)
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

} // namespace vornGfx
