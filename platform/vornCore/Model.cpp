/*
 * Turns what a loader filled in into forms ready for drawing. A node's translation, angles, scale
 * and pivots become one local matrix, by way of quaternions built from degrees. A geometry's
 * separately indexed lists become one flat array of whole vertices: the indices are checked first,
 * then read without further tests, and the source lists are freed last if asked. The remaining
 * code converts avatar quaternions and names the vertex layout, which has to stay in step with
 * DrawVertex.
 */
#include "Model.h"

#include "VertexDescriptor.h"

#include <cmath>
#include <numbers>

namespace vornGfx {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180;

// The Hamilton product, x, y, z first and w last. The result turns by b first and then by a, so
// the operands cannot be exchanged.
vornMath::Quat multiply(const vornMath::Quat& a, const vornMath::Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Degrees about x, then y, then z.
vornMath::Matrix34 rotationFromDegrees(const vornMath::Vector3& degrees)
{
    // A quaternion holds the sine and cosine of half the angle: 90 degrees about axis 0 gives
    // (0.707, 0, 0, 0.707).
    const auto about = [](float angle, int axis) {
        float half[3] = {};
        half[axis] = std::sin(angle * kRadiansPerDegree / 2);
        return vornMath::Quat(half[0], half[1], half[2], std::cos(angle * kRadiansPerDegree / 2));
    };
    // The innermost factor acts first, which gives the order x, y, z. GetEularXYZ takes rotations
    // apart in this same order, so the two must change together.
    const vornMath::Quat rotation =
        multiply(about(degrees.z, 2), multiply(about(degrees.y, 1), about(degrees.x, 0)));
    return vornMath::Matrix34::rotate(rotation);
}

vornMath::Vector3 negate(const vornMath::Vector3& v)
{
    return {-v.x, -v.y, -v.z};
}

// The largest entry of an index list, or -1 for an empty one: one pass that the compiler can
// vectorise, where a test of each entry would stop it.
int64_t largestIndex(const std::vector<uint32_t>& indices)
{
    // Starting from 0 needs no special first entry, but makes an empty list look like one holding
    // index 0. The return tells them apart, in 64 bits so that -1 and the largest uint32_t both
    // fit.
    uint32_t largest = 0;
    for (const uint32_t index : indices)
        largest = std::max(largest, index);
    return indices.empty() ? -1 : int64_t(largest);
}

// Whether every index of a non-empty attribute names one of its values.
template <class T>
bool indexesInto(const std::vector<uint32_t>& indices, int64_t largest,
                 const std::vector<T>& values, size_t valuesPerVertex, size_t corners)
{
    // An attribute without values passes whatever its indices are, since CornerReader never reads
    // them then. Otherwise there must be one index per corner. The division drops an incomplete
    // last group: 10 joint entries at 4 per vertex make 2 vertices, so index 1 passes and 2 fails.
    return values.empty() ||
           (indices.size() == corners && largest < int64_t(values.size() / valuesPerVertex));
}

// Reads one attribute for each corner; a lacking attribute reads as zeros.
template <class T>
class CornerReader {
public:
    // Keeps bare pointers into both lists, so neither may be changed or freed while the reader is
    // in use. It tests no bounds: indexesInto must have accepted the lists before.
    CornerReader(const std::vector<T>& values, const std::vector<uint32_t>& indices)
        : m_values(values.empty() ? nullptr : values.data()), m_indices(indices.data())
    {}
    T operator()(size_t corner) const { return m_values ? m_values[m_indices[corner]] : T{}; }

private:
    const T* m_values;
    const uint32_t* m_indices;
};

// Stands in for the four joint indices of a corner when the mesh has no skin, so the loop can read
// joint[0] to joint[3] either way.
constexpr uint32_t kNoJoints[4] = {};

// Swapping with an empty temporary hands back the memory, where clear() would keep the capacity.
template <class T>
void release(std::vector<T>& list)
{
    std::vector<T>().swap(list);
}

} // namespace

void nodeInfo::setTransform(const vornMath::Vector3& translation, const vornMath::Vector3& rotation,
                            const vornMath::Vector3& scale, const vornMath::Vector3& rotatePivot,
                            const vornMath::Vector3& scalePivot,
                            const vornMath::Vector3& preRotation)
{
    m_translation = translation;
    m_rotation = rotation;
    m_scale = scale;
    m_rotatePivot = rotatePivot;
    m_scalePivot = scalePivot;
    m_preRotation = preRotation;

    using vornMath::Matrix34;
    // The right-hand matrix acts on a point first, hence the pre-rotation stands last.
    const Matrix34 rotate = rotationFromDegrees(rotation) * rotationFromDegrees(preRotation);
    // Moves the pivot to the origin, scales, and moves it back. With scale 2 and pivot x = 1, a
    // point at x = 1 stays there, while x = 3 goes to 2, then 4, then 5.
    const Matrix34 scaled = Matrix34::translate(scalePivot) * Matrix34::scale(scale) *
                            Matrix34::translate(negate(scalePivot));
    const Matrix34 rotated =
        Matrix34::translate(rotatePivot) * rotate * Matrix34::translate(negate(rotatePivot));
    // Scale comes first, then rotation, then translation, so the translation is neither scaled nor
    // turned. The matrix is computed only here: writing m_translation or another input directly
    // leaves it as it was.
    m_localMatrix = Matrix34::translate(translation) * rotated * scaled;
}

// The morph block is a bare pointer, so unlike the lists it must be given back by hand. Copying is
// deleted, which keeps two geometries from freeing one block.
geomInfo::~geomInfo()
{
    vornFree(m_morphPosition, 0);
}

// The position indices set the number of corners. Positions are required, even for a mesh with no
// corners; other attributes may be lacking. The last condition of the check refuses weights that
// have no group of four joints, as both are read through the same index.
bool geomInfo::makeUnshrinkedDrawArray(bool releaseSources)
{
    m_drawArray.clear();
    const size_t corners = m_positionIndices.size();
    const int64_t largestSkinIndex = largestIndex(m_skinIndices);
    const bool valid =
        !m_positions.empty() &&
        indexesInto(m_positionIndices, largestIndex(m_positionIndices), m_positions, 1, corners) &&
        indexesInto(m_normalIndices, largestIndex(m_normalIndices), m_normals, 1, corners) &&
        indexesInto(m_tangentIndices, largestIndex(m_tangentIndices), m_tangents, 1, corners) &&
        indexesInto(m_texCoord0Indices, largestIndex(m_texCoord0Indices), m_texCoords0, 1,
                    corners) &&
        indexesInto(m_texCoord1Indices, largestIndex(m_texCoord1Indices), m_texCoords1, 1,
                    corners) &&
        indexesInto(m_skinIndices, largestSkinIndex, m_skinWeights, 1, corners) &&
        indexesInto(m_skinIndices, largestSkinIndex, m_skinJointIndices, 4, corners) &&
        m_skinJointIndices.size() / 4 >= m_skinWeights.size();
    // Returning here leaves the source lists whole, even when the caller asked for their release.
    if (!valid)
        return false;

    const CornerReader normal(m_normals, m_normalIndices);
    const CornerReader tangent(m_tangents, m_tangentIndices);
    const CornerReader texCoord0(m_texCoords0, m_texCoord0Indices);
    const CornerReader texCoord1(m_texCoords1, m_texCoord1Indices);
    const CornerReader weights(m_skinWeights, m_skinIndices);
    const uint32_t* joints = m_skinJointIndices.empty() ? nullptr : m_skinJointIndices.data();
    // Each vertex is written once, whole: sizing the array first would zero every byte of it just
    // before the loop overwrites them.
    m_drawArray.reserve(corners);
    for (size_t i = 0; i < corners; ++i) {
        // The index is widened before it is multiplied, since four times a large uint32_t would
        // wrap.
        const uint32_t* joint = joints ? &joints[4 * size_t(m_skinIndices[i])] : kNoJoints;
        m_drawArray.push_back({m_positions[m_positionIndices[i]],
                               normal(i),
                               tangent(i),
                               texCoord0(i),
                               texCoord1(i),
                               {joint[0], joint[1], joint[2], joint[3]},
                               weights(i)});
    }

    // The readers and `joints` point into these lists, so the release has to follow the loop. A
    // later call then finds no positions and returns false with an empty array.
    if (releaseSources) {
        release(m_positions), release(m_normals), release(m_tangents), release(m_binormals);
        release(m_texCoords0), release(m_texCoords1), release(m_skinJointIndices);
        release(m_skinWeights), release(m_positionIndices), release(m_normalIndices);
        release(m_tangentIndices), release(m_binormalIndices), release(m_texCoord0Indices);
        release(m_texCoord1Indices), release(m_skinIndices);
    }
    return true;
}

ModelDescription::ModelDescription() = default;
ModelDescription::~ModelDescription() = default;

namespace VRM {

vornMath::Vector3 Quat::GetEularXYZ(const vornMath::Quat& rotation)
{
    // The matrix is Rz * Ry * Rx: its bottom row gives the angle about y, and the rest the other
    // two. At plus or minus 90 degrees about y, x and z turn about one axis, and z takes 0.
    const auto& m = vornMath::Matrix34::rotate(rotation).m;
    // Rounding can carry the entry slightly past 1, for which asin would give NaN.
    const float sinY = std::clamp(-m[2][0], -1.0f, 1.0f);
    if (std::abs(sinY) < 0.9999999f)
        return {std::atan2(m[2][1], m[2][2]), std::asin(sinY), std::atan2(m[1][0], m[0][0])};
    return {std::atan2(-m[1][2], m[1][1]), std::asin(sinY), 0};
}

vornMath::Matrix34 Quat::GetMatrix(const vornMath::Quat& rotation)
{
    return vornMath::Matrix34::rotate(rotation);
}

} // namespace VRM

int32_t getDrawVertexDescriptorId()
{
    // The entries carry no offsets, so their order and formats must follow the fields of
    // DrawVertex. Three Float3, two Float2 and one Integer4 take 36 + 16 + 16 = 68 bytes, where
    // the weights begin; their 16 bytes end at 84.
    constexpr tagVertexAttributeAndFormat kLayout[] = {
        {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3},
        {VERTEXATTRIBTYPE::Normal, FORMATTYPE::Float3},
        {VERTEXATTRIBTYPE::Tangent, FORMATTYPE::Float3},
        {VERTEXATTRIBTYPE::TexCoord0, FORMATTYPE::Float2},
        {VERTEXATTRIBTYPE::TexCoord1, FORMATTYPE::Float2},
        {VERTEXATTRIBTYPE::SkinIndices, FORMATTYPE::Integer4},
        {VERTEXATTRIBTYPE::SkinWeights, FORMATTYPE::Float4}};
    static_assert(sizeof(DrawVertex) == 84 && offsetof(DrawVertex, weights) == 68);
    return VertexDescriptor::create(kLayout, std::size(kLayout));
}

} // namespace vornGfx
