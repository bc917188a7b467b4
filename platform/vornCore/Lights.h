#pragma once

#include <vornCore/Math.h>
#include <vornCore/ShaderBlocks.h>

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace vornGfx {

class GeometryInstance;
class Texture;

// A sphere around all that a view can see.
struct ViewVolume {
    vornMath::Vector3 center;
    float radius = std::numeric_limits<float>::infinity();
};

// Which local lights a view is lit by.
struct LightView {
    int32_t lightSetKey = 0;
    ViewVolume volume;
};

// A point light, which is in the scene while it lives. Made and changed on the main thread.
class VORN_CORE_API LocalLight {
public:
    using List = std::vector<LocalLight*>;

    // Replaces `list` with the lights of the set that reach into the volume, and numbers them by
    // their place in it.
    static void makeActiveLightList(int32_t lightSetKey, const ViewVolume& volume, List& list);
    // Returns how many of the active lights reach the instance, and puts as many of them into
    // `effective` as fit. Safe on several threads at once.
    static int32_t getEffectiveLocalLight(const GeometryInstance& instance,
                                          std::span<const LocalLight*> effective,
                                          const List& active);

    LocalLight();
    LocalLight(const LocalLight&) = delete;
    LocalLight& operator=(const LocalLight&) = delete;
    ~LocalLight();

    int32_t getIndex() const { return m_index; }
    void copyUniform(LOCALLIGHT& record) const;

    int32_t lightSetKey = 0;
    vornMath::Vector3 position;
    vornMath::Vector3 color = {1, 1, 1};
    float range = 1;

private:
    bool reaches(const vornMath::Vector3& center, float radius) const;

    int32_t m_index = 0;
};

// The host draws the shadow map; the driver only binds it.
struct VORN_CORE_API CascadeShadowMap {
    static Texture* getTexture();
    // Holds a reference until it is given null.
    static void setTexture(Texture* texture);
};

} // namespace vornGfx
