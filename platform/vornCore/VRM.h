#pragma once

#include <vornCore/Math.h>
#include <vornCore/Memory.h>
#include <vornCore/Stream.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What an avatar file adds to a model: its humanoid skeleton, spring bones, node constraints,
// MToon materials, facial expressions and images.
//
// Node indices are those of the model's node list, whose first two entries are the loader's
// synthetic roots: a file's node n is node n + 2. Where a record says "as in the file", the index
// is the file's own. Indices that come from the file are stored as they are, -1 included, and may
// name nothing: a host checks them against its lists before it follows them.
namespace vornGfx::VRM {

// ---- Serialisation ------------------------------------------------------------------------------

// The four characters of a chunk tag, the first in the most significant byte.
constexpr uint32_t chunkTag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

namespace Tag {
constexpr uint32_t OFST = chunkTag("OFST"); // offset, three floats
constexpr uint32_t RAD_ = chunkTag("RAD_"); // radius
constexpr uint32_t NAME = chunkTag("NAME"); // a text
constexpr uint32_t SBCG = chunkTag("SBCG"); // spring collider groups: version, count, records
constexpr uint32_t SBJ_ = chunkTag("SBJ_"); // spring joints: version, count, records
constexpr uint32_t CIDX = chunkTag("CIDX"); // the spring's center
constexpr uint32_t END_ = chunkTag("END_"); // closes a record
// The host's own records.
constexpr uint32_t SHAP = chunkTag("SHAP"); // collider shape
constexpr uint32_t TAIL = chunkTag("TAIL"); // capsule tail, three floats
constexpr uint32_t NORM = chunkTag("NORM"); // plane normal, three floats
constexpr uint32_t NODE = chunkTag("NODE"); // a node index
constexpr uint32_t COLS = chunkTag("COLS"); // a group's colliders: version, count, records
constexpr uint32_t STIF = chunkTag("STIF"); // stiffness
constexpr uint32_t GPOW = chunkTag("GPOW"); // gravity power
constexpr uint32_t GDIR = chunkTag("GDIR"); // gravity direction, three floats
constexpr uint32_t DRAG = chunkTag("DRAG"); // drag force
constexpr uint32_t HRAD = chunkTag("HRAD"); // hit radius
} // namespace Tag

static_assert(Tag::OFST == 0x4F465354 && Tag::END_ == 0x454E445F);

// Where records are saved to and restored from: a sequence of tagged chunks in the stream, with
// little-endian numbers and texts that carry their length.
class Serializer {
public:
    explicit Serializer(vornIO::StreamBase& stream) : m_stream(stream) {}

    vornIO::StreamBase& m_stream;
};

// A record that saves itself as tagged chunks.
class VORN_CORE_API SerializeHelper {
public:
    virtual void Serialize(Serializer& serializer) const = 0;
    // Reads one record; false when it is incomplete, too large for the stream, or holds a chunk
    // that the record does not know.
    virtual bool Deserialize(Serializer& serializer, int version) = 0;

    // Hands each tag to `readChunk`, which reads the chunk's payload and tells whether it knew the
    // tag. True at END_; false at an unknown tag or at the end of the stream.
    bool DeserializeLoop(Serializer& serializer,
                         const std::function<bool(uint32_t tag)>& readChunk);

protected:
    SerializeHelper() = default;
    SerializeHelper(const SerializeHelper&) = default;
    SerializeHelper& operator=(const SerializeHelper&) = default;
    ~SerializeHelper() = default;
};

// Whether `count` records of at least `recordSize` bytes each can still follow in the stream.
// Readers ask before they make room for a count that the stream gives.
VORN_CORE_API bool fitsInStream(vornIO::StreamBase& stream, uint64_t count, uint64_t recordSize);

// The version that lists of records are written with.
constexpr int32_t kRecordListVersion = 1;

// A list chunk: the tag, the version, the count, then each record as its class writes itself.
template <class Record>
void SerializeList(Serializer& serializer, uint32_t tag, const std::vector<Record>& records)
{
    serializer.m_stream.writeU32(tag);
    serializer.m_stream.writeS32(kRecordListVersion);
    serializer.m_stream.writeU32(uint32_t(records.size()));
    for (const Record& record : records)
        record.Serialize(serializer);
}

// Reads what follows a list chunk's tag into `records`, each record by its own class, which is
// handed the list's version. False, with `records` as they were, when the count is more than the
// rest of the stream can hold: no record is shorter than its END_ tag.
template <class Record>
bool DeserializeList(Serializer& serializer, std::vector<Record>& records)
{
    int32_t version = 0;
    uint32_t count = 0;
    serializer.m_stream.readS32(version);
    serializer.m_stream.readU32(count);
    if (!fitsInStream(serializer.m_stream, count, sizeof(uint32_t)))
        return false;
    std::vector<Record> read(count);
    for (Record& record : read)
        record.Deserialize(serializer, version);
    records = std::move(read);
    return true;
}

// ---- Humanoid and constraints -------------------------------------------------------------------

struct HumanoidInfo {
    HumanoidInfo() = default;
    HumanoidInfo(std::string boneName, int32_t node) : node(node), boneName(std::move(boneName)) {}

    int32_t node = -1;
    std::string boneName;
    vornMath::Matrix34 matrix; // the bone node's local transform
};

enum class ConstraintType : int32_t { None = -1, Roll = 0, Aim = 1, Rotation = 2 };

enum class ConstraintAxis : int32_t {
    None = -1, // also a rotation constraint's, which has no axis
    X = 0,
    Y = 1,
    Z = 2,
    PositiveX = 3,
    PositiveY = 4,
    PositiveZ = 5,
    NegativeX = 6,
    NegativeY = 7,
    NegativeZ = 8,
};

// A node that follows another one's rotation. The source is as unchecked as any file index.
struct ConstraintInfo {
    int32_t node = -1;
    ConstraintType type = ConstraintType::None;
    int32_t source = -1;
    float weight = 0;
    ConstraintAxis axis = ConstraintAxis::None;
};

// ---- Spring bones -------------------------------------------------------------------------------

// A VRM 0.x bone group. The loader allocates it with vornAlloc.
struct SpringBoneInfo : vornBase::HostAllocated {
    float stiffness = 0;
    float gravityPower = 0;
    vornMath::Vector3 gravityDir;
    float dragForce = 0;
    // Unlike every other node index here, the file's index plus 1 (1, the "_base_" node, when the
    // file gives none), and -1 stays -1. Hosts that simulate springs rely on this value.
    int32_t center = -1;
    float hitRadius = 0;
    std::vector<int32_t> bones;
    std::vector<int32_t> colliderGroups; // indices into VrmInfo::colliderGroups
};

// A VRM 0.x collider group: spheres around one node. The loader allocates it with vornAlloc.
struct SphereColliderGroupInfo : vornBase::HostAllocated {
    // Its serialisation comes from the avatar loader (see SpringBoneCodec).
    struct VORN_CORE_API SphereCollider final : SerializeHelper {
        void Serialize(Serializer& serializer) const override;
        bool Deserialize(Serializer& serializer, int version) override;

        vornMath::Vector3 offset; // in the node's space
        float radius = 0;
    };

    int32_t node = -1;
    std::vector<SphereCollider> colliders;
};

enum class ColliderShape : int32_t {
    Unknown = -1, // no shape, or one that the loader does not know
    Sphere = 0,
    Capsule = 1,
    Plane = 2,
    ExtendedSphere = 3,
    ExtendedCapsule = 4,
};

struct VORN_CORE_API VRM10SpringBoneCollider final : SerializeHelper {
    void Serialize(Serializer& serializer) const override;
    bool Deserialize(Serializer& serializer, int version) override;

    ColliderShape shape = ColliderShape::Unknown;
    vornMath::Vector3 offset;
    float radius = 0;
    vornMath::Vector3 tail;               // capsules
    vornMath::Vector3 normal = {0, 0, 1}; // planes
    int32_t node = -1;
};

struct VORN_CORE_API VRM10SpringBoneColliderGroup final : SerializeHelper {
    void Serialize(Serializer& serializer) const override;
    bool Deserialize(Serializer& serializer, int version) override;

    std::vector<VRM10SpringBoneCollider> colliders;
};

struct VORN_CORE_API VRM10SpringBoneJoint final : SerializeHelper {
    void Serialize(Serializer& serializer) const override;
    bool Deserialize(Serializer& serializer, int version) override;

    float stiffness = 0;
    float gravityPower = 0;
    vornMath::Vector3 gravityDir;
    float dragForce = 0;
    float hitRadius = 0;
    int32_t node = -1;
};

struct Vrm10InstanceSpringBone {
    // A VRM 1.0 spring: a chain of joints and the colliders that it meets. Its serialisation comes
    // from the avatar loader (see SpringBoneCodec).
    struct VORN_CORE_API Spring final : SerializeHelper {
        Spring() = default;
        Spring(const Spring&) = default;
        Spring& operator=(const Spring&) = default;
        // Leaves the source with an empty name and no groups or joints.
        Spring(Spring&& other) noexcept
            : name(std::exchange(other.name, {})),
              colliderGroups(std::exchange(other.colliderGroups, {})),
              joints(std::exchange(other.joints, {})), center(other.center)
        {}
        Spring& operator=(Spring&& other) noexcept
        {
            name = std::exchange(other.name, {});
            colliderGroups = std::exchange(other.colliderGroups, {});
            joints = std::exchange(other.joints, {});
            center = other.center;
            return *this;
        }
        ~Spring() = default;

        void Serialize(Serializer& serializer) const override;
        bool Deserialize(Serializer& serializer, int version) override;

        std::string name;
        std::vector<VRM10SpringBoneColliderGroup> colliderGroups; // copies of the model's groups
        std::vector<VRM10SpringBoneJoint> joints;
        // The file's node index as it stands, -1 for none: unlike the joints' nodes, not shifted.
        int32_t center = -1;
    };
};

// The serialisation of the two records whose format belongs to the avatar loader. The loader
// installs its codec while it is loaded; without one, those records write nothing and read nothing.
class SpringBoneCodec {
public:
    virtual void serialize(const SphereColliderGroupInfo::SphereCollider& collider,
                           Serializer& serializer) const = 0;
    virtual bool deserialize(SphereColliderGroupInfo::SphereCollider& collider,
                             Serializer& serializer, int version) const = 0;
    virtual void serialize(const Vrm10InstanceSpringBone::Spring& spring,
                           Serializer& serializer) const = 0;
    virtual bool deserialize(Vrm10InstanceSpringBone::Spring& spring, Serializer& serializer,
                             int version) const = 0;

protected:
    ~SpringBoneCodec() = default;
};

// Null removes the codec. The caller keeps it alive while it is installed.
VORN_CORE_API void setSpringBoneCodec(const SpringBoneCodec* codec);
VORN_CORE_API const SpringBoneCodec* getSpringBoneCodec();

// ---- Expressions --------------------------------------------------------------------------------

// A VRM 0.x blend shape group. The loader allocates it with vornAlloc.
struct BlendShapeInfo : vornBase::HostAllocated {
    struct Bind {
        int32_t mesh = 0;  // the file's mesh index
        int32_t index = 0; // morph target
        float weight = 0;  // as in the file, commonly 0 to 100
    };
    struct MaterialValue {
        std::string materialName;
        std::string propertyName;
        std::vector<float> targetValue;
    };

    std::string name;
    std::string presetName;
    std::vector<Bind> binds;
    std::vector<MaterialValue> materialValues;
};

struct TextureTransformBind {
    int32_t material = 0; // the file's material index
    std::vector<float> offset = {0, 0};
    std::vector<float> scale = {1, 1};
};

// A VRM 1.0 preset expression.
struct ExpressionInfo {
    struct MorphTargetBind {
        int32_t index = 0; // morph target
        int32_t node = 0;  // as in the file: not shifted past the synthetic roots
        float weight = 0;
    };

    std::string name;
    std::vector<MorphTargetBind> morphTargetBinds;
    std::vector<TextureTransformBind> textureTransformBinds;
};

enum LookAtMode : int32_t {
    kLookAtNone = -1,
    kLookAtBone = 0,
    kLookAtMorph = 1,             // the look-left expression drives morph targets
    kLookAtTextureOrMaterial = 2, // it moves texture transforms or material values
};

// ---- Images and materials -----------------------------------------------------------------------

// An image as the file stores it (PNG, JPEG, ...), or without its bytes when the host asked for
// none.
struct VORN_CORE_API RawImage {
    RawImage(std::string name, std::string extension, std::vector<uint8_t> bytes)
        : name(std::move(name)), extension(std::move(extension)), bytes(std::move(bytes))
    {}

    // "name.extension", or the name alone when there is no extension.
    std::string GetFileName() const;

    std::string name;
    std::string extension; // from the MIME type: "png" for image/png
    std::vector<uint8_t> bytes;
};

// A texture of a VRM 1.0 material, with its KHR_texture_transform values.
struct MToonTextureRef {
    int32_t texture = -1; // into VrmInfo::textures
    vornMath::Vector2 offset = {0, 0};
    vornMath::Vector2 scale = {1, 1};
    int32_t texCoord = -1; // -1 where the file names no set
};

enum MToonAlphaMode : int32_t {
    kAlphaModeOther = 0,
    kAlphaModeOpaque = 1,
    kAlphaModeBlend = 2,
    kAlphaModeMask = 3,
};

enum MToonOutlineWidthMode : int32_t {
    kOutlineWidthNone = 0,
    kOutlineWidthWorld = 1,
    kOutlineWidthScreen = 2,
};

struct VRM10MToonParams {
    std::string materialName;
    int32_t alphaMode = kAlphaModeOpaque;
    int32_t transparentWithZWrite = 0;
    float alphaCutoff = 0.5f;
    int32_t renderQueueOffsetNumber = 0;
    int32_t doubleSided = 0;
    Color baseColorFactor = {1, 1, 1, 1};
    MToonTextureRef baseColorTexture;
    Color shadeColorFactor = {1, 1, 1, 1};
    MToonTextureRef shadeMultiplyTexture;
    MToonTextureRef normalTexture;
    float normalScale = 1;
    float shadingShiftFactor = -0.05f;
    MToonTextureRef shadingShiftTexture;
    float shadingShiftTextureScale = 1;
    float shadingToonyFactor = 0.95f;
    float giEqualizationFactor = 0.9f;
    Color emissiveFactor = {0, 0, 0, 1};
    MToonTextureRef emissiveTexture;
    Color matcapFactor = {0, 0, 0, 1};
    MToonTextureRef matcapTexture;
    Color parametricRimColorFactor = {0, 0, 0, 1};
    float parametricRimFresnelPowerFactor = 5;
    float parametricRimLiftFactor = 0;
    MToonTextureRef rimMultiplyTexture;
    float rimLightingMixFactor = 1;
    int32_t outlineWidthMode = kOutlineWidthNone;
    float outlineWidthFactor = 0;
    MToonTextureRef outlineWidthMultiplyTexture;
    Color outlineColorFactor = {0, 0, 0, 1};
    float outlineLightingMixFactor = 1;
    MToonTextureRef uvAnimationMaskTexture;
    float uvAnimationScrollXSpeedFactor = 0;
    float uvAnimationScrollYSpeedFactor = 0;
    float uvAnimationRotationSpeedFactor = 0;
};

// The VRM 0.x MToon properties. Textures are indices into VrmInfo::textures, -1 for none; the
// integer modes and factors are passed on as the file gives them.
struct VRM0MToonParams {
    std::string materialName;
    std::string shaderName;
    float alphaCutoff = 0.5f;
    Color color = {1, 1, 1, 1};
    Color shadeColor = {0.97f, 0.81f, 0.86f, 1};
    int32_t mainTexture = -1;
    int32_t shadeTexture = -1;
    float bumpScale = 1;
    int32_t bumpMap = -1;
    float receiveShadowRate = 1;
    int32_t receiveShadowTexture = -1;
    float shadingGradeRate = 1;
    int32_t shadingGradeTexture = -1;
    float shadeShift = 0;
    float shadeToony = 0.9f;
    float lightColorAttenuation = 0;
    float indirectLightIntensity = 0.1f;
    vornMath::Vector3 rimColor = {0, 0, 0};
    int32_t rimTexture = -1;
    float rimLightingMix = 0;
    float rimFresnelPower = 1;
    float rimLift = 0;
    int32_t sphereAddTexture = -1;
    vornMath::Vector3 emissionColor = {0, 0, 0};
    int32_t emissionMap = -1;
    int32_t outlineWidthTexture = -1;
    float outlineWidth = 0.5f;
    float outlineScaledMaxDistance = 1;
    Color outlineColor = {0, 0, 0, 1};
    float outlineLightingMix = 1;
    int32_t uvAnimMaskTexture = -1;
    float uvAnimScrollX = 0;
    float uvAnimScrollY = 0;
    float uvAnimRotation = 0;
    int32_t debugMode = 0;
    int32_t blendMode = 0;
    int32_t outlineWidthMode = kOutlineWidthNone;
    int32_t outlineColorMode = 0;
    int32_t cullMode = 2;
    int32_t outlineCullMode = 1;
    int32_t srcBlend = 1;
    int32_t dstBlend = 0;
    int32_t hostMode = 1;                                  // the host's; the loader leaves it
    vornMath::Vector4 mainTextureTransform = {0, 0, 1, 1}; // offset x, y, scale x, y
};

// The MToon values of one material, for whichever version the file has; the other part keeps its
// defaults.
struct MToonMaterialInfo {
    VRM10MToonParams vrm10;
    VRM0MToonParams vrm0;
};

// ---- The whole ----------------------------------------------------------------------------------

template <class T>
using HostPtr = std::unique_ptr<T>; // T derives from vornBase::HostAllocated: freed with vornFree

// Everything that an avatar file adds to its model.
class VORN_CORE_API VrmInfo {
public:
    VrmInfo();
    VrmInfo(const VrmInfo&) = delete;
    VrmInfo& operator=(const VrmInfo&) = delete;
    ~VrmInfo();

    // Null for an index outside the list.
    const RawImage* GetRawImage(int32_t index) const;

    int32_t version = 0; // 0 for VRM 0.x, 1 for VRM 1.0
    std::string specVersion;
    std::vector<HostPtr<SpringBoneInfo>> springBoneGroups;        // VRM 0.x
    std::vector<HostPtr<SphereColliderGroupInfo>> colliderGroups; // VRM 0.x
    std::vector<VRM10SpringBoneColliderGroup> vrm10ColliderGroups;
    std::vector<Vrm10InstanceSpringBone::Spring> vrm10Springs;
    std::vector<ConstraintInfo> constraints;
    std::vector<HumanoidInfo> humanoidBones;
    int32_t lookAtMode = kLookAtNone;
    std::vector<HostPtr<BlendShapeInfo>> blendShapes; // VRM 0.x
    std::vector<ExpressionInfo> expressions;          // VRM 1.0
    std::vector<RawImage> rawImages;
    std::vector<std::pair<int32_t, int32_t>> textures; // sampler and image, -1 for none
    std::vector<MToonMaterialInfo> mtoonMaterials;     // one per material of the file
};

} // namespace vornGfx::VRM
