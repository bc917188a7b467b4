// Runs where the context lacks the direct-state update of textures.
#include "resources/TextureGL.h"

#include "support/GlTest.h"

#include <Win32Layer.h>

namespace vornGfx {
namespace {

using testing::ElementsAre;

using Rgba8 = std::array<uint8_t, 4>;

// Made before the platform, which loads the entry points.
struct WithoutDirectUpdate {
    win32Layer::Fault fault{"glTextureSubImage2D"};
};

class TextureFallbackTest : private WithoutDirectUpdate, public vornTest::GlTest<> {};

TEST_F(TextureFallbackTest, SubImageUpdateBindsTheTextureItself)
{
    ASSERT_FALSE(glTextureSubImage2D);
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 1});
    const Ref<TextureGL> other = createTextureGL({.width = 1, .height = 1});
    glBindTexture(GL_TEXTURE_2D, other->getGlName());

    const std::array<Rgba8, 2> pixels = {Rgba8{1, 2, 3, 4}, Rgba8{5, 6, 7, 8}};
    texture->updateSubImage2D(pixels.data(), TextureFormat::RGBA8, 0, 0, 2, 1, 0);

    std::array<Rgba8, 2> readBack = {};
    texture->readPixelsRGBA8(readBack.data(), 0);
    EXPECT_EQ(readBack, pixels);
}

} // namespace
} // namespace vornGfx
