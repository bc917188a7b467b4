/*
 * Checks what the host sees of an effect instance as it starts, pauses, ends, is counted and is
 * freed. A play is only a request until frame() synchronises it with the runtime, so the tests put
 * a frame() between the request and the checks on the runtime's side. Freeing is a separate step:
 * a released instance goes at GfxObject::sync(), and only after that does the driver's count tell
 * whether something still holds it. Steps are given to frame() in seconds, with sixty effect
 * frames to the second. The last test runs without the particle set-up, where the same driver
 * calls must do nothing.
 */
#include "ParticleFixture.h"

#include <functional>
#include <numbers>

namespace vornTest {
namespace {

using vornGfx::EffekseerInstance;
using vornGfx::particleBridge;

class EffectInstance : public ParticleTest<> {
protected:
    EffectInstance()
    {
        // Lives are in frames: 60 lasts exactly the one second of frame(1). The lives of 13 and 31
        // are for the tests that stop just short of the end and then step over it.
        files.add("fx/second.efk", effectFile({{.life = 60}}));
        files.add("fx/thirteen.efk", effectFile({{.life = 13}}));
        files.add("fx/half.efk", effectFile({{.life = 31}}));
    }

    // Looks past the driver at the runtime's own handles and matrices. It dereferences the
    // manager, so the particle set-up must have succeeded.
    Effekseer::Manager& kit() { return *particleBridge().particleManager; }
};

TEST_F(EffectInstance, LivesThroughPlayStopPauseKillAndItsEnd)
{
    using Action = std::function<void(EffekseerInstance&)>;
    const Action play = [](EffekseerInstance& i) { i.play(at(0, 0, 0), 0); };
    const Action sync = [this](EffekseerInstance&) { frame(); };
    // The flags playing and dead are expected once the actions have run, playsAgain after one more
    // play and frame. Only a kill that meets a started effect marks the instance dead and bars
    // later plays; before the start or after the end it changes nothing lasting.
    const struct {
        const char* what;
        std::vector<Action> actions;
        bool playing, dead, playsAgain;
    } kCases[] = {
        {"played", {play, sync}, true, false, true},
        {"stopped", {play, sync, [](auto& i) { i.stop(); }, sync}, false, false, true},
        {"stopped, replayed before the removal",
         {play, sync, [](auto& i) { i.stop(); }, play, sync},
         false,
         false,
         true},
        {"paused",
         {play, sync, [](auto& i) { i.setPaused(true); }, [this](auto&) { frame(5); }, sync},
         true,
         false,
         true},
        {"killed while playing", {play, sync, [](auto& i) { i.kill(); }, sync}, false, true, false},
        {"killed before playing", {[](auto& i) { i.kill(); }}, false, false, true},
        // A stop or a kill before the synchronisation takes back the play it would have started.
        {"stopped before its synchronisation",
         {play, [](auto& i) { i.stop(); }, sync},
         false,
         false,
         true},
        {"killed before its synchronisation",
         {play, [](auto& i) { i.kill(); }, sync},
         false,
         false,
         true},
        // The first effect plays on: a play while one plays is no restart.
        {"played again while playing", {play, sync, play, sync}, true, false, true},
        {"paused, then resumed to its end",
         {play, sync, [](auto& i) { i.setPaused(true); }, [this](auto&) { frame(5); },
          [](auto& i) { i.setPaused(false); }, [this](auto&) { frame(1); }, sync},
         false,
         false,
         true},
        {"ended by itself",
         {play, sync, [this](auto&) { frame(1); }, sync, [](auto& i) { i.kill(); }},
         false,
         false,
         true},
    };
    for (const auto& [what, actions, playing, dead, playsAgain] : kCases) {
        // A new instance for each case, since a dead one would refuse the plays of the next.
        const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
        for (const Action& action : actions)
            action(*instance);
        EXPECT_EQ(instance->isPlaying(), playing) << what;
        EXPECT_EQ(instance->dead, dead) << what;

        // The "paused" case ends with the pause still set; it is lifted so that the last play is
        // tried under the same conditions in every case.
        instance->setPaused(false);
        play(*instance);
        frame();
        EXPECT_EQ(instance->isPlaying(), playsAgain || playing) << what;
        // Ends whatever the case left playing, so that no effect keeps its instance and the count
        // after the loop can reach zero.
        instance->kill();
        frame();
    }
    vornGfx::GfxObject::sync();
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
}

TEST_F(EffectInstance, TwoPlaysBeforeASynchronisationStartOneEffect)
{
    const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    instance->play(at(1, 0, 0), 5);
    // The scale is applied before the move, so the offset stays 7; the other order would double it
    // to 14.
    instance->play(vornMath::Matrix34::mul(vornMath::Matrix34::scale({2, 2, 2}), at(7, 0, 0)), 0);
    EXPECT_TRUE(instance->isPlaying());
    // A waiting play already counts as playing, although the runtime has given no handle; -1
    // stands for none.
    EXPECT_EQ(instance->kitHandle, -1);
    frame();
    EXPECT_EQ(instance->kitHandle, 0);
    // Handles start at 0 here, so a second effect would have taken handle 1.
    EXPECT_FALSE(kit().exists(1));
    EXPECT_EQ(instance->getWorldMatrix().getTranslate(), (vornMath::Vector3{7, 0, 0}));
    EXPECT_FLOAT_EQ(kit().getMatrix(0).value[0][0], 2);
    EXPECT_FLOAT_EQ(kit().getMatrix(0).value[3][0], 7);
}

// The runtime takes the host's rows of four as its four rows of three, rotation and scale included.
TEST_F(EffectInstance, ReachesTheRuntimeWithItsWholeTransform)
{
    // The scales and the offsets all differ, so that a swapped axis or a transposed matrix shows
    // in the comparison.
    const float half = std::numbers::sqrt2_v<float> / 2;
    const vornMath::Matrix34 world = vornMath::Matrix34::mul(
        vornMath::Matrix34::mul(vornMath::Matrix34::scale({2, 3, 4}),
                                vornMath::Matrix34::rotate({0, half, 0, half})),
        at(1, 2, 3));
    const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    instance->play(world, 0);
    frame();
    ASSERT_NE(instance->kitHandle, -1);
    const Effekseer::Matrix43 kitWorld = kit().getMatrix(instance->kitHandle);
    // The indices are crossed because the host keeps three rows of four: its offset, m[0..2][3],
    // is the runtime's last row, value[3][0..2].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(kitWorld.value[row][column], world.m[column][row], 1e-5f)
                << row << ", " << column;
}

// A reload plays its instances again from their first frame, wherever they had started.
TEST_F(EffectInstance, ReloadPlaysFromTheFirstFrame)
{
    const Ref<EffekseerInstance> instance = instanceOf("fx/thirteen.efk");
    instance->play(at(0, 0, 0), 5);
    // Started at 5 and moved on by 6, the effect is at frame 11 of 13.
    frame(6.0f / 60);
    driver().beginParticleReload("fx/thirteen.efk");
    driver().endParticleReload("fx/thirteen.efk");
    // Had the reload kept the start at 5, the effect would be at 17.5 and over; from 0 it is at
    // 12.5 and still plays.
    frame(12.5f / 60); // Half a frame left of thirteen.
    frame();
    EXPECT_TRUE(instance->isPlaying());
    frame(1.0f / 60);
    frame();
    EXPECT_FALSE(instance->isPlaying());
    takeLog();
}

TEST_F(EffectInstance, StartsAtWholeFramesAndStepsInSixtiethsOfASecond)
{
    // Started at 12.7, the first effect would pass 13 after half a frame and fail the first check.
    // The frame() without a step, which lets an end show, must itself use up less than the half
    // frame left.
    const struct {
        const char* path;
        float startFrame, step;
    } kCases[] = {
        {"fx/thirteen.efk", 12.7f, 0.5f / 60}, // From frame 12, not 12.7: half a frame left.
        {"fx/half.efk", 0, 0.5f},              // Thirty frames of thirty-one.
    };
    for (const auto& [path, startFrame, step] : kCases) {
        const Ref<EffekseerInstance> instance = instanceOf(path);
        instance->play(at(0, 0, 0), startFrame);
        frame(step);
        frame();
        EXPECT_TRUE(instance->isPlaying()) << path;
        frame(1.0f / 60);
        frame();
        EXPECT_FALSE(instance->isPlaying()) << path;
    }
}

TEST_F(EffectInstance, ReleasedWhilePlayingPlaysToItsEnd)
{
    Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    instance->play(at(0, 0, 0), 0);
    frame();
    // Kept apart, as the instance can't be asked once its reference is dropped.
    const Effekseer::Handle handle = instance->kitHandle;
    instance = nullptr;
    vornGfx::GfxObject::sync();
    // The test holds no reference any more, so the count of 1 shows that the playing effect keeps
    // its instance alive.
    EXPECT_EQ(driver().getParticleInstanceCount(), 1u);
    EXPECT_TRUE(kit().exists(handle));

    frame(1);
    frame();
    vornGfx::GfxObject::sync();
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
}

// With as many effects playing as the runtime takes, a play is refused: the instance gets no handle
// and nothing holds it for an effect that never came.
TEST_F(EffectInstance, PlayThatTheRuntimeRefusesHoldsNothing)
{
    Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    const auto& effect =
        static_cast<vornGfx::EffekseerEffect*>(instance->getRoot())->getKitEffect();
    // Fills the runtime directly, without instances, so these effects do not enter the driver's
    // count. Each play must succeed, or the refusal below would prove nothing.
    for (int32_t i = 0; i < particleBridge().particleInstanceLimit; ++i)
        ASSERT_NE(kit().play(effect, {}), -1);
    instance->play(at(0, 0, 0), 0);
    frame();
    EXPECT_EQ(instance->kitHandle, -1);
    EXPECT_FALSE(instance->isPlaying());

    // A hold left by the refused play would keep the count at 1, as no effect would ever end to
    // release it.
    instance = nullptr;
    vornGfx::GfxObject::sync();
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
}

TEST_F(EffectInstance, TargetsReachThePlayingEffectOnce)
{
    const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    instance->setTarget({1, 2, 3});
    EXPECT_FALSE(instance->targetPending) << "no effect plays yet";
    instance->play(at(0, 0, 0), 0);
    frame();
    // The same target as before, yet it is marked pending: what counts is that an effect now plays
    // to receive it, not that the value changed.
    instance->setTarget({1, 2, 3});
    EXPECT_TRUE(instance->targetPending);
    frame();
    EXPECT_FALSE(instance->targetPending);
}

TEST_F(EffectInstance, CountsTakeHiddenAndIdleInstancesButNotUnregisteredOnes)
{
    const Ref<EffekseerInstance> playing = instanceOf("fx/second.efk");
    const Ref<EffekseerInstance> hidden = instanceOf("fx/second.efk");
    const Ref<EffekseerInstance> idle = instanceOf("fx/second.efk");
    const Ref<EffekseerInstance> other = instanceOf("fx/second.efk");
    // Made with a null argument, this one has no root, no length and no place in the list, so its
    // play adds nothing to the count of 4.
    const Ref<vornGfx::ParticleInstance> loose = playing->getRoot()->createInstance(nullptr);
    for (EffekseerInstance* instance : {playing.get(), hidden.get(), idle.get()})
        instance->setDisplayID(1);
    other->setDisplayID(2);
    hidden->setVisible(false);
    playing->play(at(0, 0, 0), 0);
    hidden->play(at(0, 0, 0), 0);
    loose->play(at(0, 0, 0), 0);
    frame();

    EXPECT_EQ(driver().getParticleInstanceCount(), 4u);
    EXPECT_EQ(driver().getParticleInstanceCountInGroup(1), 3u);
    EXPECT_EQ(driver().getParticleInstanceCountInGroup(2), 1u);
    EXPECT_EQ(loose->getRoot(), nullptr);
    EXPECT_FLOAT_EQ(loose->getLength(), 0);
    EXPECT_TRUE(vornGfx::ParticleInstance::isListed(playing.get()));
    EXPECT_FALSE(vornGfx::ParticleInstance::isListed(loose.get()));
    // The hidden one plays but is left out of the draws' groups.
    EXPECT_TRUE(hidden->isPlaying());
    EXPECT_EQ(particleBridge().handleGroups.count(hidden->kitHandle), 0u);
    // Read with at(), so that a missing entry fails the test instead of being added as group 0.
    EXPECT_EQ(particleBridge().handleGroups.at(playing->kitHandle), 1u);
}

// The host's own physics object learns the group too, as the host's culling reads it there.
TEST_F(EffectInstance, DisplayIdReachesTheHostsPhysicsObject)
{
    const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    instance->setDisplayID(7);
    EXPECT_EQ(instance->getDisplayID(), 7u);
    // The qualified call reads the base class's own answer, even where the instance's class hides
    // or overrides it.
    EXPECT_EQ(instance->vornPhysics::PhysicsObject::getDisplayID(), 7u);
}

// The runtime tells no bounds; the host culls by these, the same for every effect.
TEST_F(EffectInstance, BoundsAreOneWideCubeWhateverTheEffect)
{
    const Ref<EffekseerInstance> instance = instanceOf("fx/second.efk");
    // Both getters are asked before any play, so the cube can't depend on a transform or a running
    // effect.
    for (const auto bounds :
         {&EffekseerInstance::getBounds, &EffekseerInstance::getSecondaryBounds}) {
        vornMath::Vector3 minimum, maximum;
        ((*instance).*bounds)(minimum, maximum);
        EXPECT_EQ(minimum, (vornMath::Vector3{-50, -50, -50}));
        EXPECT_EQ(maximum, (vornMath::Vector3{50, 50, 50}));
    }
}

using NoParticles = GlTest<>;

TEST_F(NoParticles, EveryOperationWaitsForTheSetUp)
{
    driver().syncParticles();
    driver().updateParticles(1);
    driver().beginParticleReload("fx/a.efk");
    driver().endParticleReload("fx/a.efk");
    vornGfx::GameViewDrawCommandBuffer commands;
    driver().addParticleDrawCommands(commands, {}, kProjection, 0, 0);
    for (const auto& command : commands)
        if (command->getType() == vornGfx::DrawCommandType::Function) {
            // Runs the queued functions by hand with null arguments; without the set-up they have
            // to return before using them.
            const auto& call = static_cast<const vornGfx::FunctionCommand&>(*command);
            call.function(call.userData, nullptr, nullptr);
        }
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
    EXPECT_EQ(driver().getParticleInstanceCountInGroup(0), 0u);
    const std::unique_ptr<vornPlugin::ParticleLoaderDesc> loader(driver().createParticleLoader());
    MemoryFS files;
    // The file exists and is well formed, so the null below comes from the absent set-up. The load
    // must also give up before it logs its first line.
    files.add("fx/a.efk", effectFile({{}}));
    EXPECT_EQ(loader->loadParticle(&files, "fx/a.efk"), nullptr);
    EXPECT_THAT(takeLog(), testing::Not(testing::Contains("LOAD PARTICLE fx/a.efk")));
}

} // namespace
} // namespace vornTest
