#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"

#include <vornCore/Locks.h>

namespace vornGfx {

void GfxDriver_OGL33::initialize()
{
    createDriverBuffers(getUniformStorageType());
}

UniformStorageType GfxDriver_OGL33::getUniformStorageType() const
{
    return UniformStorageType::UniformBuffer;
}

bool GfxDriver_OGL33::queryFeatureFlag1() const
{
    return false;
}

// Not built yet.

ShaderProgram* GfxDriver_OGL33::createShaderProgram(Shader&)
{
    return nullptr;
}

float GfxDriver_OGL33::submitGameViewFrame(const GameViewDrawCommandBuffer&, GameView*, bool,
                                           vornBase::Mutex& translationLock)
{
    translationLock.unlock(__FILE__, __LINE__);
    return 0.0f;
}

void GfxDriver_OGL33::drawGameViewImmediate(const GameViewDrawCommandBuffer&, GameView*) {}

} // namespace vornGfx
