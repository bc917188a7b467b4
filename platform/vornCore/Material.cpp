/*
 * Stores the programs of a material by pass and flags, and gives each MaterialInstance its own
 * copy of the user values.
 */
#include "Material.h"

namespace vornGfx {

Color Material::s_commonOutlineColor;
float Material::s_commonOutlineWidth = 0.005f;

Material::Material(Shader& shader)
    : m_shader(&shader), m_userValues(shader.getInfo().getBufferSize())
{}

Material::~Material() = default;

void Material::setShaderProgram(ShaderPass pass, uint32_t variantFlags, ShaderProgram* program)
{
    // Removing the old entry first keeps one program per pair; otherwise the lookup would go on
    // finding the older one.
    std::erase_if(m_variants,
                  [&](const Variant& v) { return v.pass == pass && v.flags == variantFlags; });
    m_variants.push_back({pass, variantFlags, program});
}

ShaderProgram* Material::getShaderProgram(ShaderPass pass, uint32_t variantFlags) const
{
    for (const Variant& variant : m_variants)
        if (variant.pass == pass && variant.flags == variantFlags)
            return variant.program.get();
    return nullptr;
}

MaterialInstance::MaterialInstance(Material* material) : m_material(material)
{
    // This is a copy: later changes to the material's values don't reach the instance.
    if (material)
        m_userValues.assign(material->getUserValues().begin(), material->getUserValues().end());
}

} // namespace vornGfx
