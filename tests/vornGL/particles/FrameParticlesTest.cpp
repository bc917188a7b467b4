#include "vornGL/frame/FrameFixture.h"

#include "particles/EffekseerInstance.h"

#include "support/EffectFiles.h"

#include <vornCore/Particles.h>
#include <vornCore/Plugin.h>

#include <numbers>

namespace vornTest {
namespace {

// Particles inside the frames of both drivers, at once and on the render thread.
template <class M>
class ParticleFrame : public StartedDriverTest<typename M::Driver> {
protected:
    static constexpr int kSize = StartedDriverTest<typename M::Driver>::kWindowSize;

    void SetUp() override
    {
        StartedDriverTest<typename M::Driver>::SetUp();
        this->start(M::kAsync);
        this->driver().initializeParticles();
        loader.reset(this->driver().createParticleLoader());
        this->takeLog();
    }

    void TearDown() override
    {
        StartedDriverTest<typename M::Driver>::TearDown();
        this->driver().finalizeParticles();
    }

    Ref<EffekseerInstance> play(const std::string& path, vornMath::Vector3 position, uint32_t group)
    {
        const Ref<ParticleRoot> root = loader->loadParticle(&files, path.c_str());
        EXPECT_TRUE(root) << path;
        const Ref<ParticleAsset> asset = new (vornBase::SourceSite{}) ParticleAsset(root.get());
        Ref<EffekseerInstance> instance = static_cast<EffekseerInstance*>(asset->createInstance());
        instance->setDisplayID(group);
        instance->play(vornMath::Matrix34::translate(position), 0);
        return instance;
    }

    // Counted once the frames in flight are done and what they dropped is gone: the immediate draw
    // waits for the frame body that runs.
    size_t settledBlockCount()
    {
        for (int frame = 0; frame < 3; ++frame)
            this->view.submitFrame({});
        this->view.drawImmediate({});
        return vornBase::getLiveBlockCount();
    }

    static Pixel at(const std::vector<Pixel>& pixels, int x, int y)
    {
        return pixels.at(size_t(y) * kSize + size_t(x));
    }

    DefaultMemoryFS files;
    std::unique_ptr<vornPlugin::ParticleLoaderDesc> loader;
};

TYPED_TEST_SUITE(ParticleFrame, Modes, ModeNames);

// A white wall stands in front of the left half, nine units away. Of three effects ten units away,
// the red one of group 1 shows at its place on the right, the green one of group 1 is behind the
// wall, which the particles see through the host's particle depth framebuffer, and the blue one of
// group 2 is not drawn. A yellow strip drawn after the particles comes out as it would
// without them; once the effects have ended, they are gone.
TYPED_TEST(ParticleFrame, ShowsItsGroupAtTheInstancesAgainstTheScenesDepthUntilTheEffectsEnd)
{
    GfxDriver& driver = this->driver();
    const int size = this->kSize;
    for (const auto& [name, color] :
         {std::pair{"red", Color(1, 0, 0)}, {"green", Color(0, 1, 0)}, {"blue", Color(0, 0, 1)}})
        this->files.add(
            std::string("fx/") + name + ".efk",
            effectFile({{.life = 60, .size = 4, .color = {color.r, color.g, color.b, 1}}}));
    const auto red = this->play("fx/red.efk", {5, 0, -10}, 1);
    const auto green = this->play("fx/green.efk", {-5, 0, -10}, 1);
    const auto blue = this->play("fx/blue.efk", {0, 5, -10}, 2);

    const Ref<TestProgram> program = TestProgram::create(driver.getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver);
    const Ref<Texture> sceneColor = createColorTexture(driver, size);
    const Ref<Texture> sceneDepth = driver.createTexture(
        {.width = size, .height = size, .format = TextureFormat::DepthStencil});
    const Ref<Framebuffer> scene = createTarget(driver, *sceneColor, sceneDepth.get());
    GameViewStatics::getInstance()->resources.particleDepthFramebuffer = scene;
    const int32_t noDepth = StateInfo{.depthTest = false}.getHandle();

    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({scene.get(), {0, 0, size, size}, {}});
    const vornMath::Matrix4 projection =
        vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
    // Nine units away: a unit in front of the effects.
    const float* p = projection.m;
    const float wallDepth = (p[10] * -9 + p[14]) / 9;
    commands.add<DrawArraysCommand>(
        coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, -0.2f, 1, wallDepth)));
    driver.addParticleDrawCommands(commands, {}, projection, 1.0f / 60, 1);
    commands.add<DrawArraysCommand>(
        coloredQuad(*program, *quad, {1, 1, 0}, placeAt(-1, -1, 1, -0.7f), noDepth));

    const std::vector<Pixel> pixels = this->submitAndRead(commands, *scene);
    ASSERT_EQ(pixels.size(), size_t(size * size));
    EXPECT_THAT(this->at(pixels, 48, 32), isNear({1, 0, 0})) << "the red effect";
    EXPECT_THAT(this->at(pixels, 56, 32), isNear({0, 0, 0})) << "beside it";
    EXPECT_THAT(this->at(pixels, 16, 32), isNear({1, 1, 1})) << "the wall before the green one";
    EXPECT_THAT(this->at(pixels, 32, 48), isNear({0, 0, 0})) << "the blue one's place";
    EXPECT_THAT(this->at(pixels, 48, 4), isNear({1, 1, 0})) << "the strip after the particles";

    driver.queueParticleUpdate(1);
    this->view.submitFrame({});
    const std::vector<Pixel> later = this->submitAndRead(commands, *scene);
    ASSERT_EQ(later.size(), size_t(size * size));
    EXPECT_THAT(this->at(later, 48, 32), isNear({0, 0, 0})) << "the red effect has ended";
    EXPECT_FALSE(red->isPlaying());
    EXPECT_THAT(this->takeLog(), testing::Each(testing::StartsWith("LOAD PARTICLE")));
}

// A queued time step advances the effects once, in the next frame: half the effect's life, and
// ten frames without steps after it, leave it playing; the rest of its life then ends it.
TYPED_TEST(ParticleFrame, EachQueuedStepAdvancesTheEffectsOnce)
{
    this->files.add("fx/second.efk", effectFile({{.life = 60}}));
    const auto instance = this->play("fx/second.efk", {0, 0, -10}, 0);
    this->driver().queueParticleUpdate(0.5f);
    for (int frame = 0; frame < 11; ++frame)
        this->view.submitFrame({});
    EXPECT_TRUE(instance->isPlaying());

    this->driver().queueParticleUpdate(0.5f);
    this->driver().queueParticleUpdate(0.5f);
    for (int frame = 0; frame < 3; ++frame)
        this->view.submitFrame({});
    EXPECT_FALSE(instance->isPlaying());
}

// An effect that shows what lies behind it takes the background from the host's particle
// background framebuffer, which an earlier draw of the frame filled; the target behind it is black.
TYPED_TEST(ParticleFrame, ShowsTheBackgroundThatTheFrameDrewIntoTheHostsFramebuffer)
{
    GfxDriver& driver = this->driver();
    const int size = this->kSize;
    this->files.add("fx/white.efk", effectFile({{.size = 4, .flags = kTintsBackground}}));
    const auto white = this->play("fx/white.efk", {5, 0, -10}, 0);
    const Ref<Texture> backgroundColor = createColorTexture(driver, size);
    const Ref<Framebuffer> background = createTarget(driver, *backgroundColor, nullptr);
    const Ref<Texture> sceneColor = createColorTexture(driver, size);
    const Ref<Framebuffer> scene = createTarget(driver, *sceneColor, nullptr);
    GameViewStatics::getInstance()->resources.particleBackgroundFramebuffer = background;

    GameViewDrawCommandBuffer commands;
    ClearValues green;
    green.colors[0] = {0, 1, 0};
    commands.add<SetFramebufferClearCommand>({background.get(), {0, 0, size, size}, green});
    commands.add<SetFramebufferClearCommand>({scene.get(), {0, 0, size, size}, {}});
    const vornMath::Matrix4 projection =
        vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
    driver.addParticleDrawCommands(commands, {}, projection, 1.0f / 60, 0);

    const std::vector<Pixel> pixels = this->submitAndRead(commands, *scene);
    ASSERT_EQ(pixels.size(), size_t(size * size));
    EXPECT_THAT(this->at(pixels, 48, 32), isNear({0, 1, 0})) << "the effect";
    EXPECT_THAT(this->at(pixels, 16, 32), isNear({0, 0, 0})) << "beside it";
    this->takeLog();
}

// An instance that the host released while it played is kept by its effect alone. The reload's own
// synchronisation ends that effect, and the frames before the end of the reload destroy what it
// kept; the end must neither reach the instance nor keep it.
TYPED_TEST(ParticleFrame, ReloadOfAReleasedInstanceLeavesNothingBehind)
{
    this->files.add("fx/a.efk", effectFile({{.life = 600, .size = 4, .color = {1, 0, 0, 1}}}));
    const size_t blocksBefore = this->settledBlockCount();
    {
        Ref<EffekseerInstance> released = this->play("fx/a.efk", {5, 0, -10}, 0);
        const Ref<EffekseerInstance> kept = this->play("fx/a.efk", {-5, 0, -10}, 0);
        this->view.submitFrame({});
        ASSERT_NE(released->kitHandle, -1);
        released = nullptr;
        for (int frame = 0; frame < 3; ++frame) {
            this->driver().queueParticleUpdate(1.0f / 60);
            this->view.submitFrame({});
        }
        EXPECT_EQ(this->driver().getParticleInstanceCount(), 2u) << "its effect keeps it";

        this->driver().beginParticleReload("fx/a.efk");
        for (int frame = 0; frame < 3; ++frame) {
            this->driver().queueParticleUpdate(1.0f / 60);
            this->view.submitFrame({});
        }
        this->driver().endParticleReload("fx/a.efk");
        this->view.submitFrame({});
        this->view.submitFrame({});
        EXPECT_TRUE(kept->isPlaying()) << "the one that the host holds plays again";
        EXPECT_EQ(this->driver().getParticleInstanceCount(), 1u);
        kept->kill();
    }
    const size_t blocksAfter = this->settledBlockCount();
    EXPECT_EQ(this->driver().getParticleInstanceCount(), 0u);
    EXPECT_EQ(blocksAfter, blocksBefore);
    EXPECT_THAT(this->takeLog(), testing::Each(testing::StartsWith("LOAD PARTICLE")));
}

using RenderThreadParticles = ParticleFrame<Mode<GfxDriver_OGL44, true>>;

// Plays, kills and reloads on the main thread while the render thread updates and draws, frame
// after frame; the particles are then torn down with effects still playing.
TEST_F(RenderThreadParticles, PlayKillAndReloadWhileFramesRun)
{
    files.add(
        "fx/a.efk",
        effectFile(
            {{.count = 30, .interval = 1, .life = 20, .speed = 0.1f, .size = 0.5f, .spread = 1}}));
    std::vector<Ref<EffekseerInstance>> instances;
    for (int i = 0; i < 6; ++i)
        instances.push_back(play("fx/a.efk", {float(i - 3), 0, -10}, uint32_t(i % 2)));

    GfxDriver& driver = this->driver();
    const Ref<Texture> color = createColorTexture(driver, kSize);
    const Ref<Framebuffer> target = createTarget(driver, *color, nullptr);
    const vornMath::Matrix4 projection =
        vornMath::Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
    for (int frame = 0; frame < 120; ++frame) {
        EffekseerInstance& instance = *instances[size_t(frame) % instances.size()];
        if (frame % 3 == 0)
            instance.kill();
        else
            instance.play(vornMath::Matrix34::translate({0, 0, -10}), float(frame % 5));
        if (frame % 30 == 15) {
            driver.beginParticleReload("fx/a.efk");
            driver.endParticleReload("fx/a.efk");
        }
        if (frame % 20 == 0)
            instances.push_back(play("fx/a.efk", {0, 1, -10}, 0));
        GameViewDrawCommandBuffer commands;
        commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, kSize, kSize}, {}});
        driver.addParticleDrawCommands(commands, {}, projection, 1.0f / 60, 0);
        driver.addParticleDrawCommands(commands, {}, projection, 1.0f / 60, 1);
        driver.queueParticleUpdate(1.0f / 60);
        view.submitFrame(commands);
    }
    for (const auto& instance : instances)
        instance->play(vornMath::Matrix34::translate({0, 0, -10}), 0);
    view.submitFrame({});
    EXPECT_GT(driver.getParticleInstanceCount(), 0u);
    takeLog();
}

} // namespace
} // namespace vornTest
