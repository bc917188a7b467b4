#include "PlainLoop.h"

#include "Objects.h"

#include <cstdio>
#include <utility>

namespace vornBench {
namespace {

using vornGfx::Color;
using vornMath::Matrix34;

constexpr const char* kVertexStage = R"glsl(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4x3 transform;
void main() { gl_Position = vec4(transform * vec4(position, 1.0), 1.0); }
)glsl";
constexpr const char* kFragmentStage = R"glsl(#version 330 core
uniform vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)glsl";

} // namespace

template <class Function>
void PlainLoop::load(Function& function, const char* name)
{
    // The step through a plain function type tells the compiler that the cast is meant.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
    if (!function) {
        std::fprintf(stderr, "vornBench: OpenGL lacks %s\n", name);
        m_isComplete = false;
    }
}

PlainLoop::PlainLoop()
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
    load(glUniformMatrix4x3fv, "glUniformMatrix4x3fv");
    load(glUniform4fv, "glUniform4fv");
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
    if (!m_isComplete)
        return;

    m_program = glCreateProgram();
    for (const auto& [stage, text] :
         {std::pair{GL_VERTEX_SHADER, kVertexStage}, {GL_FRAGMENT_SHADER, kFragmentStage}}) {
        const GLuint shader = glCreateShader(GLenum(stage));
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(m_program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(m_program);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    m_transform = glGetUniformLocation(m_program, "transform");
    m_color = glGetUniformLocation(m_program, "color");

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glEnableVertexAttribArray(0);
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
    m_isComplete = linked && m_transform >= 0 && m_color >= 0 && glGetError() == GL_NO_ERROR;
}

void PlainLoop::draw(int count, int frame)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, kTargetSize, kTargetSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(kBackground.r, kBackground.g, kBackground.b, kBackground.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(m_program);
    glBindVertexArray(m_vertexArray);
    for (int i = 0; i < count; ++i) {
        const Matrix34 transform = motion(i, count, frame);
        const Color color = colorOf(i);
        glUniformMatrix4x3fv(m_transform, 1, GL_TRUE, &transform.m[0][0]);
        glUniform4fv(m_color, 1, &color.r);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
}

std::vector<uint8_t> PlainLoop::read()
{
    std::vector<uint8_t> pixels(size_t(kTargetSize) * kTargetSize * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void PlainLoop::unbind()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace vornBench
