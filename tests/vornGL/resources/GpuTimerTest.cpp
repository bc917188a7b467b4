#include "vornGL/frame/FrameFixture.h"

#include "frame/RenderThread.h"

#include <vornCore/Performance.h>

namespace vornTest {
namespace {

using Meter = vornBase::PerformanceMeter;
using testing::ElementsAre;
using testing::FloatEq;
using testing::Gt;

// The timer in both modes. Each frame is awaited, so that the times that its body collected can be
// read and the calls that it made are its own.
class GpuTimerTest : public FrameModeTest<> {
protected:
    void submit(const GameViewDrawCommandBuffer& commands)
    {
        view.submitFrame(commands, false);
        waitForFrameBody();
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, GpuTimerTest, testing::ValuesIn(kFrameModes), frameModeName);

// The query names that the frames begin and poll, seen through the entry-point table. Results
// may be held back, as by a GPU that is far behind, or said to be there at once, so that reading
// one waits for it.
class QueryCalls {
public:
    QueryCalls()
    {
        s_begin = std::exchange(vornGfx::glBeginQuery.pointer, &begin);
        s_poll = std::exchange(vornGfx::glGetQueryObjectuiv.pointer, &poll);
        s_calls = this;
    }
    QueryCalls(const QueryCalls&) = delete;
    QueryCalls& operator=(const QueryCalls&) = delete;
    ~QueryCalls()
    {
        vornGfx::glBeginQuery.pointer = s_begin;
        vornGfx::glGetQueryObjectuiv.pointer = s_poll;
        s_calls = nullptr;
    }

    // What each frame did, the one now last; the first frame's comes first.
    struct Frame {
        std::vector<GLuint> begun;
        std::vector<GLuint> polled; // each name once
        int polls = 0;
    };
    std::vector<Frame> frames = {{}};
    enum class Results { AsTheyCome, HeldBack, AtOnce } results = Results::AtOnce;

private:
    static void begin(GLenum target, GLuint name)
    {
        s_calls->frames.back().begun.push_back(name);
        s_begin(target, name);
    }

    static void poll(GLuint name, GLenum parameter, GLuint* value)
    {
        Frame& frame = s_calls->frames.back();
        if (parameter == GL_QUERY_RESULT_AVAILABLE) {
            ++frame.polls;
            if (std::ranges::find(frame.polled, name) == frame.polled.end())
                frame.polled.push_back(name);
            if (s_calls->results != Results::AsTheyCome) {
                *value = s_calls->results == Results::AtOnce;
                return;
            }
        }
        s_poll(name, parameter, value);
    }

    static inline PFNGLBEGINQUERYPROC s_begin;
    static inline PFNGLGETQUERYOBJECTUIVPROC s_poll;
    static inline QueryCalls* s_calls;
};

TEST_P(GpuTimerTest, AQueryThatNothingBeganLaysThirteenEmptyBlocksAtTheStart)
{
    const std::unique_ptr<GpuPerformanceQuery> query(driver().createGpuPerformanceQuery());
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
TEST_P(GpuTimerTest, MeasuredBlocksLieEndToEndFromTheStartAndTheOthersHaveNoLength)
{
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> color = createColorTexture(driver(), 256);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* query = view.getGpuTime().enable();
    ASSERT_NE(query, nullptr);

    const auto draws = [&](GameViewDrawCommandBuffer& commands) {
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
    commands.add<BeginGpuTimeCommand>({query, 2});
    draws(commands);
    commands.add<EndGpuTimeCommand>();
    // A block outside the meter's is reported, and its end closes nothing.
    commands.add<BeginGpuTimeCommand>({query, 13});
    draws(commands);
    commands.add<EndGpuTimeCommand>();

    for (int frame = 0; frame < 3; ++frame) {
        submit(commands);
        EXPECT_EQ(query->getTotalTime(), 0.0f);
    }
    submit(commands);
    const float first = query->getFirstBlockTime();
    const float third = query->getThirdBlockTime();
    submit({});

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
    EXPECT_THAT(block2.end - block2.start, FloatEq(third));
    EXPECT_EQ(Meter::getGpuPeriod(12).start, block2.end);
    EXPECT_EQ(Meter::getGpuPeriod(12).end, block2.end);

    std::vector<vornGfx::GfxError> errors = takeErrors();
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_THAT(errors, testing::Each(isGlError(GL_INVALID_VALUE)));
    EXPECT_THAT(takeLog(), testing::Not(testing::Contains("query not available.")));
}

// The blocks measured in every frame; a block with nothing in it is not measured.
GameViewDrawCommandBuffer measuredBlocks(GpuPerformanceQuery& query,
                                         std::initializer_list<int> blocks)
{
    GameViewDrawCommandBuffer commands;
    for (const int block : blocks) {
        commands.add<BeginGpuTimeCommand>({&query, block});
        commands.add<ViewportCommand>({0, 0, 64, 64});
        commands.add<EndGpuTimeCommand>();
    }
    return commands;
}

// Each frame writes its queries into the next of four rows and reads the row written two rows
// before: the queries of frame N come back in the body of frame N + 3.
TEST_P(GpuTimerTest, EachFrameReadsTheQueriesOfTheFrameThreeBefore)
{
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* query = view.getGpuTime().enable();
    ASSERT_NE(query, nullptr);
    const GameViewDrawCommandBuffer commands = measuredBlocks(*query, {0, 2});
    QueryCalls calls;
    takeLog();
    for (int frame = 1; frame <= 9; ++frame) {
        submit(commands);
        calls.frames.emplace_back();
    }
    // Every frame begins its two.
    ASSERT_EQ(calls.frames.size(), 10u);
    const auto of = [&](int frame) -> const QueryCalls::Frame& { return calls.frames[frame - 1]; };
    for (int frame = 1; frame <= 9; ++frame) {
        EXPECT_EQ(of(frame).begun.size(), 2u) << "frame " << frame;
        const std::vector<GLuint> read = frame <= 3 ? std::vector<GLuint>() : of(frame - 3).begun;
        EXPECT_EQ(of(frame).polled, read) << "frame " << frame;
    }
    EXPECT_THAT(takeLog(), testing::Not(testing::Contains("query not available.")));
}

// The sub views' blocks are laid on the timeline first, and the main view's follow the last of
// theirs.
TEST_P(GpuTimerTest, TheMainViewsTimelineStartsWhereItsSubViewsEnd)
{
    const auto subView = std::make_shared<GameView>(64, 64);
    view.getSubGameViewList().push_back(subView);
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* subQuery = subView->getGpuTime().enable();
    ASSERT_NE(subQuery, nullptr);
    ASSERT_NE(view.getGpuTime().enable(), nullptr);
    const GameViewDrawCommandBuffer commands = measuredBlocks(*subQuery, {0});
    QueryCalls calls;

    // The fourth frame's body reads the first frame's queries, and the fifth reports them.
    for (int frame = 1; frame <= 4; ++frame)
        submit(commands);
    const float subViewEnd = subQuery->getTotalTime();
    ASSERT_GT(subViewEnd, 0.0f);
    submit({});

    // The main view reports last, and measured nothing of its own.
    for (Meter::GpuBlock block = 0; block < Meter::kGpuBlockCount; ++block) {
        EXPECT_THAT(Meter::getGpuPeriod(block).start, FloatEq(subViewEnd)) << block;
        EXPECT_THAT(Meter::getGpuPeriod(block).end, FloatEq(subViewEnd)) << block;
    }
}

// A result that does not come after 10000 polls gives a block of no length and a line in the log;
// its query stays, is not begun again, and is read by the next collect of its row.
TEST_P(GpuTimerTest, AResultThatDoesNotComeIsReadAgainFourFramesLater)
{
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* query = view.getGpuTime().enable();
    ASSERT_NE(query, nullptr);
    const GameViewDrawCommandBuffer commands = measuredBlocks(*query, {0});
    QueryCalls calls;
    calls.results = QueryCalls::Results::HeldBack;
    takeLog();
    for (int frame = 1; frame <= 4; ++frame) {
        submit(commands);
        calls.frames.emplace_back();
    }
    EXPECT_THAT(takeLog(), testing::ElementsAre("query not available."));
    EXPECT_EQ(calls.frames[3].polls, 10000);
    EXPECT_EQ(query->getTotalTime(), 0.0f);
    EXPECT_EQ(query->getFirstBlockTime(), 0.0f);
    const GLuint held = calls.frames[0].begun.at(0);

    calls.results = QueryCalls::Results::AtOnce;
    for (int frame = 5; frame <= 8; ++frame) {
        submit(commands);
        calls.frames.emplace_back();
    }
    // Frame 5 writes the held query's row, and leaves it as it is.
    EXPECT_THAT(calls.frames[4].begun, testing::IsEmpty());
    EXPECT_THAT(calls.frames[7].polled, testing::ElementsAre(held));
    EXPECT_EQ(calls.frames[7].polls, 1);
    EXPECT_THAT(takeLog(), testing::IsEmpty());
}

// The timer's queries belong to the context that collects them. Drawn at once, an immediate draw
// measures into them like a frame; while the render thread runs, the main thread's immediate draw
// neither begins a query in its own context nor marks an entry that the render context would then
// wait for in vain.
TEST_P(GpuTimerTest, AnImmediateDrawMeasuresOnlyInTheContextThatCollects)
{
    GameView::setMainGameView(&view);
    GpuPerformanceQuery* query = view.getGpuTime().enable();
    ASSERT_NE(query, nullptr);
    const GameViewDrawCommandBuffer frame = measuredBlocks(*query, {0});
    const GameViewDrawCommandBuffer immediate = measuredBlocks(*query, {1});
    QueryCalls calls;
    takeLog();
    for (int round = 0; round < 3; ++round) {
        submit(frame);
        calls.frames.emplace_back();
        view.drawImmediate(immediate);
        calls.frames.emplace_back();
    }
    // The collects that read every row written above.
    for (int later = 0; later < 4; ++later)
        submit({});

    for (size_t draw = 1; draw < 6; draw += 2)
        EXPECT_EQ(calls.frames[draw].begun.size(), onRenderThread() ? 0u : 1u) << draw;
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
    EXPECT_THAT(takeLog(), testing::Not(testing::Contains("query not available.")));
}

} // namespace
} // namespace vornTest
