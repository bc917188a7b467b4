#pragma once

// The parts of a glTF 2.0 document that the avatar loader reads. Objects name each other by id, the
// decimal text of an index; an empty id means none. Extensions and extras stay as their JSON texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Microsoft::glTF {

class GLTFException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Extension name -> the extension object's JSON text.
using ExtensionMap = std::unordered_map<std::string, std::string>;

// The codes of the file. Codes outside the list are kept as they are.
enum ComponentType : uint32_t {
    COMPONENT_UNKNOWN = 0,
    COMPONENT_BYTE = 5120,
    COMPONENT_UNSIGNED_BYTE = 5121,
    COMPONENT_SHORT = 5122,
    COMPONENT_UNSIGNED_SHORT = 5123,
    COMPONENT_UNSIGNED_INT = 5125,
    COMPONENT_FLOAT = 5126,
};

enum AccessorType : uint32_t {
    TYPE_UNKNOWN = 0,
    TYPE_SCALAR,
    TYPE_VEC2,
    TYPE_VEC3,
    TYPE_VEC4,
    TYPE_MAT2,
    TYPE_MAT3,
    TYPE_MAT4,
};

enum AlphaMode : uint32_t { ALPHA_UNKNOWN = 0, ALPHA_OPAQUE, ALPHA_BLEND, ALPHA_MASK };

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

struct Color3 {
    float r = 0, g = 0, b = 0;
};

struct Color4 {
    float r = 1, g = 1, b = 1, a = 1;
};

// Sixteen values in the file's order, column after column.
struct Matrix4 {
    static const Matrix4 IDENTITY;
    bool operator==(const Matrix4&) const = default;

    float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
inline const Matrix4 Matrix4::IDENTITY{};

struct Property {
    ExtensionMap extensions;
    std::string extras;
};

struct Buffer : Property {
    std::string id;
    std::string uri;
    size_t byteLength = 0;
};

struct BufferView : Property {
    std::string id;
    std::string bufferId;
    size_t byteOffset = 0;
    size_t byteLength = 0;
    std::optional<size_t> byteStride;
};

struct AccessorSparse {
    size_t count = 0;
    std::string indicesBufferViewId;
    size_t indicesByteOffset = 0;
    ComponentType indicesComponentType = COMPONENT_UNKNOWN;
    std::string valuesBufferViewId;
    size_t valuesByteOffset = 0;
};

struct Accessor : Property {
    // The components of one element; throws for TYPE_UNKNOWN.
    static uint8_t GetTypeCount(AccessorType type);

    std::string id;
    std::string bufferViewId;
    size_t byteOffset = 0;
    ComponentType componentType = COMPONENT_UNKNOWN;
    bool normalized = false;
    size_t count = 0;
    AccessorType type = TYPE_UNKNOWN;
    AccessorSparse sparse;
};

struct MorphTarget {
    std::string positionsAccessorId;
    std::string normalsAccessorId;
    std::string tangentsAccessorId;
};

struct MeshPrimitive : Property {
    std::unordered_map<std::string, std::string> attributes; // Name -> accessor id.
    std::string indicesAccessorId;
    std::string materialId;
    uint32_t mode = 4;
    std::vector<MorphTarget> targets;
};

struct Mesh : Property {
    std::string id;
    std::string name;
    std::vector<MeshPrimitive> primitives;
    std::vector<float> weights;
};

// A node given by a matrix also has the default translation, rotation and scale, and a node given
// by those has the identity matrix.
struct Node : Property {
    std::string id;
    std::string name;
    std::vector<std::string> children;
    std::string meshId;
    std::string skinId;
    std::string cameraId;
    Matrix4 matrix;
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
};

struct Skin : Property {
    std::string id;
    std::string name;
    std::string inverseBindMatricesAccessorId;
    std::string skeletonId;
    std::vector<std::string> jointIds;
};

struct TextureInfo : Property {
    std::string textureId;
    size_t texCoord = 0;
};

struct NormalTextureInfo : TextureInfo {
    float scale = 1;
};

struct OcclusionTextureInfo : TextureInfo {
    float strength = 1;
};

struct Material : Property {
    struct PBRMetallicRoughness {
        Color4 baseColorFactor;
        TextureInfo baseColorTexture;
        float metallicFactor = 1;
        float roughnessFactor = 1;
        TextureInfo metallicRoughnessTexture;
    };

    std::string id;
    std::string name;
    PBRMetallicRoughness metallicRoughness;
    NormalTextureInfo normalTexture;
    OcclusionTextureInfo occlusionTexture;
    TextureInfo emissiveTexture;
    Color3 emissiveFactor;
    AlphaMode alphaMode = ALPHA_OPAQUE;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
};

struct Texture : Property {
    std::string id;
    std::string name;
    std::string samplerId;
    std::string imageId;
};

struct Image : Property {
    std::string id;
    std::string name;
    std::string uri;
    std::string mimeType;
    std::string bufferViewId;
};

struct Sampler : Property {
    std::string id;
    std::string name;
    std::optional<uint32_t> magFilter;
    std::optional<uint32_t> minFilter;
    uint32_t wrapS = 10497;
    uint32_t wrapT = 10497;
};

// A list of objects addressed by their position.
template <class T>
class IndexedContainer {
public:
    size_t Size() const { return m_elements.size(); }
    bool Has(size_t index) const { return index < m_elements.size(); }
    const std::vector<T>& Elements() const { return m_elements; }

    const T& operator[](size_t index) const { return Get(index); }
    const T& Get(size_t index) const
    {
        if (index >= m_elements.size())
            throw GLTFException("index " + std::to_string(index) + " not in container");
        return m_elements[index];
    }

    void Append(const T& element) { m_elements.push_back(element); }
    void Append(T&& element) { m_elements.push_back(std::move(element)); }
    void Reserve(size_t count) { m_elements.reserve(count); }

private:
    std::vector<T> m_elements;
};

struct Asset : Property {
    std::string version;
    std::string minVersion;
    std::string generator;
    std::string copyright;
};

struct Document : Property {
    Asset asset;
    std::vector<std::string> extensionsUsed;
    std::vector<std::string> extensionsRequired;
    std::string defaultSceneId;

    IndexedContainer<Accessor> accessors;
    IndexedContainer<Buffer> buffers;
    IndexedContainer<BufferView> bufferViews;
    IndexedContainer<Image> images;
    IndexedContainer<Material> materials;
    IndexedContainer<Mesh> meshes;
    IndexedContainer<Node> nodes;
    IndexedContainer<Sampler> samplers;
    IndexedContainer<Skin> skins;
    IndexedContainer<Texture> textures;
};

enum class DeserializeFlags : uint32_t { None = 0 };
enum class SchemaFlags : uint32_t { None = 0 };

// Parses and validates a glTF JSON text. Throws GLTFException for text that is no JSON, that nests
// deeper than any glTF file needs, or that breaks the rules of the format: a member of the wrong
// type, a required member missing, a negative index or count, an unknown accessor type.
Document Deserialize(const std::string& json, DeserializeFlags flags = DeserializeFlags::None,
                     SchemaFlags schemaFlags = SchemaFlags::None);

} // namespace Microsoft::glTF
