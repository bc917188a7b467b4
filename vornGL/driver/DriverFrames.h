#pragma once

#include "commands/Translation.h"

// The one implementation of both drivers' frames. Each driver passes its own translation, whose
// form of blocks and of geometry draws is the difference between them.
namespace vornGfx {

// The driver's initialize: the input peripheral, the streaming buffers and the block limits.
void initializeDriver(UniformStorageType storage, vornBase::SourceSite peripheralSite);

float submitGameViewFrame(Translation& translation, const GameViewDrawCommandBuffer& commands,
                          GameView* view, bool swap, vornBase::Mutex& translationLock);
void drawGameViewImmediate(Translation& translation, const GameViewDrawCommandBuffer& commands);

} // namespace vornGfx
