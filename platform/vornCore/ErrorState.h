#pragma once

#include <vornCore/Export.h>

#include <string>
#include <vector>

namespace vornGfx {

enum GfxFileErrorCode : int {
    GFE_VERTEX_SHADER_COMPILE = 3,
    GFE_GEOMETRY_SHADER_COMPILE = 4,
    GFE_FRAGMENT_SHADER_COMPILE = 5,
    GFE_SHADER_LINK = 6,
    GFE_TEXTURE_ASSET_OPEN = 20,
    GFE_TEXTURE_LOAD = 21,
    GFE_MODEL_LOAD = 23,
};

struct GfxError {
    std::string message;
    std::string file;
    int line = 0;
    int code = 0;

    bool operator==(const GfxError&) const = default;
};

struct GfxFileError {
    int code = 0;
    std::string name;

    bool operator==(const GfxFileError&) const = default;
};

struct GfxErrorState {
    std::vector<GfxError> errors;
    std::vector<GfxFileError> fileErrors;

    bool empty() const { return errors.empty() && fileErrors.empty(); }
};

// Both record a report and let the caller go on, on any thread.
VORN_CORE_API void setGfxErrorState(const char* message, const char* file, int line, int code);
VORN_CORE_API void setGfxFileError(int code, const char* name);

// Returns the reports since the last call, oldest first, and forgets them.
VORN_CORE_API GfxErrorState takeGfxErrorState();

} // namespace vornGfx
