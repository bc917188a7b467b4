/*
 * Checks how the GPU times of a frame's blocks are measured and laid out as periods in the
 * performance meter. Begin and end commands in the command buffer enclose the draws of a block, a
 * later frame collects the times, and the frame after that reports them to the meter. Periods
 * follow each other without gaps, so a block that was not measured still gets a place, with equal
 * start and end.
 */
#include "FrameTest.h"

#include <vornCore/Performance.h>

namespace vornTest {
namespace {

using Meter = vornBase::PerformanceMeter;
using testing::ElementsAre;
using testing::FloatEq;
using testing::Gt;

class GpuTimerTest : public StartedDriverTest<> {
protected:
    void SetUp() override
    {
        StartedDriverTest<>::SetUp();
        start(false);
    }
};

TEST_F(GpuTimerTest, AQueryThatNothingBeganLaysThirteenEmptyBlocksAtTheStart)
{
    const std::unique_ptr<GpuPerformanceQuery> query(driver().createGpuPerformanceQuery());
    // The result is where the last block ends. With nothing measured, that is the given start
    // itself.
    EXPECT_EQ(query->collect(1.5f), 1.5f);
    query->report();

    for (Meter::GpuBlock block = 0; block < Meter::kGpuBlockCount; ++block) {
        EXPECT_EQ(Meter::getGpuPeriod(block).start, 1.5f);
        EXPECT_EQ(Meter::getGpuPeriod(block).end, 1.5f);
    }
    EXPECT_EQ(query->getTotalTime(), 0.0f);
    query->deleteQueries();
}

// A frame's queries are read by the collect of the frame three later, so the fourth frame's body
// has the first frame's times, and the fifth frame hands them to the meter.
TEST_F(GpuTimerTest, MeasuredBlocksLieEndToEndFromTheStartAndTheOthersHaveNoLength)
{
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> color = createColorTexture(driver(), 256);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    GameView view(64, 64);
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* query = view.getGpuTime().enable();
    ASSERT_NE(query, nullptr);

    const auto draws = [&](GameViewDrawCommandBuffer& commands) {
        // Each block covers the 256 x 256 target twenty times, 1310720 pixels in all, because the
        // test needs a time above zero.
        for (int draw = 0; draw < 20; ++draw)
            commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {1, 1, 1},
                                                        placeAt(-1, -1, 1, 1),
                                                        StateInfo{.depthTest = false}.getHandle()));
    };
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, 256, 256}, {}});
    commands.add<BeginGpuTimeCommand>({query, 0});
    draws(commands);
    commands.add<EndGpuTimeCommand>();
    // Block 1 is left out on purpose, so that an empty period has to appear between two measured
    // ones.
    commands.add<BeginGpuTimeCommand>({query, 2});
    draws(commands);
    commands.add<EndGpuTimeCommand>();
    // A block outside the meter's is reported, and its end closes nothing.
    commands.add<BeginGpuTimeCommand>({query, 13});
    draws(commands);
    commands.add<EndGpuTimeCommand>();

    for (int frame = 0; frame < 3; ++frame) {
        view.submitFrame(commands, false);
        // The results of these frames are not collected yet, so the total stays at zero.
        EXPECT_EQ(query->getTotalTime(), 0.0f);
    }
    view.submitFrame(commands, false);
    // Both times are taken before the next frame, whose collect replaces them with those of the
    // second frame.
    const float first = query->getFirstBlockTime();
    const float third = query->getThirdBlockTime();
    // An empty buffer is enough to hand the times over, and it adds no further error to the ones
    // counted below.
    view.submitFrame({}, false);

    EXPECT_THAT(first, Gt(0.0f));
    EXPECT_THAT(third, Gt(0.0f));
    const Meter::GpuPeriod block0 = Meter::getGpuPeriod(0);
    const Meter::GpuPeriod block1 = Meter::getGpuPeriod(1);
    const Meter::GpuPeriod block2 = Meter::getGpuPeriod(2);
    EXPECT_EQ(block0.start, 0.0f);
    EXPECT_THAT(block0.end, FloatEq(first));
    EXPECT_EQ(block1.start, block0.end);
    EXPECT_EQ(block1.end, block0.end);
    EXPECT_EQ(block2.start, block1.end);
    // The length comes from subtracting two rounded sums, so it is compared with a tolerance and
    // not exactly.
    EXPECT_THAT(block2.end - block2.start, FloatEq(third));
    // The unmeasured blocks up to the last one, 12, all collapse to the end of block 2.
    EXPECT_EQ(Meter::getGpuPeriod(12).start, block2.end);
    EXPECT_EQ(Meter::getGpuPeriod(12).end, block2.end);

    std::vector<vornGfx::GfxError> errors = takeErrors();
    // Four frames carried the commands, and each reports block 13 once; an error from its end
    // command would double the count.
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_THAT(errors, testing::Each(isGlError(GL_INVALID_VALUE)));
}

} // namespace
} // namespace vornTest
