/*
 * Builds shader programs for both GLSL versions and compares what OpenGL reports about their
 * interface blocks with the bindings, offsets and strides that the host code uses. A test builds a
 * program, makes it current with use(), and takes its GL name from getCurrentProgram(), so use()
 * has to come first. ProgramReflection then answers queries by name, as storage blocks and buffer
 * variables for Glsl430 and as uniform blocks and uniforms for Glsl330. A name that the program
 * lacks gives -1, which matches no expected value.
 */
#include "ShaderFixture.h"
#include "support/TestShaders.h"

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
    GLint getOffset(const char* variable) const { return getVariable(variable, GL_OFFSET); }
    GLint getVariable(const char* variable, GLenum property) const
    {
        return get(m_variableInterface, findVariable(variable), property);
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
            getGlFunction<PFNGLGETPROGRAMRESOURCEIVPROC>("glGetProgramResourceiv");
        // The value stays -1 if the name was not found. GL is not asked about an invalid index, as
        // that would raise an error instead of giving an answer.
        GLint value = -1;
        if (index != GL_INVALID_INDEX)
            getResource(m_program, interface, index, 1, &property, 1, nullptr, &value);
        return value;
    }

    GLuint m_program;
    GLenum m_blockInterface;
    GLenum m_variableInterface;
};

// The name is read back from the context, which gives 0 when no program is in use.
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

class ShaderReflection : public GlTest<>, public testing::WithParamInterface<GlslVersion> {
protected:
    // A program that reads every block.
    Ref<ShaderProgramOGL> buildWholeProgram()
    {
        // The full info, the two variants and the define go in together, so that one program has
        // the blocks of kBlocks, those for joints and morphing included.
        ShaderDesc desc = makeBareShader(kMacroShader);
        desc.info = makeFullInfo();
        m_shader = Shader::create(desc);
        return buildProgram(GetParam(), *m_shader, ShaderPass::Main,
                            kVariantSkinning | kVariantMorph, "#define FULL\n");
    }

    // Kept in the fixture so that the shader outlives buildWholeProgram, which returns the program
    // alone.
    Ref<Shader> m_shader;
};

TEST_P(ShaderReflection, BlocksAreBoundWhereTheBackendBindsThem)
{
    const auto program = buildWholeProgram();
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    for (const Block& block : kBlocks) {
        SCOPED_TRACE(block.name);
        EXPECT_TRUE(reflection.hasBlock(block.name));
        EXPECT_EQ(reflection.getBlockBinding(block.name), block.binding);
        // CommandExecutor binds a buffer only where usesBlock says yes, so a false here would
        // leave the block without data.
        EXPECT_TRUE(program->usesBlock(block.binding));
    }
}

// GL_TOP_LEVEL_ARRAY_STRIDE is a property of buffer variables alone, so such rows have -1 for
// std140, where the offset of element 1 shows the stride instead: _lights[1].color at 80. A
// storage block lists just element 0 of an array of structures, so that row is -1 for std430.
struct LayoutCase {
    const char* variable;
    GLenum property;
    GLint std430; // -1 where the layout has no such query.
    GLint std140;
};

// The offsets and strides that the block writers use.
constexpr LayoutCase kLayout[] = {
    {"worldToProj", GL_OFFSET, 0, 0},
    {"cameraPosition", GL_OFFSET, 64, 64},
    {"lightDirection", GL_OFFSET, 80, 80},
    {"lightColor", GL_OFFSET, 96, 96},
    {"ambientColor", GL_OFFSET, 112, 112},
    {"hiddenAreaColor", GL_OFFSET, 128, 128},
    {"_sysmtl[0].values.localToWorld", GL_OFFSET, 0, 0},
    {"_sysmtl[0].values.localToWorld", GL_MATRIX_STRIDE, 16, 16},
    {"_sysmtl[0].values.worldToLocal", GL_OFFSET, 48, 48},
    {"_sysmtl[0].values.secondaryTransform", GL_OFFSET, 96, 96},
    {"_sysmtl[0].values.secondaryInverse", GL_OFFSET, 144, 144},
    {"_sysmtl[0].values.overrideColor", GL_OFFSET, 192, 192},
    {"_sysmtl[0].values.outlineColor", GL_OFFSET, 208, 208},
    {"_sysmtl[0].values.instanceParameters", GL_OFFSET, 224, 224},
    {"_sysmtl[0].values.materialParameters", GL_OFFSET, 232, 232},
    {"_sysmtl[0].values.lightCount", GL_OFFSET, 240, 240},
    {"_sysmtl[0].values.pickupId", GL_OFFSET, 244, 244},
    {"_sysmtl[0].values.userValue", GL_OFFSET, 248, 248},
    {"_sysmtl[0].values.outlineWidth", GL_OFFSET, 252, 252},
    {"_sysmtl[0].values.opacityMultiplier", GL_OFFSET, 256, 256},
    {"_sysmtl[0].values.outlineScale", GL_OFFSET, 260, 260},
    {"_sysmtl[0].lightIndices[0]", GL_OFFSET, 272, 272},
    {"_sysmtl[0].lightIndices[0]", GL_ARRAY_STRIDE, 4, 16},
    {"_sysmtl[0].values.localToWorld", GL_TOP_LEVEL_ARRAY_STRIDE, 400, -1},
    {"_lights[0].range", GL_OFFSET, 12, 12},
    {"_lights[0].position", GL_OFFSET, 16, 16},
    {"_lights[0].color", GL_TOP_LEVEL_ARRAY_STRIDE, 80, -1},
    {"_lights[1].color", GL_OFFSET, -1, 80},
    {"_instancing[0].joint", GL_OFFSET, 4, 4},
    {"_instancing[0].material", GL_OFFSET, 8, 8},
    {"_instancing[0].morph", GL_OFFSET, 12, 12},
    {"_instancing[0].instance", GL_TOP_LEVEL_ARRAY_STRIDE, 16, -1},
    {"_joints[0]", GL_ARRAY_STRIDE, 48, 48},
    {"_joints[0]", GL_MATRIX_STRIDE, 16, 16},
    {"_morphWeights[0]", GL_ARRAY_STRIDE, 16, 16},
    {"_morphTargetCount", GL_OFFSET, 4, 4},
    {"_morphFirstVertex", GL_OFFSET, 8, 8},
};

TEST_P(ShaderReflection, TheSharedHeadersDeclareTheBlocksThatTheBackendWrites)
{
    const auto program = buildWholeProgram();
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    for (const LayoutCase& row : kLayout) {
        const GLint expected = GetParam() == GlslVersion::Glsl430 ? row.std430 : row.std140;
        // Skipped rather than compared: a variable that was not found also reads -1 and would
        // pass.
        if (expected < 0)
            continue;
        EXPECT_EQ(reflection.getVariable(row.variable, row.property), expected)
            << row.variable << ", property " << std::hex << row.property;
    }
    if (GetParam() == GlslVersion::Glsl330) {
        // The light indices start at 272 and std140 rounds their stride up to 16, so 32 of them
        // end at 272 + 32 * 16 = 784. With the std430 stride of 4 the same 32 give the 400 of the
        // table.
        EXPECT_EQ(reflection.getBlockSize("SYSTEMMATERIALBLOCK"), 784);
        // As many whole matrices of 48 bytes as 64 KiB hold: 65536 / 48 = 1365, and 1365 * 48 =
        // 65520.
        EXPECT_EQ(reflection.getBlockSize("BONELISTBLOCK"), 65536 / 48 * 48);
    }
}

TEST_P(ShaderReflection, AProgramWithoutMorphingLeavesTheVertexHintUnbound)
{
    // The same source as in buildWholeProgram, but without asking for a variant or a define.
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    const auto program = buildProgram(GetParam(), *shader);
    program->use();
    const ProgramReflection reflection(GetParam(), getCurrentProgram());

    EXPECT_FALSE(reflection.hasBlock("VPHINTBLOCK"));
    EXPECT_FALSE(program->usesBlock(kHintBinding));
    EXPECT_FALSE(program->usesBlock(kMorphBinding));
    // The counter-check: usesBlock does not simply answer false for this program.
    EXPECT_TRUE(program->usesBlock(kViewBinding));
}

TEST_P(ShaderReflection, TheUserStructureHasTheOffsetsOfItsFillers)
{
    using enum UniformType;
    ShaderDesc desc = makeBareShader(kTransformingVertexStage + std::string(R"glsl(
#ifdef FLAG_FP
BEGIN_FP_MAIN
    return vec4(UVAL(a), UVAL(b)) * UVAL(d) + vec4(UVAL(e), float(UVAL(c)), UVAL(f) ? 1.0 : 0.0);
END_FP_MAIN
#endif
)glsl"));
    // The order makes fillers necessary. a ends at 4, but a vec3 starts on a multiple of 16, so b
    // lies at 16 to 28, where c fits without a gap. d takes 32 to 96, e 96 to 104 and f 104 to
    // 108.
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
    if (GetParam() == GlslVersion::Glsl430) {
        EXPECT_EQ(reflection.getVariable("_usrmtl[0].a", GL_TOP_LEVEL_ARRAY_STRIDE), 112);
    } else {
        // The uniform block declares eight materials, 896 bytes, so the stride shows in its size.
        EXPECT_EQ(reflection.getBlockSize("USERMATERIAL"), 8 * 112);
    }
}

INSTANTIATE_TEST_SUITE_P(, ShaderReflection, kBothGlslVersions, getGlslVersionName);

} // namespace
} // namespace vornTest
