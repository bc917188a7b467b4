// The driver's lifecycle: initialize, startup, shutdown and finalize.
#include "DriverLifecycle.h"

#include "GfxDriver_OGL.h"
#include "commands/ScreenDraws.h"
#include "frame/RenderThread.h"
#include "resources/DriverBuffers.h"

#include <vornWindowsCommon/PlatformWindows.h>

namespace vornGfx {

void initializeDriver(const DriverDescription& driver)
{
    // The platform keeps it from here on.
    new (driver.peripheralSite) vornIO::windowsPeripheral;
    createDriverBuffers(driver);
}

void GfxDriver_OGL::startup()
{
    startRenderThread();
    createFullScreenTriangle();
}

void GfxDriver_OGL::shutdown()
{
    releaseFullScreenTriangle();
    stopRenderThread();
}

void GfxDriver_OGL::finalize()
{
    destroyDriverBuffers();
}

} // namespace vornGfx
