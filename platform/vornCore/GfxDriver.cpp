/*
 * Keeps the one driver's pointer, set on construction and cleared on destruction, for getInstance
 * to return.
 */
#include "GfxDriver.h"

namespace vornGfx {
namespace {

GfxDriver* instance;

} // namespace

GfxDriver::GfxDriver()
{
    instance = this;
}

GfxDriver::~GfxDriver()
{
    instance = nullptr;
}

GfxDriver* GfxDriver::getInstance()
{
    return instance;
}

void GfxDriver::waitShaderCompileFinished() {}

} // namespace vornGfx
