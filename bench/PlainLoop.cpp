/*
 * Draws the moving triangles in two hand-written ways on the current OpenGL context: with uniforms
 * and a draw for each object, or with one storage buffer and an instanced draw for each list. The
 * shared constructor loads the functions and builds the program, vertex array and framebuffer;
 * each derived constructor then adds what its own way needs. All of them report through
 * m_isComplete, which has to be true before a frame is drawn. A frame is beginFrame, the draws and
 * glFinish; read can then fetch its pixels, and unbind releases the context for other drawing.
 */
#include "PlainLoop.h"

#include "Objects.h"

#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

namespace vornBench {
namespace {

using vornGfx::Color;
using vornMath::Matrix34;

constexpr const char* kPlainVertexStage = R"glsl(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4x3 transform;
void main() { gl_Position = vec4(transform * vec4(position, 1.0), 1.0); }
)glsl";
constexpr const char* kPlainFragmentStage = R"glsl(#version 330 core
uniform vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)glsl";

// The index comes in as an attribute because gl_InstanceID starts at 0 in every draw, whereas an
// instanced attribute also starts from the draw's base instance. Under std430 an Object is four
// vec4, 64 bytes, which must match kObjectFloats and the order in which IdealLoop::draw writes the
// values.
constexpr const char* kIdealVertexStage = R"glsl(#version 430 core
layout(location = 0) in vec3 position;
layout(location = 1) in uint object;
struct Object { vec4 rows[3]; vec4 color; };
layout(std430, binding = 0) readonly buffer Objects { Object objects[]; };
flat out vec4 color;
void main()
{
    const vec4 point = vec4(position, 1.0);
    const Object o = objects[object];
    gl_Position = vec4(dot(o.rows[0], point), dot(o.rows[1], point), dot(o.rows[2], point), 1.0);
    color = o.color;
}
)glsl";
constexpr const char* kIdealFragmentStage = R"glsl(#version 430 core
flat in vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)glsl";

// The floats of one object in the ideal loop's storage buffer.
constexpr size_t kObjectFloats = 16;

} // namespace

// Goes on after a missing function, so one run names each that is missing. It only ever clears
// m_isComplete, so a later success can't hide an earlier failure.
template <class Function>
void OwnLoop::load(Function& function, const char* name)
{
    // The step through a plain function type tells the compiler that the cast is meant.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
    if (!function) {
        std::fprintf(stderr, "vornBench: OpenGL lacks %s\n", name);
        m_isComplete = false;
    }
}

OwnLoop::OwnLoop(const char* vertexStage, const char* fragmentStage)
{
    load(glCreateShader, "glCreateShader");
    load(glShaderSource, "glShaderSource");
    load(glCompileShader, "glCompileShader");
    load(glCreateProgram, "glCreateProgram");
    load(glAttachShader, "glAttachShader");
    load(glLinkProgram, "glLinkProgram");
    load(glGetProgramiv, "glGetProgramiv");
    load(glDeleteShader, "glDeleteShader");
    load(glGetUniformLocation, "glGetUniformLocation");
    load(glUseProgram, "glUseProgram");
    load(glGenBuffers, "glGenBuffers");
    load(glBindBuffer, "glBindBuffer");
    load(glBufferData, "glBufferData");
    load(glGenVertexArrays, "glGenVertexArrays");
    load(glBindVertexArray, "glBindVertexArray");
    load(glEnableVertexAttribArray, "glEnableVertexAttribArray");
    load(glVertexAttribPointer, "glVertexAttribPointer");
    load(glGenFramebuffers, "glGenFramebuffers");
    load(glBindFramebuffer, "glBindFramebuffer");
    load(glGenRenderbuffers, "glGenRenderbuffers");
    load(glBindRenderbuffer, "glBindRenderbuffer");
    load(glRenderbufferStorage, "glRenderbufferStorage");
    load(glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
    // Any missing function is still a null pointer here, so nothing below may run.
    if (!m_isComplete)
        return;

    m_program = glCreateProgram();
    for (const auto& [stage, text] :
         {std::pair{GL_VERTEX_SHADER, vertexStage}, {GL_FRAGMENT_SHADER, fragmentStage}}) {
        const GLuint shader = glCreateShader(GLenum(stage));
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(m_program, shader);
        // Only marks the shader for deletion: the program it is attached to keeps it alive. A
        // stage that failed to compile shows up as a failed link below.
        glDeleteShader(shader);
    }
    glLinkProgram(m_program);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this moment, so the triangle's buffer needs no
    // member to be found again.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);

    GLuint color = 0;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetSize, kTargetSize);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_isComplete = linked && glGetError() == GL_NO_ERROR;
}

void OwnLoop::beginFrame()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, kTargetSize, kTargetSize);
    // The target has a colour attachment only, and the triangles should appear whatever their
    // winding or alpha.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(kBackground.r, kBackground.g, kBackground.b, kBackground.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(m_program);
    glBindVertexArray(m_vertexArray);
}

// Rows come bottom first, as OpenGL has them. Each is 64 * 4 = 256 bytes, a multiple of the
// default pack alignment of 4, so no padding comes between them. The framebuffer stays bound until
// unbind.
std::vector<uint8_t> OwnLoop::read()
{
    std::vector<uint8_t> pixels(size_t(kTargetSize) * kTargetSize * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void OwnLoop::unbind()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

PlainLoop::PlainLoop() : OwnLoop(kPlainVertexStage, kPlainFragmentStage)
{
    load(glUniformMatrix4x3fv, "glUniformMatrix4x3fv");
    load(glUniform4fv, "glUniform4fv");
    if (!m_isComplete)
        return;
    m_transform = glGetUniformLocation(m_program, "transform");
    m_color = glGetUniformLocation(m_program, "color");
    // A location of -1 would make the glUniform calls do nothing without an error, so it has to be
    // caught here.
    m_isComplete = m_transform >= 0 && m_color >= 0;
}

void PlainLoop::draw(int count, int frame)
{
    beginFrame();
    for (int i = 0; i < count; ++i) {
        const Matrix34 transform = motion(i, count, frame);
        const Color color = colorOf(i);
        // GL_TRUE because the matrix lies in memory as three rows of four, while GLSL stores a
        // mat4x3 by columns.
        glUniformMatrix4x3fv(m_transform, 1, GL_TRUE, &transform.m[0][0]);
        glUniform4fv(m_color, 1, &color.r);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Waits for the drawing itself, so a timed frame holds more than the issuing of its commands.
    glFinish();
}

IdealLoop::IdealLoop() : OwnLoop(kIdealVertexStage, kIdealFragmentStage)
{
    load(glBufferSubData, "glBufferSubData");
    load(glBindBufferBase, "glBindBufferBase");
    load(glVertexAttribIPointer, "glVertexAttribIPointer");
    load(glVertexAttribDivisor, "glVertexAttribDivisor");
    load(glDrawArraysInstancedBaseInstance, "glDrawArraysInstancedBaseInstance");
    if (!m_isComplete)
        return;
    glGenBuffers(1, &m_objects);
    glGenBuffers(1, &m_indices);
    // Neither buffer has storage yet. The vertex array refers to the index buffer by name, so
    // reserveIndices can allocate it later, and again, without setting the attribute anew.
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_indices);
    glEnableVertexAttribArray(1);
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, 0, nullptr);
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_isComplete = glGetError() == GL_NO_ERROR;
}

// Grows the index buffer and the storage buffer together and never shrinks them, so m_indexCount
// is the capacity of both. A frame with no more objects than an earlier one allocates nothing
// here.
void IdealLoop::reserveIndices(int count)
{
    if (count <= m_indexCount)
        return;
    std::vector<uint32_t> indices(static_cast<size_t>(count));
    std::iota(indices.begin(), indices.end(), 0u);
    glBindBuffer(GL_ARRAY_BUFFER, m_indices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof indices[0]), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_indexCount = count;

    // Room only, 64 bytes for each object: 1000 objects take 64000. The contents arrive in draw
    // each frame.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_objects);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(size_t(count) * kObjectFloats * 4), nullptr,
                 GL_STREAM_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void IdealLoop::draw(int count, int lists, int frame)
{
    // Has to come before the upload, since glBufferSubData can't write past the storage that
    // exists.
    reserveIndices(count);
    m_values.resize(size_t(count) * kObjectFloats);
    for (int i = 0; i < count; ++i) {
        const Matrix34 transform = motion(i, count, frame);
        const Color color = colorOf(i);
        // Object 2 starts at float 32: twelve floats of transform, then four of colour.
        float* values = &m_values[size_t(i) * kObjectFloats];
        std::memcpy(values, transform.m, sizeof transform.m);
        std::memcpy(values + 12, &color.r, sizeof color);
    }
    beginFrame();
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_objects);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(m_values.size() * sizeof(float)),
                    m_values.data());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, m_objects);
    // The lists split the objects as the scene does: object i is in list i * lists / count.
    const auto firstOf = [&](int list) { return int((int64_t(list) * count + lists - 1) / lists); };
    // With 10 objects in 3 lists, firstOf gives 0, 4, 7 and 10, so the lists hold 4, 3 and 3
    // objects. Each list ends where the next begins, so no object is missed or drawn twice; with
    // more lists than objects, some draw zero instances.
    for (int list = 0; list < lists; ++list) {
        const int first = firstOf(list);
        const int end = firstOf(list + 1);
        // The base instance makes the index attribute start at first, so the list reads its own
        // objects without any buffer being bound anew.
        glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, 3, end - first, GLuint(first));
    }
    glFinish();
    // unbind knows nothing of the storage buffer, so its binding is dropped here.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

} // namespace vornBench
