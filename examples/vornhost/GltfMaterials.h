#pragma once

#include <vornCore/Math.h>
#include <vornCore/VRM.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornIO {
class FS;
}

namespace vornhost {

// What glTF itself says of a material. A VRM 0.x material whose shader is "VRM_USE_GLTFSHADER", or
// that has no VRM properties, carries no MToon values: its colours, textures and alpha mode are
// these. Factors are linear; textures are glTF texture indices, -1 for none, with the offset and
// scale of their KHR_texture_transform.
struct GltfMaterial {
    enum class AlphaMode { Opaque, Mask, Blend };

    vornGfx::Color baseColorFactor = {1, 1, 1, 1};
    vornGfx::VRM::MToonTextureRef baseColorTexture;
    vornGfx::Color emissiveFactor = {0, 0, 0, 1};
    vornGfx::VRM::MToonTextureRef emissiveTexture;
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
};

// The materials of a GLB file's glTF document, in document order; empty when the file has no
// readable JSON chunk. Values of the wrong kind keep glTF's defaults.
std::vector<GltfMaterial> readGltfMaterials(vornIO::FS& fs, const std::string& path);

} // namespace vornhost
