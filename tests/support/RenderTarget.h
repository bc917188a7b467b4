#pragma once

#include "context/GlErrors.h"

#include <array>
#include <string>

namespace vornTest {

using Pixel = std::array<uint8_t, 4>;

// An RGBA8 picture with a depth texture, bound for drawing while it lives.
class RenderTarget {
public:
    RenderTarget(int width, int height);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    void bind() const;
    void clear(std::array<float, 4> color, float depth = 1);
    Pixel pixel(int x, int y) const;
    // For a person to look at.
    void savePng(const std::string& path) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    GLuint colorTexture() const { return m_color; }
    GLuint depthTexture() const { return m_depth; }
    GLuint framebuffer() const { return m_framebuffer; }

private:
    int m_width, m_height;
    GLuint m_color = 0, m_depth = 0, m_framebuffer = 0;
};

} // namespace vornTest
