#pragma once

#include <vornCore/GfxDriver.h>
#include <vornCore/SourceSite.h>

// The driver's lifecycle, shared by both drivers: initialize, startup, shutdown and finalize.
namespace vornGfx {

// The driver's initialize: the input peripheral, the streaming buffers and the block limits.
void initializeDriver(UniformStorageType storage, vornBase::SourceSite peripheralSite);

} // namespace vornGfx
