#pragma once

#include <vornCore/Math.h>
#include <vornCore/Shader.h>
#include <vornCore/Texture.h>

#include <array>
#include <vector>

namespace vornGfx {

// A block index that the driver has not assigned since the host's last reset.
constexpr int32_t kUnassignedBlock = -1;

// A shader with the programs, textures and values that it is drawn with. The workers only read it.
class VORN_CORE_API Material {
public:
    static Color s_commonOutlineColor;
    static float s_commonOutlineWidth;

    explicit Material(Shader& shader);
    ~Material();

    Shader& getShader() const { return *m_shader; }

    // Programs are built by the host, where there is a context, and may serve many materials.
    void setShaderProgram(ShaderPass pass, uint32_t variantFlags, ShaderProgram* program);
    // Null when none was set.
    ShaderProgram* getShaderProgram(ShaderPass pass, uint32_t variantFlags) const;

    void setTexture(int slot, Texture* texture) { m_textures.at(slot) = texture; }
    const std::array<Ref<Texture>, kShaderTextureCount>& getTextures() const { return m_textures; }

    // The shader's UserStruct.
    std::span<std::byte> getUserValues() { return m_userValues; }

    float parameter1 = 1;
    float parameter2 = 0;
    float outlineWidth = 0;
    Color outlineColor;
    bool hasOwnOutline = false;
    bool hidesOutline = false;

private:
    struct Variant {
        ShaderPass pass;
        uint32_t flags;
        Ref<ShaderProgram> program;
    };

    Ref<Shader> m_shader;
    std::vector<Variant> m_variants;
    std::array<Ref<Texture>, kShaderTextureCount> m_textures;
    std::vector<std::byte> m_userValues;
};

// A material with values of one object's own. It starts with the material's user values.
class VORN_CORE_API MaterialInstance {
public:
    explicit MaterialInstance(Material* material = nullptr);

    Material* getMaterial() const { return m_material; }
    // Empty without a material, or when its shader has no UserStruct.
    std::span<std::byte> getUserValues() { return m_userValues; }

    void setOverrideColor(const Color& color) { m_overrideColor = color; }
    void getOverrideColor(Color& color) const { color = m_overrideColor; }

    int32_t parameter1 = 0;
    int32_t parameter2 = 0;
    float parameter3 = 1;
    float parameter4 = 0;

    // The driver's.
    int32_t blockIndex = kUnassignedBlock;
    std::byte* destination = nullptr;

private:
    Material* m_material;
    std::vector<std::byte> m_userValues;
    Color m_overrideColor{1};
};

} // namespace vornGfx
