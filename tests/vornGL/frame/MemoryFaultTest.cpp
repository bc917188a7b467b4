// A frame's translation and draw generation grow standard containers: the record lists, the
// framebuffer stack, the geometry batches, the light lists, the lists of blocks to write and, on
// the render thread, the pile of spent records. The tests' operator new fails at each growth in
// turn, and each time what cannot be stored is dropped like a failed allocation: the frame goes
// on, the host's lock is released and nothing is left behind.
#include "FrameFixture.h"
#include "support/OperatorNewFault.h"

#include "commands/CommandExecutor.h"
#include "commands/Translation.h"
#include "frame/RenderThread.h"

#include <vornCore/Geometry.h>
#include <vornCore/Lights.h>
#include <vornCore/Material.h>
#include <vornCore/Model.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace vornTest {
namespace {

// Whether another thread can take the mutex. When the calling thread holds it once more than it
// should, it lets that go, so that the other thread ends.
bool isFreeForOtherThreads(vornBase::Mutex& mutex)
{
    std::atomic<bool> taken = false;
    std::thread other([&] {
        mutex.lock(__FILE__, __LINE__);
        taken = true;
        mutex.unlock(__FILE__, __LINE__);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!taken && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool isFree = taken;
    if (!isFree)
        mutex.unlock(__FILE__, __LINE__);
    other.join();
    return isFree;
}

// What a frame of these tests draws: into a target, with a push and pop of the framebuffer between,
// lit by a light list, three instances of one geometry list, the last of them morphed, a screen
// draw and a quad in the lower left quarter.
struct Scene {
    explicit Scene(GfxDriver& driver)
        : program(TestProgram::create(driver.getUniformStorageType())),
          screenProgram(
              TestProgram::create(driver.getUniformStorageType(), TestProgram::Kind::Screen)),
          quad(createQuad(driver)), color(createColorTexture(driver, kSize)),
          target(createTarget(driver, *color, nullptr)), material(program->getShader())
    {
        material.setShaderProgram(ShaderPass::Main, 0, program.get());
        for (Geometry* geometry : {&plain, &morphed}) {
            geometry->vertexData.vertices.buffer = quad;
            geometry->vertexData.descriptorId = positionLayout();
            geometry->elementCount = 6;
        }
        morphInfo.m_morphTargetNames = {"smile"};
        morphed.info = &morphInfo;
        for (Geometry* geometry : {&plain, &plain, &morphed})
            instances.emplace_back(geometry, materialInstances.emplace_back(&material), nullptr,
                                   nullptr);
        light.lightSetKey = 3;
        screenProgram->setDepthStencilHandle(StateInfo{.depthTest = false}.getHandle());
    }

    GameViewDrawCommandBuffer commands()
    {
        GameViewDrawCommandBuffer commands;
        commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, kSize, kSize}, {}});
        commands.add<PushFramebufferCommand>();
        commands.add<LightListCommand>({&lights});
        GeometryListCommand::Payload list;
        list.material = &material;
        for (GeometryInstance& instance : instances)
            list.instances.push_back(&instance);
        commands.add<GeometryListCommand>(std::move(list));
        commands.add<PopFramebufferCommand>();
        commands.add<ScreenShaderCommand>({.program = screenProgram.get(), .userData = {}});
        commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {0, 1, 0},
                                                    placeAt(-1, -1, 0, 0),
                                                    StateInfo{.depthTest = false}.getHandle()));
        return commands;
    }

    // The references that the records of a list take, and the executor gives back.
    std::vector<int> references() const
    {
        return {program->getRefCount(), screenProgram->getRefCount(), quad->getRefCount(),
                target->getRefCount()};
    }

    static constexpr int kSize = 16;
    Ref<TestProgram> program;
    Ref<TestProgram> screenProgram;
    Ref<Buffer> quad;
    Ref<Texture> color;
    Ref<Framebuffer> target;
    Material material;
    geomInfo morphInfo;
    Geometry plain;
    Geometry morphed;
    std::deque<MaterialInstance> materialInstances;
    std::deque<GeometryInstance> instances;
    LocalLight light;
    const LightView lights{.lightSetKey = 3};
};

// Calls `work` for n = 1, 2, ... until the n-th operator new on this thread that it makes fail
// does not come; returns how many failed. The work arms the fault around what it tries, and says
// whether it struck.
template <class Work>
int failEachGrowth(const Work& work)
{
    int nth = 1;
    while (work(nth)) {
        if (++nth > 10000) {
            ADD_FAILURE() << "the fault never stops striking";
            break;
        }
    }
    return nth - 1;
}

// A fresh translation each time: a translation keeps the room that its containers took, so only
// a fresh one grows every container that a frame needs.
template <class Driver>
class TranslationFaultTest : public GlTest<Driver> {
protected:
    void SetUp() override
    {
        GlTest<Driver>::SetUp();
        this->initializeDriver();
        this->driver().startup();
    }

    void TearDown() override { this->driver().shutdown(); }
};

using Drivers = testing::Types<GfxDriver_OGL44, GfxDriver_OGL33>;
TYPED_TEST_SUITE(TranslationFaultTest, Drivers);

TYPED_TEST(TranslationFaultTest, EachGrowthThatFailsIsDroppedAndTheRestIsTranslated)
{
    Scene scene(this->driver());
    const GameViewDrawCommandBuffer commands = scene.commands();
    const std::vector<int> references = scene.references();
    const size_t blocks = vornBase::getLiveBlockCount();
    for (const DrawingThread thread : {DrawingThread::Calling, DrawingThread::Render}) {
        const int failures = failEachGrowth([&](int nth) {
            Translation translation(this->driver().getUniformStorageType());
            InternalCommandList* list = InternalCommandList::create();
            if (!list) {
                ADD_FAILURE() << "no list";
                return false;
            }
            bool struck = false;
            try {
                const OperatorNewFault fault(nth);
                translation.reset();
                translation.translate(*list, commands, thread);
                translation.generateGeometryDraws();
                struck = fault.hasStruck();
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "the translation threw at operator new " << nth;
                struck = true;
            }
            RenderStateRecord state;
            executeCommandList(list, state);
            EXPECT_EQ(scene.references(), references) << nth;
            return struck;
        });
        EXPECT_GT(failures, 5);
    }
    this->takeErrors();
    this->takeLog();
    this->driver().flipStreamingBuffers();
    EXPECT_EQ(vornBase::getLiveBlockCount(), blocks);
}

// Through the driver, in both modes: no exception leaves the frame, the host's lock is released,
// nothing is left behind, and the frames after draw all again.
template <class M>
class MemoryFaultTest : public StartedDriverTest<typename M::Driver> {
protected:
    void SetUp() override
    {
        StartedDriverTest<typename M::Driver>::SetUp();
        this->start(M::kAsync);
    }

    // The frames submitted so far have run their bodies, and what they dropped is gone.
    void settle()
    {
        for (int frame = 0; frame < 3; ++frame)
            this->view.submitFrame({}, false);
        waitForFrameBody();
    }
};

TYPED_TEST_SUITE(MemoryFaultTest, Modes, ModeNames);

TYPED_TEST(MemoryFaultTest, EachGrowthThatFailsIsDroppedAndTheFrameGoesOn)
{
    Scene scene(this->driver());
    const GameViewDrawCommandBuffer commands = scene.commands();
    this->view.submitFrame(commands, false);
    this->settle();
    this->takeErrors();
    this->takeLog();
    const size_t blocks = vornBase::getLiveBlockCount();
    const std::vector<int> references = scene.references();

    vornBase::Mutex& hostLock = GameViewStatics::getInstance()->getObjectMutex();
    const int failures = failEachGrowth([&](int nth) {
        bool struck = false;
        try {
            const OperatorNewFault fault(nth);
            this->view.submitFrame(commands, false);
            struck = fault.hasStruck();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the frame threw at operator new " << nth;
            struck = true;
        }
        EXPECT_TRUE(isFreeForOtherThreads(hostLock)) << nth;
        return struck;
    });
    EXPECT_GT(failures, 5);

    this->settle();
    EXPECT_EQ(vornBase::getLiveBlockCount(), blocks);
    EXPECT_EQ(scene.references(), references);
    this->takeErrors();
    this->takeLog();
    const std::vector<Pixel> pixels = this->submitAndRead(commands, *scene.target);
    ASSERT_EQ(pixels.size(), size_t(TestFixture::kWindowSize * TestFixture::kWindowSize));
    EXPECT_EQ(pixels[0], (Pixel{0, 255, 0, 255}));
}

// The render thread leaves the records of each list to a pile that the main thread frees; a pile
// that cannot grow frees them at once, and the references that they held are dropped all the same.
TEST(SpentRecordPile, ThatCannotGrowFreesTheRecordsAtOnce)
{
    SpentRecords pile;
    RenderStateRecord state;
    state.spentRecords = &pile;
    const auto newList = [] {
        InternalCommandList* list = InternalCommandList::create();
        if (list)
            appendRecord<EndTimerQueryRecord>(*list);
        return list;
    };
    // The pile keeps its room, so the second list is the first that must grow it. The leak checker
    // sees records that are neither piled nor freed.
    InternalCommandList* first = newList();
    InternalCommandList* second = newList();
    ASSERT_TRUE(first && second && first->records.size() == 1 && second->records.size() == 1);
    executeCommandList(first, state);
    {
        const OperatorNewFault fault(1);
        EXPECT_NO_THROW(executeCommandList(second, state));
        EXPECT_TRUE(fault.hasStruck());
    }
    pile.freeAll();
}

// On the render thread an exception would end the process: the first list of the first frame must
// grow the pile, and the frame goes on without it.
using RenderThreadPileTest = StartedDriverTest<>;

TEST_F(RenderThreadPileTest, ThatCannotGrowLeavesTheFrameToGoOn)
{
    start(true);
    const auto arm = [](void*, const Rect*, void*) { OperatorNewFault::arm(1); };
    const auto disarm = [](void* struck, const Rect*, void*) {
        *static_cast<bool*>(struck) = OperatorNewFault::disarm();
    };
    bool struck = false;
    GameViewDrawCommandBuffer armed;
    armed.add<FunctionCommand>({arm, nullptr});
    GameViewDrawCommandBuffer checked;
    checked.add<FunctionCommand>({disarm, &struck});
    view.submitFrame(armed);
    view.submitFrame(checked);
    view.submitFrame({});
    EXPECT_TRUE(struck);
}

} // namespace
} // namespace vornTest
