/*
 * Turns the values of a material into one Look, whichever of three sources holds them: VRM 1.0
 * values, VRM 0.x values or plain glTF ones. lookOf() picks the source by version and shader name
 * and hands one entry to vrm1Look(), vrm0Look() or gltfLook(). Each of these starts from a default
 * Look, so what its source lacks keeps the default. Only VRM 0.x colours pass through
 * linearFromSrgb(); only the other two sources' textures pass through storedTransform().
 */
#include "Looks.h"

#include <cmath>
#include <iterator>
#include <string_view>

namespace vornhost {
namespace {

using namespace vornGfx;

// VRM 0.x exporters write this shader name, and no MToon values, for a material that keeps glTF's
// own looks.
constexpr std::string_view kGltfShader = "VRM_USE_GLTFSHADER";

LookTexture lookTexture(const VRM::MToonTextureRef& reference)
{
    return {reference.texture, storedTransform(reference)};
}

// VRM 0.x colours are the values of Unity colour properties, which store sRGB.
Color linearColor(const Color& encoded)
{
    // Alpha is passed on unchanged, since sRGB encodes only the colour channels.
    return {linearFromSrgb(encoded.r), linearFromSrgb(encoded.g), linearFromSrgb(encoded.b),
            encoded.a};
}

// Unshaded: glTF gives no shade colour.
Look gltfLook(const GltfMaterial& gltf)
{
    Look look;
    look.color = gltf.baseColorFactor;
    look.emission = gltf.emissiveFactor;
    look.base = lookTexture(gltf.baseColorTexture);
    look.emissive = lookTexture(gltf.emissiveTexture);
    look.blends = gltf.alphaMode == GltfMaterial::AlphaMode::Blend;
    // Outside mask mode the file's cutoff has no meaning, so 0 replaces it.
    look.cutoff = gltf.alphaMode == GltfMaterial::AlphaMode::Mask ? gltf.alphaCutoff : 0;
    look.cull = gltf.doubleSided ? CullMode::None : CullMode::Back;
    return look;
}

Look vrm1Look(const VRM::VRM10MToonParams& p)
{
    Look look;
    look.color = p.baseColorFactor;
    look.shade = p.shadeColorFactor;
    look.emission = p.emissiveFactor;
    look.base = lookTexture(p.baseColorTexture);
    look.emissive = lookTexture(p.emissiveTexture);
    look.blends = p.alphaMode == VRM::kAlphaModeBlend;
    look.cutoff = p.alphaMode == VRM::kAlphaModeMask ? p.alphaCutoff : 0;
    look.cull = p.doubleSided ? CullMode::None : CullMode::Back;
    return look;
}

Look vrm0Look(const VRM::VRM0MToonParams& p)
{
    Look look;
    look.color = linearColor(p.color);
    look.shade = linearColor(p.shadeColor);
    look.emission = linearColor(Color(p.emissionColor.x, p.emissionColor.y, p.emissionColor.z));
    // Only the texture indices are set, so both transforms stay the identity.
    look.base.texture = p.mainTexture;
    look.emissive.texture = p.emissionMap;
    // Blend modes: opaque, cut-out, transparent, transparent with depth writes.
    look.blends = p.blendMode >= 2;
    look.cutoff = p.blendMode == 1 ? p.alphaCutoff : 0;
    // Cull modes: off, front, back.
    constexpr CullMode kCullModes[] = {CullMode::None, CullMode::Front, CullMode::Back};
    // A value outside the table keeps the default, back; the test for negatives must come before
    // the index is used.
    if (p.cullMode >= 0 && p.cullMode < int32_t(std::size(kCullModes)))
        look.cull = kCullModes[p.cullMode];
    return look;
}

} // namespace

Look lookOf(const VRM::VrmInfo* vrm, size_t material,
            const std::vector<GltfMaterial>& gltfMaterials)
{
    const bool hasValues = vrm && material < vrm->mtoonMaterials.size();
    // Version 1 never falls through to glTF's values: a material without an entry gets the default
    // look.
    if (vrm && vrm->version == 1)
        return hasValues ? vrm1Look(vrm->mtoonMaterials[material].vrm10) : Look();
    if (hasValues && vrm->mtoonMaterials[material].vrm0.shaderName != kGltfShader)
        return vrm0Look(vrm->mtoonMaterials[material].vrm0);
    return material < gltfMaterials.size() ? gltfLook(gltfMaterials[material]) : Look();
}

float linearFromSrgb(float encoded)
{
    // The short linear piece near black also takes negative values, so pow() never gets a negative
    // base. For example, 0.5 gives about 0.214.
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

vornMath::Vector4 storedTransform(const VRM::MToonTextureRef& reference)
{
    const vornMath::Vector2 scale = reference.scale, offset = reference.offset;
    // With v = 1 - t, the glTF result t * scale + offset becomes v * scale + (1 - scale - offset).
    // A scale of 0.5 and an offset of 0.25 give w = 0.25, so the top row, v = 1, lands on 0.75.
    return {scale.x, scale.y, offset.x, 1 - scale.y - offset.y};
}

} // namespace vornhost
