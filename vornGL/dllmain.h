#pragma once

#include <vornCore/Export.h>

// Makes the platform object with its contexts, and the driver for the GPU.
VORN_PLUGIN_ENTRY void vornPlatformInitialize();

namespace vornGfx {

enum class DriverClass { OGL44, OGL33 };

// The driver for the GPU that the GL_RENDERER text names. Null counts as an empty text.
DriverClass chooseDriverClass(const char* renderer);

} // namespace vornGfx
