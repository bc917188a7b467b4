/*
 * Plays particle instances from the main thread while a second thread updates and draws them
 * through a draw command recorded before it starts. Two atomics tie the threads together: a draw
 * counter that lets the main thread begin its rounds, and a flag that ends the other thread's
 * loop. No picture is compared.
 */
#include "ParticleFixture.h"

#include <atomic>
#include <thread>

namespace vornTest {
namespace {

using vornGfx::EffekseerInstance;

using ParticleThreads = ParticleTest<>;

// The main thread plays, kills, reloads and synchronises while another thread, on a context of its
// own, updates and draws, as the render thread does; then the particles are torn down with effects
// still playing.
TEST_F(ParticleThreads, MainThreadPlaysWhileTheGlThreadUpdatesAndDraws)
{
    files.add("fx/a.efk",
              effectFile({{.count = 20, .interval = 1, .life = 10, .speed = 0.1f, .spread = 1}}));
    files.add("fx/b.efk", effectFile({{.life = 5}}));
    std::vector<Ref<EffekseerInstance>> instances;
    for (int i = 0; i < 8; ++i)
        instances.push_back(instanceOf(i % 2 ? "fx/a.efk" : "fx/b.efk"));

    vornGfx::GameViewDrawCommandBuffer commands;
    driver().addParticleDrawCommands(commands, {}, kProjection, 1.0f / 60, 0);
    // The second command in the buffer, held by reference and called over and over by the other
    // thread, so the command buffer has to outlive the join.
    const auto& draw = static_cast<const vornGfx::FunctionCommand&>(**std::next(commands.begin()));

    std::atomic<bool> done = false;
    std::atomic<int> drawn = 0;
    std::thread glThread([&] {
        ASSERT_TRUE(vornPlatform::makeSecondContextCurrent());
        while (!done) {
            driver().updateParticles(1.0f / 60);
            draw.function(draw.userData, nullptr, nullptr);
            ++drawn;
        }
        glFinish();
        wglMakeCurrent(nullptr, nullptr);
    });

    // Waits for one full update and draw, so that the rounds below overlap with a running thread.
    while (drawn == 0)
        std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
        EffekseerInstance& instance = *instances[round % instances.size()];
        switch (round % 5) {
        case 0:
            instance.play(at(float(round % 7), 0, -10), float(round % 3));
            break;
        case 1:
            instance.stop();
            break;
        case 2:
            instance.setPaused(round % 2 == 0);
            break;
        case 3:
            instance.setTarget({1, 2, 3});
            break;
        case 4:
            instance.setVisible(round % 3 != 0);
            break;
        }
        // Rounds 0, 40 and so on up to 280 kill the instances at indexes 0 to 7, once each.
        if (round % 40 == 0)
            instances[(round / 40) % instances.size()]->kill();
        if (round % 60 == 30) {
            driver().beginParticleReload("fx/a.efk");
            driver().endParticleReload("fx/a.efk");
        }
        if (round % 25 == 0)
            instances.push_back(instanceOf("fx/b.efk"));
        // Without seconds frame() skips updateParticles(), which is the other thread's part here.
        frame();
        vornGfx::GfxObject::sync();
    }
    for (const auto& instance : instances)
        instance->play(at(0, 0, -10), 0);
    frame();
    done = true;
    glThread.join();
    takeLog();
}

} // namespace
} // namespace vornTest
