/*
 * Sets up what the Effekseer tests share: files held in memory, and a fixture that connects an
 * OpenGL renderer to a manager of 16 effects through loaders that read those files. load turns the
 * bytes of an effect file into an effect, with a folder for the files it names.
 */
#pragma once

#include "support/EffectFiles.h"
#include "support/GlTest.h"
#include "support/RenderTarget.h"

#include <effekseer/Effekseer.h>

#include <map>
#include <string>
#include <vector>

namespace vornTest {

using Effekseer::RefPtr;

// Files by UTF-16 path, which note every path they are asked for.
class MemoryFileInterface : public Effekseer::FileInterface {
public:
    void add(const std::u16string& path, Bytes bytes) { m_files[path] = std::move(bytes); }
    // The path must match exactly. It is noted before the lookup, so misses are in asked too, and
    // a miss leaves bytes untouched.
    bool read(const char16_t* path, std::vector<uint8_t>& bytes) override
    {
        asked.push_back(path);
        const auto found = m_files.find(path);
        if (found == m_files.end())
            return false;
        bytes = found->second;
        return true;
    }

    std::vector<std::u16string> asked;

private:
    std::map<std::u16string, Bytes> m_files;
};

// A renderer and a manager wired up as a host would, with loaders that read `files`.
class RuntimeTest : public GlTest<> {
protected:
    RuntimeTest(int32_t squareMax = 1024)
        : renderer(EffekseerRendererGL::Renderer::create(squareMax)),
          manager(Effekseer::Manager::create(16, false))
    {
        EXPECT_TRUE(renderer);
        // A constructor cannot use ASSERT_TRUE, so the failure is noted and the wiring, which
        // needs the renderer, is left out.
        if (!renderer)
            return;
        manager->setSpriteRenderer(renderer->createSpriteRenderer());
        manager->setModelRenderer(renderer->createModelRenderer());
        manager->setTextureLoader(EffekseerRenderer::createTextureLoader(
            renderer->getGraphicsDevice(), &files, Effekseer::ColorSpaceType::Gamma));
        manager->setModelLoader(renderer->createModelLoader(&files));
        manager->setMaterialLoader(renderer->createMaterialLoader(&files));
    }

    RefPtr<Effekseer::Effect> load(const Bytes& bytes, const char16_t* folder = u"fx/")
    {
        return Effekseer::Effect::create(manager, bytes.data(), int32_t(bytes.size()), 1, folder);
    }

    // Declared first and so destroyed last, since the loaders are given its address.
    MemoryFileInterface files;
    RefPtr<EffekseerRendererGL::Renderer> renderer;
    RefPtr<Effekseer::Manager> manager;
};

} // namespace vornTest
