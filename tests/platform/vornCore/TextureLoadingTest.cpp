/*
 * Loads textures from PNG and JPEG images and from the converted asset format, and checks what
 * reaches Texture::store(). RecordingTexture stands in for a real texture and copies each layout
 * and its levels, so the tests can compare bytes without a graphics device. A load either ends in
 * one store or leaves the stores untouched and reports one file error under the name it was given.
 * The fixtures hold one texture per test, so results of several loads add up in it.
 */
#include <vornCore/ErrorState.h>
#include <vornCore/Memory.h>
#include <vornCore/Stream.h>
#include <vornCore/Texture.h>

#include "support/HostTest.h"
#include "support/Images.h"

#include <cstring>

namespace vornGfx {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vornTest::Bytes;

// Keeps what it is stored with, and frees the blocks as a real texture would.
class RecordingTexture final : public Texture {
public:
    // One call of store(), with the level bytes copied so that they outlive the blocks they came
    // in.
    struct Store {
        TextureLayout layout;
        int32_t widthField, heightField; // As store() found them.
        std::vector<Bytes> levels;
    };

    void store(const TextureLayout& layout, const std::vector<TextureLevel>& levels) override
    {
        // The two fields come from the texture's own m_layout and not from the argument, which
        // shows whether the loader had set the size before it called store().
        Store& stored = stores.emplace_back(Store{layout, m_layout.width, m_layout.height, {}});
        for (const TextureLevel& level : levels) {
            const auto* data = static_cast<const uint8_t*>(level.data);
            stored.levels.emplace_back(data, data + level.size);
        }
        // The levels are handed over with their memory, so store() has to free them. This must
        // follow the copying above, which still reads the blocks.
        freeLevelData(levels);
    }

    TEXTUREUSAGE getUsage() const { return m_usage; }

    // The remaining overrides do nothing; the tests look only at what store() receives.
    void release() override {}
    void unload() override {}
    void reload() override {}
    void loadInternalFormatAsset() override {}
    void updateSubImage2D(const void*, TextureFormat, int, int, int, int, int) override {}
    void updateCubeFace(const void*, TextureFormat, CubeFace, int, int, int, int, int) override {}
    void updateSubImage3D(const void*, TextureFormat, int, int, int, int, int, int, int) override {}
    void readPixelsRGBA8(void*, int) override {}
    void readPixels(void*, int) override {}
    void copyFromFramebuffer(int, int, int, int) override {}
    void construct(const TextureLayout&, const TextureLevel*) override {}
    void setAnisotropy(float) override {}
    void applyMagFilter() override {}
    void applyMinFilter() override {}
    void applyWrapS() override {}
    void applyWrapT() override {}
    void applyWrapR() override {}

    // One entry per store in the order made, so a failed load shows as no new entry.
    std::vector<Store> stores;
};

class TextureLoadingTest : public vornTest::HostTest {
protected:
    // Wraps the bytes in a stream and loads them under the name "image", which is the name a file
    // error then carries.
    bool load(const Bytes& file, TextureSwitches switches = {},
              TEXTURETYPE type = TEXTURETYPE::Texture2D)
    {
        vornIO::MemoryStream stream(file);
        return texture.loadTexture(stream, type, "image", switches, TEXTUREUSAGE::Data);
    }

    RecordingTexture texture;
};

TEST_F(TextureLoadingTest, PngBecomesLevelsFromTheBottomRowUp)
{
    // Three RGB pixels on each of two rows, top row first as in the file.
    constexpr uint8_t kPixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The image has three channels but is stored as RGBA8, so each texel gains an alpha of 255.
    ASSERT_TRUE(load(vornTest::encodePng(3, 2, 3, kPixels)));

    ASSERT_EQ(texture.stores.size(), 1u);
    const auto& [layout, width, height, levels] = texture.stores[0];
    EXPECT_EQ(layout.width, 3);
    EXPECT_EQ(layout.height, 2);
    EXPECT_EQ(layout.format, TextureFormat::RGBA8);
    // This is the index of the last level and not a count, so 0 means a single level.
    EXPECT_EQ(layout.highestLevel, 0);
    EXPECT_EQ(width, 3) << "the size is noted before the store";
    EXPECT_EQ(texture.getUsage(), TEXTUREUSAGE::Data);
    // The second row of the file, 10 to 18, comes first.
    EXPECT_THAT(levels, ElementsAre(ElementsAre(10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255,
                                                1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255)));
}

TEST_F(TextureLoadingTest, MipChainHalvesEachSideDownToOneTexel)
{
    // Grey levels 0, 40, ... in a column of 2 x 8.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        pixels.insert(pixels.end(), {uint8_t(40 * y), uint8_t(40 * y)});
    ASSERT_TRUE(load(vornTest::encodePng(2, 8, 1, pixels.data()), {.mipmaps = true}));

    ASSERT_EQ(texture.stores.size(), 1u);
    const auto& [layout, width, height, levels] = texture.stores[0];
    // The sizes are 2 x 8, 1 x 4, 1 x 2 and 1 x 1: a side that has reached 1 stays there while the
    // other goes on halving.
    EXPECT_EQ(layout.highestLevel, 3);
    ASSERT_EQ(levels.size(), 4u);
    // Bottom up the rows are 24 (280 in a byte), 240, 200, ... 0; each level rounds its averages.
    const auto greys = [](std::initializer_list<uint8_t> values) {
        Bytes pixels;
        for (const uint8_t value : values)
            pixels.insert(pixels.end(), {value, value, value, 255});
        return pixels;
    };
    // Both columns are equal, so each texel is the mean of two rows: (24 + 240) / 2 = 132, (200 +
    // 160) / 2 = 180, then 100 and 20. The next level gives (132 + 180) / 2 = 156 and (100 + 20) /
    // 2 = 60, and the last one 108.
    EXPECT_EQ(levels[1], greys({132, 180, 100, 20}));
    EXPECT_EQ(levels[2], greys({156, 60}));
    EXPECT_EQ(levels[3], greys({108}));
}

// A set of switches and the format the stored layout must then have.
struct FormatChoice {
    TextureSwitches switches;
    TextureFormat format;
};

class TextureSwitchesTest : public TextureLoadingTest,
                            public testing::WithParamInterface<FormatChoice> {};

TEST_P(TextureSwitchesTest, ChooseTheFormat)
{
    // One texel is enough, since only the format in the layout is compared.
    constexpr uint8_t kPixel[] = {1, 2, 3, 4};
    ASSERT_TRUE(load(vornTest::encodePng(1, 1, 4, kPixel), GetParam().switches));
    ASSERT_EQ(texture.stores.size(), 1u);
    EXPECT_EQ(texture.stores[0].layout.format, GetParam().format);
}

// Switches that a row does not name keep their defaults. The rows show that srgb and compress each
// change the format alone and also combine.
INSTANTIATE_TEST_SUITE_P(
    Switches, TextureSwitchesTest,
    testing::Values(FormatChoice{{}, TextureFormat::RGBA8},
                    FormatChoice{{.srgb = true}, TextureFormat::SRGBA8},
                    FormatChoice{{.compress = true}, TextureFormat::EncodeDXT5},
                    FormatChoice{{.srgb = true, .compress = true}, TextureFormat::EncodeDXT5SRGB}));

TEST_F(TextureLoadingTest, JpegDecodesCloseToItsPixels)
{
    // One colour over a single 8 x 8 block, the unit JPEG works in, keeps the loss small enough
    // for a tolerance of 4.
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3)
        pixels[i] = 200, pixels[i + 1] = 100, pixels[i + 2] = 50;
    ASSERT_TRUE(load(vornTest::encodeJpeg(8, 8, 3, pixels.data())));

    ASSERT_EQ(texture.stores.size(), 1u);
    const Bytes& level = texture.stores[0].levels.at(0);
    ASSERT_EQ(level.size(), 8u * 8 * 4);
    for (size_t i = 0; i < level.size(); i += 4) {
        EXPECT_NEAR(level[i], 200, 4);
        EXPECT_NEAR(level[i + 1], 100, 4);
        EXPECT_NEAR(level[i + 2], 50, 4);
        // JPEG carries no alpha, so this value is filled in by the loader and must be exact.
        EXPECT_EQ(level[i + 3], 255);
    }
}

TEST_F(TextureLoadingTest, WhatIsNoImageIsAFileError)
{
    constexpr uint8_t kPixel[] = {1, 2, 3, 4};
    // Half of the file still has the PNG signature, so it looks like a PNG at first and fails only
    // further on.
    Bytes truncated = vornTest::encodePng(1, 1, 4, kPixel);
    truncated.resize(truncated.size() / 2);
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};

    EXPECT_FALSE(load({}));
    EXPECT_FALSE(load(truncated));
    EXPECT_FALSE(load(gif));
    // This file is intact; it is the request for a cube that makes the load fail.
    EXPECT_FALSE(load(vornTest::encodePng(1, 1, 4, kPixel), {}, TEXTURETYPE::Cube));

    EXPECT_THAT(texture.stores, IsEmpty());
    // One error for each of the four loads, including the empty file.
    EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{GFE_TEXTURE_LOAD, "image"},
                                              GfxFileError{GFE_TEXTURE_LOAD, "image"},
                                              GfxFileError{GFE_TEXTURE_LOAD, "image"},
                                              GfxFileError{GFE_TEXTURE_LOAD, "image"}));
}

TEST_F(TextureLoadingTest, WithoutMemoryNothingIsStoredOrLeaked)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 90);
    // Encoded once outside the loop, so only the load itself runs under a fault.
    const Bytes file = vornTest::encodePng(4, 4, 4, pixels.data());
    // The file, the top level and two smaller ones.
    for (int nth = 1; nth <= 4; ++nth) {
        // Each round lets one more allocation succeed before one fails, so each round has one more
        // block to give back. With nth = 4 the file and the levels of 4 x 4 and 2 x 2 exist when
        // the 1 x 1 level fails.
        const vornBase::AllocationFault fault(nth);
        EXPECT_FALSE(load(file, {.mipmaps = true})) << nth;
        // Shows that the load really got as far as the nth allocation; otherwise the round would
        // prove nothing.
        EXPECT_TRUE(fault.hasStruck());
    }
    EXPECT_THAT(texture.stores, IsEmpty());
    EXPECT_EQ(takeFileErrors(), std::vector<GfxFileError>(4, {GFE_TEXTURE_LOAD, "image"}));
}

TEST_F(TextureLoadingTest, MissingFileIsAFileErrorUnderItsPath)
{
    // The file system is left empty, so the path cannot be found.
    vornTest::MemoryFS fs;
    EXPECT_FALSE(texture.loadTexture(fs, "textures/none.png", TEXTURETYPE::Texture2D, {},
                                     TEXTUREUSAGE::Color));
    EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{GFE_TEXTURE_LOAD, "textures/none.png"}));
}

// A converted asset: the header, then each entry's size and bytes.
Bytes makeAsset(std::initializer_list<int32_t> header, const std::vector<Bytes>& entries)
{
    vornIO::MemoryStream stream;
    stream.writeU32(InternalTexture::kTag);
    // The callers below give the width first, the format fourth and the index of the last level
    // fifth.
    for (const int32_t value : header)
        stream.writeS32(value);
    for (const Bytes& entry : entries) {
        // The size written is the entry's real one, so an entry of the wrong length is consistent
        // in itself and can be caught only by comparing it with what the format and dimensions
        // need.
        stream.writeU32(uint32_t(entry.size()));
        stream.write(entry.data(), 1, entry.size());
    }
    // Writing began at the start, so the position is now the total size.
    Bytes bytes(size_t(stream.tell()));
    // Without going back, the read would begin at the end and find nothing.
    stream.seek(0, vornIO::SeekOrigin::Start);
    stream.read(bytes.data(), 1, bytes.size());
    return bytes;
}

// Feeds converted assets to InternalTexture::load() under the name "asset", with the texture and
// checks of the base fixture.
class InternalTextureTest : public TextureLoadingTest {
protected:
    bool loadAsset(const Bytes& asset, TEXTURETYPE type = TEXTURETYPE::Texture2D)
    {
        vornIO::MemoryStream stream(asset);
        return InternalTexture::load(texture, stream, type, "asset");
    }
};

TEST_F(InternalTextureTest, StoresTheLevelsItHolds)
{
    // 4 x 2 RGB8, two levels; then a cube of one DXT1 block per face.
    const std::vector<Bytes> levels = {Bytes(4 * 2 * 3, 7), Bytes(2 * 1 * 3, 8)};
    ASSERT_TRUE(loadAsset(makeAsset({4, 2, 1, int32_t(TextureFormat::RGB8), 1}, levels)));
    // A DXT1 block covers 4 x 4 texels in 8 bytes, so each 4 x 4 face is exactly one block.
    const std::vector<Bytes> faces(6, Bytes(8, 9));
    ASSERT_TRUE(
        loadAsset(makeAsset({4, 4, 1, int32_t(TextureFormat::DXT1), 0}, faces), TEXTURETYPE::Cube));

    ASSERT_EQ(texture.stores.size(), 2u);
    EXPECT_EQ(texture.stores[0].layout.width, 4);
    EXPECT_EQ(texture.stores[0].layout.format, TextureFormat::RGB8);
    EXPECT_EQ(texture.stores[0].layout.highestLevel, 1);
    // Unlike a decoded PNG, the asset keeps its own format and its bytes arrive unchanged.
    EXPECT_EQ(texture.stores[0].levels, levels);
    EXPECT_EQ(texture.stores[1].layout.type, TEXTURETYPE::Cube);
    EXPECT_EQ(texture.stores[1].levels, faces);
}

TEST_F(InternalTextureTest, RefusesAssetsThatDoNotAddUp)
{
    const int32_t rgba = int32_t(TextureFormat::RGBA8);
    // Exactly what 2 x 2 texels of RGBA8 take, so the assets that hold it fail for another reason
    // than its size.
    const Bytes level(16, 1);
    Bytes badTag = makeAsset({2, 2, 1, rgba, 0}, {level});
    // A single changed bit in the tag is enough for a refusal.
    badTag[0] ^= 1;
    Bytes truncated = makeAsset({2, 2, 1, rgba, 0}, {level});
    // The size in front of the entry still says 16, but only 15 bytes follow.
    truncated.pop_back();
    // The last two have a width of 0 and of 32768, both outside the accepted range.
    const Bytes assets[] = {
        badTag,
        truncated,
        makeAsset({2, 2, 1, rgba, 0}, {Bytes(15, 1)}),    // An entry of the wrong size.
        makeAsset({2, 2, 1, rgba, 2}, {level, Bytes(4)}), // Fewer levels than it says.
        makeAsset({2, 2, 1, rgba, 5}, {}),                // More levels than the size has.
        makeAsset({2, 2, 1, 26, 0}, {level}),             // An unknown format.
        makeAsset({0, 2, 1, rgba, 0}, {}),
        makeAsset({32768, 1, 1, rgba, 0}, {}),
    };
    for (const Bytes& asset : assets)
        EXPECT_FALSE(loadAsset(asset));

    EXPECT_THAT(texture.stores, IsEmpty());
    // The number of errors follows the array, so a case can be added without changing this line.
    EXPECT_EQ(takeFileErrors(),
              std::vector<GfxFileError>(std::size(assets), {GFE_TEXTURE_LOAD, "asset"}));
}

} // namespace
} // namespace vornGfx
