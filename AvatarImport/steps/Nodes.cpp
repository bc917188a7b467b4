// The node hierarchy and the skins, under two synthetic roots, and at the end the host's node
// descriptions.
#include "AvatarImport.h"

namespace {

// Single precision, one unit above the value nearest 180 / pi, as the host's angles expect.
constexpr float kDegreesPerRadian = 57.295784f;

bool isIdentity(const Microsoft::glTF::Matrix4& matrix)
{
    return matrix == Microsoft::glTF::Matrix4::IDENTITY;
}

// The first child and next sibling that the node descriptions get from these children lists.
struct ChildLinks {
    std::vector<int32_t> firstChild, nextSibling;
};

ChildLinks linkChildren(const std::vector<NodeRecord>& nodes)
{
    ChildLinks links{std::vector<int32_t>(nodes.size(), -1),
                     std::vector<int32_t>(nodes.size(), -1)};
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::vector<int32_t>& children = nodes[i].children;
        if (children.empty())
            continue;
        links.firstChild[i] = children[0];
        for (size_t j = 0; j + 1 < children.size(); ++j)
            links.nextSibling[size_t(children[j])] = children[j + 1];
    }
    return links;
}

// A host walks the hierarchy from each node to its first child and its next sibling; a circle in
// those links, a node that is its own child included, would make that walk endless. A node listed
// under two parents is fine as long as no circle results.
void checkNoCircles(const std::vector<NodeRecord>& nodes)
{
    const ChildLinks links = linkChildren(nodes);
    enum : uint8_t { kUnvisited, kOnPath, kDone };
    std::vector<uint8_t> state(nodes.size(), kUnvisited);
    std::vector<std::pair<int32_t, int>> path; // node, links followed so far
    for (size_t start = 0; start < nodes.size(); ++start) {
        if (state[start] != kUnvisited)
            continue;
        path.push_back({int32_t(start), 0});
        state[start] = kOnPath;
        while (!path.empty()) {
            auto& [node, followed] = path.back();
            if (followed == 2) {
                state[size_t(node)] = kDone;
                path.pop_back();
                continue;
            }
            const int32_t next =
                followed++ == 0 ? links.firstChild[size_t(node)] : links.nextSibling[size_t(node)];
            if (next < 0 || state[size_t(next)] == kDone)
                continue;
            Check(state[size_t(next)] != kOnPath, "the node hierarchy has no circle");
            state[size_t(next)] = kOnPath;
            path.push_back({next, 0});
        }
    }
}

} // namespace

void ImportContext::ReadSkins()
{
    const size_t nodeNum = mDocument->nodes.Size();
    for (const Microsoft::glTF::Skin& skin : mDocument->skins.Elements()) {
        SkinRecord skinInfo;
        skinInfo.name = skin.name;
        const std::vector<float> values = ReadAccessorFloat(skin.inverseBindMatricesAccessorId);
        skinInfo.mMatrices.resize(values.size() / 16);
        for (size_t m = 0; m < skinInfo.mMatrices.size(); ++m) {
            std::copy_n(&values[16 * m], 16, skinInfo.mMatrices[m].m);
            ToModelAxes(skinInfo.mMatrices[m].m);
        }
        for (const std::string& jointId : skin.jointIds) {
            const int32_t joint = ParseInt(jointId);
            Check(joint >= 0 && size_t(joint) < nodeNum, "jointNo >= 0 && jointNo < nodeNum");
            skinInfo.mBoneList.push_back(joint);
        }
        Check(skinInfo.mMatrices.size() == skinInfo.mBoneList.size(),
              "skinInfo.mMatrices.size() == skinInfo.mBoneList.size()");
        mSkins.push_back(std::move(skinInfo));
    }
}

void ImportContext::ReadNodes()
{
    const auto& nodes = mDocument->nodes.Elements();
    const int32_t nodeNum = int32_t(nodes.size());
    mNodes.assign(nodes.size(), NodeRecord());
    for (int32_t i = 0; i < nodeNum; ++i) {
        const Microsoft::glTF::Node& node = nodes[size_t(i)];
        NodeRecord& record = mNodes[size_t(i)];
        record.index = i;
        record.name = node.name;

        const auto& [t, r, s] = std::tie(node.translation, node.rotation, node.scale);
        if (!isIdentity(node.matrix)) {
            // The file's matrix, column after column like the host's, so that it agrees with an
            // inverse bind matrix once both are a Matrix34. It reaches only the humanoid's
            // matrices.
            record.transformKind = TransformKind::Matrix;
            std::copy_n(node.matrix.values, 16, record.localMatrix.m);
            ToModelAxes(record.localMatrix.m);
        } else if (t.x == 0 && t.y == 0 && t.z == 0 && r.x == 0 && r.y == 0 && r.z == 0 &&
                   r.w == 1 && s.x == 1 && s.y == 1 && s.z == 1) {
            record.transformKind = TransformKind::Identity;
        } else {
            record.transformKind = TransformKind::TranslationRotationScale;
            record.translation = FromFileAxes(t.x, t.y, t.z);
            record.scale = {s.x, s.y, s.z};
            record.rotation = FromFileRotation(r.x, r.y, r.z, r.w);
            const vornMath::Vector4& q = record.rotation;
            vornMath::Matrix34 m = vornMath::Matrix34::mul(
                vornMath::Matrix34::scale(record.scale),
                vornGfx::VRM::Quat::GetMatrix(vornMath::Quat(q.x, q.y, q.z, q.w)));
            m.m[0][3] = record.translation.x;
            m.m[1][3] = record.translation.y;
            m.m[2][3] = record.translation.z;
            record.localMatrix = m.toMatrix4();
        }

        record.mesh = node.meshId.empty() ? -1 : ParseInt(node.meshId);
        record.skin = node.skinId.empty() ? -1 : ParseInt(node.skinId);
        Check(record.mesh >= -1 && record.mesh < int64_t(mDocument->meshes.Size()),
              "the node's mesh is in the mesh list");
        Check(record.skin >= -1 && record.skin < int64_t(mDocument->skins.Size()),
              "the node's skin is in the skin list");

        record.children.reserve(node.children.size());
        for (const std::string& childId : node.children) {
            const int32_t childNo = ParseInt(childId);
            Check(childNo >= 0 && childNo < nodeNum, "childNo >= 0 && childNo < nodeNum");
            record.children.push_back(childNo);
            mNodes[size_t(childNo)].parent = i;
        }

        if (HasExtension(node.extensions, "VRMC_node_constraint")) {
            const std::string json = GetExtensionJson(node.extensions, "VRMC_node_constraint");
            if (!json.empty())
                mConstraints.push_back(ReadNodeConstraint(i, json));
        }
    }
    checkNoCircles(mNodes);
}

void ImportContext::InsertRootNodes()
{
    std::vector<NodeRecord> nodes(mNodes.size() + 2);
    nodes[0].index = 0;
    nodes[0].name = "_root_";
    nodes[0].children = {1};
    nodes[1].index = 1;
    nodes[1].name = "_base_";
    nodes[1].parent = 0;

    for (size_t k = 0; k < mNodes.size(); ++k) {
        NodeRecord& node = nodes[k + 2] = std::move(mNodes[k]);
        node.index += 2;
        node.parent += 2;
        for (int32_t& child : node.children)
            child += 2;
    }
    for (size_t k = 2; k < nodes.size(); ++k)
        if (nodes[k].parent == 1)
            nodes[1].children.push_back(int32_t(k));
    mNodes = std::move(nodes);

    for (SkinRecord& skin : mSkins)
        for (int32_t& bone : skin.mBoneList)
            bone += 2;
    for (vornGfx::VRM::ConstraintInfo& constraint : mConstraints) {
        constraint.node += 2;
        // The source comes from the file unchecked, so the shift wraps rather than overflows.
        constraint.source = int32_t(uint32_t(constraint.source) + 2);
    }
}

void ImportContext::BuildNodeInfos(vornGfx::ModelDescription* model)
{
    Check(model->m_nodeInfos.empty(), "modelData->m_nodeInfos.empty()");
    // All exist before any is filled, so that links may name nodes further down the list.
    for (size_t i = 0; i < mNodes.size(); ++i) {
        vornGfx::nodeInfo* info = new (vornBase::SourceSite{}) vornGfx::nodeInfo;
        if (!info)
            throw std::bad_alloc();
        model->m_nodeInfos.emplace_back(info);
    }

    const ChildLinks links = linkChildren(mNodes);
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const NodeRecord& record = mNodes[i];
        vornGfx::nodeInfo& info = *model->m_nodeInfos[i];
        info.m_owner = model;
        info.m_name.assign(std::string_view(record.name).substr(0, kMaxInfoName));
        info.m_parent = record.parent;
        info.m_firstChild = links.firstChild[i];
        info.m_nextSibling = links.nextSibling[i];
        info.m_ordinal = int32_t(i);
        info.m_flags = 0;

        // Only translation, rotation and scale reach the node: a node given by a matrix keeps the
        // defaults here.
        const vornMath::Vector4& q = record.rotation;
        const vornMath::Vector3 angles =
            vornGfx::VRM::Quat::GetEularXYZ(vornMath::Quat(q.x, q.y, q.z, q.w)) * kDegreesPerRadian;
        const vornMath::Vector3 zero;
        info.setTransform(record.translation, angles, record.scale, zero, zero, zero);
    }
}
