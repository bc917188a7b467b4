#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

namespace vornBench {

// What the loops that one would write without the backend share: their own framebuffer on the
// main context, a program of their own and a vertex array over the triangle.
class OwnLoop {
public:
    bool isComplete() const { return m_isComplete; }

    // The picture of the last frame, RGBA8.
    std::vector<uint8_t> read();
    // Leaves nothing of its own bound for the backend's frames drawn at once on this context.
    void unbind();

protected:
    // Needs the context that stays current on the main thread.
    OwnLoop(const char* vertexStage, const char* fragmentStage);

    // Takes the function from the current context; a missing one makes the loop incomplete.
    template <class Function>
    void load(Function& function, const char* name);
    // The backend leaves its own state behind, so all is bound anew for each frame.
    void beginFrame();

    bool m_isComplete = true;
    GLuint m_program = 0;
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

// One program, and for each object a matrix, a colour and a draw.
class PlainLoop : public OwnLoop {
public:
    PlainLoop();

    // The frame of `count` objects, finished.
    void draw(int count, int frame);

private:
    GLint m_transform = -1;
    GLint m_color = -1;

    PFNGLUNIFORMMATRIX4X3FVPROC glUniformMatrix4x3fv = nullptr;
    PFNGLUNIFORM4FVPROC glUniform4fv = nullptr;
};

// The best loop that one can write by hand for lists of objects: one program, every object's
// transform and colour written into one storage buffer each frame, and one instanced draw for each
// list, whose instances find their object through an index that steps once for each instance.
class IdealLoop : public OwnLoop {
public:
    IdealLoop();

    // The frame of `count` objects in `lists` lists of equal length, finished.
    void draw(int count, int lists, int frame);

private:
    // The objects' indices 0, 1, 2, ..., one for each instance.
    void reserveIndices(int count);

    GLuint m_objects = 0;
    GLuint m_indices = 0;
    int m_indexCount = 0;
    // Three rows of the transform and the colour of each object, as the storage buffer has them.
    std::vector<float> m_values;

    PFNGLBUFFERSUBDATAPROC glBufferSubData = nullptr;
    PFNGLBINDBUFFERBASEPROC glBindBufferBase = nullptr;
    PFNGLVERTEXATTRIBIPOINTERPROC glVertexAttribIPointer = nullptr;
    PFNGLVERTEXATTRIBDIVISORPROC glVertexAttribDivisor = nullptr;
    PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC glDrawArraysInstancedBaseInstance = nullptr;
};

} // namespace vornBench
