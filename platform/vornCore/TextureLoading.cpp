// Textures from image files and from converted assets.

#include "ErrorState.h"
#include "FileSystem.h"
#include "Texture.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <bit>
#include <climits>

namespace vornGfx {
namespace {

constexpr int kChannels = 4;
constexpr int32_t kLargestSide = 16384;

// Level blocks that are freed unless they reach a texture.
class LevelList {
public:
    LevelList() = default;
    LevelList(const LevelList&) = delete;
    LevelList& operator=(const LevelList&) = delete;
    ~LevelList() { freeLevelData(m_levels); }

    // Null without memory.
    uint8_t* add(uint32_t size)
    {
        // The entry comes before its block, so the block has an owner as soon as it exists. A
        // failed allocation leaves an entry with null data.
        m_levels.push_back({size, nullptr});
        return static_cast<uint8_t*>(m_levels.back().data = vornBase::allocBlock(size).release());
    }

    void storeIn(Texture& texture, const TextureLayout& layout)
    {
        // The exchange empties the list before the texture gets the blocks, so the destructor has
        // nothing left to free.
        texture.storeImage(layout, std::exchange(m_levels, {}));
    }

private:
    std::vector<TextureLevel> m_levels;
};

int32_t sideAt(int32_t side, int level)
{
    // A side stops at 1 while longer ones go on shrinking: 8 x 2 is followed by 4 x 1, 2 x 1 and 1
    // x 1.
    return std::max(side >> level, 1);
}

int32_t lastPossibleLevel(const TextureLayout& layout)
{
    // The level at which the longest side reaches 1: 300 has a bit width of 9, so the last level
    // is 8, and 300 >> 8 is 1.
    return int32_t(
               std::bit_width(uint32_t(std::max({layout.width, layout.height, layout.depth})))) -
           1;
}

// Averages each square of four pixels.
void halve(const uint8_t* source, int width, int height, uint8_t* destination)
{
    // An offset of 0 makes a side of one pixel its own neighbour, so nothing is read past the
    // image. Of a longer odd side the last row or column is left out: 5 pixels give 2.
    const size_t right = width > 1 ? kChannels : 0;
    const size_t above = height > 1 ? size_t(width) * kChannels : 0;
    for (int y = 0; y < sideAt(height, 1); ++y) {
        for (int x = 0; x < sideAt(width, 1); ++x) {
            const uint8_t* p = source + 2 * (y * above + x * right);
            // Adding 2 rounds to the nearest value: 0, 0, 1 and 1 give 1.
            for (int c = 0; c < kChannels; ++c, ++p)
                *destination++ = uint8_t((p[0] + p[right] + p[above] + p[above + right] + 2) / 4);
        }
    }
}

// Each level is halved from the one before, so the blocks must stay in place until the end. On
// failure the blocks added so far are left to the list, which frees them.
bool decodeImage(vornIO::StreamBase& stream, bool mipmaps, TextureLayout& layout, LevelList& levels)
{
    const uint64_t size = stream.getRemainingSize();
    // stb_image takes the length as an int, so a larger file is refused before memory is requested
    // for it.
    const vornBase::Block file = size <= INT_MAX ? vornBase::allocBlock(size) : nullptr;
    if (!file || stream.read(file.get(), 1, size) != size)
        return false;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> image(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.get()), int(size),
                              &layout.width, &layout.height, nullptr, kChannels),
        stbi_image_free);
    if (!image)
        return false;

    // Image files begin with their top row, textures with their bottom row.
    const size_t rowSize = size_t(layout.width) * kChannels;
    // If this fails, the null pointer skips both loops and makes the function return false.
    uint8_t* pixels = levels.add(uint32_t(rowSize * layout.height));
    for (int y = 0; pixels && y < layout.height; ++y)
        std::copy_n(image.get() + (layout.height - 1 - y) * rowSize, rowSize, pixels + y * rowSize);

    layout.highestLevel = mipmaps ? lastPossibleLevel(layout) : 0;
    for (int level = 0; pixels && level < layout.highestLevel; ++level) {
        const int width = sideAt(layout.width, level), height = sideAt(layout.height, level);
        uint8_t* smaller = levels.add(sideAt(width, 1) * sideAt(height, 1) * kChannels);
        if (smaller)
            halve(pixels, width, height, smaller);
        pixels = smaller;
    }
    return pixels != nullptr;
}

// The bytes that the driver will read for one level entry.
uint64_t getEntrySize(const TextureLayout& layout, int level)
{
    // For each format, the bytes of a pixel or, from DXT1 on, of a block of 4 x 4.
    constexpr uint8_t kUnitSizes[] = {4, 3, 1, 2, 4, 16, 12, 16, 1, 4,  1,  4,  3,
                                      4, 4, 4, 4, 4, 4,  4,  8,  8, 16, 16, 16, 16};
    const int unitSide = layout.format >= TextureFormat::DXT1 ? 4 : 1;
    // Rounds up to whole blocks: a side of 5 takes two blocks of 4, and a side of 1 still takes
    // one.
    const auto units = [&](int32_t side) {
        return uint64_t(sideAt(side, level) + unitSide - 1) / unitSide;
    };
    const int32_t slices = layout.type == TEXTURETYPE::Texture3D ? sideAt(layout.depth, level)
                           : layout.type == TEXTURETYPE::Array2D ? layout.depth
                                                                 : 1;
    return units(layout.width) * units(layout.height) * slices * kUnitSizes[int(layout.format)];
}

bool readAsset(vornIO::StreamBase& stream, TextureLayout& layout, LevelList& levels)
{
    uint32_t tag = 0, format = 0;
    if (!stream.readU32(tag) || tag != InternalTexture::kTag || !stream.readS32(layout.width) ||
        !stream.readS32(layout.height) || !stream.readS32(layout.depth) ||
        !stream.readU32(format) || !stream.readS32(layout.highestLevel))
        return false;
    // These checks come before the first getEntrySize(): they keep its shifts valid, its product
    // within 64 bits and the format inside its table.
    const auto [smallest, largest] = std::minmax({layout.width, layout.height, layout.depth});
    if (smallest < 1 || largest > kLargestSide || format > uint32_t(TextureFormat::BPTCFloat) ||
        layout.highestLevel < 0 || layout.highestLevel > lastPossibleLevel(layout))
        return false;
    layout.format = TextureFormat(format);

    const int faces = layout.type == TEXTURETYPE::Cube ? kCubeFaceCount : 1;
    // The faces of one level precede the next level: in a cube map entry 7, counted from 0,
    // belongs to level 1.
    for (int entry = 0; entry < (layout.highestLevel + 1) * faces; ++entry) {
        uint32_t size = 0;
        // The size must match the computed one and still be present in the stream before a block
        // of that size is requested.
        if (!stream.readU32(size) || size != getEntrySize(layout, entry / faces) ||
            size > stream.getRemainingSize())
            return false;
        uint8_t* data = levels.add(size);
        if (!data || stream.read(data, 1, size) != size)
            return false;
    }
    return true;
}

bool reportFailure(const char* name)
{
    setGfxFileError(GFE_TEXTURE_LOAD, name);
    return false;
}

} // namespace

bool Texture::loadTexture(vornIO::FS& fs, const char* path, TEXTURETYPE type,
                          TextureSwitches switches, TEXTUREUSAGE usage)
{
    const vornIO::StreamPtr stream(fs.open(path, vornIO::OpenMode::Read));
    // The other overload reports its own failures, so a failure is reported once.
    return stream ? loadTexture(*stream, type, path, switches, usage) : reportFailure(path);
}

bool Texture::loadTexture(vornIO::StreamBase& stream, TEXTURETYPE type, const char* name,
                          TextureSwitches switches, TEXTUREUSAGE usage)
{
    TextureLayout layout;
    LevelList levels;
    if (type != TEXTURETYPE::Texture2D || !decodeImage(stream, switches.mipmaps, layout, levels))
        return reportFailure(name);

    using enum TextureFormat;
    if (switches.compress)
        layout.format = switches.srgb ? EncodeDXT5SRGB : EncodeDXT5;
    else
        layout.format = switches.srgb ? SRGBA8 : RGBA8;
    // Set ahead of the handover, so that store() finds the new usage. A failed load has returned
    // by now and leaves the texture as it was.
    m_usage = usage;
    levels.storeIn(*this, layout);
    return true;
}

bool InternalTexture::load(Texture& texture, vornIO::StreamBase& stream, TEXTURETYPE type,
                           const char* name)
{
    // The asset does not record its type, so the caller supplies it. It decides the number of
    // faces and how the depth counts.
    TextureLayout layout = {.type = type};
    LevelList levels;
    if (!readAsset(stream, layout, levels))
        return reportFailure(name);
    levels.storeIn(texture, layout);
    return true;
}

} // namespace vornGfx
