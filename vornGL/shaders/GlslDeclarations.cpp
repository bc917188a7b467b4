/*
 * Turns what reflection found in a shader into GLSL text: samplers, the user structure, stage
 * inputs and outputs, the structures handed to the shader's functions, and the fragment outputs.
 * Constant tables drive most of it and are walked in order, and nothing is kept between calls. The
 * pieces fit together by name: the copy functions from buildStageStructs use the VIN_VALUE2,
 * VOUT_VALUE2 and FIN_VALUE2 macros that buildStageInterface defines, so the interface text has to
 * come first in the source.
 */
#include "GlslDeclarations.h"

#include <array>

namespace vornGfx {
namespace {

// Indexed by the texture kind. The two empty entries are kinds without a sampler type here, which
// buildSamplerDeclarations passes over.
constexpr std::string_view kSamplerTypes[] = {
    "uniform sampler2D ",      "uniform sampler3D ", "uniform samplerCube ", {}, {},
    "uniform sampler2DArray ",
};

// A member of the user structure, by the std140 rules.
struct MemberType {
    std::string_view glsl;
    uint32_t alignment;
    uint32_t size;
};

// In the order of UniformType. Enumerations and triggers are plain integers to the shader.
constexpr MemberType kMemberTypes[] = {
    {"float ", 4, 4},  {"vec2 ", 8, 8},   {"vec3 ", 16, 12}, {"vec4 ", 16, 16}, {"vec3 ", 16, 12},
    {"vec4 ", 16, 16}, {"mat4 ", 16, 64}, {"int ", 4, 4},    {"ivec2 ", 8, 8},  {"ivec3 ", 16, 12},
    {"bool ", 4, 4},   {"bool ", 4, 4},   {"int ", 4, 4},    {"int ", 4, 4},
};
// One entry for each type before Texture. A texture therefore falls just outside the table,
// findEntry gives null for it, and buildUserStruct leaves it out of the structure.
static_assert(std::size(kMemberTypes) == size_t(UniformType::Texture));

// Null for a code outside the table. The cast turns a negative code into a large index, so one
// comparison covers both ends.
template <class Table, class Code>
auto findEntry(const Table& table, Code code) -> decltype(&table[0])
{
    const auto index = static_cast<uint32_t>(code);
    return index < std::size(table) ? &table[index] : nullptr;
}

// Three are enough: every member size is a multiple of 4, so at most 12 bytes are missing from a
// multiple of 16.
constexpr std::string_view kFillers[] = {"float _padding0_;\n", "float _padding1_;\n",
                                         "float _padding2_;\n"};

// A vertex attribute that the shader's reflection may ask for, in the order of declaration.
struct Attribute {
    std::string_view name;
    std::string_view type;
    char location;
    bool VertexInputUsage::*used;
};

// The locations are explicit, so the order of the rows does not affect which attribute is read.
// Locations 6 and 7 are taken by the skinning inputs.
constexpr Attribute kAttributes[] = {
    {"position", "vec3", '0', &VertexInputUsage::position},
    {"normal", "vec3", '1', &VertexInputUsage::normal},
    {"uv0", "vec2", '3', &VertexInputUsage::uv0},
    {"uv1", "vec2", '4', &VertexInputUsage::uv1},
    {"tangent", "vec4", '2', &VertexInputUsage::tangent},
    {"color", "vec4", '5', &VertexInputUsage::color},
};

struct Varying {
    std::string_view name;
    std::string_view type;
    bool VaryingUsage::*used;
};

constexpr Varying kVaryings[] = {
    {"normal", "vec3", &VaryingUsage::normal},
    {"tangent", "vec4", &VaryingUsage::tangent},
    {"binormal", "vec3", &VaryingUsage::binormal},
    {"texCoord0", "vec4", &VaryingUsage::texCoord0},
    {"texCoord1", "vec4", &VaryingUsage::texCoord1},
    {"color", "vec4", &VaryingUsage::color},
};

// The outline pass moves vertices along their normals, so it has the normal whatever the shader
// says.
bool isUsed(const VertexInputUsage& usage, const Attribute& attribute, ShaderPass pass)
{
    return usage.*attribute.used ||
           (attribute.used == &VertexInputUsage::normal && pass == ShaderPass::Outline);
}

// Both sides of a stage interface are declared through this test with the same pass, so the normal
// added for the outline pass appears as an output and as the matching input.
bool isUsed(const VaryingUsage& usage, const Varying& varying, ShaderPass pass)
{
    return usage.*varying.used ||
           (varying.used == &VaryingUsage::normal && pass == ShaderPass::Outline);
}

// Appends the pattern with each @ replaced by the name.
void appendWithName(std::string& text, std::string_view pattern, std::string_view name)
{
    for (const char c : pattern)
        c == '@' ? text.append(name) : text.append(1, c);
}

// For each varying that the usage has.
void appendVaryingCopies(std::string& text, const VaryingUsage& usage, ShaderPass pass,
                         std::string_view pattern)
{
    for (const Varying& varying : kVaryings)
        if (isUsed(usage, varying, pass))
            appendWithName(text, pattern, varying.name);
}

// The prefix and suffix enclose the name. "out ", "VOUT_VALUE2(" and ");\n" give "out vec3
// VOUT_VALUE2(normal);", which the GLSL preprocessor turns into the real name; an empty qualifier
// and prefix give a structure member, "vec3 normal;".
void appendVaryingDeclarations(std::string& text, const VaryingUsage& usage, ShaderPass pass,
                               std::string_view qualifier, std::string_view prefix,
                               std::string_view suffix = ";\n")
{
    for (const Varying& varying : kVaryings) {
        if (!isUsed(usage, varying, pass))
            continue;
        text.append(qualifier).append(varying.type).append(" ").append(prefix);
        text.append(varying.name).append(suffix);
    }
}

void appendVertexStageInterface(std::string& text, const ShaderInfo& info, ShaderPass pass,
                                uint32_t variantFlags, bool hasGeometryStage)
{
    const VertexInputUsage& in = info.vertexInputs;
    const VaryingUsage& out = info.vertexOutputs;
    for (const Attribute& attribute : kAttributes) {
        if (!isUsed(in, attribute, pass))
            continue;
        text.append("layout(location = ").append(1, attribute.location).append(") in ");
        text.append(attribute.type).append(" vin_").append(attribute.name).append(";\n");
    }
    // These depend on the variant and not on reflection, so they are outside kAttributes and never
    // enter VertexInStruct; the generated main reads them through VIN_VALUE2.
    if (variantFlags & kVariantSkinning) {
        text += "layout(location = 6) in ivec4 vin_skinindices;\n";
        text += "layout(location = 7) in vec4 vin_skinweights;\n";
    }
    text += "#define VIN_VALUE2(name) vin_##name\n";
    // VOUT_VALUE2 hides which stage comes next, and has to be defined before the declarations
    // below, which are written with it. Without a geometry stage, vfio_position is an ordinary
    // global that the vertex macros write and END_VP_MAIN reads.
    if (hasGeometryStage) {
        text += "flat out int vgio_instanceID;\n";
        text += "#define VOUT_VALUE2(name) vgio_##name\n";
    } else {
        text += "flat out int vfio_instanceID;\n";
        text += "vec4 vfio_position;\n";
        text += "#define VOUT_VALUE2(name) vfio_##name\n";
    }
    appendVaryingDeclarations(text, out, pass, "out ", "VOUT_VALUE2(", ");\n");

    if (info.commonVertexShader) {
        text += "#define _USE_COMMON_VERTEXSHADER\n";
        if (in.uv0 && out.texCoord0)
            text += "#define _USE_VP_TEXCOORD0\n#define _USE_FP_TEXCOORD0\n";
        if (in.color && out.color)
            text += "#define _USE_VP_COLOR\n#define _USE_FP_COLOR\n";
    }
    // At most one of the two is defined. The flags are read directly and not through isUsed, so
    // the normal that the outline pass adds does not switch on _USE_NORMAL.
    if (in.tangent && out.tangent && out.binormal)
        text += "#define _USE_NORMALMAP\n";
    else if (in.normal && out.normal)
        text += "#define _USE_NORMAL\n";
}

void appendCustomOutputs(std::string& text, const ShaderInfo& info)
{
    for (const CustomOutput& output : info.customOutputs) {
        text.append("layout(location = ").append(output.location).append(") out ");
        text.append(output.type).append(" fout_").append(output.name).append(";\n");
    }
    // Repeats the outputs as members under their plain names. usermain returns this structure, and
    // the generated main copies each member to its fout_ variable.
    text += "struct FragmentOutStruct{\n";
    for (const CustomOutput& output : info.customOutputs)
        text.append(output.type).append(" ").append(output.name).append(";\n");
    text += "};\n";
}

} // namespace

std::string buildSamplerDeclarations(const ShaderInfo& info)
{
    std::string text;
    for (const UniformInfoItem& item : info.uniforms) {
        if (item.type != UniformType::Texture)
            continue;
        const std::string_view* type = findEntry(kSamplerTypes, item.textureKind);
        if (type && !type->empty())
            text.append(*type).append(item.name).append(";\n");
    }
    return text;
}

std::string buildUserStruct(const ShaderInfo& info)
{
    std::string text = "struct UserStruct{\n";
    uint32_t offset = 0;
    for (const UniformInfoItem& item : info.uniforms) {
        const MemberType* type = findEntry(kMemberTypes, item.type);
        if (!type)
            continue;
        text.append(type->glsl).append(item.name).append(";\n");
        // Rounds the offset up to the member's alignment, then adds its size. A float followed by
        // a vec3 goes from 0 to 4, then 4 is rounded to 16 and ends at 28; the filler below adds
        // one float to reach 32.
        offset = (offset + type->alignment - 1) / type->alignment * type->alignment + type->size;
    }
    // No member was found, since every size is above zero. The caller then leaves out the material
    // block too.
    if (offset == 0)
        return {};

    // The filler makes the size a multiple of 16, which is what an array of the structure strides
    // by under std140, and what the block writers round each material's block up to.
    const uint32_t missing = (16 - offset % 16) % 16;
    // At offset 20, 12 bytes are missing and all three fillers are added; at offset 32, none. They
    // also matter for the std430 block of the 4.30 text, where a structure holding a single float
    // would otherwise stride by 4.
    for (uint32_t filled = 0; filled < missing; filled += 4)
        text += kFillers[filled / 4];
    return text += "};\n";
}

std::string buildStageInterface(const ShaderInfo& info, int stage, ShaderPass pass,
                                uint32_t variantFlags, bool hasGeometryStage)
{
    std::string text;
    switch (stage) {
    case kVertexStage:
        appendVertexStageInterface(text, info, pass, variantFlags, hasGeometryStage);
        break;
    case kGeometryStage:
        appendVaryingDeclarations(text, info.vertexOutputs, pass, "out ", "vfio_");
        text += "flat out int vfio_instanceID;\n";
        appendVaryingDeclarations(text, info.geometryOutputs, pass, "out ", "gfio_");
        text += "flat out int gfio_instanceID;\n";
        break;
    case kFragmentStage: {
        // The prefix has to be the one that the stage before writes under, and the usage below has
        // to come from that same stage, or the inputs would not link.
        const std::string_view prefix = hasGeometryStage ? "gfio_" : "vfio_";
        text.append("#define FIN_VALUE2(name) ").append(prefix).append("##name\n");
        appendVaryingDeclarations(text,
                                  hasGeometryStage ? info.geometryOutputs : info.vertexOutputs,
                                  pass, "in ", prefix);
        // GLSL requires an integer fragment input to be flat.
        text.append("flat in int ").append(prefix).append("instanceID;\n");
        break;
    }
    default:
        break;
    }
    return text;
}

std::string buildStageStructs(const ShaderInfo& info, int stage, ShaderPass pass)
{
    std::string text;
    const VaryingUsage& out = info.vertexOutputs;
    if (stage == kVertexStage) {
        text += "struct VertexInStruct{\n";
        for (const Attribute& attribute : kAttributes)
            if (isUsed(info.vertexInputs, attribute, pass))
                text.append(attribute.type).append(" ").append(attribute.name).append(";\n");
        text += "};\n";
        text += "void copyToStruct(out VertexInStruct str){\n";
        for (const Attribute& attribute : kAttributes)
            if (isUsed(info.vertexInputs, attribute, pass))
                appendWithName(text, "str.@ = VIN_VALUE2(@);\n", attribute.name);
        text += "}\n\n";

        text += "struct VertexOutStruct{\n";
        // Not a varying, so copyToOutput leaves it alone; the generated main writes it to
        // gl_Position when no geometry stage follows.
        text += "vec4 position;\n";
        appendVaryingDeclarations(text, out, pass, "", "");
        text += "};\n";
        text += "void copyToOutput(VertexOutStruct str){\n";
        appendVaryingCopies(text, out, pass, "VOUT_VALUE2(@) = str.@;\n");
        text += "}\n\n";
    } else if (stage == kFragmentStage) {
        text += "struct FragmentInStruct{\n";
        text += "vec4 position;\n";
        text += "bool isFrontFacing;\n";
        appendVaryingDeclarations(text, out, pass, "", "");
        text += "};\n";
        text += "void copyToStruct(out FragmentInStruct str){\n";
        text += "str.position = gl_FragCoord;\n";
        text += "str.isFrontFacing = gl_FrontFacing;\n";
        appendVaryingCopies(text, out, pass, "str.@ = FIN_VALUE2(@);\n");
        text += "}\n\n";
    }
    return text;
}

std::string buildFragmentOutputs(const ShaderInfo& info, ShaderPass pass, OutputKind kind)
{
    std::string text;
    // Has to agree with the return type of usermain and with the statements of appendFragmentMain
    // for the same pass.
    switch (pass) {
    case ShaderPass::Main:
        switch (getMainPassOutput(kind)) {
        case MainPassOutput::Pbr:
            text += "layout(location=0) out vec4 outBaseColor;\n";
            text += "layout(location=1) out vec4 outNormal;\n";
            text += "layout(location=2) out vec4 outSSS;\n";
            return text += "\n";
        case MainPassOutput::Color:
            return "layout(location=0) out vec4 outColor;\n\n";
        case MainPassOutput::Custom:
            break;
        }
        break;
    case ShaderPass::Shadow:
        return text;
    case ShaderPass::Outline:
        return "layout(location=0) out vec4 outOutlineColor;\n\n";
    case ShaderPass::Pickup:
        return "layout(location=0) out vec4 outPickupValue;\n\n";
    case ShaderPass::HiddenArea:
        return "layout(location=0) out vec4 outHiddenColor;\n\n";
    }
    // Reached by the main pass with custom outputs, and by a pass value that the switch does not
    // list.
    appendCustomOutputs(text, info);
    return text;
}

std::string buildVersion1Outputs()
{
    return "layout(location=0) out vec4 outColor0;\n"
           "layout(location=1) out vec4 outColor1;\n"
           "layout(location=2) out vec4 outColor2;\n"
           "#define FOUT_VALUE(id)  outColor##id\n"
           "#define fpSetPickupColor() FOUT_VALUE(0) = fpGetPickupColor()\n";
}

} // namespace vornGfx
