#include <vornCore/Shader.h>

namespace vornGfx {
namespace {

struct SharedHeader {
    std::string_view fileName;
    const char* text;
};

constexpr SharedHeader kSharedHeaders[] = {
#include "SharedHeaders.inc"
};

} // namespace

Texture* Shader::m_white2D = nullptr;
Texture* Shader::m_whiteCube = nullptr;
Texture* Shader::m_white3D = nullptr;

Shader::Shader(ShaderDesc desc) : m_desc(std::move(desc)) {}

Ref<Shader> Shader::create(ShaderDesc desc)
{
    return new (vornBase::SourceSite{}) Shader(std::move(desc));
}

Texture* Shader::getDefaultTexture(int slot) const
{
    if (slot < 0 || slot >= kShaderTextureCount || !m_desc.defaultTextures[slot])
        return nullptr;
    return m_desc.defaultTextures[slot]();
}

ShaderProgram::ShaderProgram(Shader& shader)
    : m_shader(&shader), m_outputKind(shader.getDesc().outputKind)
{}

ShaderProgram::~ShaderProgram() = default;

const char* ShaderCompiler::getHeader(std::string_view fileName)
{
    for (const SharedHeader& header : kSharedHeaders) {
        if (header.fileName == fileName)
            return header.text;
    }
    return "";
}

} // namespace vornGfx
