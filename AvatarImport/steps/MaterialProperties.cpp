/*
 * Fills the vrm0 half of each MToon record from the "materialProperties" array of the VRM JSON.
 * Each entry holds separate objects for floats, vectors and textures, and each object is read
 * through tables that pair a shader property name with a member of the parameters. The records sit
 * in the same list that ReadMToonMaterials uses for its vrm10 half. The VRM JSON must be parsed
 * before this step, which does nothing when the model has no VrmInfo.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {
namespace {

using vornGfx::VRM::VRM0MToonParams;

// Ties a shader property name to the parameter it fills. The member's type selects the table, and
// the table selects the conversion: int32_t serves both the integer codes, which are read as
// floats, and the texture indices, which are read as integers.
template <class Member>
struct Property {
    const char* key;
    Member VRM0MToonParams::*member;
};

// "floatProperties".
constexpr Property<float> kFloatProperties[] = {
    {"_Cutoff", &VRM0MToonParams::alphaCutoff},
    {"_BumpScale", &VRM0MToonParams::bumpScale},
    {"_ReceiveShadowRate", &VRM0MToonParams::receiveShadowRate},
    {"_ShadingGradeRate", &VRM0MToonParams::shadingGradeRate},
    {"_ShadeShift", &VRM0MToonParams::shadeShift},
    {"_ShadeToony", &VRM0MToonParams::shadeToony},
    {"_LightColorAttenuation", &VRM0MToonParams::lightColorAttenuation},
    {"_IndirectLightIntensity", &VRM0MToonParams::indirectLightIntensity},
    {"_RimLightingMix", &VRM0MToonParams::rimLightingMix},
    {"_RimFresnelPower", &VRM0MToonParams::rimFresnelPower},
    {"_RimLift", &VRM0MToonParams::rimLift},
    {"_OutlineWidth", &VRM0MToonParams::outlineWidth},
    {"_OutlineScaledMaxDistance", &VRM0MToonParams::outlineScaledMaxDistance},
    {"_OutlineLightingMix", &VRM0MToonParams::outlineLightingMix},
    {"_UvAnimScrollX", &VRM0MToonParams::uvAnimScrollX},
    {"_UvAnimScrollY", &VRM0MToonParams::uvAnimScrollY},
    {"_UvAnimRotation", &VRM0MToonParams::uvAnimRotation},
};

// "floatProperties" that are integer codes, stored as floats by the exporters.
constexpr Property<int32_t> kIntegerProperties[] = {
    {"_DebugMode", &VRM0MToonParams::debugMode},
    {"_BlendMode", &VRM0MToonParams::blendMode},
    {"_OutlineColorMode", &VRM0MToonParams::outlineColorMode},
    {"_CullMode", &VRM0MToonParams::cullMode},
    {"_OutlineCullMode", &VRM0MToonParams::outlineCullMode},
    {"_SrcBlend", &VRM0MToonParams::srcBlend},
    {"_DstBlend", &VRM0MToonParams::dstBlend},
};

// "vectorProperties" of four values.
constexpr Property<vornGfx::Color> kColorProperties[] = {
    {"_Color", &VRM0MToonParams::color},
    {"_ShadeColor", &VRM0MToonParams::shadeColor},
    {"_OutlineColor", &VRM0MToonParams::outlineColor},
};

// "vectorProperties" of three values.
constexpr Property<vornMath::Vector3> kVector3Properties[] = {
    {"_RimColor", &VRM0MToonParams::rimColor},
    {"_EmissionColor", &VRM0MToonParams::emissionColor},
};

// "textureProperties": indices of the file's textures.
constexpr Property<int32_t> kTextureProperties[] = {
    {"_MainTex", &VRM0MToonParams::mainTexture},
    {"_ShadeTexture", &VRM0MToonParams::shadeTexture},
    {"_BumpMap", &VRM0MToonParams::bumpMap},
    {"_ReceiveShadowTexture", &VRM0MToonParams::receiveShadowTexture},
    {"_ShadingGradeTexture", &VRM0MToonParams::shadingGradeTexture},
    {"_RimTexture", &VRM0MToonParams::rimTexture},
    {"_SphereAdd", &VRM0MToonParams::sphereAddTexture},
    {"_EmissionMap", &VRM0MToonParams::emissionMap},
    {"_OutlineWidthTexture", &VRM0MToonParams::outlineWidthTexture},
    {"_UvAnimMaskTexture", &VRM0MToonParams::uvAnimMaskTexture},
};

vornGfx::Color ToColor(const vornMath::Vector4& v)
{
    return {v.x, v.y, v.z, v.w};
}

void ReadFloats(const JsonValue& floats, VRM0MToonParams& params)
{
    for (const auto& [key, member] : kFloatProperties)
        TryGetJsonFloat(params.*member, floats, key);
    // These go through a float because the integer getter gives 0 for a number written with a
    // fraction or an exponent. A code stored as 2.0 would be lost that way, while here it is
    // truncated to 2. The parameter is assigned only when the read succeeds, so the starting 0 of
    // the local never replaces a default.
    for (const auto& [key, member] : kIntegerProperties) {
        float value = 0;
        if (TryGetJsonFloat(value, floats, key))
            params.*member = TruncateToInt(value);
    }
    // The two modes that the shader knows; anything else draws no outline.
    const int32_t widthMode = TruncateToInt(GetJsonFloat(floats, "_OutlineWidthMode", 0));
    // The file's number is stored unchanged when it equals one of the two constants, so their
    // values have to agree with the codes in the files. This check is why the mode is not a row of
    // kIntegerProperties.
    params.outlineWidthMode = widthMode == vornGfx::VRM::kOutlineWidthWorld ||
                                      widthMode == vornGfx::VRM::kOutlineWidthScreen
                                  ? widthMode
                                  : vornGfx::VRM::kOutlineWidthNone;
}

// Replaces a parameter only when its member is an array; otherwise the empty list would turn into
// zeros and wipe out the default.
void ReadVectors(const JsonValue& vectors, VRM0MToonParams& params)
{
    for (const auto& [key, member] : kColorProperties) {
        if (HasJsonArray(vectors, key))
            params.*member = ToColor(FloatListToVector4(GetJsonAllFloats(vectors, key)));
    }
    for (const auto& [key, member] : kVector3Properties) {
        if (HasJsonArray(vectors, key)) {
            // Exporters may write a fourth value, which is dropped here: [1, 0.5, 0, 1] gives (1,
            // 0.5, 0). A list shorter than three is filled up with zeros.
            const vornMath::Vector4 v = FloatListToVector4(GetJsonAllFloats(vectors, key));
            params.*member = {v.x, v.y, v.z};
        }
    }
    // The main texture's offset and scale share its name.
    if (HasJsonArray(vectors, "_MainTex"))
        params.mainTextureTransform = FloatListToVector4(GetJsonAllFloats(vectors, "_MainTex"));
}

// The key "_MainTex" appears here as well as among the vectors: in this object it is a texture
// index, in the other the offset and scale of that texture.
void ReadTextures(const JsonValue& textures, VRM0MToonParams& params)
{
    for (const auto& [key, member] : kTextureProperties)
        TryGetJsonInt(params.*member, textures, key);
}

} // namespace

void ReadMaterialProperties(const JsonValue& root, vornGfx::VRM::VrmInfo& info)
{
    // GetJsonArray demands an array, so a file without the member has to leave before that call.
    // The list of materials then keeps its size.
    if (!FindJsonMember(root, "materialProperties"))
        return;
    // Matched with the file's materials by position, however many there are of each.
    const JsonValue& materials = GetJsonArray(root, "materialProperties");
    // The list takes the length of this array, whatever size it had. Entries that remain keep
    // their vrm10 values, since the loop writes only vrm0.
    info.mtoonMaterials.resize(materials.Size());
    for (rapidjson::SizeType i = 0; i < materials.Size(); ++i) {
        const JsonValue& entry = materials[i];
        VRM0MToonParams& params = info.mtoonMaterials[i].vrm0;
        params.materialName = GetJsonString(entry, "name");
        params.shaderName = GetJsonString(entry, "shader");
        // Each of the three objects is optional. The readers' getters need an object to look into,
        // so a missing one is skipped and its parameters stay as they are.
        if (const JsonValue* floats = FindJsonMember(entry, "floatProperties"))
            ReadFloats(*floats, params);
        if (const JsonValue* vectors = FindJsonMember(entry, "vectorProperties"))
            ReadVectors(*vectors, params);
        if (const JsonValue* textures = FindJsonMember(entry, "textureProperties"))
            ReadTextures(*textures, params);
    }
}

} // namespace VRM

void ImportContext::ReadMaterialProperties(vornGfx::ModelDescription* model)
{
    if (model->m_vrmInfo)
        VRM::ReadMaterialProperties(*mVrmJson, *model->m_vrmInfo);
}
