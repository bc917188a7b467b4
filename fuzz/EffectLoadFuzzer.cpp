// Loads each input as an effect file through the backend's particle loader, as the host does, with
// the textures, models and materials that it names in the host's file system; then plays it for a
// few frames drawn into a small picture, and kills it. A load leaves no block behind, loaded or
// not, and neither a failed assertion nor an OpenGL error in the particle draw may happen.
#include "EffectInput.h"
#include "Fuzzing.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/Framebuffer.h>
#include <vornCore/GameView.h>
#include <vornCore/GfxDriver.h>
#include <vornCore/GfxObject.h>
#include <vornCore/Memory.h>
#include <vornCore/Particles.h>
#include <vornCore/Platform.h>
#include <vornCore/Plugin.h>
#include <vornCore/Shader.h>
#include <vornCore/Texture.h>

#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vornGfx;

constexpr int kSide = 16;
constexpr int kFrames = 4;
// Long steps, so that a few frames see particles born, moving and gone.
constexpr float kTimeStep = 0.25f;
constexpr char kFolder[] = "fx/";
constexpr char kEffectPath[] = "fx/effect.efk";

// The started backend and the picture that the frames draw into, for the whole run: a process
// starts it once.
struct Backend {
    GfxDriver& driver = *GfxDriver::getInstance();
    std::unique_ptr<vornPlugin::ParticleLoaderDesc> loader;
    std::optional<GameView> view;
    Ref<Framebuffer> target;
    GameViewDrawCommandBuffer commands;
    vornMath::Matrix4 projection =
        vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
};

Backend* backend;

Ref<Framebuffer> framebufferOf(GfxDriver& driver, const char* name, Texture* color, Texture* depth)
{
    const Ref<Framebuffer> framebuffer = driver.createFramebuffer(name);
    std::vector<AttachmentDesc> attachments;
    if (color)
        attachments.push_back({0, color});
    if (depth)
        attachments.push_back({kDepthAttachment, depth});
    framebuffer->setAttachments(attachments);
    return framebuffer;
}

void start()
{
    if (!vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"))
        vornFuzz::fail();
    vornPlatform::Platform* platform = vornPlatform::Platform::getInstance();
    if (!platform || !GfxDriver::getInstance() || !platform->getRendererString())
        vornFuzz::fail();
    GameViewStatics::setAsyncRendering(false);
    platform->makeCurrent(
        platform->createAppWindow(0, 0, kSide, kSide, nullptr, false, false, true));

    backend = new Backend;
    GfxDriver& driver = backend->driver;
    driver.initialize();
    driver.startup();
    Shader::createWhiteTextures();
    driver.initializeParticles();
    backend->loader.reset(driver.createParticleLoader());
    if (!backend->loader)
        vornFuzz::fail();
    vornPlugin::PluginMgr::addPluginDesc(backend->loader.get());
    backend->view.emplace(float(kSide), float(kSide));

    const auto texture = [&](TextureFormat format) {
        return Ref<Texture>(
            driver.createTexture({.width = kSide, .height = kSide, .format = format}));
    };
    backend->target = framebufferOf(driver, "effect", texture(TextureFormat::RGBA8).get(),
                                    texture(TextureFormat::DepthStencil).get());
    // What the effects that tint the background or fade against the scene read.
    GameViewStatics::Resources& resources = GameViewStatics::getInstance()->resources;
    resources.particleBackgroundFramebuffer =
        framebufferOf(driver, "background", texture(TextureFormat::RGBA8).get(), nullptr);
    resources.particleDepthFramebuffer =
        framebufferOf(driver, "depth", nullptr, texture(TextureFormat::DepthStencil).get());
}

void drawFrame()
{
    GameViewDrawCommandBuffer& commands = backend->commands;
    commands.clear();
    commands.add<SetFramebufferClearCommand>({backend->target.get(), {0, 0, kSide, kSide}, {}});
    backend->driver.queueParticleUpdate(kTimeStep);
    backend->driver.addParticleDrawCommands(commands, {}, backend->projection, kTimeStep, 0);
    commands.resetBlockIndices();
    backend->view->submitFrame(commands, false);
}

void play(ParticleRoot& root)
{
    const Ref<ParticleAsset> asset = new (vornBase::SourceSite{}) ParticleAsset(&root);
    const Ref<ParticleInstance> instance = asset ? asset->createInstance() : nullptr;
    if (!instance)
        return;
    instance->play(vornMath::Matrix34::translate({0, 0, -4}), 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        drawFrame();
        // Effects that travel to the target need one once they play.
        instance->setTarget({1, 1, -5});
    }
    instance->kill();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vornBase::setLogSink([](vornBase::LogChannel channel, std::string_view text) {
        if (channel == vornBase::LogChannel::Assertion || text == "effekseer draw gl error.\n")
            vornFuzz::fail();
    });
    start();
    // What the first frames make once, for every frame after them, is not a load's to free.
    drawFrame();
    drawFrame();
    vornFuzz::dropReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const vornFuzz::EffectInput input = vornFuzz::splitEffectInput(data, size);
    const size_t blocksBefore = vornBase::getLiveBlockCount();
    {
        vornTest::DefaultMemoryFS files;
        files.add(kEffectPath, input.effect);
        for (const auto& [name, bytes] : input.files)
            files.add(kFolder + name, bytes);
        if (const Ref<ParticleRoot> root =
                vornPlugin::ParticleLoaderDesc::load(&files, kEffectPath))
            play(*root);
        // The runtime removes the killed effect at the next frame, and the objects that lost their
        // last reference go at the synchronisation after it.
        drawFrame();
        GfxObject::sync();
    }
    if (vornBase::getLiveBlockCount() != blocksBefore)
        vornFuzz::fail();
    vornFuzz::dropReports();
    return 0;
}
