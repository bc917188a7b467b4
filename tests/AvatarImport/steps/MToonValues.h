/*
 * Supplies JSON texts for the MToon materials of VRM 0.x and 1.0 and functions that compare a
 * filled parameter struct with them or with the defaults. A test reads one of the texts through
 * the code it checks and passes the resulting struct to the matching Expect function. Within a
 * group the values mostly count upward, so two swapped fields show up. The texts and the functions
 * depend on each other and must be changed together. EXPECT is used throughout, so one run reports
 * all the mismatches and not just the first.
 */
#pragma once

// Material values of both versions, each property with a value of its own, and the check that
// each reached its own field.
#include <vornCore/VRM.h>

#include <gmock/gmock.h>

namespace vornTest {

// Every property of a VRM 0.x material with a value of its own.
inline constexpr const char* kAllVrm0Properties = R"({"materialProperties": [{
    "name": "skin", "shader": "VRM/MToon",
    "floatProperties": {
        "_Cutoff": 0.11, "_BumpScale": 0.12, "_ReceiveShadowRate": 0.13, "_ShadingGradeRate": 0.14,
        "_ShadeShift": 0.15, "_ShadeToony": 0.16, "_LightColorAttenuation": 0.17,
        "_IndirectLightIntensity": 0.18, "_RimLightingMix": 0.19, "_RimFresnelPower": 0.2,
        "_RimLift": 0.21, "_OutlineWidth": 0.22, "_OutlineScaledMaxDistance": 0.23,
        "_OutlineLightingMix": 0.24, "_UvAnimScrollX": 0.25, "_UvAnimScrollY": 0.26,
        "_UvAnimRotation": 0.27, "_DebugMode": 3, "_BlendMode": 4.9, "_OutlineWidthMode": 2.5,
        "_OutlineColorMode": 5, "_CullMode": 6, "_OutlineCullMode": 7, "_SrcBlend": 8,
        "_DstBlend": -9.5},
    "vectorProperties": {
        "_Color": [0.31, 0.32, 0.33, 0.34], "_ShadeColor": [0.41, 0.42, 0.43, 0.44],
        "_RimColor": [0.51, 0.52, 0.53, 0.54, 0.55], "_EmissionColor": [0.61, 0.62, 0.63],
        "_OutlineColor": [0.71, 0.72, 0.73, 0.74], "_MainTex": [0.81, 0.82, 0.83, 0.84]},
    "textureProperties": {
        "_MainTex": 10, "_ShadeTexture": 11, "_BumpMap": 12, "_ReceiveShadowTexture": 13,
        "_ShadingGradeTexture": 14, "_RimTexture": 15, "_SphereAdd": 16, "_EmissionMap": 17,
        "_OutlineWidthTexture": 18, "_UvAnimMaskTexture": 19},
    "keywordMap": {"_NORMALMAP": true}, "tagMap": {"RenderType": "Opaque"}}]})";

// Checks a struct read from kAllVrm0Properties. It is inline so that several test sources can
// include this header without clashing definitions. The keywordMap and tagMap of the text are not
// compared.
inline void ExpectAllVrm0Properties(const vornGfx::VRM::VRM0MToonParams& p)
{
    using vornGfx::Color;
    using vornMath::Vector3;
    using vornMath::Vector4;

    EXPECT_EQ(p.materialName, "skin");
    EXPECT_EQ(p.shaderName, "VRM/MToon");
    // The values rise by 0.01 from 0.11, in the order of the text, so an actual value in a failure
    // tells which property landed in the field. Exact equality holds because the reader narrows
    // the number to the nearest float, which is also what the literal with f gives. The index in
    // the message counts from 0: float 9 is rimFresnelPower.
    const std::pair<float, float> floats[] = {
        {p.alphaCutoff, 0.11f},
        {p.bumpScale, 0.12f},
        {p.receiveShadowRate, 0.13f},
        {p.shadingGradeRate, 0.14f},
        {p.shadeShift, 0.15f},
        {p.shadeToony, 0.16f},
        {p.lightColorAttenuation, 0.17f},
        {p.indirectLightIntensity, 0.18f},
        {p.rimLightingMix, 0.19f},
        {p.rimFresnelPower, 0.2f},
        {p.rimLift, 0.21f},
        {p.outlineWidth, 0.22f},
        {p.outlineScaledMaxDistance, 0.23f},
        {p.outlineLightingMix, 0.24f},
        {p.uvAnimScrollX, 0.25f},
        {p.uvAnimScrollY, 0.26f},
        {p.uvAnimRotation, 0.27f},
    };
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(floats[i].first, floats[i].second) << "float " << i;

    // The codes stand among the floatProperties and become integers by dropping the fraction, so
    // 4.9 gives 4 and 2.5 gives 2.
    EXPECT_EQ(p.debugMode, 3);
    EXPECT_EQ(p.blendMode, 4) << "codes are truncated";
    EXPECT_EQ(p.outlineWidthMode, 2);
    EXPECT_EQ(p.outlineColorMode, 5);
    EXPECT_EQ(p.cullMode, 6);
    EXPECT_EQ(p.outlineCullMode, 7);
    EXPECT_EQ(p.srcBlend, 8);
    EXPECT_EQ(p.dstBlend, -9) << "toward zero";
    // The text has no property for this one; 1 is also the value that ExpectVrm0Defaults expects.
    EXPECT_EQ(p.hostMode, 1);

    EXPECT_EQ(p.color, (Color{0.31f, 0.32f, 0.33f, 0.34f}));
    EXPECT_EQ(p.shadeColor, (Color{0.41f, 0.42f, 0.43f, 0.44f}));
    // The text gives five numbers for this colour; the first three are taken and the rest ignored.
    EXPECT_EQ(p.rimColor, (Vector3{0.51f, 0.52f, 0.53f}));
    EXPECT_EQ(p.emissionColor, (Vector3{0.61f, 0.62f, 0.63f}));
    EXPECT_EQ(p.outlineColor, (Color{0.71f, 0.72f, 0.73f, 0.74f}));
    // "_MainTex" occurs twice in the text: under vectorProperties it fills this transform, and
    // under textureProperties it gives the index in mainTexture.
    EXPECT_EQ(p.mainTextureTransform, (Vector4{0.81f, 0.82f, 0.83f, 0.84f}));

    // The order here is that of the textureProperties in the text, numbered 10 to 19, so entry i
    // must hold 10 + i. A new texture goes at the same place in both.
    const int32_t textures[] = {
        p.mainTexture,         p.shadeTexture,     p.bumpMap,          p.receiveShadowTexture,
        p.shadingGradeTexture, p.rimTexture,       p.sphereAddTexture, p.emissionMap,
        p.outlineWidthTexture, p.uvAnimMaskTexture};
    for (int32_t i = 0; i < int32_t(std::size(textures)); ++i)
        EXPECT_EQ(textures[i], 10 + i) << "texture " << i;
}

// Every MToon value of a VRM 1.0 material with a value of its own.
inline constexpr const char* kAllMToonValues = R"({
    "transparentWithZWrite": true, "renderQueueOffsetNumber": 3,
    "shadeColorFactor": [0.1, 0.2, 0.3, 0.4],
    "shadeMultiplyTexture": {"index": 1, "texCoord": 1,
        "extensions": {"KHR_texture_transform": {"offset": [0.5, 0.25], "scale": [2, 4]}}},
    "shadingShiftFactor": 0.11, "shadingShiftTexture": {"index": 2, "scale": 0.5},
    "shadingToonyFactor": 0.12, "giEqualizationFactor": 0.13,
    "matcapFactor": [0.5, 0.6, 0.7], "matcapTexture": {"index": 3},
    "parametricRimColorFactor": [0.2, 0.3, 0.4, 0.5], "parametricRimFresnelPowerFactor": 0.14,
    "parametricRimLiftFactor": 0.15, "rimMultiplyTexture": {"index": 4},
    "rimLightingMixFactor": 0.16, "outlineWidthMode": "screenCoordinates",
    "outlineWidthFactor": 0.17, "outlineWidthMultiplyTexture": {"index": 5},
    "outlineColorFactor": [0.6, 0.7, 0.8, 0.9], "outlineLightingMixFactor": 0.18,
    "uvAnimationMaskTexture": {"index": 6}, "uvAnimationScrollXSpeedFactor": 0.19,
    "uvAnimationScrollYSpeedFactor": 0.2, "uvAnimationRotationSpeedFactor": 0.21})";

// Matches the texture index and the coordinate set of a reference; offset and scale are not looked
// at. The default of -1 stands for a reference that names no texCoord, as with most textures in
// kAllMToonValues.
inline auto Texture(int32_t index, int32_t texCoord = -1)
{
    return testing::AllOf(testing::Field(&vornGfx::VRM::MToonTextureRef::texture, index),
                          testing::Field(&vornGfx::VRM::MToonTextureRef::texCoord, texCoord));
}

// The values of kAllMToonValues.
inline void ExpectAllMToonValues(const vornGfx::VRM::VRM10MToonParams& p)
{
    using vornGfx::Color;
    using vornMath::Vector2;

    // The JSON boolean is stored as the integer 1. Fields that kAllMToonValues does not mention,
    // such as alphaCutoff, baseColorFactor and doubleSided, are not compared in this function.
    EXPECT_EQ(p.transparentWithZWrite, 1);
    EXPECT_EQ(p.renderQueueOffsetNumber, 3);
    EXPECT_EQ(p.shadeColorFactor, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_THAT(p.shadeMultiplyTexture, Texture(1, 1));
    // Offset and scale come from the KHR_texture_transform extension inside the texture reference.
    // This is the one texture in the text that has it, so the transform is checked here alone.
    EXPECT_EQ(p.shadeMultiplyTexture.offset, (Vector2{0.5f, 0.25f}));
    EXPECT_EQ(p.shadeMultiplyTexture.scale, (Vector2{2, 4}));
    EXPECT_EQ(p.shadingShiftFactor, 0.11f);
    EXPECT_THAT(p.shadingShiftTexture, Texture(2));
    // The scale written inside the texture object goes to a field of the material, not of the
    // texture reference.
    EXPECT_EQ(p.shadingShiftTextureScale, 0.5f);
    EXPECT_EQ(p.shadingToonyFactor, 0.12f);
    EXPECT_EQ(p.giEqualizationFactor, 0.13f);
    // The default matcapFactor has alpha 1, so this 0 shows that a given array replaces the whole
    // colour instead of merging with the default.
    EXPECT_EQ(p.matcapFactor, (Color{0.5f, 0.6f, 0.7f, 0})) << "three numbers leave alpha 0";
    EXPECT_THAT(p.matcapTexture, Texture(3));
    EXPECT_EQ(p.parametricRimColorFactor, (Color{0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(p.parametricRimFresnelPowerFactor, 0.14f);
    EXPECT_EQ(p.parametricRimLiftFactor, 0.15f);
    EXPECT_THAT(p.rimMultiplyTexture, Texture(4));
    EXPECT_EQ(p.rimLightingMixFactor, 0.16f);
    // The text holds the name "screenCoordinates", which the reader must turn into this code.
    EXPECT_EQ(p.outlineWidthMode, vornGfx::VRM::kOutlineWidthScreen);
    EXPECT_EQ(p.outlineWidthFactor, 0.17f);
    EXPECT_THAT(p.outlineWidthMultiplyTexture, Texture(5));
    EXPECT_EQ(p.outlineColorFactor, (Color{0.6f, 0.7f, 0.8f, 0.9f}));
    EXPECT_EQ(p.outlineLightingMixFactor, 0.18f);
    EXPECT_THAT(p.uvAnimationMaskTexture, Texture(6));
    EXPECT_EQ(p.uvAnimationScrollXSpeedFactor, 0.19f);
    EXPECT_EQ(p.uvAnimationScrollYSpeedFactor, 0.2f);
    EXPECT_EQ(p.uvAnimationRotationSpeedFactor, 0.21f);
}

// Every default of the VRM 0.x part, as the material table documents it; names are not checked.
inline void ExpectVrm0Defaults(const vornGfx::VRM::VRM0MToonParams& p)
{
    using vornGfx::Color;
    using vornMath::Vector3;
    using vornMath::Vector4;

    // These differ from the 1.0 defaults even for similar properties: the rim power is 1 here and
    // 5 there, the rim lighting mix 0 against 1, and the outline width 0.5 against 0. The two
    // tables therefore cannot be shared.
    const std::pair<float, float> floats[] = {
        {p.alphaCutoff, 0.5f},
        {p.bumpScale, 1},
        {p.receiveShadowRate, 1},
        {p.shadingGradeRate, 1},
        {p.shadeShift, 0},
        {p.shadeToony, 0.9f},
        {p.lightColorAttenuation, 0},
        {p.indirectLightIntensity, 0.1f},
        {p.rimLightingMix, 0},
        {p.rimFresnelPower, 1},
        {p.rimLift, 0},
        {p.outlineWidth, 0.5f},
        {p.outlineScaledMaxDistance, 1},
        {p.outlineLightingMix, 1},
        {p.uvAnimScrollX, 0},
        {p.uvAnimScrollY, 0},
        {p.uvAnimRotation, 0},
    };
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(floats[i].first, floats[i].second) << "float " << i;

    // Codes and texture indices share one table, and -1 in the texture rows means no texture,
    // since 0 is a possible index. In a failure message, integer 9 is mainTexture, the first of
    // the textures. Several codes have defaults other than 0, so a struct that is merely zeroed
    // fails.
    const std::pair<int32_t, int32_t> integers[] = {
        {p.debugMode, 0},
        {p.blendMode, 0},
        {p.outlineWidthMode, 0},
        {p.outlineColorMode, 0},
        {p.cullMode, 2},
        {p.outlineCullMode, 1},
        {p.srcBlend, 1},
        {p.dstBlend, 0},
        {p.hostMode, 1},
        {p.mainTexture, -1},
        {p.shadeTexture, -1},
        {p.bumpMap, -1},
        {p.receiveShadowTexture, -1},
        {p.shadingGradeTexture, -1},
        {p.rimTexture, -1},
        {p.sphereAddTexture, -1},
        {p.emissionMap, -1},
        {p.outlineWidthTexture, -1},
        {p.uvAnimMaskTexture, -1},
    };
    for (size_t i = 0; i < std::size(integers); ++i)
        EXPECT_EQ(integers[i].first, integers[i].second) << "integer " << i;

    EXPECT_EQ(p.color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(p.shadeColor, (Color{0.97f, 0.81f, 0.86f, 1}));
    EXPECT_EQ(p.rimColor, (Vector3{0, 0, 0}));
    EXPECT_EQ(p.emissionColor, (Vector3{0, 0, 0}));
    EXPECT_EQ(p.outlineColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(p.mainTextureTransform, (Vector4{0, 0, 1, 1}));
}

// A texture reference with no texture, offset (0, 0), scale (1, 1) and this coordinate set.
inline auto NoTexture(int32_t texCoord)
{
    using vornGfx::VRM::MToonTextureRef;
    // Texture compares just the index and the coordinate set, so the untouched offset and scale
    // are added here.
    return testing::AllOf(Texture(-1, texCoord),
                          testing::Field(&MToonTextureRef::offset, vornMath::Vector2{0, 0}),
                          testing::Field(&MToonTextureRef::scale, vornMath::Vector2{1, 1}));
}

// Every default of the VRM 1.0 part, as the material table documents it. The three textures of
// the glTF material get the coordinate set `gltfTexCoord`: 0 once a glTF material was read.
inline void ExpectVrm10Defaults(const vornGfx::VRM::VRM10MToonParams& p, int32_t gltfTexCoord)
{
    using vornGfx::Color;

    // Exact comparison works here because the defaults are expected to be the very floats these
    // literals give, with no arithmetic in between.
    const std::pair<float, float> floats[] = {
        {p.alphaCutoff, 0.5f},
        {p.normalScale, 1},
        {p.shadingShiftFactor, -0.05f},
        {p.shadingShiftTextureScale, 1},
        {p.shadingToonyFactor, 0.95f},
        {p.giEqualizationFactor, 0.9f},
        {p.parametricRimFresnelPowerFactor, 5},
        {p.parametricRimLiftFactor, 0},
        {p.rimLightingMixFactor, 1},
        {p.outlineWidthFactor, 0},
        {p.outlineLightingMixFactor, 1},
        {p.uvAnimationScrollXSpeedFactor, 0},
        {p.uvAnimationScrollYSpeedFactor, 0},
        {p.uvAnimationRotationSpeedFactor, 0},
    };
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(floats[i].first, floats[i].second) << "float " << i;

    // The flags are integers here as well, with 0 for off; alphaMode is the one in this group that
    // does not start at 0.
    EXPECT_EQ(p.alphaMode, 1);
    EXPECT_EQ(p.transparentWithZWrite, 0);
    EXPECT_EQ(p.renderQueueOffsetNumber, 0);
    EXPECT_EQ(p.doubleSided, 0);
    EXPECT_EQ(p.outlineWidthMode, 0);

    EXPECT_EQ(p.baseColorFactor, (Color{1, 1, 1, 1}));
    EXPECT_EQ(p.shadeColorFactor, (Color{1, 1, 1, 1}));
    // The black defaults keep alpha 1. In contrast, an array of three numbers read from a file
    // leaves alpha 0, as ExpectAllMToonValues shows for matcapFactor.
    EXPECT_EQ(p.emissiveFactor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(p.matcapFactor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(p.parametricRimColorFactor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(p.outlineColorFactor, (Color{0, 0, 0, 1}));

    // Reading a glTF material sets the coordinate set of these three even when it names no
    // texture, so the caller says which state it expects.
    EXPECT_THAT(p.baseColorTexture, NoTexture(gltfTexCoord));
    EXPECT_THAT(p.normalTexture, NoTexture(gltfTexCoord));
    EXPECT_THAT(p.emissiveTexture, NoTexture(gltfTexCoord));
    // The textures of the MToon part expect -1 whatever gltfTexCoord is, because reading the glTF
    // material does not touch their coordinate set. The loop goes over addresses, so the
    // references are compared in place and not copied.
    for (const auto* texture :
         {&p.shadeMultiplyTexture, &p.shadingShiftTexture, &p.matcapTexture, &p.rimMultiplyTexture,
          &p.outlineWidthMultiplyTexture, &p.uvAnimationMaskTexture})
        EXPECT_THAT(*texture, NoTexture(-1));
}

} // namespace vornTest
