#pragma once

#include <vornCore/GfxObject.h>
#include <vornCore/Guid.h>

#include <span>
#include <string>
#include <vector>

namespace vornIO {
class FS;
class StreamBase;
} // namespace vornIO

namespace vornGfx {

enum class TEXTURETYPE : int32_t { Texture2D, Cube, Texture3D, Array2D };

// The master limit spares 2D textures of the user interface.
enum class TEXTUREUSAGE : int32_t { Color, Data, Interface };

enum class TextureFormat : int32_t {
    RGBA8,
    RGB8,
    R8,
    R16,
    // The pixels of these four are given and read as 32-bit floats.
    R16F,
    RGBA16F,
    RGB16F,
    RGBA16FTarget,
    Depth,
    DepthStencil,
    ShadowMap,
    SRGBA8,
    SRGB8,
    RGB10A2,
    // Given as RGBA8 and compressed by OpenGL.
    EncodeDXT1,
    EncodeDXT1SRGB,
    EncodeDXT1Alpha,
    EncodeDXT1AlphaSRGB,
    EncodeDXT5,
    EncodeDXT5SRGB,
    // Given as compressed blocks.
    DXT1,
    DXT1SRGB,
    DXT5,
    DXT5SRGB,
    RGTC2,
    BPTCFloat,
};

enum class TextureWrap : int32_t { Repeat, Clamp, Mirror };
enum class CubeFace : int32_t { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

constexpr int kCubeFaceCount = 6;

struct TextureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1; // For an array, its layers.
    TextureFormat format = TextureFormat::RGBA8;
    TEXTURETYPE type = TEXTURETYPE::Texture2D;
    int32_t highestLevel = 0;
};

// The tightly packed pixels of one mip level, bottom row first, in a vornAlloc block or null. A
// cube map has six entries for each level, in the order of CubeFace.
struct TextureLevel {
    uint32_t size = 0;
    void* data = nullptr;
};

VORN_CORE_API void freeLevelData(std::span<const TextureLevel> levels);

// How an image file becomes a texture.
struct TextureSwitches {
    bool mipmaps = false;
    bool srgb = false;
    bool compress = false;
};

// The virtual operations need an OpenGL context on the calling thread, except for those that
// store, load or release.
class VORN_CORE_API Texture : public GfxObject {
public:
    // The path itself when the default file system has the file, else empty.
    static std::string resolvePath(const char* path);

    // The number of top mip levels that stored textures leave out, to save memory.
    static int32_t getMasterTextlureLimit();
    static void setMasterTextureLimit(int32_t levels);

    virtual void release() = 0;
    virtual void unload() = 0;
    // Both load a texture that has no storage: from its image file, or from its converted asset.
    virtual void reload() = 0;
    virtual void loadInternalFormatAsset() = 0;

    // `format` is that of the data.
    virtual void updateSubImage2D(const void* data, TextureFormat format, int x, int y, int width,
                                  int height, int level) = 0;
    virtual void updateCubeFace(const void* data, TextureFormat format, CubeFace face, int x, int y,
                                int width, int height, int level) = 0;
    virtual void updateSubImage3D(const void* data, TextureFormat format, int x, int y, int z,
                                  int width, int height, int depth, int level) = 0;
    virtual void readPixelsRGBA8(void* destination, int level) = 0;
    virtual void readPixels(void* destination, int level) = 0;
    virtual void copyFromFramebuffer(int x, int y, int width, int height) = 0;

    // Takes over the levels' blocks and constructs the texture: at once on the main thread, else in
    // the next frame.
    virtual void store(const TextureLayout& layout, const std::vector<TextureLevel>& levels) = 0;
    // For a texture without storage. Without `levels` its contents are undefined.
    virtual void construct(const TextureLayout& layout, const TextureLevel* levels) = 0;

    virtual void setAnisotropy(float anisotropy) = 0;
    virtual void applyMagFilter() = 0;
    virtual void applyMinFilter() = 0;
    virtual void applyWrapS() = 0;
    virtual void applyWrapT() = 0;
    virtual void applyWrapR() = 0;

    // Filters and wraps take effect when the texture is constructed, or with apply().
    void setFilter(bool magLinear, bool minLinear);
    void setWrap(TextureWrap s, TextureWrap t, TextureWrap r = TextureWrap::Repeat);
    void apply();

    // Stores the levels, after noting the size against which store() measures the master limit.
    void storeImage(const TextureLayout& layout, const std::vector<TextureLevel>& levels);

    // Both decode a PNG or JPEG image and store it as a 2D texture. A failure is reported as a file
    // error.
    bool loadTexture(vornIO::FS& fs, const char* path, TEXTURETYPE type, TextureSwitches switches,
                     TEXTUREUSAGE usage);
    bool loadTexture(vornIO::StreamBase& stream, TEXTURETYPE type, const char* name,
                     TextureSwitches switches, TEXTUREUSAGE usage);

    // Its size counts the skipped levels; its highest level does not.
    const TextureLayout& getLayout() const { return m_layout; }
    float getAnisotropy() const { return m_anisotropy; }
    uint32_t getAnisotropyPreset() const { return m_anisotropyPreset; }

    bool isFlagged() const { return m_flagged; }
    void setFlagged() { m_flagged = true; }

protected:
    Texture();
    Texture(std::string path, TEXTURETYPE type, const vornBase::Guid& guid,
            TextureSwitches switches, TEXTUREUSAGE usage);
    ~Texture() override;

    TextureLayout m_layout;
    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    int32_t m_skippedLevels = 0;
    TEXTUREUSAGE m_usage = TEXTUREUSAGE::Color;

    bool m_magLinear = true;
    bool m_minLinear = true;
    TextureWrap m_wrapS = TextureWrap::Repeat;
    TextureWrap m_wrapT = TextureWrap::Repeat;
    TextureWrap m_wrapR = TextureWrap::Repeat;
    float m_anisotropy = 1;
    uint32_t m_anisotropyPreset = 0; // All ones once a value of the texture's own is set.

    vornBase::Guid m_guid = {};
    std::string m_sourcePath;
    std::string m_label;
    TextureSwitches m_switches;

private:
    bool m_flagged = false;
};

// The converted texture asset. It holds little-endian 32-bit numbers: the tag "VTEX", width,
// height, depth, format and highest level; then for each level entry its byte size and its bytes.
struct VORN_CORE_API InternalTexture {
    static constexpr uint32_t kTag = 0x58455456;

    // A failure is reported as a file error under `name`.
    static bool load(Texture& texture, vornIO::StreamBase& stream, TEXTURETYPE type,
                     const char* name);
};

} // namespace vornGfx
