#include "GltfMaterials.h"

#include <vornCore/FileSystem.h>
#include <vornCore/Stream.h>

#include <rapidjson/document.h>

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

GltfMaterial readMaterial(const Value& material)
{
    GltfMaterial result;
    if (const Value* pbr = member(material, "pbrMetallicRoughness")) {
        const Value* factor = member(*pbr, "baseColorFactor");
        if (factor && factor->IsArray() && factor->Size() == 4) {
            float values[4] = {};
            for (rapidjson::SizeType i = 0; i < 4; ++i)
                values[i] = (*factor)[i].IsNumber() ? (*factor)[i].GetFloat() : 1.0f;
            result.baseColorFactor = {values[0], values[1], values[2], values[3]};
        }
        if (const Value* texture = member(*pbr, "baseColorTexture"))
            if (const Value* index = member(*texture, "index"); index && index->IsInt())
                result.baseColorTexture = index->GetInt();
    }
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
