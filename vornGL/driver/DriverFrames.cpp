// The driver's frames: translation, hand-over and the immediate draw.
#include "DriverFrames.h"

#include "commands/CommandExecutor.h"
#include "frame/RenderThread.h"

#include <vornCore/Locks.h>

namespace vornGfx {
namespace {

// Translates the view's commands into a new list; null without memory, and then nothing is
// translated.
InternalCommandList* translate(Translation& translation, const GameViewDrawCommandBuffer& commands,
                               DrawingThread thread)
{
    InternalCommandList* list = InternalCommandList::create();
    if (!list)
        return nullptr;
    translation.reset();
    translation.translate(*list, commands, thread);
    translation.generateGeometryDraws();
    return list;
}

} // namespace

float submitGameViewFrame(Translation& translation, const GameViewDrawCommandBuffer& commands,
                          GameView* view, bool swap, vornBase::Mutex& translationLock)
{
    InternalCommandList* list = nullptr;
    {
        const vornBase::PerformanceAutoPeriod period("create native command", 1);
        list = translate(translation, commands,
                         hasRenderThread() ? DrawingThread::Render : DrawingThread::Calling);
    }
    translationLock.unlock(__FILE__, __LINE__);
    return submitFrame(view, list, swap);
}

void drawGameViewImmediate(Translation& translation, const GameViewDrawCommandBuffer& commands)
{
    InternalCommandList* list = translate(translation, commands, DrawingThread::Calling);
    // The frame body in flight still uploads the half that the flip would hand out.
    waitForFrameBody();
    GfxDriver& driver = *GfxDriver::getInstance();
    driver.uploadStreamingBuffers(driver.flipStreamingBuffers());
    if (list) {
        RenderStateRecord state;
        executeCommandList(list, state);
    }
}

} // namespace vornGfx
