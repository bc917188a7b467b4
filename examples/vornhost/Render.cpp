#include "Avatar.h"
#include "Commands.h"
#include "Figure.h"

#include <vornCore/FileSystem.h>
#include <vornCore/GameView.h>
#include <vornCore/GfxDriver.h>
#include <vornCore/GfxObject.h>
#include <vornCore/Particles.h>
#include <vornCore/Platform.h>
#include <vornCore/Plugin.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>

namespace vornhost {
namespace {

using namespace vornGfx;
using vornMath::Matrix34;
using vornMath::Matrix4;
using vornMath::Vector3;

// Every frame advances the scene by the same time, so that a run repeats exactly.
constexpr float kTimeStep = 1.0f / 60;
constexpr Color kBackground = {0.17f, 0.19f, 0.25f, 1};

// The generated scene's files, in a folder of their own that goes with the object.
class GeneratedFiles {
public:
    GeneratedFiles()
    {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("vornhost-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
    }
    ~GeneratedFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // False when the file cannot be written.
    bool write(vornIO::FS& fs, const std::string& name, const Bytes& bytes, std::string& path)
    {
        path = (m_folder / name).generic_string();
        if (fs.writeFile(path.c_str(), bytes))
            return true;
        std::fprintf(stderr, "vornhost: cannot write %s\n", path.c_str());
        return false;
    }

private:
    std::filesystem::path m_folder;
};

// The camera looks down -z at the box, from far enough for it to fill the frame.
struct Camera {
    Matrix4 view;
    Matrix4 projection;
    Vector3 position;

    Camera(Vector3 low, Vector3 high, float aspect)
    {
        const Vector3 centre = (low + high) * 0.5f;
        const float angle = 30 * std::numbers::pi_v<float> / 180;
        const float tangent = std::tan(angle / 2);
        const float fit =
            std::max((high.y - low.y) / 2 / tangent, (high.x - low.x) / 2 / (tangent * aspect));
        const float distance = std::max(fit * 1.08f, 1e-3f) + (high.z - centre.z);
        position = {centre.x, centre.y, centre.z + distance};
        view = Matrix34::translate(position * -1).toMatrix4();
        projection = Matrix4::perspective(angle, aspect, distance / 100, distance * 10);
    }
};

// The backend, from its loading to its shut-down, in the order that the engine keeps.
class Backend {
public:
    // Null with a line on standard error when there is no usable OpenGL.
    static std::unique_ptr<Backend> start(const RenderOptions& options)
    {
        if (!vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize")) {
            std::fprintf(stderr, "vornhost: the rendering backend vornGL is missing\n");
            return nullptr;
        }
        vornPlatform::Platform* platform = vornPlatform::Platform::getInstance();
        if (!platform || !GfxDriver::getInstance() || !platform->getRendererString()) {
            std::fprintf(stderr, "vornhost: this machine has no usable OpenGL (see the log)\n");
            delete GfxDriver::getInstance();
            delete platform;
            return nullptr;
        }
        return std::unique_ptr<Backend>(new Backend(options));
    }

    ~Backend()
    {
        particleLoader.reset();
        driver.finalizeParticles();
        Shader::releaseWhiteTextures();
        driver.shutdown();
        // The render thread reads the view until it ends, after the frame that follows the last.
        view.reset();
        GameViewStatics::getInstance()->resources = {};
        GameViewStatics::setAsyncRendering(false);
        GfxObject::sync();
        driver.finalize();
        // The buffers that the driver released in its finalize() die at the next synchronisation.
        GfxObject::sync();
        delete &driver;
        delete &platform;
    }

    vornPlatform::Platform& platform = *vornPlatform::Platform::getInstance();
    GfxDriver& driver = *GfxDriver::getInstance();
    std::unique_ptr<vornPlugin::ParticleLoaderDesc> particleLoader;
    std::optional<GameView> view;

private:
    explicit Backend(const RenderOptions& options)
    {
        view.emplace(float(options.width), float(options.height));
        GameViewStatics::setAsyncRendering(!options.sync);
        // The render thread draws on the attached game window; without it the main thread does.
        const vornPlatform::WindowHandle window = platform.createAppWindow(
            0, 0, options.width, options.height, nullptr, false, false, false);
        if (!options.sync)
            platform.attachWindow(window);
        else
            platform.makeCurrent(window);
        driver.initialize();
        driver.startup();
        Shader::createWhiteTextures();
        driver.initializeParticles();
        particleLoader.reset(driver.createParticleLoader());
        if (particleLoader)
            vornPlugin::PluginMgr::addPluginDesc(particleLoader.get());
    }
};

// The picture that the frame leaves in the target, taken through a screenshot request.
class Picture {
public:
    Picture(GameView& view, Framebuffer& target)
    {
        GameViewStatics::getInstance()->resources.screenshotFramebuffer = &target;
        view.requestScreenshot("picture", [this](int32_t width, int32_t height,
                                                 vornBase::Block pixels, const std::string&) {
            m_width = width;
            m_height = height;
            m_pixels = std::move(pixels);
        });
    }

    // PNG files begin with their top row. The picture is opaque, as a window shows it, whatever
    // alpha the surfaces wrote.
    bool save(const std::string& path)
    {
        if (!m_pixels) {
            std::fprintf(stderr, "vornhost: the frame gave no picture\n");
            return false;
        }
        auto* bottom = reinterpret_cast<uint8_t*>(m_pixels.get());
        for (size_t alpha = 3; alpha < size_t(m_width) * size_t(m_height) * 4; alpha += 4)
            bottom[alpha] = 255;
        const int stride = m_width * 4;
        if (stbi_write_png(path.c_str(), m_width, m_height, 4, bottom + stride * (m_height - 1),
                           -stride))
            return true;
        std::fprintf(stderr, "vornhost: cannot write %s\n", path.c_str());
        return false;
    }

private:
    int32_t m_width = 0, m_height = 0;
    vornBase::Block m_pixels;
};

Ref<ParticleInstance> playEffect(vornIO::FS& fs, const std::string& path, Vector3 low, Vector3 high,
                                 Ref<ParticleAsset>& asset)
{
    const Ref<ParticleRoot> root = vornPlugin::ParticleLoaderDesc::load(&fs, path.c_str());
    if (!root) {
        std::fprintf(stderr, "vornhost: %s: the effect could not be loaded\n", path.c_str());
        return nullptr;
    }
    asset = new (vornBase::SourceSite{}) ParticleAsset(root.get());
    Ref<ParticleInstance> instance = asset ? asset->createInstance() : nullptr;
    if (!instance) {
        std::fprintf(stderr, "vornhost: %s: the effect could not be played\n", path.c_str());
        return nullptr;
    }
    // Beside the avatar's shoulder, at the avatar's scale.
    const float size = (high.y - low.y) / 1.7f;
    const Vector3 place = {high.x - (high.x - low.x) * 0.2f, low.y + (high.y - low.y) * 0.62f,
                           (low.z + high.z) / 2 + (high.z - low.z) * 0.6f};
    instance->play(Matrix34::translate(place) * Matrix34::scale({size, size, size}), 0);
    return instance;
}

} // namespace

int render(const RenderOptions& options)
{
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    GeneratedFiles generated;
    std::string modelPath = options.model;
    std::string effectPath = options.effect;
    if (modelPath.empty() && !generated.write(*fs, "figure.vrm", makeFigureFile(), modelPath))
        return kFailed;
    if (effectPath.empty() && !generated.write(*fs, "sparks.efk", makeSparksFile(), effectPath))
        return kFailed;

    ModelDescription model;
    if (!loadModel(model, modelPath))
        return kFailed;
    const std::unique_ptr<Backend> backend = Backend::start(options);
    if (!backend)
        return kFailed;
    GfxDriver& driver = backend->driver;

    int status = kSucceeded;
    {
        GameView& view = *backend->view;
        const Avatar avatar(model, options.morphs, readGltfMaterials(*fs, modelPath));
        // A model without a mesh shows the space where a person would stand.
        const Vector3 low = avatar.isEmpty() ? Vector3{-0.5f, 0, -0.2f} : avatar.low();
        const Vector3 high = avatar.isEmpty() ? Vector3{0.5f, 1.7f, 0.2f} : avatar.high();
        Ref<ParticleAsset> asset;
        const Ref<ParticleInstance> effect = playEffect(*fs, effectPath, low, high, asset);
        if (!effect)
            return kFailed;

        const Ref<Texture> color = driver.createTexture({options.width, options.height});
        const Ref<Texture> depth =
            driver.createTexture({options.width, options.height, 1, TextureFormat::DepthStencil});
        const Ref<Framebuffer> target = driver.createFramebuffer("vornhost");
        const AttachmentDesc attachments[] = {{0, color.get()}, {kDepthAttachment, depth.get()}};
        target->setAttachments(attachments);

        const Camera camera(low, high, float(options.width) / float(options.height));
        ViewBlock lighting;
        lighting.worldToProj = camera.projection * camera.view;
        lighting.cameraPosition = camera.position;
        lighting.lightDirection = Vector3::normalize({-0.4f, 0.55f, 0.75f});
        lighting.lightColor = Color(0.7f);
        lighting.ambientColor = Color(0.3f);

        GameViewDrawCommandBuffer commands;
        std::unique_ptr<Picture> picture;
        uint32_t drawCount = 0;
        for (int frame = 0; frame < options.frames; ++frame) {
            commands.clear();
            ClearValues clear;
            clear.colors[0] = kBackground;
            commands.add<SetFramebufferClearCommand>(
                {target.get(), {0, 0, options.width, options.height}, clear});
            commands.add<ViewBlockCommand>({lighting});
            avatar.addDrawCommands(commands);
            driver.queueParticleUpdate(kTimeStep);
            driver.addParticleDrawCommands(commands, camera.view, camera.projection, kTimeStep, 0);
            // The blocks of every instance are written anew each frame.
            commands.resetBlockIndices();
            if (frame == options.frames - 1)
                picture = std::make_unique<Picture>(view, *target);
            view.submitFrame(commands, !options.sync);
            drawCount = driver.getDrawCount();
        }
        // On the render thread the last frame is done once the next has been handed over.
        view.submitFrame({}, !options.sync);

        if (!picture->save(options.out))
            status = kFailed;
        else
            std::printf("renderer: %s\ndriver: %s\ndraws: %u\nwritten: %s\n",
                        backend->platform.getRendererString(),
                        driver.getUniformStorageType() == UniformStorageType::StorageBuffer
                            ? "OpenGL 4.4"
                            : "OpenGL 3.3 compatibility",
                        drawCount, options.out.c_str());
        effect->kill();
    }
    return status;
}

} // namespace vornhost
