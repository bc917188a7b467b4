#pragma once

#include <vornCore/Math.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornIO {
class FS;
}

namespace vornhost {

// What glTF itself says of a material. A VRM 0.x material whose shader is "VRM_USE_GLTFSHADER"
// carries no MToon values: its colour, texture and alpha mode are these.
struct GltfMaterial {
    enum class AlphaMode { Opaque, Mask, Blend };

    vornGfx::Color baseColorFactor = {1, 1, 1, 1};
    int32_t baseColorTexture = -1; // a glTF texture index, -1 for none
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
};

// The materials of a GLB file's glTF document, in document order; empty when the file has no
// readable JSON chunk. Values of the wrong kind keep glTF's defaults.
std::vector<GltfMaterial> readGltfMaterials(vornIO::FS& fs, const std::string& path);

} // namespace vornhost
