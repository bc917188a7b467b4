/*
 * Fills the vrm10 half of each MToon record from the glTF materials. ReadMToonMaterials first
 * copies the core values, such as alpha mode, base colour, normal and emissive textures, and then
 * lets the VRMC_materials_mtoon extension add its own. That extension is parsed from its JSON text
 * and read through tables that pair a JSON key with a member of the parameters. Core and MToon
 * textures end in the same MToonTextureRef and share ReadTextureTransform. Records are matched
 * with materials by index, and nothing is read unless the model has a VrmInfo.
 */
#include "AvatarImport.h"
#include "VrmReaders.h"

namespace VRM {
namespace {

using vornGfx::VRM::MToonTextureRef;
using vornGfx::VRM::VRM10MToonParams;

// Ties a JSON key to the parameter it fills, so that one loop serves a whole table. A further
// property of the same type needs only a new row, with the key spelled exactly as in the file.
template <class Member>
struct Property {
    const char* key;
    Member VRM10MToonParams::*member;
};

constexpr Property<float> kFloatProperties[] = {
    {"shadingShiftFactor", &VRM10MToonParams::shadingShiftFactor},
    {"shadingToonyFactor", &VRM10MToonParams::shadingToonyFactor},
    {"giEqualizationFactor", &VRM10MToonParams::giEqualizationFactor},
    {"parametricRimFresnelPowerFactor", &VRM10MToonParams::parametricRimFresnelPowerFactor},
    {"parametricRimLiftFactor", &VRM10MToonParams::parametricRimLiftFactor},
    {"rimLightingMixFactor", &VRM10MToonParams::rimLightingMixFactor},
    {"outlineWidthFactor", &VRM10MToonParams::outlineWidthFactor},
    {"outlineLightingMixFactor", &VRM10MToonParams::outlineLightingMixFactor},
    {"uvAnimationScrollXSpeedFactor", &VRM10MToonParams::uvAnimationScrollXSpeedFactor},
    {"uvAnimationScrollYSpeedFactor", &VRM10MToonParams::uvAnimationScrollYSpeedFactor},
    {"uvAnimationRotationSpeedFactor", &VRM10MToonParams::uvAnimationRotationSpeedFactor},
};

constexpr Property<vornGfx::Color> kColorProperties[] = {
    {"shadeColorFactor", &VRM10MToonParams::shadeColorFactor},
    {"matcapFactor", &VRM10MToonParams::matcapFactor},
    {"parametricRimColorFactor", &VRM10MToonParams::parametricRimColorFactor},
    {"outlineColorFactor", &VRM10MToonParams::outlineColorFactor},
};

// The shading shift texture is read apart, for its scale.
constexpr Property<MToonTextureRef> kTextureProperties[] = {
    {"shadeMultiplyTexture", &VRM10MToonParams::shadeMultiplyTexture},
    {"matcapTexture", &VRM10MToonParams::matcapTexture},
    {"rimMultiplyTexture", &VRM10MToonParams::rimMultiplyTexture},
    {"outlineWidthMultiplyTexture", &VRM10MToonParams::outlineWidthMultiplyTexture},
    {"uvAnimationMaskTexture", &VRM10MToonParams::uvAnimationMaskTexture},
};

// A colour is as many of the first four numbers as there are; a short list leaves zeros, alpha too.
void ReadColorFactor(const JsonValue& extension, const char* key, vornGfx::Color& color)
{
    // Without this test a missing member would give an empty list, and the zeros made from it
    // would overwrite the colour already there.
    if (!HasJsonArray(extension, key))
        return;
    // For example, [1, 0.5, 0.25] becomes (1, 0.5, 0.25, 0), and a fifth number would be ignored.
    const vornMath::Vector4 v = FloatListToVector4(GetJsonAllFloats(extension, key));
    color = {v.x, v.y, v.z, v.w};
}

// An MToon texture that names no coordinate set gets -1, where a core glTF texture gets 0.
void ReadMToonTextureInfo(const JsonValue& extension, const char* key, MToonTextureRef& reference,
                          float* scale = nullptr)
{
    const JsonValue* info = FindJsonMember(extension, key);
    if (!info)
        return;
    // A texture object without an index gets -1, whereas a missing object returns above and leaves
    // the whole reference as it was.
    reference.texture = GetJsonInt(*info, "index", -1);
    reference.texCoord = GetJsonInt(*info, "texCoord", -1);
    if (const JsonValue* extensions = FindJsonMember(*info, "extensions")) {
        if (const JsonValue* transform = FindJsonMember(*extensions, "KHR_texture_transform"))
            ReadTextureTransform(*transform, reference);
    }
    // Only the shading shift texture passes a scale pointer; the other textures leave it null and
    // their "scale" is not read.
    if (scale)
        *scale = GetJsonFloat(*info, "scale", 1);
}

vornMath::Vector2 ReadPair(const JsonValue& value, const char* key)
{
    // Asking for two values makes both subscripts valid even when the member is missing or short:
    // [0.5] gives (0.5, 0).
    const std::vector<float> pair = GetJsonFloatArray(value, key, 2);
    return {pair[0], pair[1]};
}

} // namespace

// Takes the offset and scale of a KHR_texture_transform object, for core and MToon textures alike.
// Its other members, such as the rotation, are not read.
void ReadTextureTransform(const JsonValue& transform, MToonTextureRef& reference)
{
    reference.offset = ReadPair(transform, "offset");
    // A missing offset may become (0, 0), which moves nothing, but a missing scale read the same
    // way would shrink the coordinates to a single point. The scale is therefore replaced only
    // when the file has one.
    if (HasJsonArray(transform, "scale"))
        reference.scale = ReadPair(transform, "scale");
}

void ReadMToonExtension(std::string_view json, VRM10MToonParams& params)
{
    rapidjson::Document document;
    // Text that does not parse leaves the core values, which the caller has already stored,
    // untouched.
    if (!ParseJson(document, json))
        return;

    const JsonValue* zWrite = FindJsonMember(document, "transparentWithZWrite");
    // Only the JSON literal true counts; a number 1 or a string "true" gives 0, as does a missing
    // member.
    params.transparentWithZWrite = zWrite && zWrite->IsTrue() ? 1 : 0;
    TryGetJsonInt(params.renderQueueOffsetNumber, document, "renderQueueOffsetNumber");
    for (const auto& [key, member] : kFloatProperties)
        TryGetJsonFloat(params.*member, document, key);
    for (const auto& [key, member] : kColorProperties)
        ReadColorFactor(document, key, params.*member);
    for (const auto& [key, member] : kTextureProperties)
        ReadMToonTextureInfo(document, key, params.*member);
    // Must come before the read below, which returns without touching the scale when the texture
    // is missing. A texture that is there but names no scale gets 1 as well.
    params.shadingShiftTextureScale = 1;
    ReadMToonTextureInfo(document, "shadingShiftTexture", params.shadingShiftTexture,
                         &params.shadingShiftTextureScale);

    const std::string widthMode = GetJsonString(document, "outlineWidthMode");
    // The names are compared exactly, and a missing or unknown mode draws no outline.
    params.outlineWidthMode = widthMode == "worldCoordinates"    ? vornGfx::VRM::kOutlineWidthWorld
                              : widthMode == "screenCoordinates" ? vornGfx::VRM::kOutlineWidthScreen
                                                                 : vornGfx::VRM::kOutlineWidthNone;
}

} // namespace VRM

namespace {

using vornGfx::VRM::MToonTextureRef;

// A core texture of the material. Its coordinate set is glTF's, 0 where the file names none.
void ReadGltfTextureInfo(const Microsoft::glTF::TextureInfo& info, MToonTextureRef& reference)
{
    // An empty id means that the material has no such texture, so the index keeps its starting
    // value instead of being parsed from nothing. The coordinate set below is stored either way.
    if (!info.textureId.empty())
        reference.texture = ParseInt(info.textureId);
    reference.texCoord = int32_t(info.texCoord);
    const std::string transform = GetExtensionJson(info.extensions, "KHR_texture_transform");
    rapidjson::Document document;
    if (!transform.empty() && VRM::ParseJson(document, transform))
        VRM::ReadTextureTransform(document, reference);
}

int32_t AlphaModeOf(Microsoft::glTF::AlphaMode mode)
{
    // Maps the SDK's enum to the model's own codes case by case, so the two need not share
    // numbers. Whatever is not opaque, blend or mask becomes kAlphaModeOther.
    switch (mode) {
    case Microsoft::glTF::ALPHA_OPAQUE:
        return vornGfx::VRM::kAlphaModeOpaque;
    case Microsoft::glTF::ALPHA_BLEND:
        return vornGfx::VRM::kAlphaModeBlend;
    case Microsoft::glTF::ALPHA_MASK:
        return vornGfx::VRM::kAlphaModeMask;
    default:
        return vornGfx::VRM::kAlphaModeOther;
    }
}

} // namespace

void ImportContext::ReadMToonMaterials(vornGfx::ModelDescription* model)
{
    const auto& materials = mDocument->materials;
    if (materials.Size() == 0 || !model->m_vrmInfo)
        return;
    auto& parameters = model->m_vrmInfo->mtoonMaterials;
    // VRM::ReadMaterialProperties resizes this same list and fills the vrm0 half of its entries.
    // Resizing keeps the entries at the front, and the loop writes only vrm10, so the two halves
    // do not overwrite each other.
    parameters.resize(materials.Size());
    for (size_t i = 0; i < materials.Size(); ++i) {
        const Microsoft::glTF::Material& material = materials[i];
        vornGfx::VRM::VRM10MToonParams& p = parameters[i].vrm10;
        p.materialName = material.name;
        p.alphaMode = AlphaModeOf(material.alphaMode);
        p.alphaCutoff = material.alphaCutoff;
        p.doubleSided = material.doubleSided ? 1 : 0;
        const Microsoft::glTF::Color4& base = material.metallicRoughness.baseColorFactor;
        p.baseColorFactor = {base.r, base.g, base.b, base.a};
        ReadGltfTextureInfo(material.metallicRoughness.baseColorTexture, p.baseColorTexture);
        ReadGltfTextureInfo(material.normalTexture, p.normalTexture);
        p.normalScale = material.normalTexture.scale;
        const Microsoft::glTF::Color3& emissive = material.emissiveFactor;
        // glTF's emissive factor has three components, so alpha is set to 1.
        p.emissiveFactor = {emissive.r, emissive.g, emissive.b, 1};
        ReadGltfTextureInfo(material.emissiveTexture, p.emissiveTexture);

        // The core values above stand on their own, so a material without extensions still has a
        // usable record.
        if (material.extensions.empty())
            continue;
        const std::string json = GetExtensionJson(material.extensions, "VRMC_materials_mtoon");
        if (!json.empty())
            VRM::ReadMToonExtension(json, p);
    }
}
