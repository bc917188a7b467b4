#include "GltfMaterials.h"

#include <vornCore/FileSystem.h>
#include <vornCore/Stream.h>

#include <rapidjson/document.h>

#include <array>
#include <memory>
#include <string_view>

namespace vornhost {
namespace {

using Value = rapidjson::Value;

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A; // "JSON"

// The text of the file's JSON chunk, or an empty text.
std::string readJsonChunk(vornIO::StreamBase& stream)
{
    uint32_t magic = 0, version = 0, length = 0, chunkLength = 0, chunkType = 0;
    if (!stream.readU32(magic) || !stream.readU32(version) || !stream.readU32(length) ||
        !stream.readU32(chunkLength) || !stream.readU32(chunkType) || magic != kGlbMagic ||
        chunkType != kJsonChunk || chunkLength > stream.getRemainingSize())
        return {};
    std::string json(chunkLength, '\0');
    return stream.read(json.data(), 1, json.size()) == json.size() ? json : std::string();
}

const Value* member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// The numbers of an array of exactly N elements, over `values`; an element that is not a number
// keeps its value, and an array of another length keeps them all.
template <size_t N>
std::array<float, N> readNumbers(const Value* list, std::array<float, N> values)
{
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
    if (const Value* index = member(*info, "index"); index && index->IsInt())
        texture.texture = index->GetInt();
    if (const Value* extensions = member(*info, "extensions"))
        if (const Value* transform = member(*extensions, "KHR_texture_transform")) {
            texture.offset = readVector2(member(*transform, "offset"), texture.offset);
            texture.scale = readVector2(member(*transform, "scale"), texture.scale);
        }
    return texture;
}

GltfMaterial readMaterial(const Value& material)
{
    GltfMaterial result;
    if (const Value* pbr = member(material, "pbrMetallicRoughness")) {
        result.baseColorFactor = readColor(member(*pbr, "baseColorFactor"), result.baseColorFactor);
        result.baseColorTexture = readTexture(member(*pbr, "baseColorTexture"));
    }
    const auto [r, g, b] = readNumbers<3>(member(material, "emissiveFactor"), {0, 0, 0});
    result.emissiveFactor = {r, g, b};
    result.emissiveTexture = readTexture(member(material, "emissiveTexture"));
    if (const Value* mode = member(material, "alphaMode"); mode && mode->IsString()) {
        const std::string_view text(mode->GetString(), mode->GetStringLength());
        result.alphaMode = text == "MASK"    ? GltfMaterial::AlphaMode::Mask
                           : text == "BLEND" ? GltfMaterial::AlphaMode::Blend
                                             : GltfMaterial::AlphaMode::Opaque;
    }
    if (const Value* cutoff = member(material, "alphaCutoff"); cutoff && cutoff->IsNumber())
        result.alphaCutoff = cutoff->GetFloat();
    if (const Value* sided = member(material, "doubleSided"); sided && sided->IsBool())
        result.doubleSided = sided->GetBool();
    return result;
}

} // namespace

std::vector<GltfMaterial> readGltfMaterials(vornIO::FS& fs, const std::string& path)
{
    const vornIO::StreamPtr stream(fs.open(path.c_str(), vornIO::OpenMode::Read));
    if (!stream)
        return {};
    const std::string json = readJsonChunk(*stream);
    rapidjson::Document document;
    // Iterative, so that no nesting of the file can exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError())
        return {};
    std::vector<GltfMaterial> materials;
    if (const Value* list = member(document, "materials"); list && list->IsArray())
        for (const Value& material : list->GetArray())
            materials.push_back(readMaterial(material));
    return materials;
}

} // namespace vornhost
