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
constexpr char kFigureName[] = "figure.vrm", kSparksName[] = "sparks.efk";
// As the screen shows it, in sRGB.
constexpr Color kBackground = {0.17f, 0.19f, 0.25f, 1};

// The scene is drawn in linear colour into a target of its own, then encoded for the screen, in
// sRGB, into the picture by a draw over the whole frame.
constexpr char kEncodingShader[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vout.position = vec4(vin.position.xy, 0.0, 1.0);
    return vout;
}
#endif
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    vec3 linear = clamp(texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb, 0.0, 1.0);
    vec3 encoded = mix(linear * 12.92, 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055,
                       step(0.0031308, linear));
    return vec4(encoded, 1.0);
}
#endif
)glsl";

// The scene's target, linear, with half floats so that dark colours keep their steps, and the
// picture's, encoded.
class Targets {
public:
    Targets(GfxDriver& driver, int width, int height)
        : m_width(width), m_height(height),
          m_sceneColor(driver.createTexture({width, height, 1, TextureFormat::RGBA16FTarget})),
          m_sceneDepth(driver.createTexture({width, height, 1, TextureFormat::DepthStencil})),
          m_pictureColor(driver.createTexture({width, height})),
          m_scene(driver.createFramebuffer("vornhost scene")),
          m_picture(driver.createFramebuffer("vornhost picture"))
    {
        const AttachmentDesc scene[] = {{0, m_sceneColor.get()},
                                        {kDepthAttachment, m_sceneDepth.get()}};
        m_scene->setAttachments(scene);
        const AttachmentDesc picture[] = {{0, m_pictureColor.get()}};
        m_picture->setAttachments(picture);

        ShaderDesc desc;
        desc.fileName = "encoding.shader";
        desc.text = kEncodingShader;
        desc.type = ShaderType::Screen;
        desc.info.uniforms = {{UniformType::Texture, "scene"}};
        m_shader = Shader::create(std::move(desc));
        m_program = driver.createShaderProgram(*m_shader);
        if (!m_program || !m_program->setup(0, ShaderPass::Main, {})) {
            std::fprintf(stderr, "vornhost: the encoding shader does not build\n");
            m_program = nullptr;
        }
    }

    bool isReady() const { return bool(m_program); }
    Framebuffer& picture() { return *m_picture; }

    // Clears the scene's target, which takes the frame's draws from here on.
    void addSceneTarget(GameViewDrawCommandBuffer& commands) const
    {
        ClearValues clear;
        clear.colors[0] = {linearFromSrgb(kBackground.r), linearFromSrgb(kBackground.g),
                           linearFromSrgb(kBackground.b), 1};
        commands.add<SetFramebufferClearCommand>({m_scene.get(), {0, 0, m_width, m_height}, clear});
    }

    void addEncoding(GameViewDrawCommandBuffer& commands) const
    {
        ClearValues nothing;
        nothing.color = nothing.depth = nothing.stencil = false;
        commands.add<SetFramebufferClearCommand>(
            {m_picture.get(), {0, 0, m_width, m_height}, nothing});
        ScreenShaderCommand::Payload encoding;
        encoding.program = m_program.get();
        encoding.textures[0] = m_sceneColor.get();
        commands.add<ScreenShaderCommand>(std::move(encoding));
    }

private:
    int m_width, m_height;
    Ref<Texture> m_sceneColor, m_sceneDepth, m_pictureColor;
    Ref<Framebuffer> m_scene, m_picture;
    Ref<Shader> m_shader;
    Ref<ShaderProgram> m_program;
};

// False, with a line on standard error, when the file cannot be written.
bool writeFile(vornIO::FS& fs, const std::string& path, const Bytes& bytes)
{
    if (fs.writeFile(path.c_str(), bytes))
        return true;
    std::fprintf(stderr, "vornhost: cannot write %s\n", path.c_str());
    return false;
}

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
        return writeFile(fs, path, bytes);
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
    const char* problem = !fs.exists(path.c_str())            ? "there is no such effect file"
                          : fs.getFileSize(path.c_str()) == 0 ? "the effect file is empty"
                                                              : nullptr;
    const Ref<ParticleRoot> root =
        problem ? nullptr : vornPlugin::ParticleLoaderDesc::load(&fs, path.c_str());
    if (!root) {
        std::fprintf(stderr, "vornhost: %s: %s\n", path.c_str(),
                     problem ? problem
                             : "the effect could not be loaded: the file is broken, or not an "
                               "effect of the format that this particle runtime plays");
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

int writeScene(const std::string& folder)
{
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& [name, bytes] :
         {std::pair{kFigureName, makeFigureFile()}, std::pair{kSparksName, makeSparksFile()}}) {
        const std::string path = (std::filesystem::path(folder) / name).generic_string();
        if (!writeFile(*fs, path, bytes))
            return kFailed;
        std::printf("written: %s\n", path.c_str());
    }
    return kSucceeded;
}

int render(const RenderOptions& options)
{
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    GeneratedFiles generated;
    std::string modelPath = options.model;
    std::string effectPath = options.effect;
    if (modelPath.empty() && !generated.write(*fs, kFigureName, makeFigureFile(), modelPath))
        return kFailed;
    if (effectPath.empty() && !generated.write(*fs, kSparksName, makeSparksFile(), effectPath))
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

        Targets targets(driver, options.width, options.height);
        if (!targets.isReady())
            return kFailed;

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
            targets.addSceneTarget(commands);
            commands.add<ViewBlockCommand>({lighting});
            avatar.addDrawCommands(commands);
            driver.queueParticleUpdate(kTimeStep);
            driver.addParticleDrawCommands(commands, camera.view, camera.projection, kTimeStep, 0);
            targets.addEncoding(commands);
            // The blocks of every instance are written anew each frame.
            commands.resetBlockIndices();
            if (frame == options.frames - 1)
                picture = std::make_unique<Picture>(view, targets.picture());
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
