// glTF meshes into loader records: attributes, indices, skin weights in fours, morph targets and
// their names.
#include "AvatarImport.h"

#include <utility>

void ImportContext::ReadMeshes()
{
    const auto& meshes = mDocument->meshes.Elements();
    mMeshes.assign(meshes.size(), MeshRecord());
    for (size_t i = 0; i < meshes.size(); ++i) {
        ReadPrimitive(meshes[i], mMeshes[i]);
        mMeshes[i].index = int32_t(i);
    }
}

void ImportContext::ReadPrimitive(const Microsoft::glTF::Mesh& mesh, MeshRecord& record)
{
    record.name = mesh.name;
    record.primitives.assign(mesh.primitives.size(), PrimitiveRecord());
    for (size_t k = 0; k < mesh.primitives.size(); ++k) {
        const Microsoft::glTF::MeshPrimitive& source = mesh.primitives[k];
        PrimitiveRecord& primitive = record.primitives[k];

        // A primitive without a material still draws with the first one.
        primitive.materialIndex = source.materialId.empty() ? 0 : ParseInt(source.materialId);
        Check(source.materialId.empty() ||
                  (primitive.materialIndex >= 0 &&
                   size_t(primitive.materialIndex) < mDocument->materials.Size()),
              "the material id names a material");

        const auto& attributes = source.attributes;
        if (const std::string id = FetchAttributeId(attributes, "POSITION", primitive.mPositions);
            !id.empty())
            primitive.mPositions.values = ReadVec3Accessor(id);
        if (const std::string id = FetchAttributeId(attributes, "NORMAL", primitive.mNormals);
            !id.empty())
            primitive.mNormals.values = ReadVec3Accessor(id);
        if (const std::string id = FetchAttributeId(attributes, "TANGENT", primitive.mTangents);
            !id.empty()) {
            // x, y and z are a direction like the others; w, the handedness, is dropped.
            const std::vector<float> values = ReadAccessorFloat(id);
            primitive.mTangents.values.reserve(values.size() / 4);
            for (size_t i = 0; i + 4 <= values.size(); i += 4)
                primitive.mTangents.values.push_back(
                    FromFileAxes(values[i], values[i + 1], values[i + 2]));
        }
        if (const std::string id = FetchAttributeId(attributes, "WEIGHTS_0", primitive.mWeights);
            !id.empty())
            primitive.mWeights.values = ReadAccessorFloat(id);
        if (const std::string id = FetchAttributeId(attributes, "JOINTS_0", primitive.mJoints);
            !id.empty())
            primitive.mJoints.values = ReadAccessorU32(id);
        ReadSkinWeights(primitive);

        // Stored as (u, 1 - v) in both versions.
        const auto readTexCoords = [&](const char* name, AttributePair<vornMath::Vector2>& pair) {
            if (const std::string id = FetchAttributeId(attributes, name, pair); !id.empty()) {
                const std::vector<float> values = ReadAccessorFloat(id);
                pair.values.resize(values.size() / 2);
                for (size_t i = 0; i < pair.values.size(); ++i)
                    pair.values[i] = {values[2 * i], 1 - values[2 * i + 1]};
            }
        };
        readTexCoords("TEXCOORD_0", primitive.mTexCoords0);
        readTexCoords("TEXCOORD_1", primitive.mTexCoords1);

        ReadMorphTargets(mesh, k, primitive);
        // The topology is not read: the geometry build takes the indices as a triangle list.
        primitive.mIndices = ReadAccessorU32(source.indicesAccessorId);
    }
}

void ImportContext::ReadSkinWeights(PrimitiveRecord& meshPrim)
{
    const size_t vertexNum = meshPrim.mPositions.values.size();
    if (vertexNum == 0 || meshPrim.mWeights.values.empty() || meshPrim.mJoints.values.empty())
        return;
    Check(vertexNum * 4 == meshPrim.mWeights.values.size(),
          "vertexNum * 4 == meshPrim.mWeights.size()");
    Check(vertexNum * 4 == meshPrim.mJoints.values.size(),
          "vertexNum * 4 == meshPrim.mJoints.size()");
    Check(meshPrim.mVornSkinWeight.empty(), "meshPrim.mVornSkinWeight.empty()");

    // Slots without a positive weight take joint 0, so that an unused joint value never matters;
    // the weights are neither normalised nor reordered. Nothing reads the lists as read after
    // this: the joints become the slots where they stand, and the weights are freed at once, so
    // that the lists of the primitives that follow reuse their memory.
    const std::vector<float> weights = std::exchange(meshPrim.mWeights.values, {});
    std::vector<uint32_t> joints = std::exchange(meshPrim.mJoints.values, {});
    meshPrim.mVornSkinWeight.resize(vertexNum);
    for (size_t v = 0; v < vertexNum; ++v) {
        float slot[4];
        for (size_t s = 0; s < 4; ++s) {
            const bool used = weights[4 * v + s] > 0;
            slot[s] = used ? weights[4 * v + s] : 0;
            joints[4 * v + s] = used ? joints[4 * v + s] : 0;
        }
        meshPrim.mVornSkinWeight[v] = vornMath::Vector4(slot[0], slot[1], slot[2], slot[3]);
    }
    meshPrim.mSkinJoints = std::move(joints);
}

void ImportContext::ReadMorphTargets(const Microsoft::glTF::Mesh& mesh, size_t primitiveIndex,
                                     PrimitiveRecord& meshPrim)
{
    const auto& targets = mesh.primitives[primitiveIndex].targets;
    if (targets.empty()) {
        meshPrim.mMorphTargets.clear();
        meshPrim.mMorphTargetNames.clear();
        return;
    }
    meshPrim.mMorphTargets.assign(targets.size(), MorphTargetRecord());
    for (size_t t = 0; t < targets.size(); ++t) {
        meshPrim.mMorphTargets[t].positionAccessorId = targets[t].positionsAccessorId;
        if (!targets[t].positionsAccessorId.empty()) {
            std::vector<float>& deltas = meshPrim.mMorphTargets[t].mPosition;
            deltas = ReadVec3Floats(targets[t].positionsAccessorId);
            ToModelAxes(deltas);
        }
    }
    if (!meshPrim.mMorphTargetNames.empty())
        return;

    // VRM 0.x exporters write the names into each primitive, VRM 1.0 ones into the mesh.
    const std::string& extras =
        mVrmVersion == 0 ? mesh.primitives[primitiveIndex].extras : mesh.extras;
    rapidjson::Document names;
    names.Parse(extras.data(), extras.size());
    if (names.HasParseError())
        return;
    Check(names.IsObject() && names.HasMember("targetNames") && names["targetNames"].IsArray(),
          "extras.targetNames is an array");
    const auto list = names["targetNames"].GetArray();
    meshPrim.mMorphTargetNames.resize(list.Size());
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        if (list[i].IsString())
            meshPrim.mMorphTargetNames[i] = list[i].GetString();
    Check(meshPrim.mMorphTargets.size() == meshPrim.mMorphTargetNames.size(),
          "meshPrim.mMorphTargets.size() == meshPrim.mMorphTargetNames.size()");
}
