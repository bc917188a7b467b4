// The particle operations, which the particle bridge carries out for both drivers.
#include "GfxDriver_OGL.h"

#include "particles/ParticleBridge.h"

namespace vornGfx {

void GfxDriver_OGL::setParticleLimits(int32_t instances, int32_t squares)
{
    // The namespace must stay: without it the name would find this member first, and the call
    // would recurse without end. The same holds for the other calls below that are written with
    // vornGfx.
    vornGfx::setParticleLimits(instances, squares);
}

void GfxDriver_OGL::initializeParticles()
{
    initializeParticleSystem();
}

void GfxDriver_OGL::finalizeParticles()
{
    finalizeParticleSystem();
}

vornPlugin::ParticleLoaderDesc* GfxDriver_OGL::createParticleLoader()
{
    return vornGfx::createParticleLoader();
}

void GfxDriver_OGL::addParticleDrawCommands(GameViewDrawCommandBuffer& commands,
                                            const vornMath::Matrix4& camera,
                                            const vornMath::Matrix4& projection, float timeStep,
                                            uint32_t group)
{
    vornGfx::addParticleDrawCommands(commands, camera, projection, timeStep, group);
}

void GfxDriver_OGL::beginParticleReload(const char* path)
{
    vornGfx::beginParticleReload(path);
}

void GfxDriver_OGL::endParticleReload(const char* path)
{
    vornGfx::endParticleReload(path);
}

uint32_t GfxDriver_OGL::getParticleInstanceCount()
{
    return vornGfx::getParticleInstanceCount();
}

uint32_t GfxDriver_OGL::getParticleInstanceCountInGroup(uint32_t group)
{
    return vornGfx::getParticleInstanceCountInGroup(group);
}

void GfxDriver_OGL::syncParticles()
{
    syncParticleSystem();
}

void GfxDriver_OGL::updateParticles(float seconds)
{
    updateParticleSystem(seconds);
}

} // namespace vornGfx
