/*
 * Carries a view's frames to the driver and keeps what all views share, such as the main view, the
 * rendering mode and the lock on scene objects. submitFrame takes that lock for the driver to read
 * the commands under, and screenshot requests are tagged with the number of the frame being
 * prepared.
 */
#include "GameView.h"

#include "DrawCommands.h"
#include "GfxDriver.h"

namespace vornGfx {
namespace {

GameView* mainGameView;
bool asyncRendering;

// Made with the library, so that its mutex never shows up as a block that somebody leaked.
[[maybe_unused]] const GameViewStatics* const earlyStatics = GameViewStatics::getInstance();

} // namespace

GameView* GameView::getMainGameView()
{
    return mainGameView;
}

void GameView::setMainGameView(GameView* view)
{
    mainGameView = view;
}

GameView::GameView(float width, float height) : m_width(width), m_height(height) {}

GameView::~GameView()
{
    // Keeps getMainGameView from returning a deleted view.
    if (mainGameView == this)
        mainGameView = nullptr;
}

float GameView::submitFrame(const GameViewDrawCommandBuffer& commands, bool swap)
{
    vornBase::Mutex& lock = GameViewStatics::getInstance()->getObjectMutex();
    // No unlock follows here, because the driver releases the lock once it has read the commands.
    lock.lock(__FILE__, __LINE__);
    const float seconds = GfxDriver::getInstance()->submitGameViewFrame(commands, this, swap, lock);
    commands.resetBlockIndices();
    // The render thread serves this frame's requests while later ones are already being made.
    m_screenshotId = int32_t(uint32_t(m_screenshotId) + 1);
    return seconds;
}

void GameView::drawImmediate(const GameViewDrawCommandBuffer& commands)
{
    GfxDriver::getInstance()->drawGameViewImmediate(commands, this);
    commands.resetBlockIndices();
}

void GameView::requestScreenshot(std::string name, ScreenshotRequest::Receiver receiver)
{
    // A request made before the first submission gets id 0; one made after it gets 1 and belongs
    // to the second frame.
    m_screenshotRequests.push_back({m_screenshotId, std::move(name), std::move(receiver)});
}

GameViewStatics::GameViewStatics() : m_objectMutex(vornBase::Mutex::newMutex()) {}

GameViewStatics* GameViewStatics::getInstance()
{
    static GameViewStatics instance;
    return &instance;
}

bool GameViewStatics::isAsyncRendering()
{
    return asyncRendering;
}

void GameViewStatics::setAsyncRendering(bool async)
{
    asyncRendering = async;
}

void GameViewStatics::initializeRenderThreadStatics()
{
    // Besides deleting, this registers the calling thread as the one that collects retired
    // queries.
    GpuTime::deleteRetiredQueries(false);
}

void GameViewStatics::finalizeRenderThreadStatics()
{
    GpuTime::deleteRetiredQueries(true);
}

} // namespace vornGfx
