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
    const Ref<TextureGL> texture = createTextureGL({.width = 4, .height = 3, .highestLevel = 1});
    const Ref<TextureGL> other = createTextureGL({.width = 1, .height = 1});
    const std::vector<Rgba8> fill(12, Rgba8{9, 9, 9, 9});
    texture->updateSubImage2D(fill.data(), TextureFormat::RGBA8, 0, 0, 4, 3, 0);
    texture->updateSubImage2D(fill.data(), TextureFormat::RGBA8, 0, 0, 2, 1, 1);
    glBindTexture(GL_TEXTURE_2D, other->getGlName());

    // At x 2 and y 1 of level 0, and x 1 of level 1.
    const std::array<Rgba8, 2> pixels = {Rgba8{1, 2, 3, 4}, Rgba8{5, 6, 7, 8}};
    texture->updateSubImage2D(pixels.data(), TextureFormat::RGBA8, 2, 1, 2, 1, 0);
    texture->updateSubImage2D(&pixels[1], TextureFormat::RGBA8, 1, 0, 1, 1, 1);

    std::vector<Rgba8> readBack(12);
    texture->readPixelsRGBA8(readBack.data(), 0);
    std::vector<Rgba8> expected = fill;
    expected[6] = pixels[0];
    expected[7] = pixels[1];
    EXPECT_EQ(readBack, expected);
    std::array<Rgba8, 2> smaller = {};
    texture->readPixelsRGBA8(smaller.data(), 1);
    EXPECT_THAT(smaller, ElementsAre(fill[0], pixels[1]));
}

// A context that lacks an entry point is taken to have no extensions at all, so this one has no
// anisotropic filtering: the texture keeps the value it had, and OpenGL its own.
TEST_F(TextureFallbackTest, AnisotropyWithoutItsExtensionChangesNothing)
{
    ASSERT_FALSE(platform().hasExtension("GL_EXT_texture_filter_anisotropic"));
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 2});
    const float before = texture->getAnisotropy();
    texture->setAnisotropy(8);

    EXPECT_EQ(texture->getAnisotropy(), before);
    EXPECT_EQ(texture->getAnisotropyPreset(), 0u);
    glBindTexture(GL_TEXTURE_2D, texture->getGlName());
    GLfloat applied = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &applied);
    EXPECT_EQ(applied, 1.0f);
}

} // namespace
} // namespace vornGfx
