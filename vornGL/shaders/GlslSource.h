#pragma once

#include "resources/DriverDescription.h"

#include <vornCore/Shader.h>

#include <cstdint>
#include <string>
#include <string_view>

// The GLSL text of a program's stages, assembled around the shader's own text. Every name that
// these texts define or use is a contract with the shared headers and with the shaders' authors.
namespace vornGfx {

enum ShaderStage : int { kVertexStage, kGeometryStage, kFragmentStage };

// What the text of a program's stages depends on.
struct ProgramSource {
    const ShaderDesc& shader;
    OutputKind outputKind;
    uint32_t variantFlags;
    ShaderPass pass;
    std::string_view defineText;
};

// The text without its lines that start with "#include"; every line kept ends in a line feed.
std::string stripIncludes(std::string_view text);

// The whole source of one stage. `maxUniformBlockSize` sizes the joint array of GLSL 3.30.
std::string assembleStageSource(GlslVersion version, const ProgramSource& program, int stage,
                                int32_t maxUniformBlockSize);

// Whether the shader's text implements the pass itself; false for the main pass.
inline bool hasCustomPass(const ShaderDesc& shader, ShaderPass pass)
{
    switch (pass) {
    case ShaderPass::Shadow:
        return shader.customShadowPass;
    case ShaderPass::Outline:
        return shader.customOutlinePass;
    case ShaderPass::Pickup:
        return shader.customPickupPass;
    case ShaderPass::HiddenArea:
        return shader.customHiddenAreaPass;
    default:
        return false;
    }
}

// What the main pass writes, for an output kind.
enum class MainPassOutput { Pbr, Color, Custom };

inline MainPassOutput getMainPassOutput(OutputKind kind)
{
    const auto value = static_cast<uint32_t>(kind);
    if (value <= static_cast<uint32_t>(OutputKind::Decal))
        return MainPassOutput::Pbr;
    if (value <= static_cast<uint32_t>(OutputKind::LastColor))
        return MainPassOutput::Color;
    return MainPassOutput::Custom;
}

} // namespace vornGfx
