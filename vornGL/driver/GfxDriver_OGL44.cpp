/*
 * Ties the OpenGL 4.4 driver to storage blocks and sends its frames through a single translation.
 * A submitted frame is translated, the caller's lock released and the list handed over, whereas an
 * immediate draw executes its list before it returns. The draw count comes from the same
 * translation.
 */
#include "GfxDriver_OGL.h"

#include "DriverFrames.h"
#include "DriverLifecycle.h"
#include "shaders/ShaderProgramOGL44.h"

namespace vornGfx {
namespace {

// Storage blocks that the shaders index, and geometry draws written after the whole view, on the
// host's workers.
Translation translation(UniformStorageType::StorageBuffer);

} // namespace

void GfxDriver_OGL44::initialize()
{
    initializeDriver(getUniformStorageType(), {"GfxDriver_OGL44", 97});
}

UniformStorageType GfxDriver_OGL44::getUniformStorageType() const
{
    // The buffers follow this value and the translation the one in its constructor, so a change
    // has to be made in both places.
    return UniformStorageType::StorageBuffer;
}

bool GfxDriver_OGL44::queryFeatureFlag1() const
{
    return true;
}

ShaderProgram* GfxDriver_OGL44::createShaderProgram(Shader& shader)
{
    return ShaderProgramOGL44::create(shader);
}

float GfxDriver_OGL44::submitGameViewFrame(const GameViewDrawCommandBuffer& commands,
                                           GameView* view, bool swap,
                                           vornBase::Mutex& translationLock)
{
    return vornGfx::submitGameViewFrame(translation, commands, view, swap, translationLock);
}

void GfxDriver_OGL44::drawGameViewImmediate(const GameViewDrawCommandBuffer& commands, GameView*)
{
    vornGfx::drawGameViewImmediate(translation, commands);
}

uint32_t GfxDriver_OGL44::getDrawCount() const
{
    return translation.getDrawCount();
}

} // namespace vornGfx
