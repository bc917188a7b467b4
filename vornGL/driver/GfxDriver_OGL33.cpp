/*
 * Ties the OpenGL 3.3 driver to uniform blocks in its buffers, its translation and its shader
 * programs. Submitted frames and immediate draws share the one translation at file level, which
 * each of them resets first, so they must not translate at the same time.
 */
#include "GfxDriver_OGL.h"

#include "DriverFrames.h"
#include "DriverLifecycle.h"
#include "shaders/ShaderProgramOGL33.h"

namespace vornGfx {
namespace {

// Uniform blocks bound at each draw's offsets, and geometry draws written in place, one for each
// instance.
Translation translation(UniformStorageType::UniformBuffer);

} // namespace

void GfxDriver_OGL33::initialize()
{
    initializeDriver(getUniformStorageType(), {"GfxDriver_OGL33", 85});
}

UniformStorageType GfxDriver_OGL33::getUniformStorageType() const
{
    // Must agree with the type given to the translation above, since initialize sets up the
    // buffers by this answer while the translation writes its blocks by its own.
    return UniformStorageType::UniformBuffer;
}

bool GfxDriver_OGL33::queryFeatureFlag1() const
{
    return false;
}

ShaderProgram* GfxDriver_OGL33::createShaderProgram(Shader& shader)
{
    return ShaderProgramOGL33::create(shader);
}

float GfxDriver_OGL33::submitGameViewFrame(const GameViewDrawCommandBuffer& commands,
                                           GameView* view, bool swap,
                                           vornBase::Mutex& translationLock)
{
    return vornGfx::submitGameViewFrame(translation, commands, view, swap, translationLock);
}

void GfxDriver_OGL33::drawGameViewImmediate(const GameViewDrawCommandBuffer& commands, GameView*)
{
    vornGfx::drawGameViewImmediate(translation, commands);
}

uint32_t GfxDriver_OGL33::getDrawCount() const
{
    return translation.getDrawCount();
}

} // namespace vornGfx
