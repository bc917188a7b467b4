#include "Commands.h"
#include "Glb.h"
#include "HostLog.h"

#include <vornCore/ErrorState.h>
#include <vornCore/FileSystem.h>
#include <vornCore/Model.h>
#include <vornCore/Plugin.h>

#include <cstdio>
#include <memory>
#include <string>

namespace vornhost {

bool loadModel(vornGfx::ModelDescription& model, const std::string& path)
{
    // The engine loads its loaders once; a second call finds the library loaded.
    if (!vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin")) {
        std::fprintf(stderr, "vornhost: the avatar loader AvatarImport is missing\n");
        return false;
    }
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    bool loaded = false;
    {
        // The loader logs only that the load failed; the file itself often tells why, which goes
        // first.
        const HeldLog loaderLines;
        loaded = fs && vornPlugin::ModelLoaderDesc::load(&model, fs.get(), path.c_str());
        if (!loaded && fs)
            if (const std::string why = describeRefusal(*fs, path); !why.empty())
                std::fprintf(stderr, "vornhost: %s: %s\n", path.c_str(), why.c_str());
    }

    // One line for the file, whatever the number of reports.
    const vornGfx::GfxErrorState reports = vornGfx::takeGfxErrorState();
    std::string line;
    for (const vornGfx::GfxError& error : reports.errors)
        line += (line.empty() ? "" : "; ") + error.message + " (" + error.file + ":" +
                std::to_string(error.line) + ", code " + std::to_string(error.code) + ")";
    for (const vornGfx::GfxFileError& error : reports.fileErrors)
        line += (line.empty() ? "" : "; ") + std::string("file error ") +
                std::to_string(error.code) + " on " + error.name;
    if (!loaded && line.empty())
        line = "the model could not be loaded";
    if (!line.empty())
        std::fprintf(stderr, "vornhost: %s: %s\n", path.c_str(), line.c_str());
    return loaded && reports.empty();
}

} // namespace vornhost
