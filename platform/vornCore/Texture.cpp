/*
 * Holds the parts of a texture that do not depend on how it is stored: the path lookup, the shared
 * master limit, and the filter and wrap settings. The setters just record values. apply() then
 * calls one virtual method for each filter and wrap direction.
 */
#include "Texture.h"

#include "FileSystem.h"

namespace vornGfx {
namespace {

std::atomic<int32_t> masterTextureLimit;

} // namespace

void freeLevelData(std::span<const TextureLevel> levels)
{
    // The entries keep their stale pointers, so the caller must discard the list afterwards.
    for (const TextureLevel& level : levels)
        vornFree(level.data, 0);
}

Texture::Texture() = default;

// The label copies m_sourcePath, which is declared earlier and so already set; `path` has been
// moved from by then.
Texture::Texture(std::string path, TEXTURETYPE type, const vornBase::Guid& guid,
                 TextureSwitches switches, TEXTUREUSAGE usage)
    : m_layout{.type = type}, m_usage(usage), m_guid(guid), m_sourcePath(std::move(path)),
      m_label(m_sourcePath), m_switches(switches)
{}

Texture::~Texture() = default;

std::string Texture::resolvePath(const char* path)
{
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    return fs && path && fs->exists(path) ? path : "";
}

int32_t Texture::getMasterTextlureLimit()
{
    return masterTextureLimit;
}

void Texture::setMasterTextureLimit(int32_t levels)
{
    masterTextureLimit = levels;
}

void Texture::setFilter(bool magLinear, bool minLinear)
{
    m_magLinear = magLinear;
    m_minLinear = minLinear;
}

void Texture::setWrap(TextureWrap s, TextureWrap t, TextureWrap r)
{
    m_wrapS = s;
    m_wrapT = t;
    m_wrapR = r;
}

void Texture::apply()
{
    applyMagFilter();
    applyMinFilter();
    applyWrapS();
    applyWrapT();
    applyWrapR();
}

void Texture::storeImage(const TextureLayout& layout, const std::vector<TextureLevel>& levels)
{
    m_layout.width = layout.width;
    m_layout.height = layout.height;
    store(layout, levels);
}

} // namespace vornGfx
