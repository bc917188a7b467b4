#pragma once

#include "commands/InternalCommand.h"

#include <vornCore/GameView.h>

// The frame hand-over. The main thread prepares each frame and then either executes it at once or
// hands it to the render thread, which executes frame N while the main thread translates N+1.
namespace vornGfx {

// The first step of the driver's startup and the last of its shutdown. With asynchronous rendering
// the game window must be attached before the start.
void startRenderThread();
void stopRenderThread();

// Prepares the next frame and executes `list`, which it consumes, or hands it over. Returns the
// seconds from its start to the hand-over, or to the end of the frame body.
float submitFrame(GameView* view, InternalCommandList* list, bool swap);

// Whether frames are executed on the render thread, from its start to its stop.
bool hasRenderThread();

// Returns once the render thread is not in a frame body; at once without a render thread.
void waitForFrameBody();

} // namespace vornGfx
