/*
 * Makes the programs and shader descriptions that the shader tests share. buildProgram goes
 * through createProgram, which picks the backend class by GLSL version, and then runs setup once.
 * makeFullInfo and makeBareShader give the two ends of reflection, a full one and an empty one.
 */
#include "ShaderFixture.h"

#include "shaders/ShaderProgramOGL.h"

namespace vornTest {

using namespace vornGfx;

std::string getGlslVersionName(const testing::TestParamInfo<GlslVersion>& info)
{
    return info.param == GlslVersion::Glsl430 ? "Glsl430" : "Glsl330";
}

Ref<ShaderProgramOGL> createProgram(GlslVersion version, Shader& shader)
{
    ShaderProgram* program = version == GlslVersion::Glsl430 ? ShaderProgramOGL44::create(shader)
                                                             : ShaderProgramOGL33::create(shader);
    // The cast keeps a null pointer null, so buildProgram can test for it.
    return static_cast<ShaderProgramOGL*>(program);
}

Ref<ShaderProgramOGL> buildProgram(GlslVersion version, Shader& shader, ShaderPass pass,
                                   uint32_t variantFlags, std::string_view defineText)
{
    Ref<ShaderProgramOGL> program = createProgram(version, shader);
    if (program) {
        // setup returns true for a shader with faults as well; callers learn of a failed build
        // from isReady.
        EXPECT_TRUE(program->setup(variantFlags, pass, defineText));
    }
    return program;
}

ShaderInfo makeFullInfo()
{
    using enum UniformType;
    ShaderInfo info;
    info.uniforms = {
        {.type = Float, .name = "strength"},
        {.type = Color3, .name = "tint"},
        {.type = Texture, .name = "baseTexture", .textureKind = SamplerKind::Texture2D},
        {.type = Int, .name = "mode"},
        {.type = Matrix, .name = "uvTransform"},
        {.type = Texture, .name = "environment", .textureKind = SamplerKind::Cube},
    };
    info.vertexInputs = {.normal = true, .tangent = true, .uv0 = true, .color = true};
    info.vertexOutputs = {
        .normal = true, .tangent = true, .binormal = true, .texCoord0 = true, .color = true};
    // The same set on both sides lets a geometry stage pass each varying on.
    info.geometryOutputs = info.vertexOutputs;
    info.commonVertexShader = true;
    info.customOutputs = {{"vec4", "albedo", "0"}, {"float", "mask", "1"}};
    return info;
}

ShaderDesc makeBareShader(std::string text)
{
    return {.fileName = "bare.shader", .text = std::move(text), .version = 2};
}

} // namespace vornTest
