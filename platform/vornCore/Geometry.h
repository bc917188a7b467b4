#pragma once

#include <vornCore/Locks.h>
#include <vornCore/Material.h>
#include <vornCore/RenderStates.h>
#include <vornCore/VertexDescriptor.h>

// The objects of a scene. The host owns them and leaves them alone while a frame is translated;
// their getters only read, so that the workers may call them side by side.
namespace vornGfx {

struct geomInfo;

constexpr size_t kMaxMorphTargets = 256;

class VORN_CORE_API NodeInstance {
public:
    // The driver calls this when it has read a frame's matrices, so that cached ones can be brought
    // up to date. These nodes cache nothing.
    static void updateMatrixParallel() {}

    vornMath::Matrix34 getWorldMatrix() const;

    const NodeInstance* parent = nullptr;
    vornMath::Matrix34 localMatrix;
};

class VORN_CORE_API SkinController {
public:
    struct Joint {
        const NodeInstance* node;
        vornMath::Matrix34 inverseBindMatrix;
    };

    uint32_t getJointCount() const { return uint32_t(joints.size()); }
    // Writes for each joint the transform from the mesh at rest to the world.
    void getJointMatrices(vornMath::Matrix34* destination) const;

    std::vector<Joint> joints;

    // The compatibility driver's.
    int32_t jointBlockOffset = kUnassignedBlock;
};

struct VertexData {
    int32_t descriptorId = 0;
    VertexBufferRef vertices;
    Ref<Buffer> indexBuffer; // Without one the vertices are drawn in order.
    uint32_t indexOffset = 0;
    IndexType indexType = IndexType::U16;
};

// A mesh on the GPU.
struct Geometry {
    Primitive primitive = Primitive::Triangles;
    int32_t firstIndex = 0;
    int32_t elementCount = 0;
    const geomInfo* info = nullptr; // Names the morph targets.
    VertexData vertexData;
    float boundingRadius = 0; // Around the instance's origin, for local lights.

    // For morphing: a VertexHint, and the deltas that it describes.
    Ref<Buffer> vertexHintBuffer;
    Ref<Texture> morphTexture;
};

// One appearance of a geometry in the scene.
class VORN_CORE_API GeometryInstance {
public:
    GeometryInstance(const Geometry* geometry, MaterialInstance& materialInstance,
                     const NodeInstance* node = nullptr, SkinController* skin = nullptr);
    virtual ~GeometryInstance();

    const Geometry* getGeometry() const { return m_geometry; }
    const NodeInstance* getNodeInstance() const { return m_node; }

    virtual MaterialInstance& getMaterialInstance() const;
    virtual SkinController* getSkinController() const;
    virtual vornMath::Matrix34 getWorldTransform() const;
    // A second transform for the shader's use; the world transform unless overridden.
    virtual vornMath::Matrix34 getSecondaryTransform() const;
    virtual Buffer* getVertexHintBuffer() const;
    virtual Texture* getMorphTexture() const;

    // Marks its blocks, its material instance's and its skin's as unassigned.
    void resetBlockIndices();

private:
    const Geometry* m_geometry;
    MaterialInstance* m_materialInstance;
    const NodeInstance* m_node;
    SkinController* m_skin;

public:
    int32_t lightSetKey = 0;
    uint16_t userValue = 0;
    bool useVertexArray = false;

    // The driver's.
    struct DriverState {
        int32_t instanceBlockIndex = kUnassignedBlock;
        int32_t jointBlockIndex = kUnassignedBlock;
        int32_t morphBlockIndex = kUnassignedBlock;
        float jointWriteTime = 0;
        float blockWriteTime = 0;
        vornBase::SpinLock lock;
        std::byte* jointDestination = nullptr;
        std::byte* morphDestination = nullptr;
        std::byte* instanceDestination = nullptr;
        Ref<VertexArrayObject> vertexArray;
    } driver;

    std::array<float, kMaxMorphTargets> morphWeights = {};
};

} // namespace vornGfx
