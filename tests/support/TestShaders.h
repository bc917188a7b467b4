#pragma once

// Shaders as their authors write them, one text for all stages. They pass each other their
// normals, texture coordinates and colours when the program's define text has FULL, and read the
// kind of output they write from it: OUTPUT_PBR, OUTPUT_COLOR or OUTPUT_CUSTOM.
namespace vornTest {

// The user vertex stage of a shader of version 3 that only places the position through the
// instance's transform and the view.
inline constexpr char kPositionVertexStage[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vout.position = calcScreenPosition(calcWorldPosition(vin.position));
    return vout;
}
#endif
)glsl";

// A vertex stage that only transforms the position, in the macros of version 2.
inline constexpr char kTransformingVertexStage[] = R"glsl(
#ifdef FLAG_VP
BEGIN_VP_MAIN
    TRANSFORM;
END_VP_MAIN
#endif
)glsl";

// A geometry stage for every shader: it passes the triangles on.
inline constexpr char kPassThroughGeometry[] = R"glsl(
#ifdef FLAG_GP
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main()
{
    for (int i = 0; i < 3; ++i) {
#if defined(FULL) || defined(_OUTLINE_PASS_COMPILE)
        gfio_normal = vgio_normal[i];
#endif
#ifdef FULL
        gfio_tangent = vgio_tangent[i];
        gfio_binormal = vgio_binormal[i];
        gfio_texCoord0 = vgio_texCoord0[i];
        gfio_color = vgio_color[i];
#endif
        gpEmitVertex(gl_in[i].gl_Position);
    }
    EndPrimitive();
}
#endif
)glsl";

// Versions 0 and 3, without the macros. Version 0 writes its own fragment main and outputs.
inline constexpr char kPlainShader[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vec3 world = calcWorldPosition(calcMorphedPosition(vin.position));
#ifdef _OUTLINE_PASS_COMPILE
    world = calcOutlineVertex(vin.position, vin.normal);
#endif
    vout.position = calcScreenPosition(world);
#if defined(FULL) || defined(_OUTLINE_PASS_COMPILE)
    vout.normal = calcWorldNormal(vin.normal);
#endif
#ifdef FULL
    vout.tangent = vin.tangent;
    vout.binormal = cross(vout.normal, vin.tangent.xyz);
    vout.texCoord0 = vec4(vin.uv0, 0.0, 1.0);
    vout.color = vin.color;
#endif
    return vout;
}
#endif

#ifdef FLAG_FP
vec4 surfaceColor(vec4 color, vec4 texCoord, vec3 normal)
{
#ifdef FULL
    color *= texture(environment, normal) * texture(baseTexture, (UVAL(uvTransform) * texCoord).xy);
    color.rgb *= UVAL(tint) * UVAL(strength) + float(UVAL(mode));
    color.rgb *= calcLighting(vec3(0.0), normalize(normal));
#endif
    return color;
}

#ifdef FULL
#define SURFACE_COLOR(in) surfaceColor(in.color, in.texCoord0, in.normal)
#else
#define SURFACE_COLOR(in) surfaceColor(vec4(1.0), vec4(0.0), vec3(0.0, 0.0, 1.0))
#endif

#if defined(_VERSION_0)
#ifndef _SHADOW_PASS_COMPILE
layout(location = 0) out vec4 fragColor;
#endif
void main()
{
    ditherTranslucent(SVAL(opacityMultiplier));
#ifndef _SHADOW_PASS_COMPILE
#ifdef FULL
    fragColor = surfaceColor(FIN_VALUE2(color), FIN_VALUE2(texCoord0), FIN_VALUE2(normal));
#else
    fragColor = surfaceColor(vec4(1.0), vec4(0.0), vec3(0.0, 0.0, 1.0));
#endif
#endif
}
#elif defined(_MAIN_PASS_COMPILE) && defined(OUTPUT_PBR)
PBRMaterialResult usermain(FragmentInStruct fin)
{
    vec4 color = SURFACE_COLOR(fin);
    return PBRMaterialResult(color.rgb, vec3(0.0, 0.0, 1.0), vec3(0.0), 1.0, 0.0, 0.5, color.a,
                             vec4(0.0), vec3(0.0));
}
#elif defined(_MAIN_PASS_COMPILE) && defined(OUTPUT_CUSTOM)
FragmentOutStruct usermain(FragmentInStruct fin)
{
    return FragmentOutStruct(SURFACE_COLOR(fin), 1.0);
}
#elif defined(_MAIN_PASS_COMPILE) || defined(_OUTLINE_PASS_COMPILE)
vec4 usermain(FragmentInStruct fin)
{
    return SURFACE_COLOR(fin);
}
#else
void usermain(FragmentInStruct fin) {}
#endif
#endif
)glsl";

// Versions 1 and 2, with the macros. Version 1 opens its fragment main itself, for the main pass
// and for the passes that it says it implements.
inline constexpr char kMacroShader[] = R"glsl(#include "v2_common.cgh"
#include "v2_util.cgh"
DECL_FLOAT(strength);
DECL_COLOR3(tint);
DECL_TEXTURE_2D(baseTexture);

#ifdef FLAG_VP
BEGIN_VP_MAIN
    TRANSFORM;
#ifdef _OUTLINE_PASS_COMPILE
    VOUT_VALUE(position) = vpUtilCalcOutlineVertex(VIN_VALUE(position), VIN_VALUE(normal));
#endif
#ifdef FULL
    VOUT_VALUE(texCoord0) = vec4(VIN_VALUE(uv0), 0.0, 1.0);
    VOUT_VALUE(color) = VIN_VALUE(color);
#endif
END_VP_MAIN
#endif

#ifdef FLAG_FP
#ifdef FULL
#define SURFACE_COLOR() (FIN_VALUE(color) * texture(baseTexture, FIN_VALUE(texCoord0).xy) * \
    vec4(UVAL(tint) * UVAL(strength) * calcLighting(vec3(0.0), normalize(FIN_VALUE(normal))), 1.0))
#else
#define SURFACE_COLOR() vec4(1.0)
#endif

#if defined(_VERSION_1)
#if defined(_MAIN_PASS_COMPILE) || defined(_USE_CUSTOM_SHADOW_PASS) || \
    defined(_USE_CUSTOM_OUTLINE_PASS) || defined(_USE_CUSTOM_PICKUP_PASS) || \
    defined(_USE_CUSTOM_HIDDEN_AREA_PASS)
BEGIN_FP_MAIN
    ditherTranslucent(SVAL(opacityMultiplier));
#if defined(_PICKUP_PASS_COMPILE)
    fpSetPickupColor();
#else
    FOUT_VALUE(0) = SURFACE_COLOR();
    FOUT_VALUE(1) = vec4(0.0, 0.0, 1.0, 1.0);
#endif
END_FP_MAIN
#endif
#else
BEGIN_FP_MAIN
#if defined(_MAIN_PASS_COMPILE) && defined(OUTPUT_PBR)
    vec4 color = SURFACE_COLOR();
    return PBRMaterialResult(color.rgb, vec3(0.0, 0.0, 1.0), vec3(0.0), 1.0, 0.0, 0.5, color.a,
                             vec4(0.0), vec3(0.0));
#elif defined(_MAIN_PASS_COMPILE) && defined(OUTPUT_CUSTOM)
    FragOutStruct result;
    result.albedo = SURFACE_COLOR();
    result.mask = 1.0;
    return result;
#elif defined(_MAIN_PASS_COMPILE) || defined(_OUTLINE_PASS_COMPILE)
    return SURFACE_COLOR();
#endif
END_FP_MAIN
#endif
#endif
)glsl";

} // namespace vornTest
