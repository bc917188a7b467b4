#pragma once

#include <vornCore/Math.h>

#include <cstddef>
#include <cstdint>

// The GPU blocks whose layout is the engine's. glsl/uniform.cgh declares them for the shaders.
namespace vornGfx {

enum BlockBinding : int32_t {
    kViewBinding = 0,
    kJointBinding,
    kUserMaterialBinding,
    kInstanceBinding,
    kLightBinding,
    kMorphBinding,
    kInstancingBinding,
    kHintBinding,
    kBindingCount
};

struct ViewBlock {
    vornMath::Matrix4 worldToProj;
    vornMath::Vector3 cameraPosition;
    float padding0 = 0;
    // The one directional light: the unit vector towards it, and its colour.
    vornMath::Vector3 lightDirection = {0, 0, 1};
    float padding1 = 0;
    Color lightColor;
    Color ambientColor;
    Color hiddenAreaColor;
    float reserved[168] = {};
};
static_assert(sizeof(ViewBlock) == 816 && offsetof(ViewBlock, hiddenAreaColor) == 128);

// A point light, which fades to nothing at its range.
struct LOCALLIGHT {
    vornMath::Vector3 color;
    float range = 0;
    vornMath::Vector3 position;
    float reserved[13] = {};
};
static_assert(sizeof(LOCALLIGHT) == 80 && offsetof(LOCALLIGHT, position) == 16);

// Finds a vertex in its geometry's morph texture, which holds position offsets as RGB floats, row
// after row: texel `target * vertexCount + gl_VertexID - firstVertex`.
struct VertexHint {
    int32_t vertexCount = 1;
    int32_t targetCount = 0;
    int32_t firstVertex = 0;
};
static_assert(sizeof(VertexHint) == 12);

constexpr int32_t kMorphTextureWidth = 4096;

} // namespace vornGfx
