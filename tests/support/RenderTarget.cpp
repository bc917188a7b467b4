/*
 * Gives tests an offscreen framebuffer with a colour and a depth texture to draw into, and reads
 * its pixels back. The same OpenGL context has to be current from construction to destruction.
 * Construction, bind() and clear() leave the target bound with a viewport that covers it, while
 * the reading methods change only the read binding.
 */
#include "RenderTarget.h"

#include "Images.h"

#include <gtest/gtest.h>

#include <vector>

namespace vornTest {

using namespace vornGfx;

RenderTarget::RenderTarget(int width, int height) : m_width(width), m_height(height)
{
    glGenTextures(1, &m_color);
    glBindTexture(GL_TEXTURE_2D, m_color);
    // This only reserves storage; the contents are undefined until something clears or draws.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default filter expects mipmaps, and with level 0 alone the texture would be incomplete
    // when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenTextures(1, &m_depth);
    glBindTexture(GL_TEXTURE_2D, m_depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, width, height);
}

RenderTarget::~RenderTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    // The textures go after the framebuffer, whose attachments would otherwise keep them alive.
    const GLuint textures[] = {m_color, m_depth};
    glDeleteTextures(2, textures);
}

void RenderTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
}

void RenderTarget::clear(std::array<float, 4> color, float depth)
{
    bind();
    glClearColor(color[0], color[1], color[2], color[3]);
    glClearDepth(depth);
    // The depth mask applies to glClear too: if an earlier draw had left it off, the old depths
    // would stay. It remains on afterwards.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Rows count from the bottom, as in OpenGL, so (0, 0) is the lower left pixel.
Pixel RenderTarget::pixel(int x, int y) const
{
    Pixel result = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, result.data());
    return result;
}

void RenderTarget::savePng(const std::string& path) const
{
    // Rows of 4-byte pixels meet the default pack alignment of 4 at any width, so they need no
    // padding: 3 pixels take 12 bytes. The bottom row comes first, as writePng() expects.
    std::vector<uint8_t> pixels(size_t(m_width) * m_height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    writePng(path, m_width, m_height, pixels.data());
}

} // namespace vornTest
