#pragma once

#include "ParticleBridge.h"

#include <string_view>

namespace vornGfx {

// The runtime asks these for the textures, models and materials that an effect names. They read
// the files through the host's default file system and hand the bytes to the runtime's own
// loaders, which decode them. All three share effectPathBuffer: every effect load holds
// particleListMutex.
class TextureLoader final : public Effekseer::TextureLoader {
public:
    explicit TextureLoader(Effekseer::RefPtr<Effekseer::TextureLoader> inner)
        : m_inner(std::move(inner))
    {}

    Effekseer::RefPtr<Effekseer::Texture> load(const void* data, int32_t size,
                                               Effekseer::TextureType type, bool mipmaps) override;
    Effekseer::RefPtr<Effekseer::Texture> load(const char16_t* path,
                                               Effekseer::TextureType type) override;
    void unload(Effekseer::RefPtr<Effekseer::Texture> texture) override;

private:
    Effekseer::RefPtr<Effekseer::TextureLoader> m_inner;
};

class ModelLoader final : public Effekseer::ModelLoader {
public:
    explicit ModelLoader(Effekseer::RefPtr<Effekseer::ModelLoader> inner)
        : m_inner(std::move(inner))
    {}

    Effekseer::RefPtr<Effekseer::Model> load(const void* data, int32_t size) override;
    Effekseer::RefPtr<Effekseer::Model> load(const char16_t* path) override;
    void unload(Effekseer::RefPtr<Effekseer::Model> model) override;

private:
    Effekseer::RefPtr<Effekseer::ModelLoader> m_inner;
};

class MaterialLoader final : public Effekseer::MaterialLoader {
public:
    explicit MaterialLoader(Effekseer::RefPtr<Effekseer::MaterialLoader> inner)
        : m_inner(std::move(inner))
    {}

    Effekseer::RefPtr<Effekseer::MaterialData> load(const void* data, int32_t size,
                                                    Effekseer::MaterialFileType type) override;
    Effekseer::RefPtr<Effekseer::MaterialData> load(const char16_t* path) override;
    void unload(Effekseer::RefPtr<Effekseer::MaterialData> material) override;

private:
    Effekseer::RefPtr<Effekseer::MaterialLoader> m_inner;
};

// Resolves each ".." against the name before it, keeping separators as they are, into
// effectPathBuffer.
void normalizeEffectPath(std::string path);

} // namespace vornGfx
