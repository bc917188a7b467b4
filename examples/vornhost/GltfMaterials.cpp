/*
 * Reads glTF materials directly from the JSON chunk of a GLB file. readGltfMaterials takes the
 * text from readGlb, parses it and hands each entry to readMaterial, which starts from a default
 * GltfMaterial and overwrites what the document gives in the expected form. The small readers take
 * the current value as their fallback, so most defaults are stated just once, in the struct.
 */
#include "GltfMaterials.h"
#include "Glb.h"
#include "Json.h"

#include <vornCore/FileSystem.h>
#include <vornCore/Stream.h>

#include <array>
#include <memory>
#include <string_view>

namespace vornhost {
namespace {

using Value = rapidjson::Value;

// The numbers of an array of exactly N elements, over `values`; an element that is not a number
// keeps its value, and an array of another length keeps them all.
template <size_t N>
std::array<float, N> readNumbers(const Value* list, std::array<float, N> values)
{
    // The list may be null, so callers can pass the result of findMember unchecked. Over white,
    // [0.5, "x", 0.2, 1] gives 0.5, 1, 0.2, 1, while a list of three numbers read as four changes
    // nothing.
    if (list && list->IsArray() && list->Size() == N)
        for (rapidjson::SizeType i = 0; i < N; ++i)
            if ((*list)[i].IsNumber())
                values[i] = (*list)[i].GetFloat();
    return values;
}

vornMath::Vector2 readVector2(const Value* list, vornMath::Vector2 value)
{
    const auto [x, y] = readNumbers<2>(list, {value.x, value.y});
    return {x, y};
}

vornGfx::Color readColor(const Value* list, vornGfx::Color value)
{
    const auto [r, g, b, a] = readNumbers<4>(list, {value.r, value.g, value.b, value.a});
    return {r, g, b, a};
}

// A texture info's index and the offset and scale of its transform; its rotation is not read.
vornGfx::VRM::MToonTextureRef readTexture(const Value* info)
{
    vornGfx::VRM::MToonTextureRef texture;
    if (!info)
        return texture;
    if (const Value* index = findMember(*info, "index"); index && index->IsInt())
        texture.texture = index->GetInt();
    // findMember returns null for a value that is not an object, so malformed extensions are
    // passed over like absent ones.
    if (const Value* extensions = findMember(*info, "extensions"))
        if (const Value* transform = findMember(*extensions, "KHR_texture_transform")) {
            texture.offset = readVector2(findMember(*transform, "offset"), texture.offset);
            texture.scale = readVector2(findMember(*transform, "scale"), texture.scale);
        }
    return texture;
}

GltfMaterial readMaterial(const Value& material)
{
    GltfMaterial result;
    if (const Value* pbr = findMember(material, "pbrMetallicRoughness")) {
        result.baseColorFactor =
            readColor(findMember(*pbr, "baseColorFactor"), result.baseColorFactor);
        result.baseColorTexture = readTexture(findMember(*pbr, "baseColorTexture"));
    }
    // glTF gives this factor three numbers. readColor would not do here, as it accepts only lists
    // of four and would keep the default.
    const auto [r, g, b] = readNumbers<3>(findMember(material, "emissiveFactor"), {0, 0, 0});
    result.emissiveFactor = {r, g, b};
    result.emissiveTexture = readTexture(findMember(material, "emissiveTexture"));
    if (const Value* mode = findMember(material, "alphaMode"); mode && mode->IsString()) {
        const std::string_view text(mode->GetString(), mode->GetStringLength());
        // The comparison is case-sensitive, and any other string, "OPAQUE" included, means opaque.
        result.alphaMode = text == "MASK"    ? GltfMaterial::AlphaMode::Mask
                           : text == "BLEND" ? GltfMaterial::AlphaMode::Blend
                                             : GltfMaterial::AlphaMode::Opaque;
    }
    if (const Value* cutoff = findMember(material, "alphaCutoff"); cutoff && cutoff->IsNumber())
        result.alphaCutoff = cutoff->GetFloat();
    if (const Value* sided = findMember(material, "doubleSided"); sided && sided->IsBool())
        result.doubleSided = sided->GetBool();
    return result;
}

} // namespace

std::vector<GltfMaterial> readGltfMaterials(vornIO::FS& fs, const std::string& path)
{
    // The problem that readGlb may report is not consulted: without JSON the parse below fails and
    // the list is empty, while a file cut short after its JSON chunk still yields its materials.
    const std::string json = readGlb(fs, path).json;
    rapidjson::Document document;
    if (!parseJson(document, json))
        return {};
    // Each entry adds one material, even an entry that is not an object, which gets the defaults.
    // Positions in the result therefore match glTF material indices.
    std::vector<GltfMaterial> materials;
    if (const Value* list = findMember(document, "materials"); list && list->IsArray())
        for (const Value& material : list->GetArray())
            materials.push_back(readMaterial(material));
    return materials;
}

} // namespace vornhost
