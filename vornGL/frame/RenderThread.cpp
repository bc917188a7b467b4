#include "RenderThread.h"

#include "FrameQueues.h"
#include "commands/CommandExecutor.h"
#include "context/FlushRule.h"
#include "context/Wgl.h"
#include "resources/DeferredDeletion.h"
#include "resources/OcclusionQueries.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/StoreJobs.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vornGfx {
namespace {

using vornBase::PerformanceAutoPeriod;

constexpr char kSiteFile[] = "RenderThread";

// What the main thread hands over for one frame. The barriers order these writes before the
// render thread reads them; the stop flag is read at times when no barrier stands between.
class RenderThreadFunc final : public vornBase::ThreadFunc {
public:
    void run() override;

    std::atomic<bool> stop = false;
    GameView* view = nullptr;
    InternalCommandList* list = nullptr;
    int32_t half = 0;
};

// The screenshots that the end of a frame serves: those of the view's requests that carry its
// screenshot id, read back at the view's size.
struct ScreenshotTarget {
    GameView* view = nullptr;
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// All that the main thread and the render thread share. A frame meets the two threads at three
// two-party barriers, in this order:
//
//   executedBarrier   the render thread has finished the frame body; the main thread may prepare
//                     the next frame (flip the streams, synchronise, destroy dropped objects)
//   preparedBarrier   the main thread has prepared; the render thread has swapped the window's
//                     buffers and served the screenshots
//   startBarrier      the main thread has stored the next frame's view, list and half in
//                     renderThreadFunc; the render thread starts its body
//
// Without a render thread all of this stays empty but the screenshot target and the sub views.
struct RenderHandOver {
    vornBase::Thread* renderThread = nullptr;
    vornBase::Barrier* executedBarrier = nullptr;
    vornBase::Barrier* preparedBarrier = nullptr;
    vornBase::Barrier* startBarrier = nullptr;
    RenderThreadFunc renderThreadFunc;

    // An immediate draw on the main thread must not flip the streaming buffers while a frame body
    // uploads them.
    std::mutex bodyMutex;
    std::condition_variable bodyEnded;
    bool bodyInFlight = false;

    // The render thread leaves the records of the frame that it executed here; the main thread
    // takes them after the frame and frees them while the render thread executes the next.
    // Freeing 16 records for each of thousands of lists would otherwise be a tenth of the render
    // thread's frame, and the workers that allocated them are idle by then, so their heaps are not
    // contended.
    SpentRecords executedRecords;
    SpentRecords recordsToFree;

    // Written by the main thread before the hand-over, read by the frame body and its end.
    std::vector<std::weak_ptr<GameView>> subViewRefs;
    ScreenshotTarget screenshot;
};

RenderHandOver handOver;

double readTimer()
{
    return GameViewStatics::getInstance()->getTimer().getTime(0);
}

void setBodyInFlight(bool inFlight)
{
    {
        const std::lock_guard lock(handOver.bodyMutex);
        handOver.bodyInFlight = inFlight;
    }
    if (!inFlight)
        handOver.bodyEnded.notify_all();
}

// Without a place for the spent records, the executor frees them itself.
void renderFrameBody(GameView* view, InternalCommandList* list, int32_t half,
                     SpentRecords* spentRecords)
{
    {
        const PerformanceAutoPeriod period("Calc GPU Time", 3);
        float time = 0;
        for (const std::weak_ptr<GameView>& reference : handOver.subViewRefs)
            if (const std::shared_ptr<GameView> subView = reference.lock())
                time = subView->getGpuTime().calcGpuTime(time);
        if (view)
            view->getGpuTime().calcGpuTime(time);
    }
    runParticleUpdates();
    {
        const PerformanceAutoPeriod period("Vertex/Index UL", 3);
        GfxDriver::getInstance()->uploadStreamingBuffers(half);
    }
    uploadStagedTextures();
    {
        const PerformanceAutoPeriod period("Texture UL Job", 5);
        TextureStoreJob::dispatch();
        BufferStoreJob::dispatch();
    }
    copyQueuedTextures();
    if (list) {
        const PerformanceAutoPeriod period("Exec Command", 3);
        RenderStateRecord state;
        state.spentRecords = spentRecords;
        executeCommandList(list, state);
    }
    if (isRenderThread())
        readEndedOcclusionQueries();
    deleteQueuedNames();
}

// The main thread deletes buffers between frames, and a deletion in its context leaves this
// context's bindings to the buffer standing: the old storage would stay alive, and a binding read
// back and put back, as the particle runtime does around its draws, would make a new, empty buffer
// of the freed name, one for every buffer dropped after a draw.
void unbindBuffers()
{
    glBindVertexArray(0);
    VORN_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
    VORN_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
}

void captureScreenshots()
{
    const ScreenshotTarget& target = handOver.screenshot;
    if (!target.view)
        return;
    auto& requests = target.view->getScreenshotRequests();
    for (;;) {
        const auto request = std::ranges::find(requests, target.id, &ScreenshotRequest::id);
        if (request == requests.end())
            return;
        if (target.width > 0 && target.height > 0) {
            vornBase::Block pixels = vornBase::allocBlock(
                size_t(target.width) * size_t(target.height) * 4, {kSiteFile, 81});
            if (pixels && request->receiver) {
                if (Framebuffer* framebuffer =
                        GameViewStatics::getInstance()->resources.screenshotFramebuffer.get())
                    asGL(framebuffer)->bind();
                else
                    bindWindowFramebuffer();
                glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE,
                             pixels.get());
                request->receiver(target.width, target.height, std::move(pixels), request->name);
            }
        }
        requests.erase(request);
    }
}

void RenderThreadFunc::run()
{
    vornPlatform::makeRenderContextCurrent();
    setupGlDebugOutput();
    renderThreadId = vornBase::Thread::getCurrentThreadId();
    GameViewStatics::initializeRenderThreadStatics();
    // The first wait tells startRenderThread that the context and the statics are ready. The thread
    // then stands as if it had just executed a frame: the first submitFrame meets it at the end of
    // that frame's body and at its preparation like any other, so that no frame is a special case.
    handOver.executedBarrier->wait();
    handOver.executedBarrier->wait();
    handOver.preparedBarrier->wait();
    VORN_GL_AT(212, glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS));

    while (!stop) {
        handOver.startBarrier->wait();
        while (!stop && !vornPlatform::makeRenderContextCurrent())
            Sleep(10);
        renderFrameBody(view, list, half, &handOver.executedRecords);
        unbindBuffers();
        setBodyInFlight(false);
        handOver.executedBarrier->wait();
        vornPlatform::swapRenderWindow();
        captureScreenshots();
        handOver.preparedBarrier->wait();
    }

    // The names that this context made die with it here, and not in a later start.
    deleteQueuedContextNames();
    deleteContextOcclusionQueries();
    GameViewStatics::finalizeRenderThreadStatics();
    renderThreadId = 0;
    wglMakeCurrent(nullptr, nullptr);
}

// The objects that lost their last reference are destroyed here, on the main thread, and queue
// their OpenGL names.
void syncObjects()
{
    const PerformanceAutoPeriod period("sync", 3);
    const vornBase::MutexLocker lock(GameViewStatics::getInstance()->getObjectMutex(),
                                     {kSiteFile, 381});
    GfxObject::sync();
}

} // namespace

void startRenderThread()
{
    BufferStoreJob::initialize();
    TextureStoreJob::initialize();

    if (GameViewStatics::isAsyncRendering()) {
        handOver.startBarrier = vornBase::Barrier::newBarrier(2);
        handOver.executedBarrier = vornBase::Barrier::newBarrier(2);
        handOver.preparedBarrier = vornBase::Barrier::newBarrier(2);
        handOver.renderThreadFunc.stop = false;
        handOver.renderThread = vornBase::Thread::newThread(0, 0xFFFFFFFF);
        handOver.renderThread->setFunc(handOver.renderThreadFunc);
        handOver.renderThread->start();
        handOver.renderThread->setOption(4);
        vornBase::PerformanceMeter::addThread("Render", handOver.renderThread->getId(), 1);
        handOver.executedBarrier->wait();
    }

    allocateStagingBlocks();
}

void stopRenderThread()
{
    if (handOver.renderThread) {
        vornBase::PerformanceMeter::removeThread(handOver.renderThread->getId());
        handOver.renderThreadFunc.stop = true;
        handOver.executedBarrier->wait();
        syncObjects();
        handOver.preparedBarrier->wait();
        handOver.renderThread->join();
        handOver.executedRecords.freeAll();
        handOver.recordsToFree.freeAll();
        forgetOcclusionQueries();
        delete std::exchange(handOver.startBarrier, nullptr);
        delete std::exchange(handOver.executedBarrier, nullptr);
        delete std::exchange(handOver.preparedBarrier, nullptr);
        delete std::exchange(handOver.renderThread, nullptr);
    } else {
        syncObjects();
    }

    freeStagingBlocks();
    dropFrameQueues();
    handOver.subViewRefs.clear();
    handOver.screenshot.view = nullptr;
    TextureStoreJob::finalize();
    BufferStoreJob::finalize();

    // What the main context queued goes now; names of other contexts go with their contexts.
    deleteQueuedNames();
    forgetQueuedNames();
}

float submitFrame(GameView* view, InternalCommandList* list, bool swap)
{
    const double start = readTimer();
    // The render thread, made at the start, decides: the mode may not change before the stop.
    const bool async = hasRenderThread();

    if (async) {
        handOver.executedBarrier->wait();
        handOver.recordsToFree.swap(handOver.executedRecords);
    }
    int32_t half = 0;
    {
        const PerformanceAutoPeriod period("next render prepare", 3);
        GfxDriver& driver = *GfxDriver::getInstance();
        half = driver.flipStreamingBuffers();
        advanceFrameQueues();
        driver.syncParticles();
    }
    syncObjects();
    if (async) {
        // The render thread deletes only its own context's names; those that immediate draws made
        // in this one go here, once a frame.
        deleteQueuedContextNames();
        handOver.preparedBarrier->wait();
    }

    if (view && view == GameView::getMainGameView()) {
        handOver.subViewRefs.clear();
        for (const std::shared_ptr<GameView>& subView : view->getSubGameViewList()) {
            subView->getGpuTime().setGpuTimeToPerformanceMeter();
            handOver.subViewRefs.push_back(subView);
        }
        view->getGpuTime().setGpuTimeToPerformanceMeter();
    }

    handOver.screenshot.view = view;
    handOver.screenshot.id = view ? view->getScreenshotId() : 0;
    handOver.screenshot.width = view ? int32_t(view->getWidth()) : 1280;
    handOver.screenshot.height = view ? int32_t(view->getHeight()) : 720;

    double end = 0;
    if (async) {
        handOver.renderThreadFunc.view = view;
        handOver.renderThreadFunc.list = list;
        handOver.renderThreadFunc.half = half;
        setBodyInFlight(true);
        handOver.startBarrier->wait();
        end = readTimer();
        handOver.recordsToFree.freeAll();
    } else {
        renderFrameBody(view, list, half, nullptr);
        end = readTimer();
        if (swap)
            vornPlatform::Platform::getInstance()->swapBuffers();
        captureScreenshots();
    }
    return float(end - start);
}

bool hasRenderThread()
{
    return handOver.renderThread != nullptr;
}

void waitForFrameBody()
{
    std::unique_lock lock(handOver.bodyMutex);
    handOver.bodyEnded.wait(lock, [] { return !handOver.bodyInFlight; });
}

} // namespace vornGfx
