// How a TextureGL gets its storage and gives it back.

#include "DeferredDeletion.h"
#include "TextureFormats.h"
#include "TextureGL.h"
#include "context/FlushRule.h"

#include <vornCore/ErrorState.h>
#include <vornCore/FileSystem.h>
#include <vornCore/Locks.h>
#include <vornCore/Performance.h>
#include <vornCore/Platform.h>
#include <vornCore/StoreJobs.h>

#include <algorithm>
#include <cstdio>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "TextureGL";

// A 32-bit side has no more levels than this.
constexpr int32_t kLastLevel = 30;

// Guards the count below, and is held only while the count is read or changed, not across OpenGL
// calls.
vornBase::SpinLock textureMemoryLock;
uint64_t textureMemoryBytes;

// One image of a texture: a mip level, or a face of one.
struct Image {
    GLenum target;
    // The level within the OpenGL texture, which starts at 0 even when the largest levels of the
    // source are skipped.
    GLint level;
    GLsizei width, height, depth;
    // With null data the image gets storage, but its contents are undefined.
    TextureLevel pixels;
};

// A side of 5 gives 2 at level 1 and 1 at level 3, where the shift alone would give 0. A side of 0
// stays 0, so an empty image does not grow to one texel.
GLsizei sideAt(int32_t side, int32_t level)
{
    return side == 0 ? 0 : std::max(side >> level, 1);
}

// Only a 3D texture gets shallower with each level. With a depth of 16, level 2 of a 3D texture is
// 4 deep, while an array still has its 16 layers.
GLsizei depthAt(const TextureLayout& layout, int32_t level)
{
    if (layout.type == TEXTURETYPE::Texture3D)
        return sideAt(layout.depth, level);
    return layout.type == TEXTURETYPE::Array2D ? layout.depth : 1;
}

// All the pre-compressed formats have blocks of 4 x 4 texels.
GLsizei getCompressedSize(const Image& image, const TextureFormatInfo& info)
{
    // Given data bring their own size. Only storage without data needs the size worked out from
    // the blocks.
    if (image.pixels.data)
        return GLsizei(image.pixels.size);
    const auto blocks = [](GLsizei side) { return (uint64_t(side) + 3) / 4; };
    // A side that is no multiple of 4 still fills its last block. An image of 10 x 6 takes 3 x 2
    // blocks, and at half a byte per texel a block has 8 bytes, which makes 48.
    return GLsizei(blocks(image.width) * blocks(image.height) * image.depth *
                   int(16 * info.bytesPerPixel));
}

void specifyImage(const Image& image, const TextureLayout& layout, const TextureFormatInfo& info)
{
    // In the order of TEXTURETYPE.
    constexpr int kPlainLines[] = {368, 402, 379, 390};
    constexpr int kCompressedLines[] = {365, 399, 376, 390};

    const auto [target, level, width, height, depth, pixels] = image;
    // The faces of a cube are specified one at a time as 2D images, while the layers of an array
    // go in one call as its depth.
    const bool isFlat = layout.type == TEXTURETYPE::Texture2D || layout.type == TEXTURETYPE::Cube;
    if (isPreCompressed(layout.format)) {
        const GLsizei size = getCompressedSize(image, info);
        if (isFlat)
            glCompressedTexImage2D(target, level, info.internalFormat, width, height, 0, size,
                                   pixels.data);
        else
            glCompressedTexImage3D(target, level, info.internalFormat, width, height, depth, 0,
                                   size, pixels.data);
        checkGlError({kSiteFile, kCompressedLines[int(layout.type)]});
    } else {
        const GLint internalFormat = GLint(info.internalFormat);
        if (isFlat)
            glTexImage2D(target, level, internalFormat, width, height, 0, info.format, info.type,
                         pixels.data);
        else
            glTexImage3D(target, level, internalFormat, width, height, depth, 0, info.format,
                         info.type, pixels.data);
        checkGlError({kSiteFile, kPlainLines[int(layout.type)]});
    }
}

// Specifies the bound texture from level `skipped` on, and returns the bytes that it counts for.
uint64_t specifyLevels(GLenum target, const TextureLayout& layout, const TextureFormatInfo& info,
                       int32_t skipped, const TextureLevel* levels)
{
    const bool isCube = layout.type == TEXTURETYPE::Cube;
    const int faces = isCube ? kCubeFaceCount : 1;
    uint64_t byteSize = 0;

    VORN_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    for (int32_t level = skipped; level <= layout.highestLevel; ++level) {
        for (int face = 0; face < faces; ++face) {
            // `levels` is indexed by the level of the source, with the faces of a level side by
            // side: face 2 of level 1 in a cube is entry 6 * 1 + 2 = 8. Sides also follow the
            // source level, so with one level skipped, source level 1 becomes level 0 at half the
            // size.
            const Image image = {isCube ? kCubeFaceTargets[face] : target,
                                 level - skipped,
                                 sideAt(layout.width, level),
                                 sideAt(layout.height, level),
                                 depthAt(layout, level),
                                 levels ? levels[faces * level + face] : TextureLevel{}};
            specifyImage(image, layout, info);
            if (isCube)
                VORN_GL_AT(404, glFlush());
            const uint64_t texels = uint64_t(image.width) * image.height * image.depth;
            // Computed in float because a texel may count for less than a byte, and cut to whole
            // bytes after each image. The sum is an estimate, but release subtracts the very
            // number that construct added.
            byteSize = uint64_t(float(texels) * info.bytesPerPixel + float(byteSize));
        }
        if (isCube)
            VORN_GL_AT(407, glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    }
    return byteSize;
}

} // namespace

TextureGL* createTextureGL(const TextureLayout& layout)
{
    const vornBase::PerformanceAutoPeriod period("newtexture", 5);
    auto* texture = new (SourceSite{kSiteFile, 466}) TextureGL;
    // Constructs at once on the calling thread, which therefore needs a current context; store
    // would queue a job when off the main thread.
    if (texture)
        texture->construct(layout, nullptr);
    return texture;
}

uint64_t getTextureMemoryBytes()
{
    const vornBase::SpinLocker lock(textureMemoryLock);
    return textureMemoryBytes;
}

TextureGL::TextureGL(std::string path, TEXTURETYPE type, const vornBase::Guid& guid,
                     TextureSwitches switches, TEXTUREUSAGE usage)
    : Texture(std::move(path), type, guid, switches, usage)
{}

TextureGL::~TextureGL()
{
    // After an earlier release this changes nothing, as the name and the byte count are reset
    // there.
    TextureGL::release();
}

// Gives how many of the largest levels to leave out. Volumes and the interface's 2D textures keep
// them all. The limit is cut to the highest level, so that one level remains: a limit of 4 with a
// highest level of 2 starts from 2. A negative limit counts as 0.
int32_t TextureGL::countSkippedLevels(const TextureLayout& layout) const
{
    if (layout.type == TEXTURETYPE::Texture3D ||
        (layout.type == TEXTURETYPE::Texture2D && m_usage == TEXTUREUSAGE::Interface))
        return 0;

    // Both sides keep a texel, and the texture keeps a level.
    int32_t skip =
        std::clamp(std::min(getMasterTextlureLimit(), layout.highestLevel), 0, kLastLevel);
    while (skip > 0 && (m_layout.width >> skip == 0 || m_layout.height >> skip == 0))
        --skip;
    return skip;
}

void TextureGL::store(const TextureLayout& layout, const std::vector<TextureLevel>& levels)
{
    m_sourceWidth = layout.width;
    m_sourceHeight = layout.height;
    m_skippedLevels = countSkippedLevels(layout);

    // Off the main thread the work is left to a job that gets the layout and the levels. The level
    // data must outlive this call, so this path does not free them.
    if (!vornBase::Thread::isMainThread())
        return TextureStoreJob::addJob({this, layout, levels});

    const vornBase::PerformanceAutoPeriod period("direct texture store", 5);
    // An empty list is passed as null, which construct takes to mean storage without pixels.
    construct(layout, levels.empty() ? nullptr : levels.data());
    // OpenGL has taken its copy of the pixels by the time construct returns.
    freeLevelData(levels);
}

void TextureGL::construct(const TextureLayout& layout, const TextureLevel* levels)
{
    char periodName[256];
    // A long label is cut to fit the buffer.
    std::snprintf(periodName, sizeof periodName, "Texture construct %d %d %s", layout.width,
                  layout.height, m_label.c_str());
    const vornBase::PerformanceAutoPeriod period(periodName, 5);

    const auto info = getTextureFormatInfo(layout.format);
    const auto target = lookUp(kTextureTargets, layout.type);
    if (!info || !target)
        return;
    // Refused before any member changes or a name is made. The bound on the level also keeps the
    // shifts in sideAt within the width of a side.
    if (std::min({layout.width, layout.height, depthAt(layout, 0), layout.highestLevel}) < 0 ||
        layout.highestLevel > kLastLevel)
        return reportGlError(GL_INVALID_VALUE);

    // The count may stem from an earlier store of more levels.
    const int32_t skipped = std::min(m_skippedLevels, layout.highestLevel);
    m_layout = layout;
    // With a highest level of 10 and 2 levels skipped, the texture has levels 0 to 8.
    m_layout.highestLevel -= skipped;
    m_sourceWidth = layout.width;
    m_sourceHeight = layout.height;

    VORN_GL_AT(354, glGenTextures(1, &m_glName));
    // bind goes by m_layout.type, so the layout has to be stored before this.
    bind(355);
    m_byteSize = specifyLevels(*target, layout, *info, skipped, levels);
    {
        const vornBase::SpinLocker lock(textureMemoryLock);
        textureMemoryBytes += m_byteSize;
    }

    // A chain may stop before the 1 x 1 level. OpenGL by default expects the full chain and would
    // treat a shorter one as incomplete under a mipmap filter.
    VORN_GL_AT(417, glTexParameteri(*target, GL_TEXTURE_MAX_LEVEL, m_layout.highestLevel));
    apply();
    // Sampling then gives the outcome of a comparison instead of the depth: it passes where the
    // reference is less than or equal to the stored depth.
    if (layout.format == TextureFormat::ShadowMap) {
        VORN_GL_AT(426,
                   glTexParameteri(*target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE));
        VORN_GL_AT(427, glTexParameteri(*target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL));
    }
    flushUnlessOnRenderThread({kSiteFile, 430});
}

void TextureGL::release()
{
    // The name is swapped for kNoName as it goes to the queue, so a second release queues nothing.
    if (m_glName != kNoName)
        queueTextureDeletion(std::exchange(m_glName, kNoName));
    const vornBase::SpinLocker lock(textureMemoryLock);
    textureMemoryBytes -= std::exchange(m_byteSize, 0);
}

// The source path, type and switches stay, and reload loads the texture again from them.
void TextureGL::unload()
{
    release();
}

void TextureGL::reload()
{
    // A texture that still has storage is left as it is; only an unloaded one is loaded.
    if (m_glName != kNoName)
        return;
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    if (fs)
        loadTexture(*fs, m_sourcePath.c_str(), m_layout.type, m_switches, m_usage);
    else
        setGfxFileError(GFE_TEXTURE_LOAD, m_sourcePath.c_str());
}

void TextureGL::loadInternalFormatAsset()
{
    using vornPlatform::Platform;
    if (m_glName != kNoName)
        return;
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    const std::string path = Platform::getPathForToolExportInternalFormatAsset(
        m_guid, Platform::getCurrentExecutePlatform());
    // A missing file system and a file that does not open both leave the stream null and end in
    // the same error.
    const vornIO::StreamPtr stream(fs ? fs->open(path.c_str(), vornIO::OpenMode::Read) : nullptr);
    if (stream)
        InternalTexture::load(*this, *stream, m_layout.type, m_sourcePath.c_str());
    else
        setGfxFileError(GFE_TEXTURE_ASSET_OPEN, m_label.c_str());
}

} // namespace vornGfx
