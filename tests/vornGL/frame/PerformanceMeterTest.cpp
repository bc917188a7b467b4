// What the host's performance meter hears of a frame: each period's name and block, on the thread
// that ran it.
#include "FrameFixture.h"

#include <vornCore/Performance.h>

#include <map>
#include <mutex>
#include <thread>

namespace vornTest {
namespace {

using Meter = vornBase::PerformanceMeter;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

struct Period {
    std::string name;
    int block;
    bool operator==(const Period&) const = default;
};

void PrintTo(const Period& period, std::ostream* out)
{
    *out << '"' << period.name << "\" in block " << period.block;
}

// Each thread's periods, in the order in which they ended: an inner one before its outer one.
class PeriodSink {
public:
    PeriodSink()
    {
        Meter::setCpuPeriodSink([this](const char* name, int block, double) {
            const std::lock_guard lock(m_mutex);
            m_periods[std::this_thread::get_id()].push_back({name, block});
        });
    }
    PeriodSink(const PeriodSink&) = delete;
    PeriodSink& operator=(const PeriodSink&) = delete;
    ~PeriodSink() { Meter::setCpuPeriodSink({}); }

    std::vector<Period> ofThisThread()
    {
        const std::lock_guard lock(m_mutex);
        return m_periods[std::this_thread::get_id()];
    }

    // Those of every other thread, one list for each.
    std::vector<std::vector<Period>> ofOtherThreads()
    {
        const std::lock_guard lock(m_mutex);
        std::vector<std::vector<Period>> others;
        for (const auto& [thread, periods] : m_periods)
            if (thread != std::this_thread::get_id())
                others.push_back(periods);
        return others;
    }

private:
    std::mutex m_mutex;
    std::map<std::thread::id, std::vector<Period>> m_periods;
};

using PerformanceMeterTest = FrameModeTest<>;
INSTANTIATE_TEST_SUITE_P(Modes, PerformanceMeterTest, testing::ValuesIn(kFrameModes),
                         frameModeName);

TEST_P(PerformanceMeterTest, AFrameTellsTheMeterEachOfItsPeriodsWithItsBlock)
{
    const Ref<Texture> color = createColorTexture(driver(), 4);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    ASSERT_NE(view.getGpuTime().enable(), nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, 4, 4}, {}});

    PeriodSink sink;
    view.submitFrame(commands, false);
    // It waits for the body of the frame on the render thread, and has no periods of its own.
    driver().drawGameViewImmediate({}, &view);

    // The geometry draws are made while the commands are translated, in both kinds of frame.
    std::vector<Period> geometry = {{"assign bone buffer", 2},
                                    {"assign material buffer", 2},
                                    {"assign morph buffer", 2},
                                    {"draw geometry command gen", 2},
                                    {"draw geometry command gen", 2}};
    std::vector<Period> submission = geometry;
    submission.insert(submission.end(),
                      {{"create native command", 1}, {"next render prepare", 3}, {"sync", 3}});
    // A framebuffer's bind is timed under its own name.
    const std::vector<Period> body = {
        {"Query", 4},          {"Calc GPU Time", 3}, {"Vertex/Index UL", 3}, {"Texture UL", 3},
        {"Texture UL Job", 5}, {"target", 4},        {"Exec Command", 3}};
    if (onRenderThread()) {
        submission.insert(submission.end(), geometry.begin(), geometry.end());
        EXPECT_THAT(sink.ofThisThread(), ElementsAreArray(submission));
        EXPECT_THAT(sink.ofOtherThreads(), ElementsAre(ElementsAreArray(body)));
    } else {
        std::vector<Period> frame = submission;
        frame.insert(frame.end(), body.begin(), body.end());
        frame.insert(frame.end(), geometry.begin(), geometry.end());
        EXPECT_THAT(sink.ofThisThread(), ElementsAreArray(frame));
        EXPECT_THAT(sink.ofOtherThreads(), IsEmpty());
    }
}

} // namespace
} // namespace vornTest
