#pragma once

#include <gltf/GLBResourceReader.h>
#include <gltf/GLTF.h>
#include <gltf/Json.h>

#include <vornCore/Math.h>
#include <vornCore/Model.h>
#include <vornCore/SourceSite.h>
#include <vornCore/VRM.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vornIO {
class FS;
}

// A failed check of the import. Its text is the condition that did not hold, after its site.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FailCheck(const char* condition, vornBase::SourceSite site);

inline void Check(bool condition, const char* text, vornBase::SourceSite site = {})
{
    if (!condition)
        FailCheck(text, site);
}

// A glTF id or a decimal text of the file as a 32-bit integer: leading white space and a sign,
// then digits up to the first other character. Throws std::invalid_argument "invalid stoi
// argument" without a digit and std::out_of_range "stoi argument out of range" beyond 32 bits.
int32_t ParseInt(std::string_view text);

// The file that the site numbers of the import's reports name, wherever the code lies.
constexpr char kImportSite[] = "AvatarImport";

// Names cut to what the host's records keep.
constexpr size_t kMaxInfoName = 63;

// Memory that no byte of the file backs: zeros of sparse accessors without a view, morph blocks,
// and the copies that each node's use of a mesh makes. A file could otherwise ask for any amount
// with a few bytes, so one load gets this much of it and fails beyond.
class UnbackedMemoryBudget {
public:
    static constexpr uint64_t kBytes = uint64_t{2} << 30;

    // Throws when `bytes` more would exceed the budget.
    void Charge(uint64_t bytes, const char* what);
    // The same for `count` elements of `size` bytes, a product that may not fit in 64 bits.
    void Charge(uint64_t count, uint64_t size, const char* what)
    {
        Charge(count <= kBytes / size ? count * size : kBytes + 1, what);
    }
    uint64_t GetUsed() const { return m_used; }

private:
    uint64_t m_used = 0;
};

enum class TransformKind : int32_t { Identity = 1, Matrix = 2, TranslationRotationScale = 3 };

struct NodeRecord {
    int32_t index = -1;
    std::string name;
    int32_t mesh = -1; // into mMeshes
    int32_t skin = -1; // into mSkins
    int32_t parent = -1;
    std::vector<int32_t> children;
    TransformKind transformKind = TransformKind::Identity;
    vornMath::Matrix4 localMatrix = vornMath::Matrix4::identity();
    vornMath::Vector3 translation;
    vornMath::Vector4 rotation = vornMath::Vector4(0); // x, y, z, w
    vornMath::Vector3 scale = {1, 1, 1};
};

struct SkinRecord {
    std::string name;
    std::vector<int32_t> mBoneList;           // node indices
    std::vector<vornMath::Matrix4> mMatrices; // inverse bind matrices, one per joint
};

// An attribute as read: the accessor it came from, empty for none, and its values.
template <class T>
struct AttributePair {
    std::string accessorId;
    std::vector<T> values;
};

struct MorphTargetRecord {
    std::string positionAccessorId;
    // x, y and z of each vertex's delta, in the model's axes: kept as the reader's list, which
    // saves a list and a pass for each target.
    std::vector<float> mPosition;
};

struct PrimitiveRecord {
    int32_t materialIndex = 0;
    AttributePair<vornMath::Vector3> mPositions;
    AttributePair<vornMath::Vector3> mNormals;
    AttributePair<vornMath::Vector3> mTangents;
    AttributePair<uint32_t> mJoints;
    AttributePair<float> mWeights;
    AttributePair<vornMath::Vector2> mTexCoords0;
    AttributePair<vornMath::Vector2> mTexCoords1;
    std::vector<uint32_t> mIndices;
    std::vector<vornMath::Vector4> mVornSkinWeight;
    std::vector<uint32_t> mSkinJoints; // four per vertex
    std::vector<MorphTargetRecord> mMorphTargets;
    std::vector<std::string> mMorphTargetNames;
};

struct MeshRecord {
    int32_t index = -1;
    std::string name;
    std::vector<PrimitiveRecord> primitives;
};

bool HasExtension(const Microsoft::glTF::ExtensionMap& extensions, const std::string& name);
// Empty when the map lacks the name.
std::string GetExtensionJson(const Microsoft::glTF::ExtensionMap& extensions,
                             const std::string& name);

// One load of one file. Load runs the steps below in the order of LoadVrm; each step fails only by
// throwing.
class ImportContext {
public:
    // Throws "vrm not found" or "vrm load failed" after reporting the file to the host.
    void Load(vornIO::FS* fs, const char* path, vornGfx::ModelDescription* model);
    // False on any failure, which Load reports.
    bool LoadVrm(vornIO::FS* fs, const char* path, vornGfx::ModelDescription* model);

    // ---- Accessors (steps/Accessors.cpp) ----
    const Microsoft::glTF::Accessor& GetAccessor(const std::string& accessorId) const;
    const Microsoft::glTF::BufferView& GetBufferView(const std::string& bufferViewId) const;
    template <class T>
    std::vector<T> ReadBufferView(const std::string& bufferViewId, size_t byteOffset, size_t count,
                                  size_t components);
    template <class T>
    std::vector<T> ReadAccessorRaw(const std::string& accessorId);
    std::vector<uint32_t> ReadAccessorU32(const std::string& accessorId);
    std::vector<float> ReadAccessorFloat(const std::string& accessorId);
    // A load may read the same bytes of the file more than once, and each read keeps a copy of
    // its own. The first `backed` bytes read from `source` (a buffer or a file that the model
    // names) are the file's; every byte read from it after those counts against the budget.
    void ChargeRepeatedRead(const std::string& source, uint64_t backed, uint64_t bytes);
    // The same for `bytes` read from the buffer of that id, which holds its length of the file.
    void ChargeBufferRead(const std::string& bufferId, uint64_t bytes);
    // The source that reads from a buffer charge: the file that its URI names, or else the buffer
    // itself.
    static std::string SourceOf(const Microsoft::glTF::Buffer& buffer);
    // The source of a file that a URI names. The reader opens one file for every spelling of it
    // ("a.png", "./a.png", "a%2epng"), so the budget knows the file by that one name.
    static std::string FileSource(const std::string& uri);
    // The x, y and z of each vector, in the file's axes.
    std::vector<float> ReadVec3Floats(const std::string& accessorId);
    std::vector<vornMath::Vector3> ReadVec3Accessor(const std::string& accessorId);
    // A position or direction of the file in the model's axes: VRM 0.x turns x and z, y stays.
    vornMath::Vector3 FromFileAxes(float x, float y, float z) const
    {
        return mIsVrm0 ? vornMath::Vector3{-x, y, -z} : vornMath::Vector3{x, y, z};
    }
    // The same for a list of x, y and z, in place.
    void ToModelAxes(std::vector<float>& vectors) const;
    // A rotation of the file in the model's axes. The half turn about y that moves positions must
    // move every transform alike: a rotation about x or z kept as it stands would turn the other
    // way once its node's positions are turned.
    vornMath::Vector4 FromFileRotation(float x, float y, float z, float w) const
    {
        return mIsVrm0 ? vornMath::Vector4(TurnedPart(x), y, TurnedPart(z), w)
                       : vornMath::Vector4(x, y, z, w);
    }
    // A matrix M of the file, 16 values, in the model's axes, in place: F M F with F the half turn
    // diag(-1, 1, -1, 1). The entries that pair y or w with x or z change sign, whichever of rows
    // and columns the values list first; the translation's x and z flip as positions do.
    void ToModelAxes(float (&matrix)[16]) const;
    // A part of a rotation that the half turn negates. A zero keeps its sign: a rotation about y
    // alone, as most files have, hands over exactly the values that the file gives.
    static float TurnedPart(float value) { return value == 0 ? value : -value; }
    template <class T>
    std::string FetchAttributeId(const std::unordered_map<std::string, std::string>& attributes,
                                 const std::string& name, AttributePair<T>& pair);

    // ---- Nodes, skins and root nodes (steps/Nodes.cpp) ----
    void ReadSkins();
    void ReadNodes();
    void InsertRootNodes();
    void BuildNodeInfos(vornGfx::ModelDescription* model);

    // ---- Humanoid, constraints, springs (steps of their own) ----
    vornGfx::VRM::ConstraintInfo ReadNodeConstraint(int32_t nodeIndex, const std::string& json);
    void ReadHumanoid(vornGfx::ModelDescription* model);
    void ReadSecondaryAnimation(vornGfx::ModelDescription* model);
    void ReadSpringBones(vornGfx::ModelDescription* model);

    // ---- Meshes (steps/Meshes.cpp) ----
    void ReadMeshes();
    void ReadPrimitive(const Microsoft::glTF::Mesh& mesh, MeshRecord& record);
    void ReadSkinWeights(PrimitiveRecord& primitive);
    void ReadMorphTargets(const Microsoft::glTF::Mesh& mesh, size_t primitiveIndex,
                          PrimitiveRecord& primitive);

    // ---- Geometry (steps/Geometry.cpp) ----
    void BuildGeometries(vornGfx::ModelDescription* model);
    // The last node that uses a mesh passes `lastUse`: its geometries then take the primitive's
    // lists instead of copying them, since nothing reads them after the geometry build.
    void BuildGeometry(PrimitiveRecord& primitive, const SkinRecord* skin, int32_t nodeIndex,
                       vornGfx::ModelDescription* model, bool lastUse);
    void BuildRigidSkin(int32_t nodeIndex, vornGfx::geomInfo& geometry);
    void BuildSkin(PrimitiveRecord& primitive, const SkinRecord& skin, vornGfx::geomInfo& geometry,
                   bool lastUse);
    void BuildTangents(vornGfx::geomInfo& geometry);

    // ---- Images, textures, materials (steps/Images.cpp, steps/MaterialInfos.cpp) ----
    void ReadTextures(vornGfx::ModelDescription* model);
    void ReadImages(std::unique_ptr<vornGfx::VRM::VrmInfo>& vrmInfo);
    void ReadMaterialProperties(vornGfx::ModelDescription* model);
    void ReadMToonMaterials(vornGfx::ModelDescription* model);
    void BuildMaterialInfos(vornGfx::ModelDescription* model);

    // ---- Expressions and look-at (steps of their own) ----
    void ReadBlendShapes(vornGfx::ModelDescription* model);
    void ReadExpressions(vornGfx::ModelDescription* model);
    void ReadLookAt(vornGfx::ModelDescription* model);

    std::shared_ptr<Microsoft::glTF::Document> mDocument;
    std::shared_ptr<Microsoft::glTF::GLBResourceReader> mGlbReader;
    std::shared_ptr<rapidjson::Document> mVrmJson;
    std::vector<NodeRecord> mNodes;
    std::vector<SkinRecord> mSkins;
    std::vector<MeshRecord> mMeshes;
    std::vector<vornGfx::VRM::ConstraintInfo> mConstraints;
    int32_t mVrmVersion = 0;
    bool mIsVrm0 = false;
    bool mSkipImageData = false;
    uint32_t mGeometryIndex = 0;
    UnbackedMemoryBudget mBudget;
    // What is still the file's of each source that has been read from.
    std::unordered_map<std::string, uint64_t> mBackedBytesLeft;

private:
    // Refuses files that need an extension which the import cannot read, rather than load them
    // as empty geometry.
    void CheckRequiredExtensions() const;
    void ParseVrmExtension(vornGfx::ModelDescription* model);
};

template <class T>
std::string
ImportContext::FetchAttributeId(const std::unordered_map<std::string, std::string>& attributes,
                                const std::string& name, AttributePair<T>& pair)
{
    const auto found = attributes.find(name);
    pair.accessorId = found == attributes.end() ? std::string() : found->second;
    pair.values.clear();
    return pair.accessorId;
}
