// Reads each input as an effect file, then plays it for a few frames. Every material that it names
// is a valid one; textures and models are missing, as a host's may be.
#include "Fuzzing.h"

#include "support/EffectFiles.h"

#include <effekseer/Effekseer.h>

#include <cstdint>

namespace {

using Effekseer::RefPtr;

class AnyMaterial : public Effekseer::FileInterface {
public:
    bool read(const char16_t*, std::vector<uint8_t>& bytes) override
    {
        bytes = m_material;
        return true;
    }

private:
    std::vector<uint8_t> m_material = vornTest::materialFile({1, 0.5f, 0.25f, 1});
};

class NoTextures : public Effekseer::TextureLoader {
public:
    RefPtr<Effekseer::Texture> load(const void*, int32_t, Effekseer::TextureType, bool) override
    {
        return nullptr;
    }
    RefPtr<Effekseer::Texture> load(const char16_t*, Effekseer::TextureType) override
    {
        return nullptr;
    }
};

class NoModels : public Effekseer::ModelLoader {
public:
    RefPtr<Effekseer::Model> load(const void*, int32_t) override { return nullptr; }
    RefPtr<Effekseer::Model> load(const char16_t*) override { return nullptr; }
};

AnyMaterial materials;
RefPtr<Effekseer::Manager> manager;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vornFuzz::quietLog();
    manager = Effekseer::Manager::create(8);
    manager->setTextureLoader(RefPtr<Effekseer::TextureLoader>(new NoTextures));
    manager->setModelLoader(RefPtr<Effekseer::ModelLoader>(new NoModels));
    manager->setMaterialLoader(
        RefPtr<Effekseer::MaterialLoader>(new EffekseerRendererGL::MaterialLoader(&materials)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT32_MAX)
        return 0;
    const RefPtr<Effekseer::Effect> effect =
        Effekseer::Effect::create(manager, data, int32_t(size), 1, u"fx/");
    if (effect) {
        effect->calculateTerm();
        const Effekseer::Handle handle = manager->play(effect, {0, 0, 0});
        for (int frame = 0; frame < 4; ++frame)
            manager->update(7);
        manager->stopEffect(handle);
        manager->flip();
    }
    vornFuzz::dropReports();
    return 0;
}
