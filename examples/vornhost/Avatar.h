#pragma once

#include "Looks.h"
#include "ModelParts.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/Geometry.h>
#include <vornCore/Model.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornhost {

// A loaded model on the GPU, standing in its rest pose: a geometry, a skin and an instance for each
// of its geometries, a material for each of its materials, all drawn with one toon shader.
class Avatar {
public:
    // Needs the started driver and the main thread. Names of `morphs` that no geometry has are
    // reported on standard error. `gltfMaterials` are the file's own materials, which VRM 0.x
    // materials drawn with glTF's shader take their looks from.
    Avatar(const vornGfx::ModelDescription& model,
           const std::vector<std::pair<std::string, float>>& morphs,
           const std::vector<GltfMaterial>& gltfMaterials);
    ~Avatar();

    // The box around the posed, skinned vertices, when there are any.
    bool isEmpty() const { return m_isEmpty; }
    vornMath::Vector3 low() const { return m_low; }
    vornMath::Vector3 high() const { return m_high; }

    // A geometry list for each geometry: the opaque ones first, then those that blend.
    void addDrawCommands(vornGfx::GameViewDrawCommandBuffer& commands) const;

private:
    struct Part : SkinnedPart {
        vornGfx::Material* material = nullptr;
        vornGfx::ShaderProgram* program = nullptr;
        uint32_t variantFlags = 0;
        bool blends = false;
        vornGfx::CullMode cull = vornGfx::CullMode::Back;
    };
    void addMaterial(const vornGfx::ModelDescription& model, size_t index,
                     const std::vector<GltfMaterial>& gltfMaterials);
    void addPart(const vornGfx::geomInfo& info,
                 const std::vector<std::pair<std::string, float>>& morphs);
    bool addMorphs(Part& part, const std::vector<std::pair<std::string, float>>& morphs);
    vornGfx::Texture* colorTexture(const vornGfx::ModelDescription& model, int32_t texture);
    vornGfx::ShaderProgram* program(uint32_t variantFlags, bool blends);

    vornGfx::Ref<vornGfx::Shader> m_shader;
    std::vector<std::pair<uint32_t, vornGfx::Ref<vornGfx::ShaderProgram>>> m_programs;
    std::vector<vornGfx::NodeInstance> m_nodes;
    std::deque<vornGfx::Material> m_materials;
    std::deque<vornGfx::MaterialInstance> m_materialInstances;
    std::vector<bool> m_materialBlends;
    std::vector<vornGfx::CullMode> m_materialCulls;
    std::deque<Part> m_parts;
    std::vector<vornGfx::Ref<vornGfx::Texture>> m_images;
    bool m_isEmpty = true;
    vornMath::Vector3 m_low, m_high;
};

} // namespace vornhost
