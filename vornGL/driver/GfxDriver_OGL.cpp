#include "GfxDriver_OGL.h"

namespace vornGfx {

// The operations that have nothing to do in this backend.

float GfxDriver_OGL::getFloatValue() const
{
    return 0.0f;
}

bool GfxDriver_OGL::queryFeatureFlag2() const
{
    return false;
}

bool GfxDriver_OGL::queryFeatureFlag3() const
{
    return true;
}

void GfxDriver_OGL::beginParticleUpdates() {}

void GfxDriver_OGL::reservedParticleHook1() {}

void GfxDriver_OGL::reservedParticleHook2() {}

} // namespace vornGfx
