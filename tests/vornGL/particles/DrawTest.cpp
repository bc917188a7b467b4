#include "ParticleFixture.h"

#include "support/OperatorNewFault.h"

#include "resources/FramebufferOGL.h"
#include "resources/TextureGL.h"

#include <vornCore/Memory.h>
#include <vornCore/Performance.h>

#include <set>

namespace vornTest {
namespace {

using vornGfx::EffekseerInstance;
using vornGfx::particleBridge;

constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};

// A view down -z 20 units across, with depths from 1 to 100, at the scale that kProjection has 10
// units away.
vornMath::Matrix4 orthographicView()
{
    vornMath::Matrix4 view;
    view.m[0] = view.m[5] = 0.1f;
    view.m[10] = -2.0f / 99;
    view.m[14] = -101.0f / 99;
    return view;
}

class ParticleDraw : public ParticleTest<> {
protected:
    ParticleDraw()
    {
        files.add("fx/red.efk", effectFile({{.size = 4, .color = {1, 0, 0, 1}}}));
        files.add("fx/green.efk", effectFile({{.size = 4, .color = {0, 1, 0, 1}}}));
        files.add("fx/blue.efk", effectFile({{.size = 4, .color = {0, 0, 1, 1}}}));
        files.add("fx/white.efk", effectFile({{.size = 4, .flags = kTintsBackground}}));
        target.clear({0, 0, 0, 1});
    }

    Ref<EffekseerInstance> playing(const std::string& path, vornMath::Vector3 position,
                                   uint32_t group = 0)
    {
        Ref<EffekseerInstance> instance = instanceOf(path);
        instance->setDisplayID(group);
        instance->play(vornMath::Matrix34::translate(position), 0);
        return instance;
    }

    // Queues the draw of a group as the host does, and runs it as the command executor would.
    void drawGroup(uint32_t group, const vornMath::Matrix4& projection = kProjection,
                   const vornMath::Matrix4& camera = {})
    {
        vornGfx::GameViewDrawCommandBuffer commands;
        driver().addParticleDrawCommands(commands, camera, projection, 1.0f / 60, group);
        target.bind();
        for (const auto& command : commands)
            if (command->getType() == vornGfx::DrawCommandType::Function) {
                const auto& call = static_cast<const vornGfx::FunctionCommand&>(*command);
                call.function(call.userData, nullptr, nullptr);
            }
    }

    // A host framebuffer of its own with one texture, cleared.
    Ref<vornGfx::Framebuffer> hostFramebuffer(vornGfx::TextureFormat format, float value)
    {
        const Ref<vornGfx::Texture> texture =
            vornGfx::createTextureGL({.width = 64, .height = 64, .format = format});
        const bool isDepth = format == vornGfx::TextureFormat::Depth;
        const vornGfx::AttachmentDesc attachment = {isDepth ? vornGfx::kDepthAttachment : 0,
                                                    texture.get()};
        Ref<vornGfx::FramebufferOGL> framebuffer =
            new (vornBase::SourceSite{}) vornGfx::FramebufferOGL("particles");
        framebuffer->setAttachments({&attachment, 1});
        clear(*framebuffer, isDepth, value);
        return framebuffer;
    }

    static void clear(vornGfx::Framebuffer& framebuffer, bool isDepth, float value)
    {
        static_cast<vornGfx::FramebufferOGL&>(framebuffer).bind();
        glClearColor(0, value, 0, 1);
        glClearDepth(value);
        glDepthMask(GL_TRUE);
        glClear(isDepth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    }

    // The stored depth of a surface at that distance in front of the camera.
    static float storedDepth(float distance)
    {
        const float* p = kProjection.m;
        return (p[10] * -distance + p[14]) / distance * 0.5f + 0.5f;
    }

    RenderTarget target{64, 64};
};

TEST_F(ParticleDraw, EachGroupShowsItsOwnEffectsAtTheirInstancesUntilTheyEnd)
{
    const auto red = playing("fx/red.efk", {5, 0, -10}, 1);
    const auto green = playing("fx/green.efk", {-5, 0, -10}, 2);
    frame();
    drawGroup(1);
    target.savePng("groups.png");
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_EQ(target.pixel(16, 32), kBlack);

    target.clear({0, 0, 0, 1});
    drawGroup(2);
    EXPECT_EQ(target.pixel(48, 32), kBlack);
    EXPECT_EQ(target.pixel(16, 32), kGreen);

    target.clear({0, 0, 0, 1});
    red->setVisible(false);
    frame(1); // The effects end.
    frame();
    drawGroup(1);
    drawGroup(2);
    EXPECT_EQ(target.pixel(48, 32), kBlack);
    EXPECT_EQ(target.pixel(16, 32), kBlack);
}

// The runtime draws with the whole projection: a square of side 4 at (5, 0, -10) covers the pixels
// from 41.6 to 54.4 in both views, so its edge pixels tell a projection that is off by a value.
TEST_F(ParticleDraw, AnEffectCoversTheSquareThatTheViewGivesIt)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    for (const vornMath::Matrix4& projection : {kProjection, orthographicView()}) {
        target.clear({0, 0, 0, 1});
        drawGroup(0, projection);
        for (const auto& [x, shown] : {std::pair{41, kBlack}, {42, kRed}, {53, kRed}, {54, kBlack}})
            EXPECT_EQ(target.pixel(x, 32), shown)
                << x << (projection == kProjection ? " perspective" : " orthographic");
    }
}

TEST_F(ParticleDraw, HiddenEffectIsLeftOutUntilShownAgain)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    for (const auto& [visible, shown] : {std::pair{true, kRed}, {false, kBlack}, {true, kRed}}) {
        red->setVisible(visible);
        frame();
        target.clear({0, 0, 0, 1});
        drawGroup(0);
        EXPECT_EQ(target.pixel(48, 32), shown) << visible;
    }
}

// Three effects on the view's axis, nearest first in list order, each larger on the screen than
// the one before it: drawn farthest first, the nearest shows in the middle, the middle one in a
// ring around it and the farthest outside that ring, whichever way the camera stands and looks.
TEST_F(ParticleDraw, FarthestEffectsAreDrawnFirstWhereverTheCameraLooks)
{
    const struct {
        const char* what;
        vornMath::Matrix4 projection;
        int ring, outside; // Pixels right of the middle that show the middle and the farthest.
    } kProjections[] = {{"perspective", kProjection, 5, 10},
                        {"orthographic", orthographicView(), 8, 20}};
    const struct {
        const char* what;
        vornMath::Matrix34 placement; // Where the camera stands, and how it is turned.
    } kCameras[] = {
        {"at the origin, down -z", {}},
        {"turned about y by a half turn", vornMath::Matrix34::rotate({0, 1, 0, 0})},
        {"turned about y by a quarter turn", vornMath::Matrix34::rotate({0, 1, 0, 1})},
        {"looking down", vornMath::Matrix34::rotate({-1, 0, 0, 1})},
        {"placed and turned every way", vornMath::Matrix34::translate({3, -2, 5}) *
                                            vornMath::Matrix34::rotate({0.3f, 0.8f, 0.1f, 0.5f})},
    };
    files.add("fx/near.efk", effectFile({{.size = 2, .color = {1, 0, 0, 1}}}));
    files.add("fx/middle.efk", effectFile({{.size = 8, .color = {0, 0, 1, 1}}}));
    files.add("fx/far.efk", effectFile({{.size = 24, .color = {0, 1, 0, 1}}}));
    for (const auto& [cameraWhat, placement] : kCameras) {
        const auto onAxis = [&placement](float distance) {
            return placement * vornMath::Vector3{0, 0, -distance};
        };
        // The handles' order is the list's: near, far, middle.
        const auto nearest = playing("fx/near.efk", onAxis(10));
        const auto farthest = playing("fx/far.efk", onAxis(30));
        const auto middle = playing("fx/middle.efk", onAxis(20));
        frame();
        const vornMath::Matrix4 camera = vornMath::Matrix34::inverse(placement).toMatrix4();
        for (const auto& [projectionWhat, projection, ring, outside] : kProjections) {
            SCOPED_TRACE(std::string(cameraWhat) + ", " + projectionWhat);
            target.clear({0, 0, 0, 1});
            drawGroup(0, projection, camera);
            EXPECT_EQ(target.pixel(32, 32), kRed);
            EXPECT_EQ(target.pixel(32 + ring, 32), (Pixel{0, 0, 255, 255}));
            EXPECT_EQ(target.pixel(32 + outside, 32), kGreen);
            EXPECT_EQ(target.pixel(32 - outside, 32), kGreen);
        }
        for (const auto* instance : {&nearest, &farthest, &middle})
            (*instance)->kill();
        frame();
    }
}

// Particles that follow their target travel to it over their life: half-way at half their life.
TEST_F(ParticleDraw, FollowingEffectTravelsToItsTarget)
{
    files.add("fx/follow.efk",
              effectFile({{.size = 4, .color = {1, 0, 0, 1}, .flags = kFollowsTarget}}));
    const auto red = playing("fx/follow.efk", {0, 0, -10});
    frame();
    red->setTarget({10, 0, -10});
    frame(0.5f);
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_EQ(target.pixel(32, 32), kBlack);
}

TEST_F(ParticleDraw, HostsDepthHidesWhatIsBehindTheScene)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_FALSE(particleBridge().particleDepthTextureMade) << "no depth framebuffer yet";

    const Ref<vornGfx::Framebuffer> depth =
        hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(5));
    vornGfx::GameViewStatics::getInstance()->resources.particleDepthFramebuffer = depth;
    target.clear({0, 0, 0, 1});
    drawGroup(0);
    EXPECT_TRUE(particleBridge().particleDepthTextureMade);
    EXPECT_EQ(target.pixel(48, 32), kBlack);

    // The runtime maps stored depths to -1..1 before it turns them into distances: a scene a unit
    // before or behind the effect tells whether it does.
    for (const auto& [distance, shown] : {std::pair{9.0f, kBlack}, {11.0f, kRed}}) {
        clear(*depth, true, storedDepth(distance));
        target.clear({0, 0, 0, 1});
        drawGroup(0);
        EXPECT_EQ(target.pixel(48, 32), shown) << "the scene " << distance << " units away";
    }
}

// The depth texture is wrapped once, at the first draw that finds it: a texture that the host gives
// later does not reach the runtime, and a draw allocates nothing of the host's besides its two
// commands.
TEST_F(ParticleDraw, TheDepthTextureIsTakenByTheFirstDrawAlone)
{
    auto& host = vornGfx::GameViewStatics::getInstance()->resources;
    host.particleDepthFramebuffer = hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(11));
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    drawGroup(0);
    const Effekseer::Texture* taken = particleBridge().particleDepthTexture.get();
    ASSERT_TRUE(taken);

    host.particleDepthFramebuffer = hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(9));
    target.clear({0, 0, 0, 1});
    std::vector<vornBase::AllocationRequest> requests;
    {
        const vornBase::AllocationRecorder recorder;
        drawGroup(0);
        requests = recorder.requests();
    }
    EXPECT_EQ(target.pixel(48, 32), kRed) << "the scene behind it is still the first";
    EXPECT_EQ(particleBridge().particleDepthTexture.get(), taken);
    EXPECT_EQ(requests.size(), 2u) << "the depth-stencil and the function command";
}

// The host's meter hears each particle period with its block: the synchronisation's three on the
// main thread, the update and the draw on the GL thread.
TEST_F(ParticleDraw, TheHostsMeterHearsEachPeriodWithItsBlock)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    std::vector<std::pair<std::string, int>> periods;
    vornBase::PerformanceMeter::setCpuPeriodSink(
        [&periods](const char* name, int block, double) { periods.emplace_back(name, block); });
    frame(0.5f);
    drawGroup(0);
    vornBase::PerformanceMeter::setCpuPeriodSink({});
    EXPECT_EQ(periods, (std::vector<std::pair<std::string, int>>{{"effekseer sync", 1},
                                                                 {"effekseer flip", 1},
                                                                 {"effekseer other", 1},
                                                                 {"Effekseer Update", 3},
                                                                 {"Effekseer Draw", 3}}));
}

// The depth texture is taken once; a host that gives the framebuffer another sets the particles up
// anew, and the new set-up takes it.
TEST_F(ParticleDraw, ASetUpAnewTakesTheDepthFramebuffersNewTexture)
{
    auto& host = vornGfx::GameViewStatics::getInstance()->resources;
    host.particleDepthFramebuffer = hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(11));
    Ref<EffekseerInstance> red = playing("fx/red.efk", {5, 0, -10});
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed) << "the scene is behind the effect";

    red = nullptr;
    host.particleDepthFramebuffer = hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(9));
    driver().finalizeParticles();
    driver().initializeParticles();
    red = playing("fx/red.efk", {5, 0, -10});
    frame();
    target.clear({0, 0, 0, 1});
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kBlack) << "the new scene is in front of it";
    takeLog();
}

#ifndef _WIN32
// A renderer whose device could not be made draws without the scene's depth, and the draw that
// first finds the depth framebuffer traces the missing device once, with the site of the bridge's
// traces. (The runtime's allocations fail through the program's operator new, which a Windows DLL
// does not share.)
TEST_F(ParticleDraw, ARendererWithoutItsDeviceTracesItOnceAndDrawsWithoutDepth)
{
    driver().finalizeParticles();
    {
        const OperatorNewFault fault(1); // The runtime makes its device first.
        driver().initializeParticles();
        ASSERT_TRUE(fault.hasStruck());
    }
    ASSERT_TRUE(particleBridge().particleRenderer);
    ASSERT_FALSE(particleBridge().particleRenderer->getGraphicsDevice());
    vornGfx::GameViewStatics::getInstance()->resources.particleDepthFramebuffer =
        hostFramebuffer(vornGfx::TextureFormat::Depth, storedDepth(5));
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    takeLog();
    drawGroup(0);
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed) << "the scene in front of it hides nothing";
    EXPECT_EQ(takeLog(), (std::vector<std::string>{
                             "effekseer error trace vornGL/particles/Effekseer.cpp(568)"}));
    EXPECT_TRUE(particleBridge().particleDepthTextureMade);
}
#endif

TEST_F(ParticleDraw, BackgroundComesFromTheHostsFramebuffer)
{
    vornGfx::GameViewStatics::getInstance()->resources.particleBackgroundFramebuffer =
        hostFramebuffer(vornGfx::TextureFormat::RGBA8, 1);
    const auto white = playing("fx/white.efk", {5, 0, -10});
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kGreen);
}

TEST_F(ParticleDraw, LeavesNoSamplerBoundAndDrawsWithTheDefaultDepthState)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    // Units 0 to 7 come out without a sampler, whoever bound one there; unit 8 is left alone.
    GLuint sampler = 0;
    getGlFunction<PFNGLGENSAMPLERSPROC>("glGenSamplers")(1, &sampler);
    for (GLuint unit = 0; unit < 9; ++unit)
        vornGfx::glBindSampler(unit, sampler);
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed);
    for (GLenum unit = 0; unit < 9; ++unit) {
        vornGfx::glActiveTexture(GL_TEXTURE0 + unit);
        GLint bound = -1;
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(bound, unit < 8 ? 0 : GLint(sampler)) << unit;
    }
    vornGfx::glActiveTexture(GL_TEXTURE0);
    vornGfx::glBindSampler(8, 0);
    getGlFunction<PFNGLDELETESAMPLERSPROC>("glDeleteSamplers")(1, &sampler);

    vornGfx::GameViewDrawCommandBuffer commands;
    driver().addParticleDrawCommands(commands, {}, kProjection, 0, 0);
    ASSERT_EQ(std::distance(commands.begin(), commands.end()), 2);
    ASSERT_EQ((*commands.begin())->getType(), vornGfx::DrawCommandType::DepthStencilState);
    EXPECT_EQ(static_cast<const vornGfx::DepthStencilStateCommand&>(**commands.begin()).handle,
              vornGfx::StateInfo().getHandle());
}

// No OpenGL error stops a draw: the draw goes on, and the errors are told once on the debug
// console, and not as the error state.
TEST_F(ParticleDraw, OpenGlErrorsOfTheDrawAreToldOnceOnTheDebugConsole)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    takeLog(vornBase::LogChannel::DebugConsole);
    drawGroup(0);
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole), testing::IsEmpty());

    static PFNGLBINDSAMPLERPROC bindSampler;
    bindSampler = std::exchange(vornGfx::glBindSampler.pointer, [](GLuint unit, GLuint) {
        bindSampler(unit, 0xFFFFFF); // Names no sampler.
    });
    target.clear({0, 0, 0, 1});
    drawGroup(0);
    vornGfx::glBindSampler.pointer = bindSampler;
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole),
                testing::ElementsAre("effekseer draw gl error.\n"));
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
}

TEST_F(ParticleDraw, ReloadChangesWhatPlays)
{
    files.add("fx/a.efk", effectFile({{.size = 4, .color = {1, 0, 0, 1}}}));
    const auto live = playing("fx/a.efk", {5, 0, -10});
    const auto dead = playing("fx/a.efk", {-5, 0, -10});
    frame();
    dead->kill();
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kRed);

    files.add("fx/a.efk", effectFile({{.size = 4, .color = {0, 1, 0, 1}}}));
    driver().beginParticleReload("fx/a.efk");
    EXPECT_EQ(live->kitHandle, -1) << "the reload's synchronisation frees the handle";
    driver().endParticleReload("fx/a.efk");
    frame();
    target.clear({0, 0, 0, 1});
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kGreen);
    EXPECT_EQ(target.pixel(16, 32), kBlack) << "a dead instance never plays again";
    EXPECT_THAT(takeLog(), testing::Contains("LOAD PARTICLE fx/a.efk"));
}

// The new root goes to the asset even when the file no longer loads: its instances then have no
// effect to play, and draw nothing.
TEST_F(ParticleDraw, ReloadOfAFileThatNoLongerLoadsLeavesNothingToDraw)
{
    files.add("fx/a.efk", effectFile({{.size = 4, .color = {1, 0, 0, 1}}}));
    const auto red = playing("fx/a.efk", {5, 0, -10});
    frame();
    files.add("fx/a.efk", Bytes{'E', 'F', 'K', 'S', 0, 0, 0, 0});
    driver().beginParticleReload("fx/a.efk");
    driver().endParticleReload("fx/a.efk");
    frame();
    drawGroup(0);
    EXPECT_EQ(target.pixel(48, 32), kBlack);
    EXPECT_EQ(red->getRoot(), nullptr);
    EXPECT_THAT(takeErrors(),
                testing::ElementsAre(testing::Field(&vornGfx::GfxError::message,
                                                    "Effekseer Loader Error(Not EFK format)")));
    takeLog();
}

TEST_F(ParticleDraw, ReloadComparesPathsExactly)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    for (const char* path : {"FX/red.efk", "fx\\red.efk", "fx/green.efk", "fx/red"}) {
        driver().beginParticleReload(path);
        EXPECT_THAT(particleBridge().reloadRecords, testing::IsEmpty()) << path;
        // The new root goes to no asset, and is released.
        driver().endParticleReload(path);
        EXPECT_TRUE(red->isPlaying()) << path;
    }
    vornGfx::GfxObject::sync();
    EXPECT_EQ(red->getRoot()->getPath(), "fx/red.efk");
    EXPECT_EQ(takeErrors().size(), 2u) << "the other two .efk paths name no file";
    takeLog();
}

// A null path names no effect: it stops, loads and reports nothing, and leaves a reload begun
// before it to the end that names its path.
TEST_F(ParticleDraw, ReloadOfANullPathReloadsNothing)
{
    const auto red = playing("fx/red.efk", {5, 0, -10});
    frame();
    takeLog();
    driver().beginParticleReload(nullptr);
    EXPECT_THAT(particleBridge().reloadRecords, testing::IsEmpty());
    EXPECT_TRUE(red->isPlaying());
    driver().endParticleReload(nullptr);
    EXPECT_TRUE(red->isPlaying());

    driver().beginParticleReload("fx/red.efk");
    driver().endParticleReload(nullptr);
    EXPECT_EQ(particleBridge().reloadRecords.size(), 1u);
    EXPECT_FALSE(red->isPlaying());
    EXPECT_THAT(takeLog(), testing::IsEmpty());
    driver().endParticleReload("fx/red.efk");
    EXPECT_TRUE(red->isPlaying());
    EXPECT_THAT(takeLog(), testing::ElementsAre("LOAD PARTICLE fx/red.efk"));
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
}

// Each draw moves the runtime's clock on by the step that its view was queued with.
TEST_F(ParticleDraw, EachDrawAdvancesTheRuntimesClockByItsStep)
{
    const float before = particleBridge().particleRenderer->getTime();
    drawGroup(0);
    drawGroup(0);
    EXPECT_FLOAT_EQ(particleBridge().particleRenderer->getTime(), before + 2.0f / 60);
}

TEST_F(ParticleDraw, NinthQueuedDrawReusesTheFirstEntry)
{
    vornGfx::GameViewDrawCommandBuffer commands;
    for (int i = 0; i < 9; ++i)
        driver().addParticleDrawCommands(commands, {}, kProjection, 0, uint32_t(i));
    std::vector<void*> entries;
    for (const auto& command : commands)
        if (command->getType() == vornGfx::DrawCommandType::Function)
            entries.push_back(static_cast<const vornGfx::FunctionCommand&>(*command).userData);
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(std::set(entries.begin(), entries.begin() + 8).size(), 8u) << "eight entries";
    EXPECT_EQ(entries[8], entries[0]);
    EXPECT_EQ(static_cast<vornGfx::ParticleDrawParams*>(entries[0])->group, 8u);
    EXPECT_EQ(static_cast<vornGfx::ParticleDrawParams*>(entries[7])->group, 7u);
}

} // namespace
} // namespace vornTest
