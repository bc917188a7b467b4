#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"

#include <vornCore/Locks.h>

namespace vornGfx {

void GfxDriver_OGL44::initialize()
{
    createDriverBuffers(getUniformStorageType());
}

UniformStorageType GfxDriver_OGL44::getUniformStorageType() const
{
    return UniformStorageType::StorageBuffer;
}

bool GfxDriver_OGL44::queryFeatureFlag1() const
{
    return true;
}

// Not built yet.

ShaderProgram* GfxDriver_OGL44::createShaderProgram(Shader&)
{
    return nullptr;
}

float GfxDriver_OGL44::submitGameViewFrame(const GameViewDrawCommandBuffer&, GameView*, bool,
                                           vornBase::Mutex& translationLock)
{
    translationLock.unlock(__FILE__, __LINE__);
    return 0.0f;
}

void GfxDriver_OGL44::drawGameViewImmediate(const GameViewDrawCommandBuffer&, GameView*) {}

} // namespace vornGfx
