#pragma once

#include "context/GlErrors.h"

#include <vornCore/Texture.h>

namespace vornGfx {

struct TextureFormatInfo {
    GLenum internalFormat;
    // How the host's pixels are laid out; for a pre-compressed format, only when read back.
    GLenum format;
    GLenum type;
    // What a texel adds to the texture memory count.
    float bytesPerPixel;
};

// An unknown format is reported.
std::optional<TextureFormatInfo> getTextureFormatInfo(TextureFormat format, SourceSite site = {});

// Whether the host's level data are compressed blocks already.
inline bool isPreCompressed(TextureFormat format)
{
    return format >= TextureFormat::DXT1;
}

} // namespace vornGfx
