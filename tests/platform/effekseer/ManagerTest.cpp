/*
 * Plays a ten-frame effect through an Effekseer manager and checks how handles live and end.
 * Running out or being stopped makes an effect due to leave, the next flip takes it out, and the
 * removing callback reports it. The callbacks are plain functions that write to globals; the
 * fixture empties the list of removals before a test. The last test runs updates on a second
 * thread beside plays and flips.
 */
#include "RuntimeFixture.h"

#include <mutex>
#include <thread>

namespace vornTest {
namespace {

using Effekseer::Handle;
using Effekseer::Manager;

struct Removal {
    Handle handle;
    bool isRemovingManager;
    bool operator==(const Removal&) const = default;
};

std::vector<Removal> removals;

void noteRemoval(Manager*, Handle handle, bool isRemovingManager)
{
    removals.push_back({handle, isRemovingManager});
}

class EffectPlay : public RuntimeTest {
protected:
    // Whatever still plays when a fixture's manager goes is reported too, after that test's
    // checks, so the list is emptied here at the start.
    EffectPlay() { removals.clear(); }

    Handle play(int32_t startFrame = 0)
    {
        const Handle handle = manager->play(effect, {}, startFrame);
        manager->setRemovingCallback(handle, noteRemoval);
        return handle;
    }

    // Ten frames long.
    RefPtr<Effekseer::Effect> effect = load(effectFile({{.life = 10}}));
};

TEST_F(EffectPlay, EndedAndStoppedEffectsLeaveAtTheNextFlip)
{
    const struct {
        const char* how;
        void (*end)(Manager&, Handle);
    } kEndings[] = {
        {"ending", [](Manager& m, Handle) { m.update(10); }},
        {"stopped", [](Manager& m, Handle h) { m.stopEffect(h); }},
    };
    for (const auto& [how, end] : kEndings) {
        removals.clear();
        const Handle handle = play();
        manager->update(9);
        manager->flip();
        ASSERT_TRUE(manager->exists(handle)) << how;

        // The first row runs on to frame 19 of 10. Either way the handle stays known and the
        // callback silent until the flip.
        end(*manager, handle);
        EXPECT_TRUE(manager->exists(handle)) << how;
        EXPECT_THAT(removals, testing::IsEmpty()) << how;
        manager->flip();
        EXPECT_FALSE(manager->exists(handle)) << how;
        EXPECT_THAT(removals, testing::ElementsAre(Removal{handle, false})) << how;
    }
}

TEST_F(EffectPlay, ReleasingTheManagerRemovesWhatStillPlays)
{
    const Handle first = play(), second = play();
    manager.reset();
    EXPECT_THAT(removals,
                testing::UnorderedElementsAre(Removal{first, true}, Removal{second, true}));
}

TEST_F(EffectPlay, PausedEffectsStandStillAndStartFramesCount)
{
    // The late one starts at frame 5, and six more take it to 11, past its end at 10. The paused
    // one waits at 0 and needs ten frames once it goes on.
    const Handle paused = play(), late = play(5);
    manager->setPaused(paused, true);
    manager->update(6);
    manager->flip();
    EXPECT_TRUE(manager->exists(paused));
    EXPECT_FALSE(manager->exists(late));

    manager->setPaused(paused, false);
    manager->update(10);
    manager->flip();
    EXPECT_FALSE(manager->exists(paused));
}

TEST_F(EffectPlay, UnknownHandlesAreIgnored)
{
    const Handle handle = play();
    // -1 is what a refused play returns, and handle + 1 has not been given out yet.
    for (const Handle unknown : {-1, handle + 1, 123456}) {
        manager->stopEffect(unknown);
        manager->setPaused(unknown, true);
        manager->setMatrix(unknown, {});
        manager->setTargetLocation(unknown, {1, 2, 3});
        manager->setRemovingCallback(unknown, noteRemoval);
        manager->drawHandle(unknown);
        EXPECT_FALSE(manager->exists(unknown));
        EXPECT_EQ(manager->getMatrix(unknown).value[3][0], 0);
    }
    manager->flip();
    EXPECT_TRUE(manager->exists(handle));
    EXPECT_THAT(removals, testing::IsEmpty());
}

TEST_F(EffectPlay, NoMoreThanTheLimitPlayAtOnce)
{
    const auto small = Manager::create(2, false);
    EXPECT_NE(small->play(effect, {}), -1);
    const Handle second = small->play(effect, {});
    EXPECT_EQ(small->play(effect, {}), -1);
    EXPECT_EQ(small->play({}, {}), -1);

    small->stopEffect(second);
    small->flip();
    const Handle third = small->play(effect, {});
    EXPECT_NE(third, -1);
    EXPECT_NE(third, second) << "handles are never reused";
}

// The way a host drives it: plays, stops and flips under a re-entrant lock of its own, which the
// removal callback takes again, while another thread updates.
std::recursive_mutex hostLock;
int removedUnderHostLock = 0;

void removeUnderHostLock(Manager*, Handle, bool)
{
    // flip can call this while the test's loop already holds the lock, so a plain mutex would be
    // locked twice by one thread.
    const std::lock_guard lock(hostLock);
    ++removedUnderHostLock;
}

TEST_F(EffectPlay, UpdatesOnAnotherThreadRunBesideThePlays)
{
    std::atomic<bool> done = false;
    std::jthread updater([&] {
        while (!done)
            manager->update(1);
    });
    int played = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const std::lock_guard lock(hostLock);
        const Handle handle = manager->play(effect, {});
        // The manager takes 16 effects at once, so a play may be refused with -1. Such a frame is
        // not counted, and the calls below ignore its handle.
        played += handle != -1;
        manager->setRemovingCallback(handle, removeUnderHostLock);
        if (frame % 3 == 0)
            manager->stopEffect(handle);
        manager->setMatrix(handle, {});
        manager->flip();
    }
    done = true;
    // The thread reads the manager pointer until it ends, so the join must come before the reset.
    // The reset then reports what still plays, which lets removals match plays.
    updater.join();
    manager.reset();
    EXPECT_EQ(removedUnderHostLock, played);
}

} // namespace
} // namespace vornTest
