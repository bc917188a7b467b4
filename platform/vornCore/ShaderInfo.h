#pragma once

#include <vornCore/Export.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vornGfx {

enum class UniformType : int32_t {
    Float,
    Float2,
    Float3,
    Float4,
    Color3,
    Color4,
    Matrix,
    Int,
    Int2,
    Int3,
    Bool,
    BoolTrigger,
    Enum,
    EnumTrigger,
    Texture,
};

enum class SamplerKind : int32_t { Texture2D = 0, Texture3D = 1, Cube = 2, Array2D = 5 };

struct UniformInfoItem {
    UniformType type = UniformType::Float;
    std::string name;
    // For textures only.
    SamplerKind textureKind = SamplerKind::Texture2D;
};

// A shader's own uniforms. The values form one std140 structure and the textures take the units
// from 0 on, both in list order.
class VORN_CORE_API UniformList {
public:
    UniformList() = default;
    UniformList(std::vector<UniformInfoItem> items);
    UniformList(std::initializer_list<UniformInfoItem> items) : UniformList(std::vector(items)) {}

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    size_t getBufferSize() const { return m_bufferSize; }
    int getTextureCount() const { return m_textureCount; }

private:
    std::vector<UniformInfoItem> m_items;
    size_t m_bufferSize = 0;
    int m_textureCount = 0;
};

struct VertexInputUsage {
    bool position = true;
    bool normal = false;
    bool tangent = false;
    bool uv0 = false;
    bool uv1 = false;
    bool color = false;
};

struct VaryingUsage {
    bool normal = false;
    bool tangent = false;
    bool binormal = false;
    bool texCoord0 = false;
    bool texCoord1 = false;
    bool color = false;
};

// A fragment output of the shader's own choosing. All three texts go into the GLSL as they are.
struct CustomOutput {
    std::string type;
    std::string name;
    std::string location;
};

// What a shader's text uses. Its author fills this in; the engine does not parse GLSL.
struct ShaderInfo {
    UniformList uniforms;
    VertexInputUsage vertexInputs;
    VaryingUsage vertexOutputs;
    VaryingUsage geometryOutputs;
    bool commonVertexShader = false;
    std::vector<CustomOutput> customOutputs;

    // The size of the structure of values: a multiple of 16, and 0 when there is no value.
    size_t getBufferSize() const { return uniforms.getBufferSize(); }
    int getAllTextureCount() const { return uniforms.getTextureCount(); }
};

} // namespace vornGfx
