#include "ShaderTest.h"
#include "TestShaders.h"

namespace vornTest {
namespace {

using namespace vornGfx;

// What OpenGL itself says about a linked program.
class ProgramReflection {
public:
    ProgramReflection(GlslVersion version, GLuint program)
        : m_program(program),
          m_blockInterface(version == GlslVersion::Glsl430 ? GL_SHADER_STORAGE_BLOCK
                                                           : GL_UNIFORM_BLOCK),
          m_variableInterface(version == GlslVersion::Glsl430 ? GL_BUFFER_VARIABLE : GL_UNIFORM)
    {}

    bool hasBlock(const char* name) const { return findBlock(name) != GL_INVALID_INDEX; }
    GLint getBlockBinding(const char* name) const
    {
        return get(m_blockInterface, findBlock(name), GL_BUFFER_BINDING);
    }
    GLint getBlockSize(const char* name) const
    {
        return get(m_blockInterface, findBlock(name), GL_BUFFER_DATA_SIZE);
    }
    GLint getOffset(const char* variable) const
    {
        return get(m_variableInterface, findVariable(variable), GL_OFFSET);
    }
    GLint getTopLevelStride(const char* variable) const
    {
        return get(m_variableInterface, findVariable(variable), GL_TOP_LEVEL_ARRAY_STRIDE);
    }

private:
    GLuint findBlock(const char* name) const
    {
        return glGetProgramResourceIndex(m_program, m_blockInterface, name);
    }
    GLuint findVariable(const char* name) const
    {
        return glGetProgramResourceIndex(m_program, m_variableInterface, name);
    }
    GLint get(GLenum interface, GLuint index, GLenum property) const
    {
        static const auto getResource =
            getGlProcAddress<PFNGLGETPROGRAMRESOURCEIVPROC>("glGetProgramResourceiv");
        GLint value = -1;
        if (index != GL_INVALID_INDEX)
            getResource(m_program, interface, index, 1, &property, 1, nullptr, &value);
        return value;
    }

    GLuint m_program;
    GLenum m_blockInterface;
    GLenum m_variableInterface;
};

GLuint getCurrentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return GLuint(program);
}

struct Block {
    const char* name;
    BlockBinding binding;
};

constexpr Block kBlocks[] = {
    {"SYSTEMCOMMONBLOCK", kViewBinding},         {"BONELISTBLOCK", kJointBinding},
    {"USERMATERIAL", kUserMaterialBinding},      {"SYSTEMMATERIALBLOCK", kInstanceBinding},
    {"LOCALLIGHTLISTBLOCK", kLightBinding},      {"MORPHWEIGHTLISTBLOCK", kMorphBinding},
    {"INSTANCINGINFOBLOCK", kInstancingBinding}, {"VPHINTBLOCK", kHintBinding},
};

class ShaderReflection : public GlTest, public testing::WithParamInterface<GlslVersion> {};

TEST_P(ShaderReflection, BlocksAreBoundWhereTheBackendBindsThem)
{
    ShaderDesc desc = makeBareShader(kMacroShader);
    desc.info = makeFullInfo();
    const Ref<Shader> shader = Shader::create(desc);
    const auto program = buildProgram(GetParam(), *shader, ShaderPass::Main,
                                      kVariantSkinning | kVariantMorph, "#define FULL\n");
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    for (const Block& block : kBlocks) {
        SCOPED_TRACE(block.name);
        EXPECT_TRUE(reflection.hasBlock(block.name));
        EXPECT_EQ(reflection.getBlockBinding(block.name), block.binding);
        EXPECT_TRUE(program->usesBlock(block.binding));
    }
}

TEST_P(ShaderReflection, AProgramWithoutMorphingLeavesTheVertexHintUnbound)
{
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    const auto program = buildProgram(GetParam(), *shader);
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    EXPECT_FALSE(reflection.hasBlock("VPHINTBLOCK"));
    EXPECT_FALSE(program->usesBlock(kHintBinding));
    EXPECT_FALSE(program->usesBlock(kMorphBinding));
    EXPECT_TRUE(program->usesBlock(kViewBinding));
}

TEST_P(ShaderReflection, TheUserStructureHasTheOffsetsOfItsFillers)
{
    using enum UniformType;
    ShaderDesc desc = makeBareShader(R"glsl(
#ifdef FLAG_VP
BEGIN_VP_MAIN
    TRANSFORM;
END_VP_MAIN
#endif
#ifdef FLAG_FP
BEGIN_FP_MAIN
    return vec4(UVAL(a), UVAL(b)) * UVAL(d) + vec4(UVAL(e), float(UVAL(c)), UVAL(f) ? 1.0 : 0.0);
END_FP_MAIN
#endif
)glsl");
    desc.info.uniforms = {{.type = Float, .name = "a"},  {.type = Float3, .name = "b"},
                          {.type = Int, .name = "c"},    {.type = Matrix, .name = "d"},
                          {.type = Float2, .name = "e"}, {.type = Bool, .name = "f"}};
    const Ref<Shader> shader = Shader::create(desc);
    const auto program = buildProgram(GetParam(), *shader);
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    EXPECT_EQ(reflection.getOffset("_usrmtl[0].a"), 0);
    EXPECT_EQ(reflection.getOffset("_usrmtl[0].b"), 16);
    EXPECT_EQ(reflection.getOffset("_usrmtl[0].c"), 28);
    EXPECT_EQ(reflection.getOffset("_usrmtl[0].d"), 32);
    EXPECT_EQ(reflection.getOffset("_usrmtl[0].e"), 96);
    EXPECT_EQ(reflection.getOffset("_usrmtl[0].f"), 104);
    // 108 bytes, and one filler to the next multiple of 16: what the host allots each material.
    EXPECT_EQ(shader->getInfo().getBufferSize(), 112u);
    if (GetParam() == GlslVersion::Glsl430)
        EXPECT_EQ(reflection.getTopLevelStride("_usrmtl[0].a"), 112);
    else
        EXPECT_EQ(reflection.getBlockSize("USERMATERIAL"), 8 * 112);
}

INSTANTIATE_TEST_SUITE_P(, ShaderReflection, kBothGlslVersions, getGlslVersionName);

} // namespace
} // namespace vornTest
