/*
 * Checks the GLSL text that the shader builders produce, mostly by comparing it with literal
 * strings. The first tests call the builders for single pieces: user structures, samplers, stage
 * interfaces, fragment outputs, include stripping and macros. The later ones wrap a ShaderDesc in
 * a ProgramSource with an output kind, variant bits, a pass and extra defines, and run it through
 * assembleStageSource to check how the pieces are joined. No state is shared between tests, so a
 * failure points at one builder or at the order of assembly.
 */
#include "shaders/GlslDeclarations.h"
#include "shaders/GlslMacros.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornTest {
namespace {

using namespace vornGfx;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// Returns a std::string so that the result can be joined to string literals with +. The expected
// texts fetch the headers the way the shader compiler hands them out, so the whole-stage tests pin
// where a header lands and in which order, while its contents can change without touching them.
std::string header(const char* name)
{
    return ShaderCompiler::getHeader(name);
}

// Takes the list by value and moves it in, so callers can pass a braced list or a row's vector.
// Everything else in the ShaderInfo keeps its default.
ShaderInfo withUniforms(std::vector<UniformInfoItem> items)
{
    ShaderInfo info;
    info.uniforms = std::move(items);
    return info;
}

// One row of the structure test: the uniforms in declaration order and the exact text expected for
// them, where an empty text means that no structure is written at all.
struct UserStructCase {
    const char* name;
    std::vector<UniformInfoItem> uniforms;
    std::string text;
};

// The padding follows GLSL alignment, not the plain sum of the sizes. For a float and a vec3 the
// sum is 4 floats, but the vec3 has to start at float 4 and ends after float 6, so 7 of 8 floats
// are taken and one padding float follows. With the vec3 first, the float fits into its fourth
// slot and nothing is added.
TEST(GlslText, UserStructuresAreFilledToWholeVectors)
{
    using enum UniformType;
    // Two more rows traced: float, vec2, float puts a at 0, b at 2 and 3 and c at 4, so three
    // padding floats fill up to 8. Three scalars and an ivec3 take 0, 1, 2 and 4 to 6, which
    // leaves one. Textures and the code 15 add no member, and a structure that would have no
    // members is left out.
    const UserStructCase cases[] = {
        {"float, vec3",
         {{Float, "a"}, {Float3, "b"}},
         "struct UserStruct{\nfloat a;\nvec3 b;\nfloat _padding0_;\n};\n"},
        {"vec3, float",
         {{Color3, "a"}, {Float, "b"}},
         "struct UserStruct{\nvec3 a;\nfloat b;\n};\n"},
        {"bool",
         {{Bool, "a"}},
         "struct UserStruct{\nbool a;\nfloat _padding0_;\nfloat _padding1_;\nfloat "
         "_padding2_;\n};\n"},
        {"mat4", {{Matrix, "a"}}, "struct UserStruct{\nmat4 a;\n};\n"},
        {"float, vec2, float",
         {{Float, "a"}, {Float2, "b"}, {Float, "c"}},
         "struct UserStruct{\nfloat a;\nvec2 b;\nfloat c;\nfloat _padding0_;\nfloat "
         "_padding1_;\nfloat _padding2_;\n};\n"},
        {"float, vec2, vec2",
         {{Float, "a"}, {Float2, "b"}, {Int2, "c"}},
         "struct UserStruct{\nfloat a;\nvec2 b;\nivec2 c;\nfloat _padding0_;\nfloat "
         "_padding1_;\n};\n"},
        {"codes that share a type",
         {{BoolTrigger, "a"}, {Enum, "b"}, {EnumTrigger, "c"}, {Int3, "d"}},
         "struct UserStruct{\nbool a;\nint b;\nint c;\nivec3 d;\nfloat _padding0_;\n};\n"},
        {"textures and unknown codes", {{Texture, "t"}, {UniformType(15), "u"}}, ""},
        {"nothing", {}, ""},
    };
    // The row's name is added to the message because the compared texts alone do not say which
    // case failed.
    for (const UserStructCase& row : cases)
        EXPECT_EQ(buildUserStruct(withUniforms(row.uniforms)), row.text) << row.name;
}

// Samplers keep the order of the uniform list, and uniforms of other types in between are passed
// over.
TEST(GlslText, SamplersAreDeclaredForTheFourKindsOfTexture)
{
    using enum UniformType;
    // The cast values 3, 4 and 6 stand between the named kinds on purpose: they must yield no line
    // rather than fall back to sampler2D. A value added to SamplerKind with one of these numbers
    // would need this list changed.
    const ShaderInfo info = withUniforms({
        {Texture, "a", SamplerKind::Texture2D},
        {Float, "value"},
        {Texture, "b", SamplerKind(3)},
        {Texture, "c", SamplerKind::Cube},
        {Texture, "d", SamplerKind(4)},
        {Texture, "e", SamplerKind::Array2D},
        {Texture, "f", SamplerKind(6)},
        {Texture, "g", SamplerKind::Texture3D},
    });
    EXPECT_EQ(buildSamplerDeclarations(info),
              "uniform sampler2D a;\nuniform samplerCube c;\nuniform sampler2DArray e;\n"
              "uniform sampler3D g;\n");
}

// One row of the interface test. The text is already built when the table is initialised, so a row
// can join the output of two builders before it is searched.
struct InterfaceCase {
    const char* name;
    std::string text;
    // Texts that must occur somewhere in the output. A string of several lines also demands that
    // these lines follow each other directly and in that order, while separate strings say nothing
    // about their order.
    std::vector<std::string> present;
    // Texts that must not occur. Short fragments are the stricter choice here: "_USE_VP_" rules
    // out the whole family of defines with that prefix, not just one of them.
    std::vector<std::string> absent;
};

TEST(GlslText, StageInterfacesDeclareWhatTheShaderUses)
{
    // Asks for no inputs or outputs, which shows what a pass or variant adds by itself: the
    // outline pass brings in a normal on both sides, but without the _USE_NORMAL define, and
    // skinning adds its two attributes to the interface but not to VertexInStruct.
    ShaderInfo bare;
    ShaderInfo normalMapped;
    // With a tangent frame the shader is expected to get _USE_NORMALMAP in place of _USE_NORMAL,
    // not both. The expected text also has uv0 at location 3 ahead of the tangent at location 2,
    // so the lines are not sorted by location.
    normalMapped.vertexInputs = {.normal = true, .tangent = true, .uv0 = true};
    normalMapped.vertexOutputs = {
        .normal = true, .tangent = true, .binormal = true, .texCoord0 = true};
    // The variants below are copies, each taken from the state reached so far. Changing a field of
    // normalMapped here, or of common before inputsOnly and outputsOnly are made, changes those
    // cases as well.
    ShaderInfo common = normalMapped;
    common.commonVertexShader = true;
    common.vertexInputs.color = true;
    common.vertexOutputs.color = true;
    // Assigning a braced list replaces the whole set of flags, it does not merge: after this line
    // color is the only geometry output that is on.
    common.geometryOutputs = {.color = true};
    // This and outputsOnly are the two halves of one rule: a _USE_VP_ or _USE_FP_ define needs the
    // attribute both read and passed on. Here normal, uv0 and color are read but not passed on,
    // below they are passed on but not read, and in both cases just _USE_COMMON_VERTEXSHADER may
    // remain.
    ShaderInfo inputsOnly = common;
    inputsOnly.vertexOutputs = {.tangent = true};
    ShaderInfo outputsOnly = common;
    outputsOnly.vertexInputs = {};

    // The last argument of buildStageInterface tells whether the program has a geometry stage, and
    // it decides the prefix of the varyings. Without one the vertex stage writes vfio_ names. With
    // one it writes vgio_ names, and the fragment stage reads gfio_ names, so "vfio_" must not
    // turn up there.
    const InterfaceCase cases[] = {
        {"outline pass",
         buildStageInterface(bare, kVertexStage, ShaderPass::Outline, 0, false) +
             buildStageStructs(bare, kVertexStage, ShaderPass::Outline),
         {"layout(location = 1) in vec3 vin_normal;\n", "out vec3 VOUT_VALUE2(normal);\n",
          "str.normal = VIN_VALUE2(normal);\n", "VOUT_VALUE2(normal) = str.normal;\n"},
         {"#define _USE_NORMAL\n"}},
        {"skinning",
         buildStageInterface(bare, kVertexStage, ShaderPass::Main, kVariantSkinning, false) +
             buildStageStructs(bare, kVertexStage, ShaderPass::Main),
         {"layout(location = 6) in ivec4 vin_skinindices;\n"
          "layout(location = 7) in vec4 vin_skinweights;\n"
          "#define VIN_VALUE2(name) vin_##name\n",
          "struct VertexInStruct{\nvec3 position;\n};\n"},
         {"skinindices;\n};"}},
        {"normal map",
         buildStageInterface(normalMapped, kVertexStage, ShaderPass::Main, 0, true),
         {"layout(location = 0) in vec3 vin_position;\nlayout(location = 1) in vec3 vin_normal;\n"
          "layout(location = 3) in vec2 vin_uv0;\nlayout(location = 2) in vec4 vin_tangent;\n",
          "flat out int vgio_instanceID;\n#define VOUT_VALUE2(name) vgio_##name\n",
          "#define _USE_NORMALMAP\n"},
         {"#define _USE_NORMAL\n", "vfio_position", "_USE_VP_TEXCOORD0"}},
        {"common vertex shader",
         buildStageInterface(common, kVertexStage, ShaderPass::Main, 0, false),
         {"flat out int vfio_instanceID;\nvec4 vfio_position;\n",
          "#define _USE_COMMON_VERTEXSHADER\n#define _USE_VP_TEXCOORD0\n#define _USE_FP_TEXCOORD0\n"
          "#define _USE_VP_COLOR\n#define _USE_FP_COLOR\n#define _USE_NORMALMAP\n"},
         {}},
        {"common vertex shader with inputs that it does not pass on",
         buildStageInterface(inputsOnly, kVertexStage, ShaderPass::Main, 0, false),
         {"#define _USE_COMMON_VERTEXSHADER\n"},
         {"_USE_VP_", "_USE_FP_", "_USE_NORMAL"}},
        {"common vertex shader with outputs that it does not read",
         buildStageInterface(outputsOnly, kVertexStage, ShaderPass::Main, 0, false),
         {"#define _USE_COMMON_VERTEXSHADER\n"},
         {"_USE_VP_", "_USE_FP_", "_USE_NORMAL"}},
        {"geometry stage",
         buildStageInterface(common, kGeometryStage, ShaderPass::Main, 0, true),
         {"out vec4 vfio_color;\nflat out int vfio_instanceID;\nout vec4 gfio_color;\n"
          "flat out int gfio_instanceID;\n"},
         {"gfio_normal", "VALUE2"}},
        {"fragment stage after a geometry stage",
         buildStageInterface(common, kFragmentStage, ShaderPass::Outline, 0, true) +
             buildStageStructs(common, kFragmentStage, ShaderPass::Outline),
         {"#define FIN_VALUE2(name) gfio_##name\nin vec3 gfio_normal;\nin vec4 gfio_color;\n"
          "flat in int gfio_instanceID;\n",
          "str.texCoord0 = FIN_VALUE2(texCoord0);\n"},
         {"vfio_"}},
    };
    for (const InterfaceCase& row : cases) {
        // Names the row in each failure of the two loops below, whose own messages show just the
        // text and the fragment searched for.
        SCOPED_TRACE(row.name);
        for (const std::string& text : row.present)
            EXPECT_THAT(row.text, HasSubstr(text));
        for (const std::string& text : row.absent)
            EXPECT_THAT(row.text, Not(HasSubstr(text)));
    }
    // The geometry stage gets interface declarations but no structures or copy functions, even for
    // a shader with many varyings.
    EXPECT_EQ(buildStageStructs(common, kGeometryStage, ShaderPass::Main), "");
}

// One row of the output test: for this pass and output kind, the declarations must equal the text
// exactly.
struct OutputCase {
    ShaderPass pass;
    OutputKind kind;
    const char* text;
};

// The pass is looked at first. The output kind matters in the main pass, while the shadow pass
// declares nothing and the outline, pickup and hidden area passes have one fixed output each.
TEST(GlslText, FragmentOutputsFollowThePassAndTheOutputKind)
{
    ShaderInfo info;
    // Listed with location 1 before location 0, so the expected text shows that the outputs keep
    // the order of the list and are not sorted by location.
    info.customOutputs = {{"vec4", "second", "1"}, {"float", "first", "0"}};
    const char* custom = "layout(location = 1) out vec4 fout_second;\n"
                         "layout(location = 0) out float fout_first;\n"
                         "struct FragmentOutStruct{\nvec4 second;\nfloat first;\n};\n";
    const char* pbr = "layout(location=0) out vec4 outBaseColor;\n"
                      "layout(location=1) out vec4 outNormal;\n"
                      "layout(location=2) out vec4 outSSS;\n\n";
    // Out-of-range values are covered too: the kind -1 in the main pass, and the pass 5 with any
    // claim to a physically based kind, both end up with the shader's own outputs.
    const OutputCase cases[] = {
        {ShaderPass::Main, OutputKind::Pbr, pbr},
        {ShaderPass::Main, OutputKind::Decal, pbr},
        {ShaderPass::Main, OutputKind::Color, "layout(location=0) out vec4 outColor;\n\n"},
        {ShaderPass::Main, OutputKind::LastColor, "layout(location=0) out vec4 outColor;\n\n"},
        {ShaderPass::Main, OutputKind::Custom, custom},
        {ShaderPass::Main, OutputKind(-1), custom},
        {ShaderPass::Shadow, OutputKind::Pbr, ""},
        {ShaderPass::Outline, OutputKind::Custom,
         "layout(location=0) out vec4 outOutlineColor;\n\n"},
        {ShaderPass::Pickup, OutputKind::Pbr, "layout(location=0) out vec4 outPickupValue;\n\n"},
        {ShaderPass::HiddenArea, OutputKind::Color,
         "layout(location=0) out vec4 outHiddenColor;\n\n"},
        {ShaderPass(5), OutputKind::Pbr, custom},
    };
    for (const OutputCase& row : cases)
        EXPECT_EQ(buildFragmentOutputs(info, row.pass, row.kind), row.text)
            << "pass " << int(row.pass) << ", output kind " << int(row.kind);
    // Without custom outputs the structure is still written, just without members, so the name
    // FragmentOutStruct exists for the macros that mention it.
    EXPECT_EQ(buildFragmentOutputs({}, ShaderPass::Main, OutputKind::Custom),
              "struct FragmentOutStruct{\n};\n");
}

TEST(GlslText, IncludeLinesGoAndEveryOtherLineEndsInALineFeed)
{
    // A line goes only if #include stands at its very start. The first line goes together with its
    // carriage return, and the last one goes although no line feed ends it. The indented include
    // and the shorter "#includ" stay.
    EXPECT_EQ(stripIncludes("#include \"a.cgh\"\r\nint a;\n #include \"b\"\n#includ\n#include"),
              "int a;\n #include \"b\"\n#includ\n");
}

TEST(GlslText, MacroSetsDifferOnlyInTheFragmentStage)
{
    ShaderDesc shader = {.version = 2};
    shader.info.vertexInputs = {.tangent = true};
    shader.info.vertexOutputs = {.normal = true, .tangent = true, .binormal = true, .color = true};
    // The fields are, in order, the shader, the output kind, the variant bits, the pass and the
    // extra defines. The tests below change the pass of this object and build the macros again.
    ProgramSource program = {shader, OutputKind::Custom, 0, ShaderPass::Main, ""};

    const std::string geometry = buildVersion2Macros(program, kGeometryStage);
    // Both sides come from the builders, so equality alone would not notice a change made in
    // buildDeclMacros. The line count and the define checked next tie it to fixed text.
    EXPECT_EQ(geometry, buildDeclMacros());
    EXPECT_EQ(std::count(geometry.begin(), geometry.end(), '\n'), 21);
    EXPECT_THAT(geometry, HasSubstr("#define DECL_BOOL_TRIGGGER(name)  int dummy##name\n"));

    const std::string vertex = buildVersion2Macros(program, kVertexStage);
    // For the vertex stage versions 1 and 2 must get the same macros, so the checks on this text
    // hold for both. END_VP_MAIN has to copy just the position and the varyings that the shader
    // outputs, here without any texCoord, because vout has no other members.
    EXPECT_EQ(vertex, buildVersion1Macros(program, kVertexStage));
    EXPECT_THAT(vertex, HasSubstr("#define END_VP_MAIN \\\nvout.position = vfio_position;\\\n"
                                  "vout.normal = vfio_normal;\\\nvout.tangent = vfio_tangent;\\\n"
                                  "vout.binormal = vfio_binormal;\\\nvout.color = vfio_color;\\\n"
                                  "return vout; }\n"));
    // Without a normal to start from there is no tangent frame.
    EXPECT_THAT(vertex, HasSubstr("localToWorld ,1.0 );\n}\n"));

    // With custom outputs in the main pass, the user's function returns the shader's own
    // structure.
    EXPECT_THAT(buildVersion2Macros(program, kFragmentStage),
                EndsWith("#define FragOutStruct FragmentOutStruct\n"
                         "#define BEGIN_FP_MAIN FragmentOutStruct usermain(FragmentInStruct fin){\n"
                         "#define END_FP_MAIN }\n#define FIN_VALUE(name) fin.name\n"));
    // The same shader and output kind in the outline pass must return a vec4 instead, as the pass
    // overrides the kind.
    program.pass = ShaderPass::Outline;
    EXPECT_THAT(buildVersion2Macros(program, kFragmentStage),
                HasSubstr("#define BEGIN_FP_MAIN vec4 usermain(FragmentInStruct fin){\n"));
    // Version 1 gets a complete main after its macros in a pass that the shader does not implement
    // itself. Version 2 has no such text here.
    EXPECT_THAT(buildVersion1Macros(program, kFragmentStage),
                EndsWith("#define END_FP_MAIN }\n"
                         "void main(){ditherTranslucent(SVAL(opacityMultiplier));/*output*/}\n"));
    // The flag is set on shader after program was built from it. The expectation below can hold
    // only if program refers to this object, so shader has to outlive program and must not be
    // replaced by a temporary.
    shader.customShadowPass = true;
    program.pass = ShaderPass::Shadow;
    EXPECT_THAT(buildVersion1Macros(program, kFragmentStage), EndsWith("#define END_FP_MAIN }\n"));
}

// Each line of the transform writes a varying, which exists only when the shader outputs it: the
// normal needs a normal in and out, the tangent frame also a tangent in and out and a binormal.
TEST(GlslText, TheTransformWritesOnlyTheVaryingsThatTheShaderHas)
{
    const std::string normal =
        "VOUT_VALUE(normal) = normalize( vec4( VIN_VALUE(normal), 0.0 ) * localToWorld );\n";
    // Built on top of the normal's line because the binormal is the cross product of the normal
    // and the tangent that were written just before it; in another order it would read varyings
    // not yet set.
    const std::string frame = normal +
                              "VOUT_VALUE(tangent) = vec4(normalize(vec4(VIN_VALUE(tangent).xyz, "
                              "0.0) * localToWorld), VIN_VALUE(tangent).w);\n"
                              "VOUT_VALUE(binormal) = cross(VOUT_VALUE(normal), "
                              "VOUT_VALUE(tangent).xyz);\n";
    // One combination of vertex inputs and outputs, with the lines that the transform must contain
    // after the position.
    struct Case {
        VertexInputUsage in;
        VaryingUsage out;
        std::string lines;
    };
    // From the complete frame, each later row drops one thing: the binormal output, the tangent
    // output, the tangent input and last the normal output. Tangent and binormal appear together
    // or not at all, and without the normal output neither is written, although both are outputs.
    const Case kCases[] = {
        {{.normal = true, .tangent = true},
         {.normal = true, .tangent = true, .binormal = true},
         frame},
        {{.normal = true, .tangent = true}, {.normal = true, .tangent = true}, normal},
        {{.normal = true, .tangent = true}, {.normal = true, .binormal = true}, normal},
        {{.normal = true}, {.normal = true, .tangent = true, .binormal = true}, normal},
        {{.normal = true, .tangent = true}, {.tangent = true, .binormal = true}, ""},
    };
    for (const Case& row : kCases) {
        ShaderDesc shader = {.version = 1};
        shader.info.vertexInputs = row.in;
        shader.info.vertexOutputs = row.out;
        const ProgramSource program = {shader, OutputKind::Custom, 0, ShaderPass::Main, ""};
        // The text is enclosed by the end of the position line and the closing brace, so
        // additional lines fail the test too. Without the brace, a row that expects just the
        // normal would also accept the full frame.
        EXPECT_THAT(buildVersion1Macros(program, kVertexStage),
                    HasSubstr("localToWorld ,1.0 );\n" + row.lines + "}\n"))
            << "case " << &row - kCases;
    }
}

// The whole vertex stage of a skinned version-2 shader, as GLSL 4.30.
TEST(GlslText, Glsl430VertexStageIsAssembledInOrder)
{
    using enum UniformType;
    // Version 2 has its includes stripped, and the unfinished last line must gain a line feed. The
    // custom outline flag matters because the program below compiles the outline pass.
    ShaderDesc shader = {
        .text = "#include \"v2_util.cgh\"\nBEGIN_VP_MAIN TRANSFORM; END_VP_MAIN",
        .type = ShaderType::UI,
        .version = 2,
        .customOutlinePass = true,
    };
    // The texture becomes a sampler and stays out of UserStruct, which holds gloss and three
    // padding floats.
    shader.info.uniforms = {{Texture, "albedo"}, {Float, "gloss"}};
    shader.info.vertexInputs = {.normal = true, .uv0 = true};
    shader.info.vertexOutputs = {.normal = true, .texCoord0 = true};
    // The extra defines land after the variant and shader type defines but before the one that
    // names the pass.
    const ProgramSource program = {shader, OutputKind::Color, kVariantSkinning | kVariantMorph,
                                   ShaderPass::Outline, "#define EXTRA 1\n"};

    // To follow a position: TRANSFORM writes vfio_position, a plain global and not an output,
    // END_VP_MAIN copies it to vout, and main assigns result.position to gl_Position. The skin
    // matrix is computed before usermain is called, since the transform inside usermain depends on
    // it. In GLSL 4.30 the blocks are std430 buffers with a binding, and the array size macros are
    // empty because the arrays are unsized.
    const std::string expected =
        "#version 430\n#define FLAG_GLSL\n#define _WINDOWS\n#define _GLSL\n#define _VERSION_2\n"
        "#define _USE_SKINNING\n#define _USE_MORPH\n#define _SHADERTYPE_UI\n#define EXTRA 1\n"
        "#define _OUTLINE_PASS_COMPILE\n#define _USE_CUSTOM_OUTLINE_PASS\n\n#define FLAG_VP\n"
        "uniform sampler2D albedo;\n"
        "struct UserStruct{\nfloat gloss;\nfloat _padding0_;\nfloat _padding1_;\n"
        "float _padding2_;\n};\n"
        "layout(std430)buffer USERMATERIAL{UserStruct _usrmtl[];};\n"
        "layout(location = 0) in vec3 vin_position;\nlayout(location = 1) in vec3 vin_normal;\n"
        "layout(location = 3) in vec2 vin_uv0;\n"
        "layout(location = 6) in ivec4 vin_skinindices;\n"
        "layout(location = 7) in vec4 vin_skinweights;\n"
        "#define VIN_VALUE2(name) vin_##name\n"
        "flat out int vfio_instanceID;\nvec4 vfio_position;\n"
        "#define VOUT_VALUE2(name) vfio_##name\n"
        "out vec3 VOUT_VALUE2(normal);\nout vec4 VOUT_VALUE2(texCoord0);\n"
        "#define _USE_NORMAL\n"
        "struct VertexInStruct{\nvec3 position;\nvec3 normal;\nvec2 uv0;\n};\n"
        "void copyToStruct(out VertexInStruct str){\nstr.position = VIN_VALUE2(position);\n"
        "str.normal = VIN_VALUE2(normal);\nstr.uv0 = VIN_VALUE2(uv0);\n}\n\n"
        "struct VertexOutStruct{\nvec4 position;\nvec3 normal;\nvec4 texCoord0;\n};\n"
        "void copyToOutput(VertexOutStruct str){\nVOUT_VALUE2(normal) = str.normal;\n"
        "VOUT_VALUE2(texCoord0) = str.texCoord0;\n}\n\n"
        "layout(location=0) out vec4 outOutlineColor;\n\n" +
        header("v2_common.cgh") +
        "#define SYSTEMCOMMONBLOCKINDEX 0\n#define BONELISTBLOCKINDEX 1\n"
        "#define USERMATERIALBLOCKINDEX 2\n#define SYSTEMMATERIALBLOCKINDEX 3\n"
        "#define LOCALLIGHTLISTBLOCKINDEX 4\n#define MORPHWEIGHTLISTBLOCKINDEX 5\n"
        "#define INSTANCINGINFOBLOCKINDEX 6\n#define VPHINTBLOCKINDEX 7\n"
        "#define BUFFERBLOCK_0(name, index)\tlayout(std430, binding = index) buffer name\n"
        "#define BUFFERBLOCK(name, index, type, valuename, size)\tlayout(std430, binding = index) "
        "buffer name{ type valuename[];};\n"
        "#define BONE_BLOCK_ARRAYSIZE\n#define MORPH_WEIGHT_BLOCK_ARRAYSIZE\n"
        "#define LOCAL_LIGHT_BLOCK_ARRAYSIZE\n#define SYSTEM_MATERIAL_BLOCK_ARRAYSIZE\n"
        "#define INSTANCING_INFO_BLOCK_ARRAYSIZE\n\n" +
        header("uniform.cgh") + header("v2_vpcommon.cgh") + header("v2_util.cgh") + "\n" +
        buildDeclMacros() +
        "#define BEGIN_VP_MAIN VertexOutStruct usermain(VertexInStruct vin){VertexOutStruct vout;\n"
        "#define END_VP_MAIN \\\nvout.position = vfio_position;\\\n"
        "vout.normal = vfio_normal;\\\nvout.texCoord0 = vfio_texCoord0;\\\nreturn vout; }\n"
        "#define VIN_VALUE(name) vin_##name\n#define VOUT_VALUE(name) vfio_##name\n"
        "#define INSTANCEID gl_InstanceID\n#define VERTEXID gl_VertexID\n"
        "#define getMorphOffset(iid,vid) calcMorphedPosition(vec3(0,0,0))\n"
        "#define vpUtilGetLocalToWorldTransformMatrix getLocalToWorldMatrix\n"
        "#define vpUtilCalcOutlineVertex(p,n) calcScreenPosition(calcOutlineVertex(p,n))\n"
        "void vpUtilTransform3DToProjection(vec3 pos, mat3x4 localToWorld){\n"
        "VOUT_VALUE(position) =  worldToProj * vec4( vec4(pos,1) * localToWorld ,1.0 );\n"
        "VOUT_VALUE(normal) = normalize( vec4( VIN_VALUE(normal), 0.0 ) * localToWorld );\n}\n"
        "void vpUtilTransform3DToProjection(mat3x4 m){vpUtilTransform3DToProjection("
        "calcMorphedPosition(VIN_VALUE(position)), getLocalToWorldMatrix());}\n"
        "#define TRANSFORM2D VOUT_VALUE(position) = calc2DScreenPosition(VIN_VALUE(position))\n"
        "#define TRANSFORM vpUtilTransform3DToProjection(vpUtilGetLocalToWorldTransformMatrix())\n"
        "\n"
        "BEGIN_VP_MAIN TRANSFORM; END_VP_MAIN\n"
        "\n\nvoid main(){\ninternalVID = gl_VertexID;\ninternalIID = gl_InstanceID;\n"
        "VertexInStruct vin;\ncopyToStruct(vin);\n"
        "vpInternalCalcSkinnedLocalToWorldTransformMatrix(VIN_VALUE2(skinindices),"
        "VIN_VALUE2(skinweights));\n"
        "VertexOutStruct result = usermain(vin);\ncopyToOutput(result);\n"
        "VOUT_VALUE2(instanceID) = gl_InstanceID;\ngl_Position = result.position;\n}\n\n";
    EXPECT_EQ(assembleStageSource(GlslVersion::Glsl430, program, kVertexStage, 0), expected);
}

// The whole fragment stage of a physically based decal with its own outputs, as GLSL 3.30.
TEST(GlslText, Glsl330FragmentStageIsAssembledInOrder)
{
    // Version 3 keeps its text whole, include line and all, and gets none of the BEGIN and END
    // macros that version 2 receives. The type 3 adds no _SHADERTYPE_ line to the expected text.
    ShaderDesc shader = {
        .text = "#include \"kept.cgh\"\nvoid body();\n",
        .type = ShaderType(3),
        .version = 3,
        .applyFogInPbr = true,
        .hasGeometryStage = true,
    };
    // A texture as the sole uniform: the expected text has the sampler but neither UserStruct nor
    // a USERMATERIAL block.
    shader.info.uniforms = {{UniformType::Texture, "onlyATexture", SamplerKind::Cube}};
    shader.info.geometryOutputs = {.color = true};
    shader.info.vertexOutputs = {.color = true};
    const ProgramSource program = {shader, OutputKind::Decal, kVariantSkinning | kVariantDither,
                                   ShaderPass::Main, ""};

    // GLSL 3.30 has neither std430 buffers nor binding qualifiers, so the blocks are std140
    // uniforms, the index is dropped and the arrays need fixed sizes. In main, dithering comes
    // before the user's function and lighting after it. The normal is stored as n*0.5+0.5, which
    // moves -1, 0 and 1 to 0, 0.5 and 1.
    const std::string expected =
        "#version 330\n#define FLAG_GLSL\n#define _WINDOWS\n#define _GLSL\n"
        "#extension GL_ARB_separate_shader_objects : enable\n#define _VERSION_3\n"
        "#define _USE_SKINNING\n#define _USE_DITHER_TRANSLUCENT\n#define FLAG_DECAL\n"
        "#define _MAIN_PASS_COMPILE\n\n#define _APPLY_FOG_IN_PBR\n#define FLAG_FP\n"
        "uniform samplerCube onlyATexture;\n"
        "#define FIN_VALUE2(name) gfio_##name\nin vec4 gfio_color;\nflat in int gfio_instanceID;\n"
        "struct FragmentInStruct{\nvec4 position;\nbool isFrontFacing;\nvec4 color;\n};\n"
        "void copyToStruct(out FragmentInStruct str){\nstr.position = gl_FragCoord;\n"
        "str.isFrontFacing = gl_FrontFacing;\nstr.color = FIN_VALUE2(color);\n}\n\n"
        "layout(location=0) out vec4 outBaseColor;\nlayout(location=1) out vec4 outNormal;\n"
        "layout(location=2) out vec4 outSSS;\n\n" +
        header("v2_common.cgh") +
        "#define BUFFERBLOCK_0(name, index)\tlayout(std140) uniform name\n"
        "#define BUFFERBLOCK(name, index, type, valuename, size) layout(std140) uniform name{ "
        "type valuename[size];};\n"
        "#define BONE_BLOCK_ARRAYSIZE 1365\n#define MORPH_WEIGHT_BLOCK_ARRAYSIZE 1\n"
        "#define LOCAL_LIGHT_BLOCK_ARRAYSIZE 256\n#define SYSTEM_MATERIAL_BLOCK_ARRAYSIZE 1\n"
        "#define INSTANCING_INFO_BLOCK_ARRAYSIZE 1\n\n" +
        header("uniform.cgh") + header("v2_fpcommon.cgh") + header("v2_util.cgh") + "\n" +
        "#include \"kept.cgh\"\nvoid body();\n"
        "\nvoid main(){\ninternalIID = FIN_VALUE2(instanceID);\n"
        "ditherTranslucent(gl_FragCoord.xyz, SVAL(opacityMultiplier));\n"
        "FragmentInStruct str;\ncopyToStruct(str);\n"
        "PBRMaterialResult result = usermain(str);\n"
        "PBRLightingResult lResult = PbrSSSWithWorldPosition(result.baseColor, result.normal, "
        "result.emissiveColor, result.roughness, result.metallic, result.specular, "
        "result.opacity, result.sssColor, result.worldPosition, gl_FrontFacing);\n"
        "outBaseColor = vec4(lResult.color,result.opacity);\n"
        "outNormal = vec4(result.normal*0.5+0.5,result.opacity);\n"
        "outSSS = vec4(lResult.sss.xyz,lResult.sss.w*result.opacity);\n}\n";
    EXPECT_EQ(assembleStageSource(GlslVersion::Glsl330, program, kFragmentStage, 65536), expected);
}

// All three variants of a version-0 shader, as GLSL 3.30: the defines in their order, the blocks
// sized for skins and morphs, the user's text whole and the skinned main.
TEST(GlslText, Glsl330SkinnedDitheredMorphedVertexStageIsAssembledInOrder)
{
    // Version 0 also keeps its own include, and its text follows the headers directly, without
    // macros in between. The type is left at its default, which shows up as _SHADERTYPE_SURFACE.
    ShaderDesc shader = {.text = "#include \"own.cgh\"\nvoid own();\n", .version = 0};
    const ProgramSource program = {shader, OutputKind::Color,
                                   kVariantSkinning | kVariantDither | kVariantMorph,
                                   ShaderPass::Main, "#define OWN\n"};

    // The morph variant raises the morph weight array to 256, where the fragment test above,
    // without it, has 1. The skinning call has a space after its comma here and none in the 4.30
    // text, so the two expectations cannot share that line.
    const std::string expected =
        "#version 330\n#define FLAG_GLSL\n#define _WINDOWS\n#define _GLSL\n"
        "#extension GL_ARB_separate_shader_objects : enable\n#define _VERSION_0\n"
        "#define _USE_SKINNING\n#define _USE_DITHER_TRANSLUCENT\n#define _USE_MORPH\n"
        "#define _SHADERTYPE_SURFACE\n#define OWN\n#define _MAIN_PASS_COMPILE\n\n#define FLAG_VP\n"
        "layout(location = 0) in vec3 vin_position;\n"
        "layout(location = 6) in ivec4 vin_skinindices;\n"
        "layout(location = 7) in vec4 vin_skinweights;\n"
        "#define VIN_VALUE2(name) vin_##name\n"
        "flat out int vfio_instanceID;\nvec4 vfio_position;\n"
        "#define VOUT_VALUE2(name) vfio_##name\n"
        "struct VertexInStruct{\nvec3 position;\n};\n"
        "void copyToStruct(out VertexInStruct str){\nstr.position = VIN_VALUE2(position);\n}\n\n"
        "struct VertexOutStruct{\nvec4 position;\n};\n"
        "void copyToOutput(VertexOutStruct str){\n}\n\n" +
        header("v2_common.cgh") +
        "#define BUFFERBLOCK_0(name, index)\tlayout(std140) uniform name\n"
        "#define BUFFERBLOCK(name, index, type, valuename, size) layout(std140) uniform name{ "
        "type valuename[size];};\n"
        "#define BONE_BLOCK_ARRAYSIZE 1365\n#define MORPH_WEIGHT_BLOCK_ARRAYSIZE 256\n"
        "#define LOCAL_LIGHT_BLOCK_ARRAYSIZE 256\n#define SYSTEM_MATERIAL_BLOCK_ARRAYSIZE 1\n"
        "#define INSTANCING_INFO_BLOCK_ARRAYSIZE 1\n\n" +
        header("uniform.cgh") + header("v2_vpcommon.cgh") + header("v2_util.cgh") + "\n" +
        "#include \"own.cgh\"\nvoid own();\n"
        "\n\nvoid main(){\ninternalVID = gl_VertexID;\ninternalIID = gl_InstanceID;\n"
        "VertexInStruct vin;\ncopyToStruct(vin);\n"
        "vpInternalCalcSkinnedLocalToWorldTransformMatrix(VIN_VALUE2(skinindices), "
        "VIN_VALUE2(skinweights));\n"
        "VertexOutStruct result = usermain(vin);\ncopyToOutput(result);\n"
        "VOUT_VALUE2(instanceID) = gl_InstanceID;\ngl_Position = result.position;\n}\n\n";
    EXPECT_EQ(assembleStageSource(GlslVersion::Glsl330, program, kVertexStage, 65536), expected);
}

// The geometry stage passes the vertex stage's varyings on under the fragment stage's names, and
// its own after them, each set with its instance id.
TEST(GlslText, TheGeometryStageDeclaresBothSetsOfOutputsWhole)
{
    // Turns on six varyings at once to fix their order: normal, tangent, binormal, the two texture
    // coordinates, then color.
    ShaderInfo info;
    info.vertexOutputs = {.normal = true,
                          .tangent = true,
                          .binormal = true,
                          .texCoord0 = true,
                          .texCoord1 = true,
                          .color = true};
    info.geometryOutputs = {.tangent = true, .texCoord1 = true};
    EXPECT_EQ(buildStageInterface(info, kGeometryStage, ShaderPass::Main, 0, true),
              "out vec3 vfio_normal;\nout vec4 vfio_tangent;\nout vec3 vfio_binormal;\n"
              "out vec4 vfio_texCoord0;\nout vec4 vfio_texCoord1;\nout vec4 vfio_color;\n"
              "flat out int vfio_instanceID;\n"
              "out vec4 gfio_tangent;\nout vec4 gfio_texCoord1;\nflat out int gfio_instanceID;\n");
    // Even an empty ShaderInfo gets a normal in the outline pass, and it has to appear in both
    // sets.
    EXPECT_EQ(buildStageInterface(ShaderInfo{}, kGeometryStage, ShaderPass::Outline, 0, true),
              "out vec3 vfio_normal;\nflat out int vfio_instanceID;\n"
              "out vec3 gfio_normal;\nflat out int gfio_instanceID;\n");
}

// One row of the main function test, giving the pass, the output kind and the end of main that
// they lead to.
struct FragmentMainCase {
    ShaderPass pass;
    OutputKind kind;
    const char* body; // What the main does after it has filled the structure.
};

TEST(GlslText, TheFragmentMainWritesTheOutputsOfThePass)
{
    ShaderDesc shader = {.version = 2};
    shader.info.customOutputs = {{"vec4", "a", "0"}};
    // In the main pass the kind selects how the result is stored. In the other passes the kinds
    // are mixed at will, since they must have no effect; the shadow pass still calls usermain but
    // stores nothing.
    const FragmentMainCase cases[] = {
        {ShaderPass::Main, OutputKind::Color, "vec4 result = usermain(str);\noutColor = result;\n"},
        {ShaderPass::Main, OutputKind::LastColor,
         "vec4 result = usermain(str);\noutColor = result;\n"},
        {ShaderPass::Main, OutputKind::Custom,
         "FragmentOutStruct userOut = usermain(str);\nfout_a = userOut.a;\n"},
        {ShaderPass::Shadow, OutputKind::Pbr, "usermain(str);\n"},
        {ShaderPass::Outline, OutputKind::Pbr, "outOutlineColor = usermain(str);\n"},
        {ShaderPass::Pickup, OutputKind::Color,
         "usermain(str);\noutPickupValue = fpGetPickupColor();\n"},
        {ShaderPass::HiddenArea, OutputKind::Custom,
         "usermain(str);\noutHiddenColor = SCNVAL(hiddenAreaColor);\n"},
    };
    for (const FragmentMainCase& row : cases) {
        const ProgramSource program = {shader, row.kind, 0, row.pass, ""};
        // Matching from the filling of the structure to the closing brace leaves no room for
        // additional statements. The std::string is needed because two character pointers cannot
        // be added.
        EXPECT_THAT(
            assembleStageSource(GlslVersion::Glsl430, program, kFragmentStage, 0),
            EndsWith(std::string("FragmentInStruct str;\ncopyToStruct(str);\n") + row.body + "}\n"))
            << "pass " << int(row.pass) << ", output kind " << int(row.kind);
    }
}

// A shader that implements one pass itself is told so in that pass alone: with one flag set at a
// time, a flag read for the wrong pass shows. Version 1 then also gets no stand-in fragment main.
TEST(GlslText, EachCustomPassFlagReachesItsOwnPassOnly)
{
    struct Pass {
        ShaderPass pass;
        // A pointer to the member, so that the loops can set one flag of a fresh ShaderDesc and
        // compare flags by identity.
        bool ShaderDesc::*flag;
        const char* define;
    };
    const Pass kPasses[] = {
        {ShaderPass::Shadow, &ShaderDesc::customShadowPass, "#define _USE_CUSTOM_SHADOW_PASS\n"},
        {ShaderPass::Outline, &ShaderDesc::customOutlinePass, "#define _USE_CUSTOM_OUTLINE_PASS\n"},
        {ShaderPass::Pickup, &ShaderDesc::customPickupPass, "#define _USE_CUSTOM_PICKUP_PASS\n"},
        {ShaderPass::HiddenArea, &ShaderDesc::customHiddenAreaPass,
         "#define _USE_CUSTOM_HIDDEN_AREA_PASS\n"},
    };
    // Covers each flag with both versions and all five passes, the main pass included, where none
    // of the four defines may appear.
    for (const Pass& flagged : kPasses) {
        for (const int version : {1, 2}) {
            ShaderDesc shader = {.version = version};
            // The member access binds tighter than the .* operator, so this sets the flag that
            // flagged.flag points to and needs no parentheses.
            shader.*flagged.flag = true;
            for (const ShaderPass pass : {ShaderPass::Main, ShaderPass::Shadow, ShaderPass::Outline,
                                          ShaderPass::Pickup, ShaderPass::HiddenArea}) {
                const ProgramSource program = {shader, OutputKind::Color, 0, pass, ""};
                // The vertex stage is built as GLSL 3.30 and the fragment stage as 4.30, so both
                // versions of the language are covered without another loop.
                const std::string vertex =
                    assembleStageSource(GlslVersion::Glsl330, program, kVertexStage, 0);
                const std::string fragment =
                    assembleStageSource(GlslVersion::Glsl430, program, kFragmentStage, 0);
                for (const Pass& other : kPasses) {
                    // Expected only when the define belongs to the pass being compiled and its
                    // flag is the one set. With the shadow flag set, the shadow pass has the
                    // shadow define, and the outline pass has none, not even its own.
                    const bool expected = other.pass == pass && other.flag == flagged.flag;
                    EXPECT_EQ(vertex.find(other.define) != std::string::npos, expected)
                        << other.define << "in the vertex stage of pass " << int(pass)
                        << ", version " << version << ", flag of pass " << int(flagged.pass);
                    EXPECT_EQ(fragment.find(other.define) != std::string::npos, expected)
                        << other.define << "in the fragment stage of pass " << int(pass)
                        << ", version " << version << ", flag of pass " << int(flagged.pass);
                }
                if (version == 1 && pass != ShaderPass::Main) {
                    EXPECT_EQ(fragment.find("void main(){ditherTranslucent") == std::string::npos,
                              pass == flagged.pass)
                        << "stand-in main of pass " << int(pass) << ", flag of pass "
                        << int(flagged.pass);
                }
            }
        }
    }
}

TEST(GlslText, AnUnknownPassCompilesAsTheMainPassWithTheShadersOwnOutputs)
{
    ShaderDesc shader = {.version = 2};
    shader.info.customOutputs = {{"vec4", "a", "0"}, {"vec2", "b", "1"}};
    // The pass 7 has no name, and the kind is Color, so the custom outputs at the end of the text
    // show that an unknown pass ignores the kind.
    const ProgramSource program = {shader, OutputKind::Color, 0, ShaderPass(7), ""};
    const std::string text = assembleStageSource(GlslVersion::Glsl330, program, kFragmentStage, 0);
    EXPECT_THAT(text, HasSubstr("#define _MAIN_PASS_COMPILE\n"));
    // No skinning variant is set, so the bone array has a single element, against 1365 in the
    // skinned tests.
    EXPECT_THAT(text, HasSubstr("#define BONE_BLOCK_ARRAYSIZE 1\n"));
    EXPECT_THAT(text, EndsWith("FragmentOutStruct userOut = usermain(str);\n"
                               "fout_a = userOut.a;\nfout_b = userOut.b;\n}\n"));
}

} // namespace
} // namespace vornTest
