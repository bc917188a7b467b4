// The export, and the choice of driver.
#include "dllmain.h"

#include "context/GlFunctions.h"
#include "context/Wgl.h"
#include "driver/GfxDriver_OGL.h"

#include <vornCore/Log.h>
#include <vornCore/Text.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "dllmain";

// Integrated Intel GPUs whose drivers fall short of the OpenGL 4.4 driver. Their renderer text ends
// in the model number, at times with a letter before it or a second model after it
// ("P4600/P4700"), so a number is looked for anywhere in the last word.
constexpr std::string_view kHdModels[] = {"4200", "4400", "4600", "4700", "5000",
                                          "5300", "5500", "5600", "5700"};
constexpr std::string_view kIrisModels[] = {"5100", "5200", "6100", "6200", "6300"};

bool containsAny(std::string_view word, std::span<const std::string_view> models)
{
    return std::ranges::any_of(
        models, [word](std::string_view model) { return word.find(model) != word.npos; });
}

} // namespace

// Compared case by case, as the drivers spell their names: "Intel(R) HD Graphics 4600".
DriverClass chooseDriverClass(const char* renderer)
{
    std::vector<std::string> words;
    vornBase::String::split(renderer, words, " ");
    if (words.size() < 3 || !words[0].starts_with("Intel"))
        return DriverClass::OGL44;

    const std::string& model = words.back();
    if (words[1].starts_with("HD") && containsAny(model, kHdModels))
        return DriverClass::OGL33;
    if (words[1].starts_with("Iris") && containsAny(model, kIrisModels))
        return DriverClass::OGL33;
    return DriverClass::OGL44;
}

} // namespace vornGfx

// The host calls this once, on the thread that is to own the main context. The base classes' own
// constructors register both objects with the host, which deletes them in the end; an object whose
// allocation fails is left out, and the rest goes on.
VORN_PLUGIN_ENTRY void vornPlatformInitialize()
{
    using namespace vornGfx;
    using vornBase::SourceSite;

    new (SourceSite{kSiteFile, 66}) vornPlatform::PlatformGL;

    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (chooseDriverClass(renderer) == DriverClass::OGL33) {
        PRINTMSGF("VORN Renderer set to OGL33 Compatibility Mode.");
        new (SourceSite{kSiteFile, 98}) GfxDriver_OGL33;
    } else {
        new (SourceSite{kSiteFile, 101}) GfxDriver_OGL44;
    }
}

#ifdef _WIN32
// Runs under the loader lock, where making windows and contexts is unsafe: the export does it all.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
#endif
