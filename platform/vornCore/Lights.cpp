/*
 * Keeps the living lights in one list and narrows it twice: makeActiveLightList() for a view, then
 * getEffectiveLocalLight() for an instance. The lists hold bare pointers, so a light must outlive
 * its active lists. The scene's list has no lock.
 */
#include "Lights.h"

#include "Geometry.h"

namespace vornGfx {
namespace {

LocalLight::List sceneLights;
Ref<Texture> shadowTexture;

} // namespace

LocalLight::LocalLight()
{
    sceneLights.push_back(this);
}

LocalLight::~LocalLight()
{
    std::erase(sceneLights, this);
}

bool LocalLight::reaches(const vornMath::Vector3& center, float radius) const
{
    return (position - center).length() <= range + radius;
}

void LocalLight::makeActiveLightList(int32_t lightSetKey, const ViewVolume& volume, List& list)
{
    list.clear();
    for (LocalLight* light : sceneLights) {
        if (light->lightSetKey == lightSetKey && light->reaches(volume.center, volume.radius)) {
            // The number is stored in the light itself, so the next list that takes the light in
            // overwrites it.
            light->m_index = int32_t(list.size());
            list.push_back(light);
        }
    }
}

int32_t LocalLight::getEffectiveLocalLight(const GeometryInstance& instance,
                                           std::span<const LocalLight*> effective,
                                           const List& active)
{
    if (active.empty() || !instance.getGeometry())
        return 0;
    const vornMath::Vector3 center = instance.getWorldTransform().getTranslate();
    size_t count = 0;
    // Counting goes on when the span is full: three reaching lights with room for two return 3 but
    // write two entries.
    for (const LocalLight* light : active)
        if (light->reaches(center, instance.getGeometry()->boundingRadius) &&
            count++ < effective.size())
            effective[count - 1] = light;
    return int32_t(count);
}

void LocalLight::copyUniform(LOCALLIGHT& record) const
{
    record = {.color = color, .range = range, .position = position};
}

Texture* CascadeShadowMap::getTexture()
{
    return shadowTexture.get();
}

void CascadeShadowMap::setTexture(Texture* texture)
{
    shadowTexture = texture;
}

} // namespace vornGfx
