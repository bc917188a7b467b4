/*
 * Builds the macros that shaders of versions 1 and 2 are written in, as text placed between the
 * shared headers and the shader's own text. BEGIN and END macros wrap the shader's body into
 * usermain, which the main generated in GlslSource.cpp calls; a version 1 fragment shader gets
 * main itself instead. The vertex block is the same for both versions, while the fragment macros
 * differ in the signature they open and in how an input is read.
 */
#include "GlslMacros.h"

namespace vornGfx {
namespace {

// The parameter declarations are for the engine's tools, which read them from the text; to GLSL
// they are unused integers.
constexpr std::string_view kDeclMacros[] = {
    "#define DECL_TEXTURE_2D(name) int dummy##name\n",
    "#define DECL_TEXTURE_CUBE(name) int dummy##name\n",
    "#define DECL_TEXTURE_3D(name) int dummy##name\n",
    "#define DECL_TEXTURE_2D_ARRAY(name) int dummy##name\n",
    "#define DECL_TEXTURE_SCREEN_COLOR(name) int dummy##name\n",
    "#define DECL_TEXTURE_SCREEN_NORMAL(name) int dummy##name\n",
    "#define DECL_TEXTURE_SCREEN_DEPTH(name) int dummy##name\n",
    "#define DECL_FLOAT4(name) int dummy##name\n",
    "#define DECL_FLOAT3(name) int dummy##name\n",
    "#define DECL_FLOAT2(name) int dummy##name\n",
    "#define DECL_FLOAT(name) int dummy##name\n",
    "#define DECL_COLOR4(name) int dummy##name\n",
    "#define DECL_COLOR3(name) int dummy##name\n",
    "#define DECL_INT4(name) int dummy##name\n",
    "#define DECL_INT3(name) int dummy##name\n",
    "#define DECL_INT2(name) int dummy##name\n",
    "#define DECL_INT(name) int dummy##name\n",
    "#define DECL_BOOL(name) int dummy##name\n",
    "#define DECL_BOOL_TRIGGGER(name)  int dummy##name\n",
    "#define DECL_ENUM(name) int dummy##name\n",
    "#define DECL_ENUM_TRIGGGER(name)  int dummy##name\n",
};

struct VertexOutputCopy {
    bool VaryingUsage::*used;
    // Ends in a backslash and a newline, because the lines are joined into the one macro
    // END_VP_MAIN; a line without the backslash would end the macro there.
    std::string_view line;
};

constexpr VertexOutputCopy kVertexOutputCopies[] = {
    {&VaryingUsage::normal, "vout.normal = vfio_normal;\\\n"},
    {&VaryingUsage::tangent, "vout.tangent = vfio_tangent;\\\n"},
    {&VaryingUsage::binormal, "vout.binormal = vfio_binormal;\\\n"},
    {&VaryingUsage::texCoord0, "vout.texCoord0 = vfio_texCoord0;\\\n"},
    {&VaryingUsage::texCoord1, "vout.texCoord1 = vfio_texCoord1;\\\n"},
    {&VaryingUsage::color, "vout.color = vfio_color;\\\n"},
};

// The same for both versions. Its macros write to the names beginning with vfio_ also when a
// geometry stage follows; the vertex header makes those plain variables then.
void appendVertexBlock(std::string& text, const ShaderInfo& info)
{
    const VertexInputUsage& in = info.vertexInputs;
    const VaryingUsage& out = info.vertexOutputs;

    // Leaves the brace open. END_VP_MAIN returns vout and closes it, so the two work only as a
    // pair.
    text += "#define BEGIN_VP_MAIN VertexOutStruct usermain(VertexInStruct vin){VertexOutStruct "
            "vout;\n";
    text += "#define END_VP_MAIN \\\n";
    text += "vout.position = vfio_position;\\\n";
    for (const VertexOutputCopy& copy : kVertexOutputCopies)
        if (out.*copy.used)
            text += copy.line;
    // No backslash here: this line ends the macro.
    text += "return vout; }\n";

    text += "#define VIN_VALUE(name) vin_##name\n"
            "#define VOUT_VALUE(name) vfio_##name\n"
            "#define INSTANCEID gl_InstanceID\n"
            "#define VERTEXID gl_VertexID\n"
            "#define getMorphOffset(iid,vid) calcMorphedPosition(vec3(0,0,0))\n"
            "#define vpUtilGetLocalToWorldTransformMatrix getLocalToWorldMatrix\n"
            "#define vpUtilCalcOutlineVertex(p,n) calcScreenPosition(calcOutlineVertex(p,n))\n";

    text += "void vpUtilTransform3DToProjection(vec3 pos, mat3x4 localToWorld){\n";
    // The vector stands on the left of the mat3x4, so each of the three columns is one dot product
    // and the result is a vec3. The w of 1 adds the translation; the normal and tangent below use
    // 0 and so are not moved by it.
    text += "VOUT_VALUE(position) =  worldToProj * vec4( vec4(pos,1) * localToWorld ,1.0 );\n";
    if (in.normal && out.normal) {
        text +=
            "VOUT_VALUE(normal) = normalize( vec4( VIN_VALUE(normal), 0.0 ) * localToWorld );\n";
        // The tangent keeps its w, the handedness of the binormal.
        if (in.tangent && out.tangent && out.binormal) {
            text += "VOUT_VALUE(tangent) = vec4(normalize(vec4(VIN_VALUE(tangent).xyz, 0.0) * "
                    "localToWorld), VIN_VALUE(tangent).w);\n";
            // Reads the normal and tangent just written, so it comes last and needs both; that is
            // why this block is nested in the test for the normal.
            text += "VOUT_VALUE(binormal) = cross(VOUT_VALUE(normal), VOUT_VALUE(tangent).xyz);\n";
        }
    }
    text += "}\n";
    text += "void vpUtilTransform3DToProjection(mat3x4 m){vpUtilTransform3DToProjection("
            "calcMorphedPosition(VIN_VALUE(position)), getLocalToWorldMatrix());}\n";
    text +=
        "#define TRANSFORM2D VOUT_VALUE(position) = calc2DScreenPosition(VIN_VALUE(position))\n";
    // Calls the overload with one parameter, which morphs the position before transforming it.
    text +=
        "#define TRANSFORM vpUtilTransform3DToProjection(vpUtilGetLocalToWorldTransformMatrix())"
        "\n";
    text += "\n";
}

std::string_view getVersion2FragmentOpening(const ProgramSource& program)
{
    // The views are local, but the literals they point to last for the whole program, so they can
    // be returned.
    constexpr std::string_view kCustom =
        "#define BEGIN_FP_MAIN FragmentOutStruct usermain(FragmentInStruct fin){\n";
    constexpr std::string_view kColor =
        "#define BEGIN_FP_MAIN vec4 usermain(FragmentInStruct fin){\n";
    constexpr std::string_view kNothing =
        "#define BEGIN_FP_MAIN void usermain(FragmentInStruct fin){\n";

    // The return type has to suit what appendFragmentMain does with the result in the same pass:
    // assigned to an output for a colour, copied member by member for a structure, nothing for
    // void.
    switch (program.pass) {
    case ShaderPass::Main:
        switch (getMainPassOutput(program.outputKind)) {
        case MainPassOutput::Pbr:
            return "#define BEGIN_FP_MAIN PBRMaterialResult usermain(FragmentInStruct fin){\n";
        case MainPassOutput::Color:
            return kColor;
        case MainPassOutput::Custom:
            return kCustom;
        }
        return kCustom;
    case ShaderPass::Shadow:
    case ShaderPass::Pickup:
    case ShaderPass::HiddenArea:
        return kNothing;
    case ShaderPass::Outline:
        return kColor;
    }
    return kCustom;
}

// Version 1 shaders write a main of their own for the main pass, and for each other pass that
// they say they implement. Every other pass gets this one.
std::string_view getVersion1FallbackMain(const ProgramSource& program)
{
    // The shader brings its own main here, and a second definition would not compile.
    if (hasCustomPass(program.shader, program.pass))
        return "";
    switch (program.pass) {
    case ShaderPass::Shadow:
        return "void main(){ditherTranslucent(SVAL(opacityMultiplier));}\n";
    case ShaderPass::Outline:
    case ShaderPass::Pickup:
    case ShaderPass::HiddenArea:
        return "void main(){ditherTranslucent(SVAL(opacityMultiplier));/*output*/}\n";
    default:
        return "";
    }
}

} // namespace

// Goes into every stage, because the shader's whole text does too.
std::string buildDeclMacros()
{
    std::string text;
    for (const std::string_view line : kDeclMacros)
        text += line;
    return text;
}

// A geometry stage gets the parameter declarations and nothing more.
std::string buildVersion2Macros(const ProgramSource& program, int stage)
{
    std::string text = buildDeclMacros();
    if (stage == kVertexStage) {
        appendVertexBlock(text, program.shader.info);
    } else if (stage == kFragmentStage) {
        text += "#define FragOutStruct FragmentOutStruct\n";
        text += getVersion2FragmentOpening(program);
        text += "#define END_FP_MAIN }\n";
        // Works where the parameter fin of usermain is in scope.
        text += "#define FIN_VALUE(name) fin.name\n";
    }
    return text;
}

std::string buildVersion1Macros(const ProgramSource& program, int stage)
{
    std::string text = buildDeclMacros();
    if (stage == kVertexStage) {
        appendVertexBlock(text, program.shader.info);
    } else if (stage == kFragmentStage) {
        // Version 1 has no usermain in the fragment stage: inputs are read from the stage's
        // variables, and the shader's body is main itself. assembleStageSource therefore adds no
        // main for it.
        text += "#define FIN_VALUE(name) vfio_##name\n";
        text += "#define BEGIN_FP_MAIN void main(){\n";
        text += "#define END_FP_MAIN }\n";
        text += getVersion1FallbackMain(program);
    }
    return text;
}

} // namespace vornGfx
