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

vornBase::Thread* renderThread;
vornBase::Barrier* startBarrier;
vornBase::Barrier* executedBarrier;
vornBase::Barrier* preparedBarrier;
RenderThreadFunc renderThreadFunc;

// An immediate draw on the main thread must not flip the streaming buffers while a frame body
// uploads them.
std::mutex bodyMutex;
std::condition_variable bodyEnded;
bool bodyInFlight;

// The render thread leaves the records of the frame that it executed here; the main thread takes
// them after the frame and frees them while the render thread executes the next. Freeing 16 records
// for each of thousands of lists would otherwise be a tenth of the render thread's frame, and the
// workers that allocated them are idle by then, so their heaps are not contended.
SpentRecords executedRecords;
SpentRecords recordsToFree;

std::vector<std::weak_ptr<GameView>> subViewRefs;
GameView* screenshotView;
int32_t screenshotId;
int32_t screenshotWidth;
int32_t screenshotHeight;

double readTimer()
{
    return GameViewStatics::getInstance()->getTimer().getTime(0);
}

void setBodyInFlight(bool inFlight)
{
    {
        const std::lock_guard lock(bodyMutex);
        bodyInFlight = inFlight;
    }
    if (!inFlight)
        bodyEnded.notify_all();
}

// Without a place for the spent records, the executor frees them itself.
void renderFrameBody(GameView* view, InternalCommandList* list, int32_t half,
                     SpentRecords* spentRecords)
{
    {
        const PerformanceAutoPeriod period("Calc GPU Time", 3);
        float time = 0;
        for (const std::weak_ptr<GameView>& reference : subViewRefs)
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
    if (!screenshotView)
        return;
    auto& requests = screenshotView->getScreenshotRequests();
    for (;;) {
        const auto request = std::ranges::find(requests, screenshotId, &ScreenshotRequest::id);
        if (request == requests.end())
            return;
        if (screenshotWidth > 0 && screenshotHeight > 0) {
            vornBase::Block pixels = vornBase::allocBlock(
                size_t(screenshotWidth) * size_t(screenshotHeight) * 4, {kSiteFile, 81});
            if (pixels && request->receiver) {
                if (Framebuffer* framebuffer =
                        GameViewStatics::getInstance()->resources.screenshotFramebuffer.get())
                    asGL(framebuffer)->bind();
                else
                    bindWindowFramebuffer();
                glReadPixels(0, 0, screenshotWidth, screenshotHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                             pixels.get());
                request->receiver(screenshotWidth, screenshotHeight, std::move(pixels),
                                  request->name);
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
    executedBarrier->wait();
    executedBarrier->wait();
    preparedBarrier->wait();
    VORN_GL_AT(212, glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS));

    while (!stop) {
        startBarrier->wait();
        while (!stop && !vornPlatform::makeRenderContextCurrent())
            Sleep(10);
        renderFrameBody(view, list, half, &executedRecords);
        unbindBuffers();
        setBodyInFlight(false);
        executedBarrier->wait();
        vornPlatform::swapRenderWindow();
        captureScreenshots();
        preparedBarrier->wait();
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
        startBarrier = vornBase::Barrier::newBarrier(2);
        executedBarrier = vornBase::Barrier::newBarrier(2);
        preparedBarrier = vornBase::Barrier::newBarrier(2);
        renderThreadFunc.stop = false;
        renderThread = vornBase::Thread::newThread(0, 0xFFFFFFFF);
        renderThread->setFunc(renderThreadFunc);
        renderThread->start();
        renderThread->setOption(4);
        vornBase::PerformanceMeter::addThread("Render", renderThread->getId(), 1);
        executedBarrier->wait();
    }

    allocateStagingBlocks();
}

void stopRenderThread()
{
    if (renderThread) {
        vornBase::PerformanceMeter::removeThread(renderThread->getId());
        renderThreadFunc.stop = true;
        executedBarrier->wait();
        syncObjects();
        preparedBarrier->wait();
        renderThread->join();
        executedRecords.freeAll();
        recordsToFree.freeAll();
        forgetOcclusionQueries();
        delete std::exchange(startBarrier, nullptr);
        delete std::exchange(executedBarrier, nullptr);
        delete std::exchange(preparedBarrier, nullptr);
        delete std::exchange(renderThread, nullptr);
    } else {
        syncObjects();
    }

    freeStagingBlocks();
    dropFrameQueues();
    subViewRefs.clear();
    screenshotView = nullptr;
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
        executedBarrier->wait();
        recordsToFree.swap(executedRecords);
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
        preparedBarrier->wait();
    }

    if (view && view == GameView::getMainGameView()) {
        subViewRefs.clear();
        for (const std::shared_ptr<GameView>& subView : view->getSubGameViewList()) {
            subView->getGpuTime().setGpuTimeToPerformanceMeter();
            subViewRefs.push_back(subView);
        }
        view->getGpuTime().setGpuTimeToPerformanceMeter();
    }

    screenshotView = view;
    screenshotId = view ? view->getScreenshotId() : 0;
    screenshotWidth = view ? int32_t(view->getWidth()) : 1280;
    screenshotHeight = view ? int32_t(view->getHeight()) : 720;

    double end = 0;
    if (async) {
        renderThreadFunc.view = view;
        renderThreadFunc.list = list;
        renderThreadFunc.half = half;
        setBodyInFlight(true);
        startBarrier->wait();
        end = readTimer();
        recordsToFree.freeAll();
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
    return renderThread != nullptr;
}

void waitForFrameBody()
{
    std::unique_lock lock(bodyMutex);
    bodyEnded.wait(lock, [] { return !bodyInFlight; });
}

} // namespace vornGfx
