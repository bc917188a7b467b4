/*
 * Holds the process's one Platform pointer, set and cleared by the object's own constructor and
 * destructor, and the replaceable VR draw function.
 */
#include "Platform.h"

namespace {

vornPlatform::Platform* instance;
std::function<void()> vrDrawHook;

} // namespace

namespace vornPlatform {

Platform::Platform()
{
    instance = this;
}

Platform::~Platform()
{
    instance = nullptr;
}

Platform* Platform::getInstance()
{
    return instance;
}

std::string Platform::getPathForToolExportInternalFormatAsset(const vornBase::Guid& guid,
                                                              ExecutePlatform)
{
    constexpr char kDigits[] = "0123456789abcdef";
    std::string path = "assets/";
    // Two lower-case digits per byte, high half first and without separators: 0x3c adds "3c".
    for (const uint8_t byte : guid)
        path += {kDigits[byte >> 4], kDigits[byte & 15]};
    return path;
}

} // namespace vornPlatform

void vornVr::setDrawHook(std::function<void()> hook)
{
    vrDrawHook = std::move(hook);
}

void vornVr::Draw()
{
    if (vrDrawHook)
        vrDrawHook();
}
