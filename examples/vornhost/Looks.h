#pragma once

#include "GltfMaterials.h"

#include <vornCore/RenderStates.h>
#include <vornCore/VRM.h>

#include <cstddef>
#include <vector>

namespace vornhost {

// A texture of a look, and where its texture coordinates take it: stored coordinates (u, v) sample
// at (u * x + z, v * y + w).
struct LookTexture {
    int32_t texture = -1; // into VrmInfo::textures
    vornMath::Vector4 transform = {1, 1, 0, 0};
};

// How a material of the file looks. Colours are linear, as the toon shader computes; the textures
// hold colours, decoded from sRGB when they are sampled.
struct Look {
    vornGfx::Color color = {1, 1, 1, 1};
    vornGfx::Color shade = {1, 1, 1, 1};
    vornGfx::Color emission = {0, 0, 0, 1};
    LookTexture base, emissive;
    bool blends = false;
    float cutoff = 0;
    vornGfx::CullMode cull = vornGfx::CullMode::Back;
};

// The look of the file's material `material`, from its version's own values. A VRM 0.x material
// that keeps glTF's shader, or that has no VRM properties at all, takes glTF's values from
// `gltfMaterials`, unshaded. Null `vrm` and an index past every list give the white default.
Look lookOf(const vornGfx::VRM::VrmInfo* vrm, size_t material,
            const std::vector<GltfMaterial>& gltfMaterials);

// The linear value of an sRGB-encoded one; values past 1 follow the same curve.
float linearFromSrgb(float encoded);

// A glTF texture transform, made for texture coordinates stored as (u, 1 - v): glTF's v runs
// down the image from its top row, the stored v up from its bottom row.
vornMath::Vector4 storedTransform(const vornGfx::VRM::MToonTextureRef& reference);

} // namespace vornhost
