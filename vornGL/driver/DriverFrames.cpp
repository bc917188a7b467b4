// The driver's lifecycle and its frames.
#include "GfxDriver_OGL.h"

#include "resources/DriverBuffers.h"

namespace vornGfx {

// Not built yet.

void GfxDriver_OGL::startup() {}

void GfxDriver_OGL::shutdown() {}

void GfxDriver_OGL::finalize()
{
    destroyDriverBuffers();
}

uint32_t GfxDriver_OGL::getDrawCount() const
{
    return 0;
}

} // namespace vornGfx
