#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

namespace vornBench {

// What one would write without the backend: one program, and for each object a matrix, a colour
// and a draw, into a framebuffer of its own on the main context.
class PlainLoop {
public:
    // Needs the context that stays current on the main thread.
    PlainLoop();

    bool isComplete() const { return m_isComplete; }

    // The frame of `count` objects, finished. The backend leaves its own state behind, so all is
    // bound anew.
    void draw(int count, int frame);
    // The picture of the last frame, RGBA8.
    std::vector<uint8_t> read();
    // Leaves nothing of its own bound for the backend's frames drawn at once on this context.
    void unbind();

private:
    // Takes the function from the current context; a missing one makes the loop incomplete.
    template <class Function>
    void load(Function& function, const char* name);

    bool m_isComplete = true;
    GLuint m_program = 0;
    GLint m_transform = -1;
    GLint m_color = -1;
    GLuint m_vertexArray = 0;
    GLuint m_framebuffer = 0;

    PFNGLCREATESHADERPROC glCreateShader = nullptr;
    PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
    PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
    PFNGLATTACHSHADERPROC glAttachShader = nullptr;
    PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
    PFNGLDELETESHADERPROC glDeleteShader = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation = nullptr;
    PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
    PFNGLUNIFORMMATRIX4X3FVPROC glUniformMatrix4x3fv = nullptr;
    PFNGLUNIFORM4FVPROC glUniform4fv = nullptr;
    PFNGLGENBUFFERSPROC glGenBuffers = nullptr;
    PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
    PFNGLBUFFERDATAPROC glBufferData = nullptr;
    PFNGLGENVERTEXARRAYSPROC glGenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC glBindVertexArray = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer = nullptr;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
};

} // namespace vornBench
