/*
 * Puts together the complete GLSL text of one stage of one shader variant. assembleStageSource
 * lays down the version line, defines, generated declarations, shared headers, macros for older
 * shaders, the shader's own text and finally a generated main. A dialect row supplies what differs
 * between GLSL 4.30 and 3.30, mainly how blocks are declared. The order matters, since a name can
 * be used only after it is defined. The generated mains call usermain, which the shader's text
 * provides directly or through macros.
 */
#include "GlslSource.h"

#include "GlslDeclarations.h"
#include "GlslMacros.h"

#include <vornCore/ShaderBlocks.h>
#include <vornCore/Text.h>

#include <cstdio>
#include <limits>

namespace vornGfx {
namespace {

// All that tells the two kinds of GLSL apart. The 4.30 text binds its storage blocks in the
// shader; the 3.30 text sizes its uniform blocks, which cannot be open-ended.
struct GlslDialect {
    std::string_view versionLine;
    std::string_view extensionLine; // The outputs of every stage have explicit locations.
    std::string_view userMaterialBlock;
    // Empty for 3.30, where a block cannot state its binding in the text and the macros ignore the
    // index they are given.
    std::string_view blockIndexDefines;
    std::string_view blockMacros;
    // False when the sizes are defined as nothing, so that an array written as
    // name[BONE_BLOCK_ARRAYSIZE] becomes open-ended; true when appendBlockSection has to define
    // numbers.
    bool sizesBlockArrays;
    std::string_view skinnedTransform;
};

// In the order of GlslVersion.
constexpr GlslDialect kDialects[] = {
    {
        .versionLine = "#version 430\n",
        .extensionLine = "",
        .userMaterialBlock = "layout(std430)buffer USERMATERIAL{UserStruct _usrmtl[];};\n",
        .blockIndexDefines = "#define SYSTEMCOMMONBLOCKINDEX 0\n"
                             "#define BONELISTBLOCKINDEX 1\n"
                             "#define USERMATERIALBLOCKINDEX 2\n"
                             "#define SYSTEMMATERIALBLOCKINDEX 3\n"
                             "#define LOCALLIGHTLISTBLOCKINDEX 4\n"
                             "#define MORPHWEIGHTLISTBLOCKINDEX 5\n"
                             "#define INSTANCINGINFOBLOCKINDEX 6\n"
                             "#define VPHINTBLOCKINDEX 7\n",
        .blockMacros = "#define BUFFERBLOCK_0(name, index)\tlayout(std430, binding = index) buffer "
                       "name\n"
                       "#define BUFFERBLOCK(name, index, type, valuename, size)\tlayout(std430, "
                       "binding = index) buffer name{ type valuename[];};\n"
                       "#define BONE_BLOCK_ARRAYSIZE\n"
                       "#define MORPH_WEIGHT_BLOCK_ARRAYSIZE\n"
                       "#define LOCAL_LIGHT_BLOCK_ARRAYSIZE\n"
                       "#define SYSTEM_MATERIAL_BLOCK_ARRAYSIZE\n"
                       "#define INSTANCING_INFO_BLOCK_ARRAYSIZE\n",
        .sizesBlockArrays = false,
        .skinnedTransform = "vpInternalCalcSkinnedLocalToWorldTransformMatrix(VIN_VALUE2("
                            "skinindices),VIN_VALUE2(skinweights));\n",
    },
    {
        .versionLine = "#version 330\n",
        .extensionLine = "#extension GL_ARB_separate_shader_objects : enable\n",
        .userMaterialBlock = "layout(std140) uniform USERMATERIAL { UserStruct _usrmtl[8]; }; \n",
        .blockIndexDefines = "",
        .blockMacros = "#define BUFFERBLOCK_0(name, index)\tlayout(std140) uniform name\n"
                       "#define BUFFERBLOCK(name, index, type, valuename, size) layout(std140) "
                       "uniform name{ type valuename[size];};\n",
        .sizesBlockArrays = true,
        .skinnedTransform = "vpInternalCalcSkinnedLocalToWorldTransformMatrix(VIN_VALUE2("
                            "skinindices), VIN_VALUE2(skinweights));\n",
    },
};

constexpr std::string_view kVersionDefines[] = {"#define _VERSION_0\n", "#define _VERSION_1\n",
                                                "#define _VERSION_2\n", "#define _VERSION_3\n"};
constexpr std::string_view kShaderTypeDefines[] = {
    "#define _SHADERTYPE_SURFACE\n", "#define _SHADERTYPE_SCREEN\n", "#define _SHADERTYPE_UI\n"};
constexpr std::string_view kStageHeaders[] = {"v2_vpcommon.cgh", "v2_gpcommon.cgh",
                                              "v2_fpcommon.cgh"};

// An empty text for a code outside the table.
template <size_t size, class Code>
std::string_view pick(const std::string_view (&table)[size], Code code)
{
    // A negative code becomes a large unsigned number and so is outside the table too.
    const auto index = static_cast<uint32_t>(code);
    return index < size ? table[index] : std::string_view();
}

struct PassDefines {
    std::string_view compile;
    std::string_view custom; // When the shader implements the pass itself.
};

// In the order of ShaderPass; any other pass compiles as the main one.
constexpr PassDefines kPassDefines[] = {
    {"#define _MAIN_PASS_COMPILE\n", ""},
    {"#define _SHADOW_PASS_COMPILE\n", "#define _USE_CUSTOM_SHADOW_PASS\n"},
    {"#define _OUTLINE_PASS_COMPILE\n", "#define _USE_CUSTOM_OUTLINE_PASS\n"},
    {"#define _PICKUP_PASS_COMPILE\n", "#define _USE_CUSTOM_PICKUP_PASS\n"},
    {"#define _HIDDEN_AREA_PASS_COMPILE\n", "#define _USE_CUSTOM_HIDDEN_AREA_PASS\n"},
};

void appendPassDefines(std::string& text, const ShaderDesc& shader, ShaderPass pass)
{
    const auto index = static_cast<uint32_t>(pass);
    // A value past the table takes the main pass's row instead of an empty one, so some pass
    // define is always present.
    const PassDefines& defines = kPassDefines[index < std::size(kPassDefines) ? index : 0];
    text += defines.compile;
    if (hasCustomPass(shader, pass))
        text += defines.custom;
}

void appendArraySize(std::string& text, std::string_view name, int value)
{
    char digits[64];
    std::snprintf(digits, sizeof(digits), "%d\n", value);
    text.append("#define ").append(name).append(" ").append(digits);
}

void appendBlockSection(std::string& text, const GlslDialect& dialect, const ProgramSource& program,
                        int32_t maxUniformBlockSize)
{
    text += dialect.blockIndexDefines;
    text += dialect.blockMacros;
    if (!dialect.sizesBlockArrays)
        return;

    // The size of one array entry. Dividing the block limit by it rounds down, so the array never
    // outgrows the limit: with entries of 48 bytes, a limit of 16384 would give 341.
    constexpr int kJointEntrySize = sizeof(vornMath::Matrix34);
    constexpr int kMorphWeightCount = 256;
    // Without the variant's flag the size is 1 and not 0, because GLSL has no array of size zero
    // and the name still needs a value.
    appendArraySize(text, "BONE_BLOCK_ARRAYSIZE",
                    program.variantFlags & kVariantSkinning ? maxUniformBlockSize / kJointEntrySize
                                                            : 1);
    appendArraySize(text, "MORPH_WEIGHT_BLOCK_ARRAYSIZE",
                    program.variantFlags & kVariantMorph ? kMorphWeightCount : 1);
    text += "#define LOCAL_LIGHT_BLOCK_ARRAYSIZE 256\n"
            "#define SYSTEM_MATERIAL_BLOCK_ARRAYSIZE 1\n"
            "#define INSTANCING_INFO_BLOCK_ARRAYSIZE 1\n";
}

void appendVertexMain(std::string& text, const GlslDialect& dialect, const ProgramSource& program)
{
    text += "\n\nvoid main(){\n"
            "internalVID = gl_VertexID;\n"
            "internalIID = gl_InstanceID;\n"
            "VertexInStruct vin;\n"
            "copyToStruct(vin);\n";
    // Comes before usermain, because the shader's TRANSFORM macro asks getLocalToWorldMatrix for
    // the matrix.
    text += program.variantFlags & kVariantSkinning
                ? dialect.skinnedTransform
                : "vpInternalCalcStaticLocalToWorldTransformMatrix();\n";
    text += "VertexOutStruct result = usermain(vin);\n"
            "copyToOutput(result);\n"
            "VOUT_VALUE2(instanceID) = gl_InstanceID;\n";
    // With a geometry stage, the rasteriser takes gl_Position from that stage, so the vertex stage
    // does not set it here.
    if (!program.shader.hasGeometryStage)
        text += "gl_Position = result.position;\n";
    text += "}\n\n";
}

void appendCustomOutputCopies(std::string& text, const ShaderInfo& info)
{
    // Needs FragmentOutStruct and the fout_ variables from buildFragmentOutputs. An output named
    // mask gives "fout_mask = userOut.mask;".
    text += "FragmentOutStruct userOut = usermain(str);\n";
    for (const CustomOutput& output : info.customOutputs)
        text.append("fout_")
            .append(output.name)
            .append(" = userOut.")
            .append(output.name)
            .append(";\n");
}

// The cases mirror buildFragmentOutputs and getVersion2FragmentOpening, so a change to one has to
// be made in all three. A version 3 shader gets no macros and has to define usermain itself, with
// the return type that its pass expects here.
void appendFragmentMain(std::string& text, const ProgramSource& program)
{
    text += "\n"
            "void main(){\n"
            "internalIID = FIN_VALUE2(instanceID);\n"
            "ditherTranslucent(gl_FragCoord.xyz, SVAL(opacityMultiplier));\n"
            "FragmentInStruct str;\n"
            "copyToStruct(str);\n";
    switch (program.pass) {
    case ShaderPass::Main:
        switch (getMainPassOutput(program.outputKind)) {
        case MainPassOutput::Pbr:
            // The normal is packed from the range -1 to 1 into 0 to 1: a component of -1 is stored
            // as 0, and 0 as 0.5. The opacity is the alpha of the first two outputs and scales
            // that of the third.
            text += "PBRMaterialResult result = usermain(str);\n"
                    "PBRLightingResult lResult = PbrSSSWithWorldPosition(result.baseColor, "
                    "result.normal, result.emissiveColor, result.roughness, result.metallic, "
                    "result.specular, result.opacity, result.sssColor, result.worldPosition, "
                    "gl_FrontFacing);\n"
                    "outBaseColor = vec4(lResult.color,result.opacity);\n"
                    "outNormal = vec4(result.normal*0.5+0.5,result.opacity);\n"
                    "outSSS = vec4(lResult.sss.xyz,lResult.sss.w*result.opacity);\n";
            break;
        case MainPassOutput::Color:
            text += "vec4 result = usermain(str);\n"
                    "outColor = result;\n";
            break;
        case MainPassOutput::Custom:
            appendCustomOutputCopies(text, program.shader.info);
            break;
        }
        break;
    case ShaderPass::Shadow:
        // Nothing is returned, but the call still matters: a discard in the shader's body keeps
        // the fragment out of the depth buffer.
        text += "usermain(str);\n";
        break;
    case ShaderPass::Outline:
        text += "outOutlineColor = usermain(str);\n";
        break;
    case ShaderPass::Pickup:
        text += "usermain(str);\n"
                "outPickupValue = fpGetPickupColor();\n";
        break;
    case ShaderPass::HiddenArea:
        text += "usermain(str);\n"
                "outHiddenColor = SCNVAL(hiddenAreaColor);\n";
        break;
    default:
        appendCustomOutputCopies(text, program.shader.info);
        break;
    }
    text += "}\n";
}

} // namespace

std::string stripIncludes(std::string_view text)
{
    std::string result;
    vornBase::CharArrayRange rest(text);
    vornBase::CharArrayRange line;
    while (rest.readLine(line, std::numeric_limits<size_t>::max(), true)) {
        // Matches "#include" at the very start of a line; an indented one is kept. Dropped lines
        // leave no blank line behind, so later line numbers shift.
        if (!line.getString().starts_with("#include"))
            result.append(line.getString()) += '\n';
    }
    return result;
}

std::string assembleStageSource(GlslVersion version, const ProgramSource& program, int stage,
                                int32_t maxUniformBlockSize)
{
    // The version is the index, so it has to be one of the two rows in kDialects.
    const GlslDialect& dialect = kDialects[static_cast<int>(version)];
    const ShaderDesc& shader = program.shader;
    const ShaderInfo& info = shader.info;

    // GLSL wants #version before all else, and #extension before any text that is not a
    // preprocessor line; between the two, only defines are written.
    std::string text(dialect.versionLine);
    text += "#define FLAG_GLSL\n#define _WINDOWS\n#define _GLSL\n";
    text += dialect.extensionLine;
    text += pick(kVersionDefines, shader.version);
    if (program.variantFlags & kVariantSkinning)
        text += "#define _USE_SKINNING\n";
    if (program.variantFlags & kVariantDither)
        text += "#define _USE_DITHER_TRANSLUCENT\n";
    if (program.variantFlags & kVariantMorph)
        text += "#define _USE_MORPH\n";
    text += pick(kShaderTypeDefines, shader.type);
    if (program.outputKind == OutputKind::Decal)
        text += "#define FLAG_DECAL\n";
    // Comes before the headers and the shader's text, so that these defines can steer both.
    text += program.defineText;
    appendPassDefines(text, shader, program.pass);
    text += "\n";
    if (shader.applyFogInPbr)
        text += "#define _APPLY_FOG_IN_PBR\n";
    text += stage == kVertexStage     ? "#define FLAG_VP\n"
            : stage == kGeometryStage ? "#define FLAG_GP\n"
                                      : "#define FLAG_FP\n";

    text += buildSamplerDeclarations(info);
    // A shader without plain values gets neither the structure nor the block whose array is made
    // of it.
    if (const std::string userStruct = buildUserStruct(info); !userStruct.empty())
        text.append(userStruct).append(dialect.userMaterialBlock);
    text += buildStageInterface(info, stage, program.pass, program.variantFlags,
                                shader.hasGeometryStage);
    text += buildStageStructs(info, stage, program.pass);
    // The outputs go into every stage: the shared headers may name them anywhere.
    if (shader.version >= 2)
        text += buildFragmentOutputs(info, program.pass, program.outputKind);
    else if (shader.version == 1)
        text += buildVersion1Outputs();

    text += ShaderCompiler::getHeader("v2_common.cgh");
    // Placed here so that the block macros and sizes are in force for uniform.cgh and the headers
    // after it.
    appendBlockSection(text, dialect, program, maxUniformBlockSize);
    text += "\n";
    text += ShaderCompiler::getHeader("uniform.cgh");
    // Keeps a stage number outside the three from indexing past the table.
    if (stage >= kVertexStage && stage <= kFragmentStage)
        text += ShaderCompiler::getHeader(kStageHeaders[stage]);
    text += ShaderCompiler::getHeader("v2_util.cgh");
    text += "\n";

    if (shader.version == 2)
        text += buildVersion2Macros(program, stage);
    else if (shader.version == 1)
        text += buildVersion1Macros(program, stage);
    // The headers are already in the text, so the include lines of these older shaders are
    // dropped. Other versions go in unchanged.
    if (shader.version == 1 || shader.version == 2)
        text += stripIncludes(shader.text);
    else
        text += shader.text;

    // Added whatever the version, so a vertex stage needs a usermain in every shader.
    if (stage == kVertexStage)
        appendVertexMain(text, dialect, program);
    // Shaders of version 1 open main themselves through BEGIN_FP_MAIN or get the fallback, and a
    // second one would clash. A geometry stage gets no main here.
    if (stage == kFragmentStage && shader.version >= 2)
        appendFragmentMain(text, program);
    return text;
}

} // namespace vornGfx
