#pragma once

#include "commands/Translation.h"

// The one implementation of both drivers' frames. Each driver passes its own translation, whose
// form of blocks and of geometry draws is the difference between them.
namespace vornGfx {

float submitGameViewFrame(Translation& translation, const GameViewDrawCommandBuffer& commands,
                          GameView* view, bool swap, vornBase::Mutex& translationLock);
void drawGameViewImmediate(Translation& translation, const GameViewDrawCommandBuffer& commands);

} // namespace vornGfx
