#pragma once

#include "GpuBlocks.h"

#include <vornCore/Geometry.h>

#include <array>
#include <cstddef>

// The blocks that a geometry instance is drawn with, as glsl/uniform.cgh reads them. Storage blocks
// (std430) and uniform blocks (std140) lay them out alike but for the stride of the light indices.
namespace vornGfx {

// The number of local lights that light one instance, and that its block has room for.
constexpr int32_t kMaxInstanceLights = 32;

// What both layouts of the instance block have in common.
struct InstanceValues {
    vornMath::Matrix34 localToWorld;
    vornMath::Matrix34 worldToLocal;
    vornMath::Matrix34 secondaryTransform;
    vornMath::Matrix34 secondaryInverse;
    Color overrideColor;
    Color outlineColor;
    float instanceParameters[2]; // The material instance's parameters 3 and 4.
    float materialParameters[2];
    int32_t lightCount;
    int32_t pickupId;  // The material instance's parameter 1.
    int32_t userValue; // Its parameter 2.
    float outlineWidth;
    float opacityMultiplier; // The instance's 16-bit value, scaled to 0..1.
    float outlineScale;      // 0 hides the outline.
    // The structure's size rounds up to 16 in both layouts; these bytes are never written.
    int32_t padding[2];
};
static_assert(sizeof(InstanceValues) == 272);
static_assert(offsetof(InstanceValues, worldToLocal) == 48);
static_assert(offsetof(InstanceValues, secondaryTransform) == 96);
static_assert(offsetof(InstanceValues, secondaryInverse) == 144);
static_assert(offsetof(InstanceValues, overrideColor) == 192);
static_assert(offsetof(InstanceValues, outlineColor) == 208);
static_assert(offsetof(InstanceValues, instanceParameters) == 224);
static_assert(offsetof(InstanceValues, materialParameters) == 232);
static_assert(offsetof(InstanceValues, lightCount) == 240);
static_assert(offsetof(InstanceValues, pickupId) == 244);
static_assert(offsetof(InstanceValues, userValue) == 248);
static_assert(offsetof(InstanceValues, outlineWidth) == 252);
static_assert(offsetof(InstanceValues, opacityMultiplier) == 256);
static_assert(offsetof(InstanceValues, outlineScale) == 260);
static_assert(offsetof(InstanceValues, padding) == 264);

// An array of ints takes 4 bytes an entry in std430 and 16 in std140.
template <size_t kStride>
struct LightSlot {
    int32_t index;
    int32_t padding[kStride / 4 - 1];
};
template <>
struct LightSlot<4> {
    int32_t index;
};

template <size_t kLightStride>
struct InstanceBlock {
    using Slot = LightSlot<kLightStride>;

    InstanceValues values;
    Slot lights[kMaxInstanceLights];
};

// The block of one instance in the OpenGL 4.4 driver, which has them back to back.
using StorageInstanceBlock = InstanceBlock<4>;
static_assert(sizeof(StorageInstanceBlock) == 400);
static_assert(offsetof(StorageInstanceBlock, lights) == 272);
static_assert(offsetof(StorageInstanceBlock, lights[2]) == 280);

// The block of one instance in the compatibility driver, which binds each at its own offset.
using UniformInstanceBlock = InstanceBlock<16>;
static_assert(sizeof(UniformInstanceBlock) == 784);
static_assert(offsetof(UniformInstanceBlock, lights) == 272);
static_assert(offsetof(UniformInstanceBlock, lights[2]) == 304);

// One weight for each morph target of the geometry, in the order of its names.
struct MorphBlock {
    float weights[kMaxMorphTargets];
};
static_assert(sizeof(MorphBlock) == 1024);

// The user block binds 512 bytes of a material's values in the compatibility driver.
constexpr uint64_t kUniformUserBlockSize = 512;

// Writes the instance's block, lit by the lights that `lights` holds for its light set. Only the
// entries of its lights are written. Nothing happens without a destination. Safe on several
// threads at once for different instances.
template <class Block>
void writeInstanceBlock(const GeometryInstance& instance, std::byte* destination,
                        const ActiveLightLists& lights);

extern template void writeInstanceBlock<StorageInstanceBlock>(const GeometryInstance&, std::byte*,
                                                              const ActiveLightLists&);
extern template void writeInstanceBlock<UniformInstanceBlock>(const GeometryInstance&, std::byte*,
                                                              const ActiveLightLists&);

} // namespace vornGfx
