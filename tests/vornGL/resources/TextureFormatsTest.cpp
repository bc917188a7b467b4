#include "resources/TextureFormats.h"
#include "resources/TextureGL.h"

#include "support/GlTest.h"

#include <cmath>
#include <cstring>

namespace vornGfx {
namespace {

using TextureFormatTest = vornTest::GlTest<>;

using enum TextureFormat;

// Rows of one-, two- and three-byte pixels have no padding at this width.
constexpr int kWidth = 5, kHeight = 3;
// The encoders of some drivers disagree with themselves on partial blocks.
constexpr int kBlocksWidth = 8, kBlocksHeight = 4;

struct RoundTrip {
    TextureFormat format;
    // The most that a component read back may differ from the one given, in units of its type.
    double tolerance = 0;
    // For a lossy encoding: the pixels are constant in each block of 4 x 4, as an encoder keeps.
    bool isBlockwise = false;
    // Whether the encoding keeps more than one bit of alpha.
    bool hasAlpha = true;

    int width() const { return isBlockwise ? kBlocksWidth : kWidth; }
    int height() const { return isBlockwise ? kBlocksHeight : kHeight; }
};

void PrintTo(const RoundTrip& roundTrip, std::ostream* out)
{
    *out << "format " << int(roundTrip.format);
}

// The components of a pixel format, each widened to a double.
std::vector<double> unpack(const std::vector<uint8_t>& bytes, GLenum type)
{
    std::vector<double> values;
    const auto each = [&]<class T>(T) {
        for (size_t i = 0; i + sizeof(T) <= bytes.size(); i += sizeof(T)) {
            T value;
            std::memcpy(&value, bytes.data() + i, sizeof value);
            values.push_back(double(value));
        }
    };
    const auto packed = [&](std::initializer_list<int> widths) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, bytes.data() + i, 4);
            int shift = 32;
            for (const int width : widths) {
                shift -= width;
                values.push_back(double(word >> shift & ((1u << width) - 1)));
            }
        }
    };
    switch (type) {
    case GL_UNSIGNED_BYTE:
        each(uint8_t());
        break;
    case GL_UNSIGNED_SHORT:
        each(uint16_t());
        break;
    case GL_FLOAT:
        each(float());
        break;
    case GL_UNSIGNED_INT_24_8:
        packed({24, 8});
        break;
    case GL_UNSIGNED_INT_10_10_10_2:
        packed({10, 10, 10, 2});
        break;
    default:
        ADD_FAILURE() << "no test for the type " << type;
    }
    return values;
}

int getComponentCount(GLenum format)
{
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_RG:
        return 2;
    default:
        return 1;
    }
}

// Pixels in the layout of the format's client data.
std::vector<uint8_t> makePixels(const TextureFormatInfo& info, const RoundTrip& roundTrip)
{
    const int components = getComponentCount(info.format);
    std::vector<uint8_t> bytes;
    const auto put = [&](auto value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    };
    for (int y = 0; y < roundTrip.height(); ++y) {
        for (int x = 0; x < roundTrip.width(); ++x) {
            const int n = y * roundTrip.width() + x;
            if (info.type == GL_UNSIGNED_INT_24_8) {
                put(uint32_t(n * 0x10101 + 0x123400) << 8 | uint32_t(n * 13 + 7));
                continue;
            }
            if (info.type == GL_UNSIGNED_INT_10_10_10_2) {
                put(uint32_t(n * 61) << 22 | uint32_t(1023 - n * 40) << 12 |
                    uint32_t(n * 17 + 300) << 2 | uint32_t(n % 4));
                continue;
            }
            for (int c = 0; c < components; ++c) {
                // Blockwise: two blocks side by side.
                const int block = x / 4;
                const int level = !roundTrip.isBlockwise ? (n * 37 + c * 71 + 13) % 256
                                  : c < 3                ? 40 + 150 * block + 50 * c
                                                         : 255 - 100 * block * roundTrip.hasAlpha;
                switch (info.type) {
                case GL_UNSIGNED_BYTE:
                    put(uint8_t(level));
                    break;
                case GL_UNSIGNED_SHORT:
                    put(uint16_t(level * 251 + c));
                    break;
                case GL_FLOAT:
                    put(float(level) / 4 - 20);
                    break; // Exact in 16 bits.
                }
            }
        }
    }
    return bytes;
}

// What OpenGL itself makes of pixels in a compressed format: the blocks for the host to hand in.
std::vector<uint8_t> compress(const TextureFormatInfo& info, int width, int height,
                              const std::vector<uint8_t>& pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(info.internalFormat), width, height, 0, info.format,
                 info.type, pixels.data());
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    std::vector<uint8_t> blocks(size_t(std::max(size, 0)));
    vornTest::getGlFunction<PFNGLGETCOMPRESSEDTEXIMAGEPROC>("glGetCompressedTexImage")(
        GL_TEXTURE_2D, 0, blocks.data());
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return blocks;
}

// The documented table, in OpenGL's own numbers.
struct DocumentedRow {
    GLenum internalFormat, format, type;
    float bytesPerPixel;
};

// clang-format off
constexpr DocumentedRow kDocumented[] = {
    {0x1908, 0x1908, 0x1401, 4},  {0x1907, 0x1907, 0x1401, 3},  {0x8229, 0x1903, 0x1401, 1},
    {0x822A, 0x1903, 0x1403, 2},  {0x822D, 0x1903, 0x1406, 4},  {0x881A, 0x1908, 0x1406, 16},
    {0x881B, 0x1907, 0x1406, 12}, {0x881A, 0x1908, 0x1406, 16}, {0x1902, 0x1902, 0x1401, 2},
    {0x88F0, 0x84F9, 0x84FA, 4},  {0x1902, 0x1902, 0x1401, 2},  {0x8C43, 0x1908, 0x1401, 4},
    {0x8C41, 0x1907, 0x1401, 3},  {0x1908, 0x1908, 0x8036, 4},  {0x83F0, 0x1908, 0x1401, 4},
    {0x8C4C, 0x1908, 0x1401, 4},  {0x83F1, 0x1908, 0x1401, 4},  {0x8C4D, 0x1908, 0x1401, 4},
    {0x83F3, 0x1908, 0x1401, 4},  {0x8C4F, 0x1908, 0x1401, 4},  {0x83F1, 0x1908, 0x1401, 0.5},
    {0x8C4D, 0x1908, 0x1401, 0.5}, {0x83F3, 0x1908, 0x1401, 1}, {0x8C4F, 0x1908, 0x1401, 1},
    {0x8DBD, 0x8227, 0x1401, 1},  {0x8E8F, 0x1908, 0x1401, 1},
};
// clang-format on
static_assert(std::size(kDocumented) == 26);

TEST(TextureFormatTable, EveryCodeHasItsDocumentedRow)
{
    for (int code = 0; code < int(std::size(kDocumented)); ++code) {
        const auto info = getTextureFormatInfo(TextureFormat(code));
        ASSERT_TRUE(info) << "code " << code;
        const DocumentedRow& row = kDocumented[code];
        EXPECT_EQ(info->internalFormat, row.internalFormat) << "code " << code;
        EXPECT_EQ(info->format, row.format) << "code " << code;
        EXPECT_EQ(info->type, row.type) << "code " << code;
        EXPECT_EQ(info->bytesPerPixel, row.bytesPerPixel) << "code " << code;
    }
}

// What OpenGL says that a texture of each code holds, and what it adds to the byte count.
TEST_F(TextureFormatTest, EveryCodeGivesOpenGlItsInternalFormatAndCountsItsBytes)
{
    for (int code = 0; code < int(std::size(kDocumented)); ++code) {
        const uint64_t before = getTextureMemoryBytes();
        const Ref<TextureGL> texture =
            createTextureGL({.width = 8, .height = 4, .format = TextureFormat(code)});
        glBindTexture(GL_TEXTURE_2D, texture->getGlName());
        GLint internalFormat = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        EXPECT_EQ(GLenum(internalFormat), kDocumented[code].internalFormat) << "code " << code;
        EXPECT_EQ(getTextureMemoryBytes() - before, uint64_t(32 * kDocumented[code].bytesPerPixel))
            << "code " << code;
    }
}

class TextureRoundTrip : public vornTest::GlTest<>,
                         public testing::WithParamInterface<RoundTrip> {};

TEST_P(TextureRoundTrip, PixelsReadBackAsTheyWereGiven)
{
    const RoundTrip& roundTrip = GetParam();
    const TextureFormat format = roundTrip.format;
    const TextureFormatInfo info = *getTextureFormatInfo(format);
    std::vector<uint8_t> pixels = makePixels(info, roundTrip);
    TextureLevel level = {uint32_t(pixels.size()), pixels.data()};
    std::vector<uint8_t> blocks;
    if (isPreCompressed(format)) {
        // Compressed as the documented row says, not as the table under test does.
        DocumentedRow row = kDocumented[int(format)];
        blocks = compress({row.internalFormat, row.format, row.type, row.bytesPerPixel},
                          roundTrip.width(), roundTrip.height(), pixels);
        ASSERT_FALSE(blocks.empty());
        level = {uint32_t(blocks.size()), blocks.data()};
    }

    const Ref<TextureGL> texture = new (SourceSite{}) TextureGL;
    texture->construct({.width = roundTrip.width(), .height = roundTrip.height(), .format = format},
                       &level);
    std::vector<uint8_t> readBack(pixels.size() + 64, 0xCD);
    texture->readPixels(readBack.data(), 0);

    // Nothing is written past the tightly packed rows.
    EXPECT_EQ(readBack[pixels.size()], 0xCD);
    readBack.resize(pixels.size());
    const std::vector<double> given = unpack(pixels, info.type), read = unpack(readBack, info.type);
    ASSERT_EQ(read.size(), given.size());
    for (size_t i = 0; i < given.size(); ++i)
        ASSERT_LE(std::abs(read[i] - given[i]), roundTrip.tolerance)
            << "component " << i % getComponentCount(info.format) << " of pixel "
            << i / getComponentCount(info.format) << ": " << read[i] << " for " << given[i];
}

// Five bits of red and blue hold a byte within 4, six of green within 2; the encoders add little.
constexpr double kBlockTolerance = 6;

constexpr RoundTrip dxt1(TextureFormat format)
{
    return {format, kBlockTolerance, true, false};
}

constexpr RoundTrip dxt5(TextureFormat format)
{
    return {format, kBlockTolerance, true, true};
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, TextureRoundTrip,
    testing::Values(RoundTrip{RGBA8}, RoundTrip{RGB8}, RoundTrip{R8}, RoundTrip{R16},
                    RoundTrip{R16F}, RoundTrip{RGBA16F}, RoundTrip{RGB16F},
                    RoundTrip{RGBA16FTarget}, RoundTrip{Depth}, RoundTrip{DepthStencil},
                    RoundTrip{ShadowMap}, RoundTrip{SRGBA8}, RoundTrip{SRGB8},
                    // The unsized format lets OpenGL keep as few as 8 bits of the 10.
                    RoundTrip{RGB10A2, 2}, dxt1(EncodeDXT1), dxt1(EncodeDXT1SRGB),
                    dxt1(EncodeDXT1Alpha), dxt1(EncodeDXT1AlphaSRGB), dxt5(EncodeDXT5),
                    dxt5(EncodeDXT5SRGB), dxt1(DXT1), dxt1(DXT1SRGB), dxt5(DXT5), dxt5(DXT5SRGB),
                    RoundTrip{RGTC2, 1, true}, RoundTrip{BPTCFloat, 2, true, false}),
    [](const auto& test) { return "Format" + std::to_string(int(test.param.format)); });

} // namespace
} // namespace vornGfx
