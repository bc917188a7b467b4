#pragma once

#include "resources/FramebufferOGL.h"
#include "resources/TextureGL.h"

#include <array>
#include <string>

namespace vornTest {

using Rgba8 = std::array<uint8_t, 4>;

// Draws one pixel whose colour a fragment shader looks up in a texture, as a material would.
class TextureProbe {
public:
    // `lookUp` reads the sampler `image` at the vec4 `at`, as in "textureLod(image, at.xy, at.w)".
    TextureProbe(const std::string& samplerType, const std::string& lookUp);
    TextureProbe(const TextureProbe&) = delete;
    TextureProbe& operator=(const TextureProbe&) = delete;
    ~TextureProbe();

    Rgba8 sample(vornGfx::TextureGL& texture, std::array<float, 4> at);

private:
    GLuint m_program = 0;
    vornGfx::Ref<vornGfx::TextureGL> m_target;
    vornGfx::Ref<vornGfx::FramebufferOGL> m_framebuffer;
};

} // namespace vornTest
