// Each primitive of each node's mesh becomes a host geometry, skinned to the node's skin or rigidly
// to the node itself, with face tangents where the file has none.
#include "AvatarImport.h"

#include <cfloat>

#include <xmmintrin.h>

namespace {

void cutName(vornGfx::InfoName& destination, std::string_view name)
{
    destination.assign(name.substr(0, kMaxInfoName));
}

// The largest entry of an index list, or -1 for an empty one.
int64_t largestIndex(const std::vector<uint32_t>& indices)
{
    uint32_t largest = 0;
    for (const uint32_t index : indices)
        largest = std::max(largest, index);
    return indices.empty() ? -1 : int64_t(largest);
}

// Every index entry must name a value of each list that it addresses.
void checkIndices(const PrimitiveRecord& primitive, int64_t largest)
{
    const auto below = [largest](size_t count) { return largest < int64_t(count); };
    const auto fits = [&](size_t count) { return count == 0 || below(count); };
    Check(below(primitive.mPositions.values.size()) && fits(primitive.mNormals.values.size()) &&
              fits(primitive.mTangents.values.size()) &&
              fits(primitive.mTexCoords0.values.size()) &&
              fits(primitive.mTexCoords1.values.size()) && fits(primitive.mVornSkinWeight.size()),
          "every index entry names a vertex of each attribute");
}

// The last use of a list moves it; every earlier one copies it.
template <class T>
void takeOrCopy(std::vector<T>& destination, std::vector<T>& source, bool take)
{
    if (take)
        destination = std::move(source);
    else
        destination = source;
}

template <class T>
uint64_t bytesOf(const std::vector<T>& list)
{
    return uint64_t(list.size()) * sizeof(T);
}

// One target's deltas in corner order. The morph block is the largest write of a load, so four
// corners at a time go out as three 16-byte stores in place of eight smaller ones. A delta is
// loaded as four floats, the fourth being the next delta's first, except the target's last one,
// whose fourth would lie past the list.
static_assert(sizeof(vornMath::Vector3) == 3 * sizeof(float));
vornMath::Vector3* gatherDeltas(vornMath::Vector3* out, const float* deltas, size_t deltaCount,
                                const std::vector<uint32_t>& indices)
{
    const size_t count = indices.size();
    const uint32_t* index = indices.data();
    const uint32_t last = uint32_t(deltaCount - 1);
    const auto load = [&](uint32_t idx) {
        const float* delta = deltas + 3 * size_t(idx);
        return idx < last ? _mm_loadu_ps(delta) : _mm_setr_ps(delta[0], delta[1], delta[2], 0.0f);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 a = load(index[i]), b = load(index[i + 1]);
        const __m128 c = load(index[i + 2]), d = load(index[i + 3]);
        const __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 2, 2)); // z0 z0 x1 x1
        const __m128 cd = _mm_shuffle_ps(c, d, _MM_SHUFFLE(0, 0, 2, 2)); // z2 z2 x3 x3
        float* o = reinterpret_cast<float*>(out + i);
        _mm_storeu_ps(o, _mm_shuffle_ps(a, ab, _MM_SHUFFLE(2, 0, 1, 0)));     // x0 y0 z0 x1
        _mm_storeu_ps(o + 4, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 2, 1)));  // y1 z1 x2 y2
        _mm_storeu_ps(o + 8, _mm_shuffle_ps(cd, d, _MM_SHUFFLE(2, 1, 2, 0))); // z2 x3 y3 z3
    }
    for (; i < count; ++i) {
        const float* delta = deltas + 3 * size_t(index[i]);
        out[i] = {delta[0], delta[1], delta[2]};
    }
    return out + count;
}

} // namespace

void ImportContext::BuildGeometries(vornGfx::ModelDescription* model)
{
    std::vector<size_t> lastUser(mMeshes.size(), mNodes.size());
    for (size_t n = 0; n < mNodes.size(); ++n)
        if (mNodes[n].mesh >= 0 && size_t(mNodes[n].mesh) < mMeshes.size())
            lastUser[size_t(mNodes[n].mesh)] = n;

    for (size_t n = 0; n < mNodes.size(); ++n) {
        const NodeRecord& node = mNodes[n];
        if (node.mesh == -1)
            continue;
        MeshRecord& mesh = mMeshes.at(size_t(node.mesh));
        const SkinRecord* skin = node.skin == -1 ? nullptr : &mSkins.at(size_t(node.skin));
        for (PrimitiveRecord& primitive : mesh.primitives)
            BuildGeometry(primitive, skin, node.index, model, lastUser[size_t(node.mesh)] == n);
    }
}

void ImportContext::BuildGeometry(PrimitiveRecord& meshPrim, const SkinRecord* skin,
                                  int32_t nodeIndex, vornGfx::ModelDescription* model, bool lastUse)
{
    const int64_t largest = largestIndex(meshPrim.mIndices);
    checkIndices(meshPrim, largest);
    // A mesh is copied again for each node that uses it, and each corner gets a vertex of its own,
    // so a small file could otherwise ask for a great deal.
    const uint64_t indexLists = bytesOf(meshPrim.mIndices) * 6;
    mBudget.Charge(bytesOf(meshPrim.mPositions.values) + bytesOf(meshPrim.mNormals.values) +
                       bytesOf(meshPrim.mTangents.values) + bytesOf(meshPrim.mTexCoords0.values) +
                       bytesOf(meshPrim.mTexCoords1.values) + bytesOf(meshPrim.mVornSkinWeight) +
                       bytesOf(meshPrim.mSkinJoints) + indexLists +
                       uint64_t(meshPrim.mIndices.size()) * sizeof(vornGfx::DrawVertex),
                   "a geometry");

    vornGfx::geomInfo* gi = new (vornBase::SourceSite{}) vornGfx::geomInfo;
    if (!gi)
        throw std::bad_alloc();
    model->m_geomInfos.emplace_back(gi);

    gi->m_owner = model;
    gi->m_geometryIndex = uint16_t(mGeometryIndex++);
    gi->m_lodLevel = 0;
    gi->m_primitive = vornGfx::Primitive::Triangles;
    // From here on the geometry's position index list stands for the primitive's index list, whose
    // entries it holds.
    takeOrCopy(gi->m_positions, meshPrim.mPositions.values, lastUse);
    takeOrCopy(gi->m_positionIndices, meshPrim.mIndices, lastUse);
    const std::vector<uint32_t>& indices = gi->m_positionIndices;
    const auto copy = [&](auto& values, auto& list, std::vector<uint32_t>& listIndices) {
        list.clear();
        if (!values.empty()) {
            takeOrCopy(list, values, lastUse);
            listIndices = indices;
        }
    };
    copy(meshPrim.mNormals.values, gi->m_normals, gi->m_normalIndices);
    copy(meshPrim.mTangents.values, gi->m_tangents, gi->m_tangentIndices);
    copy(meshPrim.mTexCoords0.values, gi->m_texCoords0, gi->m_texCoord0Indices);
    copy(meshPrim.mTexCoords1.values, gi->m_texCoords1, gi->m_texCoord1Indices);
    if (gi->m_tangents.empty())
        BuildTangents(*gi);

    gi->m_flags = 0;
    gi->m_materialIndices.push_back(uint16_t(meshPrim.materialIndex));
    if (skin)
        BuildSkin(meshPrim, *skin, *gi, lastUse);
    else
        BuildRigidSkin(nodeIndex, *gi);

    if (!meshPrim.mMorphTargets.empty()) {
        Check(meshPrim.mMorphTargets.size() == meshPrim.mMorphTargetNames.size(),
              "meshPrim.mMorphTargets.size() == meshPrim.mMorphTargetNames.size()");
        takeOrCopy(gi->m_morphTargetNames, meshPrim.mMorphTargetNames, lastUse);

        // Counted in 64 bits: the product of two file counts must not wrap to a small block.
        const uint64_t vertexNum = indices.size();
        const uint64_t targetNum = meshPrim.mMorphTargets.size();
        const uint64_t n = vertexNum * targetNum;
        const uint64_t capacity = (n + 4095) & ~uint64_t{4095};
        mBudget.Charge(capacity, sizeof(vornMath::Vector3), "a morph block");
        Check(gi->m_morphPosition == nullptr, "gi->m_morphPosition == nullptr");
        gi->m_morphPosition = static_cast<vornMath::Vector3*>(
            vornAlloc(size_t(capacity * sizeof(vornMath::Vector3)), 0, kImportSite, __LINE__, 4));
        // Without the block the geometry keeps its lists but gets no draw array; the load goes on.
        if (!gi->m_morphPosition)
            return;

        // Every index entry must name a delta of each target; the largest stands for them all.
        vornMath::Vector3* out = gi->m_morphPosition;
        for (const MorphTargetRecord& target : meshPrim.mMorphTargets) {
            Check(largest < int64_t(target.mPosition.size() / 3),
                  "idx >= 0 && idx < target.mPosition.size()");
            out = gatherDeltas(out, target.mPosition.data(), target.mPosition.size() / 3, indices);
        }
        Check(uint64_t(out - gi->m_morphPosition) == targetNum * vertexNum,
              "index == targetNum * vertexNum");
        // The block holds what the last use needs of the targets; freed now, their memory serves
        // the geometries that follow.
        if (lastUse)
            std::vector<MorphTargetRecord>().swap(meshPrim.mMorphTargets);
    }
    gi->makeUnshrinkedDrawArray(false);
}

void ImportContext::BuildRigidSkin(int32_t nodeIndex, vornGfx::geomInfo& geometry)
{
    const size_t n = geometry.m_positions.size();
    geometry.m_skinJointIndices.assign(4 * n, 0);
    geometry.m_skinWeights.assign(n, vornMath::Vector4(1, 0, 0, 0));
    geometry.m_skinIndices = geometry.m_positionIndices;

    vornGfx::skinJointInfo& joint = geometry.m_skinJoints.emplace_back();
    cutName(joint.m_name, mNodes.at(size_t(nodeIndex)).name);
    joint.m_nodeIndex = nodeIndex;
    joint.m_inverseBindMatrix = vornMath::Matrix34::identity();
}

void ImportContext::BuildSkin(PrimitiveRecord& meshPrim, const SkinRecord& skin,
                              vornGfx::geomInfo& geometry, bool lastUse)
{
    if (meshPrim.mVornSkinWeight.empty())
        return;
    // A vertex's joint value selects one of the skin's joints. The slots are gathered into one
    // verdict without a branch for each, as a file that breaks the rule is refused either way.
    const size_t jointCount = skin.mBoneList.size();
    const uint32_t* joints = meshPrim.mSkinJoints.data();
    bool stray = false;
    for (size_t v = 0; v < meshPrim.mVornSkinWeight.size(); ++v) {
        const vornMath::Vector4& w = meshPrim.mVornSkinWeight[v];
        stray |= (w.x != 0) & (joints[4 * v] >= jointCount);
        stray |= (w.y != 0) & (joints[4 * v + 1] >= jointCount);
        stray |= (w.z != 0) & (joints[4 * v + 2] >= jointCount);
        stray |= (w.w != 0) & (joints[4 * v + 3] >= jointCount);
    }
    Check(!stray, "a weighted joint names one of the skin's joints");
    takeOrCopy(geometry.m_skinWeights, meshPrim.mVornSkinWeight, lastUse);
    takeOrCopy(geometry.m_skinJointIndices, meshPrim.mSkinJoints, lastUse);
    geometry.m_skinIndices = geometry.m_positionIndices;

    geometry.m_skinJoints.reserve(geometry.m_skinJoints.size() + skin.mBoneList.size());
    for (size_t j = 0; j < skin.mBoneList.size(); ++j) {
        vornGfx::skinJointInfo& joint = geometry.m_skinJoints.emplace_back();
        cutName(joint.m_name, mNodes.at(size_t(skin.mBoneList[j])).name);
        joint.m_nodeIndex = skin.mBoneList[j];
        joint.m_inverseBindMatrix = vornMath::Matrix34::fromMatrix4(skin.mMatrices[j]);
    }
}

void ImportContext::BuildTangents(vornGfx::geomInfo& geometry)
{
    const std::vector<uint32_t>& positionIndices = geometry.m_positionIndices;
    const std::vector<uint32_t>& uvIndices = geometry.m_texCoord0Indices;
    if (geometry.m_positions.empty() || positionIndices.empty() || geometry.m_texCoords0.empty() ||
        uvIndices.empty() || positionIndices.size() != uvIndices.size() ||
        positionIndices.size() % 3 != 0)
        return;

    const size_t triCount = positionIndices.size() / 3;
    geometry.m_tangents.resize(triCount);
    geometry.m_tangentIndices.resize(positionIndices.size());
    for (size_t t = 0; t < triCount; ++t) {
        const auto position = [&](size_t corner) {
            return geometry.m_positions[positionIndices[3 * t + corner]];
        };
        const auto uv = [&](size_t corner) {
            return geometry.m_texCoords0[uvIndices[3 * t + corner]];
        };
        const vornMath::Vector3 e1 = position(1) - position(0), e2 = position(2) - position(0);
        const float du1 = uv(1).x - uv(0).x, dv1 = uv(1).y - uv(0).y;
        const float du2 = uv(2).x - uv(0).x, dv2 = uv(2).y - uv(0).y;
        const float det = du1 * dv2 - du2 * dv1;
        // Mirrored and degenerate mappings (det not above epsilon, NaN included) get the x axis.
        geometry.m_tangents[t] = det > FLT_EPSILON
                                     ? vornMath::Vector3::normalize((e1 * dv2 - e2 * dv1) / det)
                                     : vornMath::Vector3{1, 0, 0};
        for (size_t corner = 0; corner < 3; ++corner)
            geometry.m_tangentIndices[3 * t + corner] = uint32_t(t);
    }
}
