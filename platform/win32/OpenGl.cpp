// The OpenGL 1.1 functions that the project calls, passed on to the system's library, so that a
// GlCallLog can hear them.
#include "State.h"

#include <Win32Layer.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <mutex>

namespace {

// Read without the lock, so that OpenGL calls do not contend for the mutex while nobody is
// listening.
std::atomic<bool> isLogging;
std::mutex logMutex;
// One list for the whole process, guarded by logMutex. A new GlCallLog empties it, and the end of
// any GlCallLog stops the recording.
std::vector<win32Layer::GlCallLog::Call> loggedCalls;

// The library's own function, which the definitions below hide from the callers. EGL hands out
// every OpenGL function, not only the extensions.
template <class Function>
Function* next(const char* name)
{
    // Looked up by name at run time because a direct call would come back to the definition in
    // this file and recurse without end.
    return reinterpret_cast<Function*>(eglGetProcAddress(name));
}

} // namespace

namespace win32Layer {

GlCallLog::GlCallLog()
{
    const std::lock_guard lock(logMutex);
    loggedCalls.clear();
    // Switched on only after the list is empty and while the lock is held, so the first call noted
    // cannot be cleared away with the old ones.
    isLogging = true;
}

GlCallLog::~GlCallLog()
{
    // Off before the list is cleared, so that new calls stop arriving. A thread that has already
    // passed the check in note() may still append one entry afterwards; the next constructor
    // clears it.
    isLogging = false;
    const std::lock_guard lock(logMutex);
    loggedCalls.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// recording.
std::vector<GlCallLog::Call> GlCallLog::calls() const
{
    const std::lock_guard lock(logMutex);
    return loggedCalls;
}

void GlCallLog::note(const char* function)
{
    // Relaxed order is enough, since the flag only decides whether to record; the mutex orders the
    // access to the list itself.
    if (!isLogging.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(logMutex);
    // The thread is kept with the name, so a reader of the log can tell which thread made each
    // call.
    loggedCalls.push_back({function, std::this_thread::get_id()});
}

// The library's own count of extensions, without the extra ones. It goes straight to the library's
// function, so it neither passes through the glGetIntegerv below nor leaves an entry in the log.
int getOwnExtensionCount()
{
    static const auto passedOn = next<void GLAPIENTRY(GLenum, GLint*)>("glGetIntegerv");
    // An OpenGL query that fails writes nothing, so the result is then 0.
    GLint count = 0;
    passedOn(GL_NUM_EXTENSIONS, &count);
    return count;
}

} // namespace win32Layer

// The count of extensions takes in the extra ones, and a limit set by a test stands in for the
// library's.
extern "C" WIN32_LAYER_API void GLAPIENTRY glGetIntegerv(GLenum name, GLint* values)
{
    // Looked up once, on the first call; the language makes the initialisation of a local static
    // safe between threads.
    static const auto passedOn = next<void GLAPIENTRY(GLenum, GLint*)>("glGetIntegerv");
    win32Layer::GlCallLog::note("glGetIntegerv");
    // The library answers first, because the steps below add to its value or replace it. If it
    // counts 200 extensions and there are 3 extra ones, the caller gets 203.
    passedOn(name, values);
    const win32Layer::State state;
    if (name == GL_NUM_EXTENSIONS)
        *values += GLint(state.extraExtensions.size());
    // Comes last, so a limit set for a name wins over everything before it, even the sum for
    // GL_NUM_EXTENSIONS. Only the first integer is replaced; a name without a limit keeps its
    // value.
    if (const auto limit = state.integerLimits.find(name); limit != state.integerLimits.end())
        *values = limit->second;
}

// clang-format off
#define PASS_ON(Result, name, parameters, arguments)                                              \
    extern "C" WIN32_LAYER_API Result GLAPIENTRY name parameters                                  \
    {                                                                                             \
        static const auto passedOn = next<Result GLAPIENTRY parameters>(#name);                  \
        win32Layer::GlCallLog::note(#name);                                                       \
        return passedOn arguments;                                                                \
    }

// Each entry gives the result type, the name, the parameter list and the same parameters as call
// arguments. The name serves both the lookup and the log, so the two cannot differ. For
// glClear(mask), the first call finds the library's function, and every call notes "glClear" and
// then hands on the mask. Noting comes before the call, so a call that OpenGL rejects is in the
// log too. The signatures must match those in gl.h, which declares the same functions.
// glGetIntegerv is written out above because it alters the result.
PASS_ON(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
PASS_ON(void, glClear, (GLbitfield mask), (mask))
PASS_ON(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
PASS_ON(void, glClearStencil, (GLint s), (s))
PASS_ON(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
PASS_ON(void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x,
        GLint y, GLsizei width, GLsizei height, GLint border),
        (target, level, internalFormat, x, y, width, height, border))
PASS_ON(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xOffset, GLint yOffset,
        GLint x, GLint y, GLsizei width, GLsizei height),
        (target, level, xOffset, yOffset, x, y, width, height))
PASS_ON(void, glCullFace, (GLenum mode), (mode))
PASS_ON(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
PASS_ON(void, glDepthFunc, (GLenum function), (function))
PASS_ON(void, glDepthMask, (GLboolean flag), (flag))
PASS_ON(void, glDisable, (GLenum capability), (capability))
PASS_ON(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
PASS_ON(void, glDrawBuffer, (GLenum mode), (mode))
PASS_ON(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),
        (mode, count, type, indices))
PASS_ON(void, glEnable, (GLenum capability), (capability))
PASS_ON(void, glFlush, (), ())
PASS_ON(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
PASS_ON(void, glGetBooleanv, (GLenum name, GLboolean* values), (name, values))
PASS_ON(GLenum, glGetError, (), ())
PASS_ON(void, glGetFloatv, (GLenum name, GLfloat* values), (name, values))
PASS_ON(const GLubyte*, glGetString, (GLenum name), (name))
PASS_ON(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type,
        GLvoid* pixels), (target, level, format, type, pixels))
PASS_ON(GLboolean, glIsEnabled, (GLenum capability), (capability))
PASS_ON(void, glLineWidth, (GLfloat width), (width))
PASS_ON(void, glPixelStorei, (GLenum name, GLint value), (name, value))
PASS_ON(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))
PASS_ON(void, glReadBuffer, (GLenum mode), (mode))
PASS_ON(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
        GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels))
PASS_ON(void, glStencilFunc, (GLenum function, GLint reference, GLuint mask),
        (function, reference, mask))
PASS_ON(void, glStencilMask, (GLuint mask), (mask))
PASS_ON(void, glStencilOp, (GLenum fail, GLenum depthFail, GLenum pass), (fail, depthFail, pass))
PASS_ON(void, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width,
        GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels),
        (target, level, internalFormat, width, height, border, format, type, pixels))
PASS_ON(void, glTexParameterf, (GLenum target, GLenum name, GLfloat value), (target, name, value))
PASS_ON(void, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))
PASS_ON(void, glTexSubImage2D, (GLenum target, GLint level, GLint x, GLint y, GLsizei width,
        GLsizei height, GLenum format, GLenum type, const GLvoid* pixels),
        (target, level, x, y, width, height, format, type, pixels))
PASS_ON(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
// clang-format on
