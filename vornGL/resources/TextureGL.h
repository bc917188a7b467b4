#pragma once

#include "context/GlErrors.h"

#include <vornCore/Texture.h>

namespace vornGfx {

// In the order of TEXTURETYPE.
constexpr GLenum kTextureTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D,
                                      GL_TEXTURE_2D_ARRAY};
// In the order of CubeFace.
constexpr GLenum kCubeFaceTargets[] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

class TextureGL final : public Texture {
public:
    static constexpr GLuint kNoName = 0xFFFFFFFF;

    TextureGL() = default;
    TextureGL(std::string path, TEXTURETYPE type, const vornBase::Guid& guid,
              TextureSwitches switches, TEXTUREUSAGE usage);

    void release() override;
    void unload() override;
    void reload() override;
    void loadInternalFormatAsset() override;

    void updateSubImage2D(const void* data, TextureFormat format, int x, int y, int width,
                          int height, int level) override;
    void updateCubeFace(const void* data, TextureFormat format, CubeFace face, int x, int y,
                        int width, int height, int level) override;
    void updateSubImage3D(const void* data, TextureFormat format, int x, int y, int z, int width,
                          int height, int depth, int level) override;
    void readPixelsRGBA8(void* destination, int level) override;
    void readPixels(void* destination, int level) override;
    void copyFromFramebuffer(int x, int y, int width, int height) override;

    void store(const TextureLayout& layout, const std::vector<TextureLevel>& levels) override;
    void construct(const TextureLayout& layout, const TextureLevel* levels) override;

    void setAnisotropy(float anisotropy) override;
    void applyMagFilter() override;
    void applyMinFilter() override;
    void applyWrapS() override;
    void applyWrapT() override;
    void applyWrapR() override;

    // kNoName while the texture has no storage.
    GLuint getGlName() const { return m_glName; }

private:
    ~TextureGL() override;

    // Binds the texture to the target of its type, and returns that.
    std::optional<GLenum> bind(int line) const;
    bool bind2D(int line) const;
    // The three lines are those of the bind, the change and the flush.
    void setParameter(GLenum name, GLenum value, int bindLine, int line, int flushLine);
    void applyWrap(GLenum name, TextureWrap wrap, int firstLine);
    void readLevel(TextureFormat format, void* destination, int level, int firstLine);
    int32_t countSkippedLevels(const TextureLayout& layout) const;

    GLuint m_glName = kNoName;
    uint64_t m_byteSize = 0;
};

// The host only ever holds this backend's textures.
inline TextureGL* asGL(Texture* texture)
{
    return static_cast<TextureGL*>(texture);
}

// A texture with storage but undefined contents; null without memory.
TextureGL* createTextureGL(const TextureLayout& layout);

// The GPU bytes of all textures.
uint64_t getTextureMemoryBytes();

} // namespace vornGfx
