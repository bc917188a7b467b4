/*
 * Looks up a texture in a fragment shader and hands the resulting colour back to the test as four
 * bytes. The constructor builds the program and a 1x1 target once; each sample then draws one
 * pixel into that target and reads it back, so a probe can serve several textures whose type fits
 * its sampler.
 */
#include "TextureProbe.h"

#include <gtest/gtest.h>

namespace vornTest {
namespace {

using namespace vornGfx;
// The entry points of the backend's table, not the system's declarations of the same names.
using vornGfx::glActiveTexture;

GLuint compile(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint isCompiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &isCompiled);
    // A failed compile is recorded as a test failure with the driver's log, but the shader name is
    // still returned and the caller carries on.
    if (!isCompiled) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    return shader;
}

// One triangle that covers the target.
constexpr char kVertexShader[] = R"(#version 330
void main()
{
    gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0, 0.0, 1.0);
}
)";

} // namespace

TextureProbe::TextureProbe(const std::string& samplerType, const std::string& lookUp)
    : m_target(createTextureGL({.width = 1, .height = 1})),
      m_framebuffer(new (SourceSite{}) FramebufferOGL("probe"))
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    // With "sampler2D" and "textureLod(image, at.xy, at.w)" the body becomes "colour =
    // textureLod(image, at.xy, at.w);".
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, "#version 330\nuniform " + samplerType +
                                                            " image;\nuniform vec4 at;\n"
                                                            "out vec4 colour;\nvoid main() { "
                                                            "colour = " +
                                                            lookUp + "; }\n");
    m_program = glCreateProgram();
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    glLinkProgram(m_program);
    // Attached shaders are only marked here; GL frees them when the program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);

    const AttachmentDesc colour = {0, m_target.get()};
    m_framebuffer->setAttachments({&colour, 1});
}

TextureProbe::~TextureProbe()
{
    glDeleteProgram(m_program);
}

Rgba8 TextureProbe::sample(TextureGL& texture, std::array<float, 4> at)
{
    m_framebuffer->bind();
    glViewport(0, 0, 1, 1);
    glUseProgram(m_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(kTextureTargets[int(texture.getLayout().type)], texture.getGlName());
    glUniform1i(glGetUniformLocation(m_program, "image"), 0);
    glUniform4fv(glGetUniformLocation(m_program, "at"), 1, at.data());
    // Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3), computed from gl_VertexID without
    // any attributes.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    Rgba8 pixel = {};
    m_framebuffer->readPixelsRGBA8(0, 0, 0, 1, 1, pixel.data());
    return pixel;
}

} // namespace vornTest
