// Updates, read-backs and parameters. The texture's storage is in TextureStorage.cpp.

#include "TextureGL.h"

#include "TextureFormats.h"
#include "context/FlushRule.h"

#include <vornCore/Platform.h>

#include <algorithm>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "TextureGL";

// Looked up by TextureWrap, so the entries must keep the order of that enum.
constexpr GLenum kWraps[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};

} // namespace

// The result is empty when the type has no target, and then nothing is bound. Otherwise the
// texture stays bound, so that the caller can go on to work on the returned target.
std::optional<GLenum> TextureGL::bind(int line) const
{
    const auto target = lookUp(kTextureTargets, m_layout.type);
    if (target)
        VORN_GL_AT(line, glBindTexture(*target, m_glName));
    return target;
}

void TextureGL::updateSubImage2D(const void* data, TextureFormat format, int x, int y, int width,
                                 int height, int level)
{
    const auto info = getTextureFormatInfo(format);
    if (!info)
        return;
    // Rows arrive without padding. Under OpenGL's default alignment of 4, a row of 3 bytes would
    // be read as 4, and each later row would start too far on.
    VORN_GL_AT(153, glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    // The direct call addresses the texture by name and leaves the bindings alone. Where the
    // driver does not offer it, its pointer is null and the texture is bound first.
    if (glTextureSubImage2D)
        VORN_GL_AT(155, glTextureSubImage2D(m_glName, level, x, y, width, height, info->format,
                                            info->type, data));
    else if (bind(158))
        VORN_GL_AT(159, glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, info->format,
                                        info->type, data));
    flushUnlessOnRenderThread({kSiteFile, 161});
}

void TextureGL::updateCubeFace(const void* data, TextureFormat format, CubeFace face, int x, int y,
                               int width, int height, int level)
{
    const auto info = getTextureFormatInfo(format);
    const auto faceTarget = lookUp(kCubeFaceTargets, face);
    if (!info || !faceTarget)
        return;
    VORN_GL_AT(144, glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    // A cube map is bound as a whole, while its pixels go through the target of a single face.
    VORN_GL_AT(145, glBindTexture(GL_TEXTURE_CUBE_MAP, m_glName));
    VORN_GL_AT(146, glTexSubImage2D(*faceTarget, level, x, y, width, height, info->format,
                                    info->type, data));
    flushUnlessOnRenderThread({kSiteFile, 147});
}

// Serves 3D textures and 2D arrays. For an array, z is the first layer and depth the number of
// layers.
void TextureGL::updateSubImage3D(const void* data, TextureFormat format, int x, int y, int z,
                                 int width, int height, int depth, int level)
{
    const auto info = getTextureFormatInfo(format);
    if (!info)
        return;
    VORN_GL_AT(167, glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    if (const auto target = bind(168))
        VORN_GL_AT(170, glTexSubImage3D(*target, level, x, y, z, width, height, depth, info->format,
                                        info->type, data));
    flushUnlessOnRenderThread({kSiteFile, 171});
}

void TextureGL::readPixelsRGBA8(void* destination, int level)
{
    // glGetTexImage converts the texels to the layout it is asked for, so the texture's own format
    // may be another.
    readLevel(TextureFormat::RGBA8, destination, level, 229);
}

void TextureGL::readPixels(void* destination, int level)
{
    readLevel(m_layout.format, destination, level, 237);
}

// The destination must hold the whole level in the layout of `format`, with no padding between
// rows. `firstLine` is the site of the bind, and the next two are those of the read and the flush:
// 229 gives 230 and 231.
void TextureGL::readLevel(TextureFormat format, void* destination, int level, int firstLine)
{
    const auto info = getTextureFormatInfo(format);
    if (!info || !bind2D(firstLine))
        return;
    // The pack alignment governs reads, as the unpack alignment governs uploads, and must be set
    // separately.
    VORN_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    VORN_GL_AT(firstLine + 1,
               glGetTexImage(GL_TEXTURE_2D, level, info->format, info->type, destination));
    flushUnlessOnRenderThread({kSiteFile, firstLine + 2});
}

void TextureGL::copyFromFramebuffer(int x, int y, int width, int height)
{
    const auto info = getTextureFormatInfo(m_layout.format);
    if (!info || !bind2D(436))
        return;
    // Specifies level 0 anew with the size of the copied area, rather than writing into the
    // storage it had.
    VORN_GL_AT(437,
               glCopyTexImage2D(GL_TEXTURE_2D, 0, info->internalFormat, x, y, width, height, 0));
    VORN_GL_AT(438, glBindTexture(GL_TEXTURE_2D, 0));
}

// The bind of any other texture would fail and leave a stranger bound, which the caller would then
// overwrite or read into a block of the wrong size.
bool TextureGL::bind2D(int line) const
{
    if (m_glName != kNoName && m_layout.type == TEXTURETYPE::Texture2D)
        return bind(line).has_value();
    reportGlError(GL_INVALID_OPERATION, {kSiteFile, line});
    return false;
}

void TextureGL::setAnisotropy(float anisotropy)
{
    // Without the extension the driver does not know the parameter, and the stored anisotropy
    // stays as it was.
    if (!vornPlatform::Platform::getInstance()->hasExtension("GL_EXT_texture_filter_anisotropic"))
        return;

    // Without storage there is nothing to set, and the value is stored as given. With storage it
    // is first cut to the driver's maximum: 16 asked for where 8 is the most stores 8.
    if (const auto target = m_glName != kNoName ? bind(248) : std::nullopt) {
        GLfloat maximum = 1;
        VORN_GL_AT(249, glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum));
        anisotropy = std::min(maximum, anisotropy);
        VORN_GL_AT(251, glTexParameterf(*target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy));
        flushUnlessOnRenderThread({kSiteFile, 252});
    }
    m_anisotropy = anisotropy;
    m_anisotropyPreset = 0xFFFFFFFF;
}

// Does nothing while the texture has no storage. glTexParameteri changes whatever is bound to the
// target, hence the bind before it.
void TextureGL::setParameter(GLenum name, GLenum value, int bindLine, int line, int flushLine)
{
    if (const auto target = m_glName != kNoName ? bind(bindLine) : std::nullopt) {
        VORN_GL_AT(line, glTexParameteri(*target, name, GLint(value)));
        flushUnlessOnRenderThread({kSiteFile, flushLine});
    }
}

void TextureGL::applyMagFilter()
{
    setParameter(GL_TEXTURE_MAG_FILTER, m_magLinear ? GL_LINEAR : GL_NEAREST, 177, 178, 179);
}

void TextureGL::applyMinFilter()
{
    // highestLevel counts the levels that were kept, since construct subtracts the skipped ones. A
    // texture left with one level has nothing to blend between and takes a plain filter; with
    // more, both choices blend two levels and differ only in how they sample within each.
    if (m_layout.highestLevel != 0)
        setParameter(GL_TEXTURE_MIN_FILTER,
                     m_minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR, 187, 190,
                     195);
    else
        setParameter(GL_TEXTURE_MIN_FILTER, m_minLinear ? GL_LINEAR : GL_NEAREST, 187, 193, 195);
}

void TextureGL::applyWrap(GLenum name, TextureWrap wrap, int firstLine)
{
    // A wrap that the table lacks leaves the parameter unchanged.
    if (const auto mode = lookUp(kWraps, wrap))
        setParameter(name, *mode, firstLine, firstLine + 1, firstLine + 2);
}

void TextureGL::applyWrapS()
{
    applyWrap(GL_TEXTURE_WRAP_S, m_wrapS, 202);
}

void TextureGL::applyWrapT()
{
    applyWrap(GL_TEXTURE_WRAP_T, m_wrapT, 212);
}

void TextureGL::applyWrapR()
{
    applyWrap(GL_TEXTURE_WRAP_R, m_wrapR, 221);
}

} // namespace vornGfx
