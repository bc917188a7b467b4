#pragma once

#include <vornCore/Framebuffer.h>
#include <vornCore/GpuTime.h>
#include <vornCore/Locks.h>
#include <vornCore/Performance.h>

#include <functional>
#include <list>

namespace vornGfx {

class GameViewDrawCommandBuffer;

struct ScreenshotRequest {
    // Called on the thread that renders, with RGBA8 pixels, the bottom row first.
    using Receiver = std::function<void(int32_t width, int32_t height, vornBase::Block pixels,
                                        const std::string& name)>;

    int32_t id = 0;
    std::string name;
    Receiver receiver;
};

// One picture that is drawn frame after frame, on the main thread's orders. With asynchronous
// rendering a view must live until the frame after its last one is submitted, or until shutdown.
class VORN_CORE_API GameView {
public:
    // The view whose GPU times, and whose sub views' times, go to the performance meter.
    static GameView* getMainGameView();
    static void setMainGameView(GameView* view);

    GameView(float width, float height);
    ~GameView();

    // Hands the commands to the driver as one frame, and returns the seconds that the hand-over
    // took. The commands and the scene may be changed as soon as it returns.
    float submitFrame(const GameViewDrawCommandBuffer& commands, bool swap = true);
    // Draws the commands now, on the calling thread's context.
    void drawImmediate(const GameViewDrawCommandBuffer& commands);

    // Asks for the screenshot framebuffer as the next submitted frame leaves it.
    void requestScreenshot(std::string name, ScreenshotRequest::Receiver receiver);
    int32_t getScreenshotId() const { return m_screenshotId; }
    std::list<ScreenshotRequest>& getScreenshotRequests() { return m_screenshotRequests; }

    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    GpuTime& getGpuTime() { return m_gpuTime; }
    std::vector<std::shared_ptr<GameView>>& getSubGameViewList() { return m_subViews; }

    Texture* getReflectionTexture() const { return m_reflectionTexture.get(); }
    void setReflectionTexture(Texture* texture) { m_reflectionTexture = texture; }

private:
    float m_width;
    float m_height;
    int32_t m_screenshotId = 0;
    std::list<ScreenshotRequest> m_screenshotRequests;
    GpuTime m_gpuTime;
    std::vector<std::shared_ptr<GameView>> m_subViews;
    Ref<Texture> m_reflectionTexture;
};

// What all game views share.
class VORN_CORE_API GameViewStatics {
public:
    // Any of these may be absent. The thread that renders reads them, so they are changed only
    // while no frame is in flight, and emptied before the driver is deleted.
    struct Resources {
        Ref<Framebuffer> screenshotFramebuffer;
        Ref<Framebuffer> particleBackgroundFramebuffer;
        Ref<Framebuffer> particleDepthFramebuffer;
        Ref<Texture> brdfTexture;
    };

    static GameViewStatics* getInstance();

    // Chosen before the driver's startup, and kept until its shutdown.
    static bool isAsyncRendering();
    static void setAsyncRendering(bool async);

    // The render thread's first and last acts.
    static void initializeRenderThreadStatics();
    static void finalizeRenderThreadStatics();

    // Held while a frame's commands are read, and around GfxObject::sync.
    vornBase::Mutex& getObjectMutex() { return *m_objectMutex; }
    const vornBase::Timer& getTimer() const { return m_timer; }

    Resources resources;

private:
    GameViewStatics();

    std::unique_ptr<vornBase::Mutex> m_objectMutex;
    vornBase::Timer m_timer;
};

} // namespace vornGfx
