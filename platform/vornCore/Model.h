#pragma once

#include <vornCore/Math.h>
#include <vornCore/Memory.h>
#include <vornCore/RenderStates.h>
#include <vornCore/VRM.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a model loader fills: geometries, nodes and materials, each record a vornAlloc block that
// the description owns, and what an avatar file adds.
namespace vornGfx {

class ModelDescription;

// A text of at most N characters, kept with its length and a terminating zero. Longer texts are
// cut, not refused.
template <size_t N>
struct FixedText {
    void assign(std::string_view text)
    {
        length = uint32_t(std::min(text.size(), N));
        std::copy_n(text.data(), length, chars);
        chars[length] = 0;
    }
    std::string_view view() const { return {chars, length}; }

    uint32_t length = 0;
    char chars[N + 1] = {};
};

using InfoName = FixedText<63>;
using FileName = FixedText<511>;

enum class InfoType : uint16_t { Geometry = 0, Node = 1, Material = 2 };

struct VORN_CORE_API InfoBase : vornBase::HostAllocated {
    InfoName m_name;
    ModelDescription* m_owner = nullptr;
    InfoType m_infoType;

protected:
    explicit InfoBase(InfoType type) : m_infoType(type) {}
};

struct skinJointInfo {
    InfoName m_name;
    int32_t m_nodeIndex = -1; // into ModelDescription::m_nodeInfos
    vornMath::Matrix34 m_inverseBindMatrix;
};

// A node of the model's hierarchy. Children are a list: the first child, then each child's next
// sibling, -1 ending it.
struct VORN_CORE_API nodeInfo : InfoBase {
    nodeInfo() : InfoBase(InfoType::Node) {}

    // The rotation is in degrees, about x first, then y, then z. The pivots are the points that
    // rotation and scale keep in place; `preRotation` (degrees, in the same order) is applied
    // before the rotation.
    void setTransform(const vornMath::Vector3& translation, const vornMath::Vector3& rotation,
                      const vornMath::Vector3& scale, const vornMath::Vector3& rotatePivot,
                      const vornMath::Vector3& scalePivot, const vornMath::Vector3& preRotation);
    const vornMath::Matrix34& getLocalMatrix() const { return m_localMatrix; }

    int32_t m_firstChild = -1;
    int32_t m_nextSibling = -1;
    int32_t m_parent = -1;
    int32_t m_ordinal = 0;
    int32_t m_flags = 0;

    vornMath::Vector3 m_translation;
    vornMath::Vector3 m_rotation; // degrees
    vornMath::Vector3 m_scale = {1, 1, 1};
    vornMath::Vector3 m_rotatePivot;
    vornMath::Vector3 m_scalePivot;
    vornMath::Vector3 m_preRotation;
    vornMath::Matrix34 m_localMatrix;
};

// One corner of a triangle, with every attribute the draw needs.
struct DrawVertex {
    vornMath::Vector3 position;
    vornMath::Vector3 normal;
    vornMath::Vector3 tangent;
    vornMath::Vector2 texCoord0;
    vornMath::Vector2 texCoord1;
    uint32_t joints[4] = {};
    vornMath::Vector4 weights;
};

// The layout of DrawVertex among the vertex descriptors, for a host that draws the array as it
// stands.
VORN_CORE_API int32_t getDrawVertexDescriptorId();

// A mesh as its loader describes it: a list of values for each attribute, and for each attribute
// a list of indices into it, one entry per corner of a triangle list. An empty list is an attribute
// that the mesh lacks.
struct VORN_CORE_API geomInfo : InfoBase {
    geomInfo() : InfoBase(InfoType::Geometry) {}
    geomInfo(const geomInfo&) = delete;
    geomInfo& operator=(const geomInfo&) = delete;
    ~geomInfo();

    // Builds m_drawArray: a vertex for each index entry, nothing shared, so that the corners of a
    // triangle keep the attributes that each list gives them. False, with the array empty, when an
    // index names no value of its list. `releaseSources` then frees the attribute and index lists.
    bool makeUnshrinkedDrawArray(bool releaseSources);

    Primitive m_primitive = Primitive::Triangles;
    uint16_t m_geometryIndex = 0;
    uint16_t m_lodLevel = 0;
    std::vector<skinJointInfo> m_skinJoints;

    std::vector<vornMath::Vector3> m_positions;
    std::vector<vornMath::Vector3> m_normals;
    std::vector<vornMath::Vector3> m_tangents;
    std::vector<vornMath::Vector3> m_binormals;
    std::vector<vornMath::Vector2> m_texCoords0;
    std::vector<vornMath::Vector2> m_texCoords1;
    std::vector<uint32_t> m_skinJointIndices; // four per vertex, into m_skinJoints
    std::vector<vornMath::Vector4> m_skinWeights;

    std::vector<uint32_t> m_positionIndices;
    std::vector<uint32_t> m_normalIndices;
    std::vector<uint32_t> m_tangentIndices;
    std::vector<uint32_t> m_binormalIndices;
    std::vector<uint32_t> m_texCoord0Indices;
    std::vector<uint32_t> m_texCoord1Indices;
    std::vector<uint32_t> m_skinIndices; // for the joint indices and the weights alike

    std::vector<uint16_t> m_materialIndices;
    std::vector<std::string> m_morphTargetNames;
    // A vornAlloc block that the geometry owns: target t's delta for index entry i at
    // t * (index count) + i. Null for a geometry without morph targets.
    vornMath::Vector3* m_morphPosition = nullptr;
    int32_t m_flags = 0;

    std::vector<DrawVertex> m_drawArray;
};

struct VORN_CORE_API mtlInfo : InfoBase {
    mtlInfo() : InfoBase(InfoType::Material) {}

    Color m_color;
    uint8_t m_blend = 0;
    FileName m_textureFileName;
    FileName m_normalFileName;
    FileName m_specularFileName;
};

template <class T>
using InfoList = std::vector<std::unique_ptr<T>>; // T is a vornAlloc block: deleted with vornFree

class VORN_CORE_API ModelDescription {
public:
    ModelDescription();
    ModelDescription(const ModelDescription&) = delete;
    ModelDescription& operator=(const ModelDescription&) = delete;
    ~ModelDescription();

    int32_t m_loadImageData = 1; // 0 asks for images without their bytes
    InfoList<geomInfo> m_geomInfos;
    InfoList<nodeInfo> m_nodeInfos;
    InfoList<mtlInfo> m_mtlInfos;
    std::unique_ptr<VRM::VrmInfo> m_vrmInfo;
};

namespace VRM {

// Rotations of avatar files. Both take quaternions of any length; the all-zero one is no rotation.
struct VORN_CORE_API Quat {
    // The angles in radians about x, then y, then z that make the rotation: what
    // nodeInfo::setTransform takes, once in degrees.
    static vornMath::Vector3 GetEularXYZ(const vornMath::Quat& rotation);
    static vornMath::Matrix34 GetMatrix(const vornMath::Quat& rotation);
};

} // namespace VRM
} // namespace vornGfx
