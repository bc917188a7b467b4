/*
 * Checks what a built program tells its callers and what it does to GL state: attribute mask,
 * sampler locations, texture binding, rebuilds, failed builds and the log. The Program tests build
 * through buildProgram and, where GL state matters, call use and read the state back with the
 * small getters at the top. getUniformInt and getCurrentProgram look at the program in use, so use
 * has to come first. Tests that provoke errors take the reports out before going on, because the
 * logs keep them until they are taken. The last tests ask the two drivers for programs and look at
 * the white textures.
 */
#include "ShaderFixture.h"
#include "support/TestShaders.h"

#include "commands/CommandExecutor.h"
#include "resources/TextureGL.h"

#include <vornCore/Log.h>

#include <thread>

namespace vornTest {
namespace {

using namespace vornGfx;
using testing::ElementsAre;
using testing::IsEmpty;

// SAMPLE_ALL comes from the test, which has to define it ahead of this text. The three host
// samplers add to the result because a linker may drop a uniform that nothing uses, and its
// location would then be -1.
constexpr char kSampleEveryTexture[] = R"glsl(
#ifdef FLAG_FP
BEGIN_FP_MAIN
    vec4 sum = texture(shadowmap, vec2(0.5)) + texture(reflectionTexture, vec2(0.5)) +
               texture(iblBrdfLut, vec2(0.5));
    SAMPLE_ALL
    return sum;
END_FP_MAIN
#endif
)glsl";

// The location must belong to the program in use, since that is the one asked. The value starts at
// -1, which is no unit, so a query that writes nothing shows up.
GLint getUniformInt(GLint location)
{
    static const auto getUniform = getGlFunction<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLint value = -1;
    getUniform(GLuint(program), location, &value);
    return value;
}

GLint getBinding(GLenum target)
{
    GLint name = 0;
    glGetIntegerv(target, &name);
    return name;
}

GLuint getCurrentProgram()
{
    return GLuint(getBinding(GL_CURRENT_PROGRAM));
}

// GL still answers true for a deleted program that is in use, so a caller that tests for deletion
// has to unbind it first.
bool isProgram(GLuint name)
{
    static const auto isProgram = getGlFunction<PFNGLISPROGRAMPROC>("glIsProgram");
    return isProgram(name);
}

class Program : public GlTest<>, public testing::WithParamInterface<GlslVersion> {};

struct MaskCase {
    VertexInputUsage inputs;
    uint32_t variants;
    uint8_t mask;
};

TEST_P(Program, TheAttributeMaskNamesTheAttributesThatTheProgramReads)
{
    // Bit 0 is the position, which no row asks for and each mask has, bit 3 is uv0, and skinning
    // adds bits 6 and 7: 0b1001 becomes 0b11001001. The last row reads all eight attributes.
    const MaskCase cases[] = {
        {{.uv0 = true}, 0, 0b1001},
        {{.uv0 = true}, kVariantSkinning, 0b11001001},
        {{.normal = true, .tangent = true, .uv0 = true, .uv1 = true, .color = true},
         kVariantSkinning,
         0xFF},
    };
    for (const MaskCase& row : cases) {
        // The inputs must reach the output, or the linker may drop them and their bits. ALL brings
        // in the four inputs that just the last row declares.
        ShaderDesc desc = makeBareShader(R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vout.position = vec4(vin.position, 1.0) * getLocalToWorldMatrix()[0].x;
    vout.texCoord0 = vec4(vin.uv0, 0.0, 0.0);
#ifdef ALL
    vout.texCoord0 += vin.normal.xyzx + vin.tangent + vin.uv1.xyxy + vin.color;
#endif
    return vout;
}
#endif
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin) { return fin.texCoord0; }
#endif
)glsl");
        desc.version = 3;
        desc.info.vertexInputs = row.inputs;
        desc.info.vertexOutputs.texCoord0 = true;
        const Ref<Shader> shader = Shader::create(desc);
        const auto program = buildProgram(GetParam(), *shader, ShaderPass::Main, row.variants,
                                          row.mask == 0xFF ? "#define ALL\n" : "");
        EXPECT_EQ(program->getAttributeMask(), row.mask);
    }
}

TEST_P(Program, TheFirstTenTexturesTakeTheUnitsInListOrder)
{
    ShaderDesc desc = makeBareShader("");
    std::string sampling = "#define SAMPLE_ALL";
    // Twelve uniforms with a value at index 3 leave eleven textures, one more than the ten units.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "texture" + std::to_string(i);
        desc.info.uniforms = [&] {
            std::vector<UniformInfoItem> items(desc.info.uniforms.begin(),
                                               desc.info.uniforms.end());
            items.push_back(
                {.type = i == 3 ? UniformType::Float : UniformType::Texture, .name = name});
            return UniformList(std::move(items));
        }();
        // A define ends at the line break, so the whole sampling code stays on one line, as in:
        // sum += texture(texture0, vec2(0.5)); sum += texture(texture1, vec2(0.5));
        sampling +=
            i == 3 ? " sum.x += UVAL(" + name + ");" : " sum += texture(" + name + ", vec2(0.5));";
    }
    desc.text = sampling + "\n" + kTransformingVertexStage + kSampleEveryTexture;
    const Ref<Shader> shader = Shader::create(desc);
    const auto program = buildProgram(GetParam(), *shader);
    program->use();
    GLuint name = getCurrentProgram();

    // texture3 is a value, so the textures are 0 to 2 and 4 to 10.
    for (int unit = 0; unit < kShaderTextureCount; ++unit) {
        // Units 0 to 2 keep their number and later ones skip the value: unit 3 is texture4 and
        // unit 9 is texture10.
        const std::string texture = "texture" + std::to_string(unit < 3 ? unit : unit + 1);
        EXPECT_EQ(program->getTextureLocation(unit),
                  vornGfx::glGetUniformLocation(name, texture.c_str()))
            << texture;
        // Two missing samplers would compare equal at -1, so the location must also exist.
        EXPECT_NE(program->getTextureLocation(unit), -1);
    }
    // texture11 is active as well, so the program really has more textures than the ten units
    // hold.
    EXPECT_NE(vornGfx::glGetUniformLocation(name, "texture11"), -1);
    // The host's own textures have units of their own; this program does not morph.
    const std::pair<int, const char*> hostTextures[] = {{kShadowMapUnit, "shadowmap"},
                                                        {kReflectionUnit, "reflectionTexture"},
                                                        {kBrdfUnit, "iblBrdfLut"}};
    for (const auto& [unit, sampler] : hostTextures) {
        EXPECT_EQ(program->getTextureLocation(unit), vornGfx::glGetUniformLocation(name, sampler))
            << sampler;
        EXPECT_NE(program->getTextureLocation(unit), -1) << sampler;
    }
    EXPECT_EQ(program->getTextureLocation(kMorphUnit), -1);
}

// The host's white textures, for one test.
struct WhiteTextures {
    WhiteTextures() { Shader::createWhiteTextures(); }
    ~WhiteTextures() { Shader::releaseWhiteTextures(); }
};

TEST_P(Program, ATextureWithoutStorageIsDrawnWhite)
{
    // Declared first and so destroyed last, after the program and the textures.
    const WhiteTextures whites;
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    const auto program = buildProgram(GetParam(), *shader, ShaderPass::Main, kVariantMorph);
    program->use();
    ASSERT_NE(program->getTextureLocation(kMorphUnit), -1);

    const auto unloaded = [](TEXTURETYPE type) {
        return Ref<Texture>(new (vornBase::SourceSite{})
                                TextureGL("missing.png", type, {}, {}, TEXTUREUSAGE::Color));
    };
    const Ref<Texture> cube = unloaded(TEXTURETYPE::Cube);
    program->bindTexture(kMorphUnit, cube.get());
    EXPECT_EQ(getBinding(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0 + kMorphUnit));
    EXPECT_EQ(getBinding(GL_TEXTURE_BINDING_CUBE_MAP),
              GLint(asGL(Shader::m_whiteCube)->getGlName()));
    EXPECT_EQ(getUniformInt(program->getTextureLocation(kMorphUnit)), kMorphUnit);

    // There is no white array; the sampler still names the unit.
    VORN_GL(vornGfx::glUniform1i(program->getTextureLocation(kMorphUnit), 0));
    // The sampler was set to 0 just before, so kMorphUnit can only come from this call and not
    // from the cube's. The temporary Ref lives until the call has returned.
    program->bindTexture(kMorphUnit, unloaded(TEXTURETYPE::Array2D).get());
    EXPECT_EQ(getBinding(GL_TEXTURE_BINDING_2D_ARRAY), 0);
    EXPECT_EQ(getUniformInt(program->getTextureLocation(kMorphUnit)), kMorphUnit);

    const Ref<Texture> loaded(createTextureGL({.width = 2, .height = 2}));
    program->bindTexture(kMorphUnit, loaded.get());
    EXPECT_EQ(getBinding(GL_TEXTURE_BINDING_2D), GLint(asGL(loaded.get())->getGlName()));

    // Units that the program lacks are left alone.
    VORN_GL(vornGfx::glActiveTexture(GL_TEXTURE0));
    program->bindTexture(0, loaded.get());
    program->bindTexture(kTextureUnitCount, loaded.get());
    program->bindTexture(kMorphUnit, nullptr);
    EXPECT_EQ(getBinding(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0));
    EXPECT_THAT(takeErrors(), IsEmpty());
}

TEST_P(Program, SetupOnABuiltProgramReplacesItsProgram)
{
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    const auto program = buildProgram(GetParam(), *shader);
    program->use();
    const GLuint first = getCurrentProgram();
    // GL keeps a deleted program alive while it is in use, so it is unbound before the rebuild;
    // otherwise isProgram below could still find it.
    VORN_GL(vornGfx::glUseProgram(0));

    EXPECT_TRUE(program->setup(kVariantSkinning, ShaderPass::Outline, ""));
    EXPECT_TRUE(program->isReady());
    EXPECT_FALSE(isProgram(first));
    program->use();
    EXPECT_NE(getCurrentProgram(), 0u);
    EXPECT_EQ(program->getAttributeMask(), 0b11000011);

    const GLuint second = getCurrentProgram();
    // Gives up the reference that the Ref holds and takes it back, so that the Ref's own release
    // at the end still has one to drop.
    program->removeRef();
    program->addRef();
    EXPECT_TRUE(isProgram(second));
}

TEST_P(Program, AProgramThatFailedIsNeverBuiltAgain)
{
    const Ref<Shader> working = Shader::create(makeBareShader(kMacroShader));
    const auto inUse = buildProgram(GetParam(), *working);
    inUse->use();
    const GLuint current = getCurrentProgram();

    // A stage that does not compile, and stages that do not link.
    const std::pair<const char*, int> faults[] = {
        {"#ifdef FLAG_FP\nvoid f(\n#endif\n", GFE_FRAGMENT_SHADER_COMPILE},
        {"#ifdef FLAG_VP\nvoid neverDefined();\nvoid callIt() { neverDefined(); }\n#endif\n",
         GFE_SHADER_LINK}};
    for (const auto& [fault, fileError] : faults) {
        SCOPED_TRACE(fileError);
        const Ref<Shader> broken =
            Shader::create(makeBareShader(kMacroShader + std::string(fault)));
        const auto program = buildProgram(GetParam(), *broken);
        EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{fileError, "bare.shader"}));
        // Takes out the reports of the first build, so the empty lists further down speak of the
        // second setup alone.
        takeLog();
        takeLog(vornBase::LogChannel::DebugConsole);

        // New flags, pass and defines do not bring a second attempt: setup answers true, yet
        // isReady stays false and nothing more is reported.
        EXPECT_TRUE(program->setup(kVariantDither, ShaderPass::Shadow, "#define OTHER\n"));
        program->use();
        const Ref<Texture> texture(createTextureGL({.width = 1, .height = 1}));
        vornGfx::glActiveTexture(GL_TEXTURE0);
        program->bindTexture(kShadowMapUnit, texture.get());
        EXPECT_EQ(getBinding(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0));
        EXPECT_FALSE(program->isReady());
        EXPECT_EQ(getCurrentProgram(), current);
        EXPECT_EQ(program->getAttributeMask(), 0);
        for (int binding = 0; binding < kBindingCount; ++binding)
            EXPECT_FALSE(program->usesBlock(binding));
        EXPECT_THAT(takeFileErrors(), IsEmpty());
        EXPECT_THAT(takeLog(), IsEmpty());
        EXPECT_THAT(takeLog(vornBase::LogChannel::DebugConsole), IsEmpty());
    }
}

// A rebuild that fails leaves nothing of the program before it: binding a texture would set a
// sampler of the program in use, and a vertex format would enable the old attributes.
TEST_P(Program, ARebuildThatFailsForgetsWhatTheOldProgramFound)
{
    ShaderDesc desc = makeBareShader(std::string("#define SAMPLE_ALL\n") +
                                     kTransformingVertexStage + kSampleEveryTexture);
    const Ref<Shader> shader = Shader::create(desc);
    const auto rebuilt = buildProgram(GetParam(), *shader);
    // The old program must have had a sampler, an attribute and a block, or there would be nothing
    // to forget and the checks below would pass regardless.
    ASSERT_NE(rebuilt->getTextureLocation(kShadowMapUnit), -1);
    ASSERT_NE(rebuilt->getAttributeMask(), 0);
    ASSERT_TRUE(rebuilt->usesBlock(kViewBinding));

    // The program in use has its shadow map's sampler where the old program had it.
    const auto inUse = buildProgram(GetParam(), *shader);
    inUse->use();
    const GLuint inUseName = getCurrentProgram();
    const GLint sampler = inUse->getTextureLocation(kShadowMapUnit);
    ASSERT_EQ(sampler, rebuilt->getTextureLocation(kShadowMapUnit));
    // Units 0 to 9 are the shader's own, so 3 differs from kShadowMapUnit, and a bind through the
    // old location would overwrite it.
    VORN_GL(vornGfx::glUniform1i(sampler, 3));

    EXPECT_TRUE(rebuilt->setup(0, ShaderPass::Main, "notAType broken;\n"));
    EXPECT_FALSE(rebuilt->isReady());
    takeFileErrors();
    takeLog();
    takeLog(vornBase::LogChannel::DebugConsole);

    rebuilt->use();
    const Ref<Texture> texture(createTextureGL({.width = 1, .height = 1}));
    VORN_GL(vornGfx::glActiveTexture(GL_TEXTURE0));
    rebuilt->bindTexture(kShadowMapUnit, texture.get());
    constexpr tagVertexAttributeAndFormat kLayout[] = {
        {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3}};
    // The layout feeds the position, attribute 0, whose bit the old mask had; if that mask were
    // still in force, the attribute would be enabled here.
    rebuilt->setVertexFormat(VertexDescriptor::create(kLayout, 1), 0);

    EXPECT_EQ(getCurrentProgram(), inUseName);
    EXPECT_EQ(getBinding(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0));
    EXPECT_EQ(getUniformInt(sampler), 3);
    GLint enabled = -1;
    getGlFunction<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv")(
        0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    EXPECT_EQ(rebuilt->getAttributeMask(), 0);
    for (int unit = 0; unit < kTextureUnitCount; ++unit)
        EXPECT_EQ(rebuilt->getTextureLocation(unit), -1) << unit;
    for (int binding = 0; binding < kBindingCount; ++binding)
        EXPECT_FALSE(rebuilt->usesBlock(binding)) << binding;
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// Units from 14 on have no sampler in any program; their records do nothing and say nothing.
TEST_P(Program, ATextureRecordBeyondTheLastUnitDoesNothing)
{
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    const auto program = buildProgram(GetParam(), *shader);
    const Ref<Texture> texture(createTextureGL({.width = 1, .height = 1}));
    VORN_GL(vornGfx::glActiveTexture(GL_TEXTURE0));
    InternalCommandList* list = InternalCommandList::create();
    // The program comes first in the list, as the texture records bind through the program set
    // before them.
    appendRecord<SetProgramRecord>(*list)->program = holdRef(program.get());
    for (const int32_t unit : {kTextureUnitCount, kTextureUnitCount + 1, 1000, -1}) {
        auto* bind = appendRecord<BindTextureRecord>(*list);
        bind->unit = unit;
        bind->texture = holdRef(texture.get());
    }
    // One reference of the test's own and one for each of the four records.
    ASSERT_EQ(texture->getRefCount(), 5);
    RenderStateRecord state;
    executeCommandList(list, state);

    EXPECT_EQ(getBinding(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0));
    EXPECT_EQ(texture->getRefCount(), 1);
    EXPECT_THAT(takeErrors(), IsEmpty());
}

TEST_P(Program, AFailedStageTakesTheCompiledOnesAlong)
{
    static const auto isShader = getGlFunction<PFNGLISSHADERPROC>("glIsShader");
    ShaderDesc desc = makeBareShader(std::string(kMacroShader) + kPassThroughGeometry +
                                     "#ifdef FLAG_FP\nnotAType fault;\n#endif\n");
    desc.hasGeometryStage = true;
    const Ref<Shader> shader = Shader::create(desc);
    const auto program = buildProgram(GetParam(), *shader);
    EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{5, "bare.shader"}));
    takeLog();
    takeLog(vornBase::LogChannel::DebugConsole);

    // The program object still lives here, so the stages that did compile were freed by the failed
    // build and not by a destructor.
    for (GLuint name = 1; name < 64; ++name)
        EXPECT_FALSE(isShader(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(, Program, kBothGlslVersions, getGlslVersionName);

using ShaderBuildThreads = GlTest<>;

// A build on a loading thread and one on the main thread each report their own faults.
TEST_F(ShaderBuildThreads, KeepTheirLogsApart)
{
    constexpr int kBuilds = 16;
    // The name becomes a word in the faulty line, so the quoted line tells which thread's build it
    // came from.
    const auto buildFaulty = [](const char* name) {
        ShaderDesc desc = makeBareShader(
            kMacroShader + ("#ifdef FLAG_FP\nnotAType " + std::string(name) + ";\n#endif\n"));
        desc.fileName = name;
        const Ref<Shader> shader = Shader::create(desc);
        for (int i = 0; i < kBuilds; ++i)
            EXPECT_FALSE(buildProgram(GlslVersion::Glsl430, *shader)->isReady());
    };
    std::thread loader([&] {
        // A context is current on one thread at a time, so the loader needs its own. ASSERT leaves
        // just this lambda, and the main thread goes on.
        ASSERT_TRUE(vornPlatform::makeSecondContextCurrent());
        buildFaulty("loaderFault");
        wglMakeCurrent(nullptr, nullptr);
    });
    buildFaulty("mainFault");
    loader.join();

    const std::vector<std::string> log = takeLog();
    // The threads may interleave in any order, so lines are counted: 16 for each name, and 32 file
    // errors.
    EXPECT_EQ(std::ranges::count(log, ">> notAType loaderFault;"), kBuilds);
    EXPECT_EQ(std::ranges::count(log, ">> notAType mainFault;"), kBuilds);
    EXPECT_EQ(takeFileErrors().size(), 2u * kBuilds);
    takeLog(vornBase::LogChannel::DebugConsole);
}

using ShaderLog = HostTest;

TEST_F(ShaderLog, ALogLineThatNamesASourceLineIsFollowedByIt)
{
    printShaderLog("0(3) : error C0000: syntax error\n0:2(7): error: `x' undeclared\n"
                   "0(9) : beyond the source\nno line here\n1(2) : another source string\n",
                   "first\nsecond\nthird");
    EXPECT_THAT(takeLog(), ElementsAre("0(3) : error C0000: syntax error", ">> third",
                                       "0:2(7): error: `x' undeclared", ">> second",
                                       "0(9) : beyond the source", "no line here",
                                       "1(2) : another source string"));
    printShaderLog("0(1) : a link error\n", nullptr);
    EXPECT_THAT(takeLog(), ElementsAre("0(1) : a link error"));
    // Lines of the log and of the source are cut alike.
    printShaderLog("0(1) : " + std::string(600, 'l') + "\n", std::string(600, 's').c_str());
    // The limit is 511 characters. The log line counts its 7 leading ones, 7 + 504 = 511, while
    // the quote's prefix comes on top of the cut line, 3 + 511 = 514.
    EXPECT_THAT(takeLog(),
                ElementsAre("0(1) : " + std::string(504, 'l'), ">> " + std::string(511, 's')));
}

TEST_F(ShaderLog, TheNumberedSourceGivesEachLineItsNumber)
{
    dumpNumberedSource("ab\ncd");
    std::string text;
    // The dump may arrive in several pieces, so they are joined before the comparison. Numbers are
    // padded to four places, and no line break follows the last line.
    for (const std::string& piece : takeLog(vornBase::LogChannel::DebugConsole))
        text += piece;
    EXPECT_EQ(text, "   1:ab\n   2:cd");
}

} // namespace
} // namespace vornTest

namespace vornTest {
namespace {

template <class Driver>
class DriverPrograms : public GlTest<Driver> {};

using Drivers = testing::Types<GfxDriver_OGL44, GfxDriver_OGL33>;
TYPED_TEST_SUITE(DriverPrograms, Drivers);

TYPED_TEST(DriverPrograms, EachDriverMakesProgramsWithItsOwnKindOfBlock)
{
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    // The driver hands out a pointer with a count of 0; the Ref below takes the first reference.
    ShaderProgram* created = this->driver().createShaderProgram(*shader);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getRefCount(), 0);
    const Ref<ShaderProgram> program(created);
    EXPECT_FALSE(program->isReady());

    program->setup(0, ShaderPass::Main, "");
    program->use();
    // The block has the same name in both; it is a storage block under GfxDriver_OGL44 and a
    // uniform block under GfxDriver_OGL33, and each lookup must fail for the other kind.
    const bool storageBlocks = std::is_same_v<TypeParam, GfxDriver_OGL44>;
    EXPECT_EQ(glGetProgramResourceIndex(getCurrentProgram(), GL_SHADER_STORAGE_BLOCK,
                                        "SYSTEMCOMMONBLOCK") != GL_INVALID_INDEX,
              storageBlocks);
    EXPECT_EQ(glGetUniformBlockIndex(getCurrentProgram(), "SYSTEMCOMMONBLOCK") != GL_INVALID_INDEX,
              !storageBlocks);
}

TYPED_TEST(DriverPrograms, WithoutMemoryThereIsNoProgram)
{
    const Ref<Shader> shader = Shader::create(makeBareShader(kMacroShader));
    // Made after the shader, so that the shader's own allocations are not the ones to fail;
    // hasStruck then shows that the failure did occur.
    const vornBase::AllocationFault fault(1);
    EXPECT_EQ(this->driver().createShaderProgram(*shader), nullptr);
    EXPECT_TRUE(fault.hasStruck());
}

using WhiteTexturesOfTheHost = GlTest<>;

TEST_F(WhiteTexturesOfTheHost, AreOneOpaqueWhiteTexelOfEachType)
{
    Shader::createWhiteTextures();
    const std::pair<Texture*, TEXTURETYPE> whites[] = {{Shader::m_white2D, TEXTURETYPE::Texture2D},
                                                       {Shader::m_whiteCube, TEXTURETYPE::Cube},
                                                       {Shader::m_white3D, TEXTURETYPE::Texture3D}};
    for (const auto& [texture, type] : whites) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getLayout().type, type);
        EXPECT_EQ(texture->getLayout().width, 1);
        EXPECT_NE(asGL(texture)->getGlName(), TextureGL::kNoName);
    }
    // Starts at 0, so the white has to come from the read: four channels of 255 make 0xFFFFFFFF.
    uint32_t texel = 0;
    Shader::m_white2D->readPixelsRGBA8(&texel, 0);
    EXPECT_EQ(texel, 0xFFFFFFFFu);

    Shader::releaseWhiteTextures();
    EXPECT_EQ(Shader::m_white2D, nullptr);
    EXPECT_EQ(Shader::m_whiteCube, nullptr);
    EXPECT_EQ(Shader::m_white3D, nullptr);
}

} // namespace
} // namespace vornTest
