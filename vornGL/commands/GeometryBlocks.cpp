/*
 * Fills the block that one geometry instance is drawn with, for either driver's layout. The values
 * that both layouts share are gathered in a local structure and copied out in one go; the indices
 * of the local lights follow, spaced by the layout's slot size. The destination is written and
 * never read back, and the light lists are only looked up.
 */
#include "GeometryBlocks.h"

#include <algorithm>
#include <cstring>

namespace vornGfx {
namespace {

// Outlives every call, so the look-up can return a reference even for a key that has no list.
const LocalLight::List kNoLights;

// Workers look the list up side by side, so the look-up must never insert.
const LocalLight::List& findLights(const ActiveLightLists& lights, int32_t lightSetKey)
{
    const auto found = lights.find(lightSetKey);
    return found == lights.end() ? kNoLights : found->second;
}

InstanceValues makeInstanceValues(const GeometryInstance& instance, int32_t lightCount)
{
    using vornMath::Matrix34;
    const MaterialInstance& materialInstance = instance.getMaterialInstance();
    const Material* material = materialInstance.getMaterial();

    // The zero start matters: the branch without a material leaves materialParameters untouched.
    InstanceValues values = {};
    values.localToWorld = instance.getWorldTransform();
    values.worldToLocal = Matrix34::inverse(values.localToWorld);
    values.secondaryTransform = instance.getSecondaryTransform();
    values.secondaryInverse = Matrix34::inverse(values.secondaryTransform);
    materialInstance.getOverrideColor(values.overrideColor);
    values.instanceParameters[0] = materialInstance.parameter3;
    values.instanceParameters[1] = materialInstance.parameter4;
    values.lightCount = lightCount;
    values.pickupId = materialInstance.parameter1;
    values.userValue = materialInstance.parameter2;
    // For example, 13107 gives 0.2 and 65535 gives 1.
    values.opacityMultiplier = float(instance.userValue) / 65535.0f;
    if (material) {
        const bool ownOutline = material->hasOwnOutline;
        values.outlineColor = ownOutline ? material->outlineColor : Material::s_commonOutlineColor;
        values.outlineWidth = ownOutline ? material->outlineWidth : Material::s_commonOutlineWidth;
        values.outlineScale = material->hidesOutline ? 0.0f : 1.0f;
        values.materialParameters[0] = material->parameter1;
        values.materialParameters[1] = material->parameter2;
    } else {
        // Without a material there is nothing to take the two parameters from: they stay 0.
        values.outlineColor = {0, 0, 0, 1};
        values.outlineWidth = Material::s_commonOutlineWidth;
        values.outlineScale = 1.0f;
    }
    return values;
}

} // namespace

template <class Block>
void writeInstanceBlock(const GeometryInstance& instance, std::byte* destination,
                        const ActiveLightLists& lights)
{
    if (!destination)
        return;
    std::array<const LocalLight*, kMaxInstanceLights> effective = {};
    const int32_t reaching = LocalLight::getEffectiveLocalLight(
        instance, effective, findLights(lights, instance.lightSetKey));
    // Bounds both the array read and the slots written below: a result of 40 would count as 32, a
    // negative one as 0.
    const int32_t lightCount = std::clamp(reaching, 0, kMaxInstanceLights);

    const InstanceValues values = makeInstanceValues(instance, lightCount);
    // Copies the first 264 bytes; the lights start at 272.
    std::memcpy(destination, &values, offsetof(InstanceValues, padding));
    for (int32_t i = 0; i < lightCount; ++i) {
        const int32_t index = effective[size_t(i)]->getIndex();
        // Light 3 lands at 272 + 4 * 3 = 284 in the storage block and at 272 + 16 * 3 = 320 in the
        // uniform block. Slots from lightCount on keep their old bytes, so a reader must stop at
        // that count.
        std::memcpy(destination + offsetof(Block, lights) + sizeof(typename Block::Slot) * i,
                    &index, sizeof index);
    }
}

// The template's body is visible only here, so a further layout needs its own instantiation beside
// these.
template void writeInstanceBlock<StorageInstanceBlock>(const GeometryInstance&, std::byte*,
                                                       const ActiveLightLists&);
template void writeInstanceBlock<UniformInstanceBlock>(const GeometryInstance&, std::byte*,
                                                       const ActiveLightLists&);

} // namespace vornGfx
