#pragma once

#include "resources/DriverDescription.h"

// The driver's lifecycle, shared by both drivers: initialize, startup, shutdown and finalize.
namespace vornGfx {

// The driver's initialize: the input peripheral, the streaming buffers and the block limits.
void initializeDriver(const DriverDescription& driver);

} // namespace vornGfx
