#pragma once

#include "InternalCommand.h"

#include <vornCore/GameView.h>
#include <vornCore/Material.h>

// The set-up of a material's program and the full-screen triangle, which the screen commands and
// the geometry draws share.
namespace vornGfx {

// Made by the driver's startup and dropped by its shutdown. Vertex array names are not shared
// between contexts, so there is one vertex array for the render thread and one for the thread
// that draws at once.
inline Ref<Buffer> fullScreenTriangleBuffer;
inline Ref<VertexArrayObject> fullScreenTriangleVaos[2];

enum class DrawingThread { Calling, Render };

void createFullScreenTriangle();
void releaseFullScreenTriangle();

// The program of the pass and flags, with the material's textures and the engine's; false when the
// material has no such program or it is not ready to draw.
bool emitMaterialProgramSetup(Material& material, InternalCommandList& list, ShaderPass pass,
                              uint32_t variantFlags, GameView* view);

// Draws the triangle that covers the viewport with the current program.
void emitFullScreenTriangleDraw(InternalCommandList& list, DrawingThread thread);

} // namespace vornGfx
