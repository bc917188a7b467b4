// The particle operations.
#include "GfxDriver_OGL.h"

namespace vornGfx {

// Not built yet.

void GfxDriver_OGL::setParticleLimits(int32_t, int32_t) {}

void GfxDriver_OGL::initializeParticles() {}

void GfxDriver_OGL::finalizeParticles() {}

vornPlugin::ParticleLoaderDesc* GfxDriver_OGL::createParticleLoader()
{
    return nullptr;
}

void GfxDriver_OGL::addParticleDrawCommands(GameViewDrawCommandBuffer&, const vornMath::Matrix4&,
                                            const vornMath::Matrix4&, float, uint32_t)
{}

void GfxDriver_OGL::beginParticleReload(const char*) {}

void GfxDriver_OGL::endParticleReload(const char*) {}

uint32_t GfxDriver_OGL::getParticleInstanceCount()
{
    return 0;
}

uint32_t GfxDriver_OGL::getParticleInstanceCountInGroup(uint32_t)
{
    return 0;
}

void GfxDriver_OGL::syncParticles() {}

void GfxDriver_OGL::updateParticles(float) {}

} // namespace vornGfx
