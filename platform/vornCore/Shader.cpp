#include <vornCore/Shader.h>

#include <vornCore/GfxDriver.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vornGfx {
namespace {

struct SharedHeader {
    std::string_view fileName;
    const char* text;
};

constexpr SharedHeader kSharedHeaders[] = {
#include "SharedHeaders.inc"
};

// A 1 x 1 texture of opaque white, with a texel for each face; null without a driver or memory.
Texture* createWhiteTexture(TEXTURETYPE type)
{
    GfxDriver* driver = GfxDriver::getInstance();
    Texture* texture = driver ? driver->createEmptyTexture() : nullptr;
    if (!texture)
        return nullptr;
    texture->addRef();

    constexpr uint32_t kTexelSize = 4;
    std::vector<TextureLevel> levels(type == TEXTURETYPE::Cube ? kCubeFaceCount : 1);
    for (TextureLevel& level : levels) {
        if ((level.data = vornAlloc(kTexelSize, 0, __FILE__, __LINE__, 4))) {
            std::memset(level.data, 0xFF, kTexelSize);
            level.size = kTexelSize;
        }
    }
    texture->store({.width = 1, .height = 1, .format = TextureFormat::RGBA8, .type = type}, levels);
    return texture;
}

void releaseWhiteTexture(Texture*& texture)
{
    if (Texture* released = std::exchange(texture, nullptr))
        released->removeRef();
}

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

void Shader::createWhiteTextures()
{
    m_white2D = createWhiteTexture(TEXTURETYPE::Texture2D);
    m_whiteCube = createWhiteTexture(TEXTURETYPE::Cube);
    m_white3D = createWhiteTexture(TEXTURETYPE::Texture3D);
}

void Shader::releaseWhiteTextures()
{
    releaseWhiteTexture(m_white2D);
    releaseWhiteTexture(m_whiteCube);
    releaseWhiteTexture(m_white3D);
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
