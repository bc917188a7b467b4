/*
 * Prints what the loader made of a model file as a single JSON object. inspect loads the model,
 * opens the root object and passes one JsonWriter through the write functions, which each add
 * complete keys with their values to it. They therefore have to be called between its beginObject
 * and endObject, and the order of the calls is the order of the keys. The text is collected in the
 * writer and goes to stdout only when the object is closed, so a failed load prints no partial
 * JSON.
 */
#include "Commands.h"
#include "Json.h"

#include <vornCore/Model.h>
#include <vornCore/VRM.h>

#include <cstdio>

namespace vornhost {
namespace {

using namespace vornGfx;

// The hierarchy is written flat, in the order of m_nodeInfos, with the links as the numbers that
// the model holds. No recursion is needed, however deep the tree is.
void writeNodes(JsonWriter& json, const ModelDescription& model)
{
    json.key("nodes");
    json.beginArray();
    for (const auto& node : model.m_nodeInfos) {
        json.beginObject();
        json.key("name");
        json.text(node->m_name.view());
        json.key("parent");
        json.integer(node->m_parent);
        json.key("firstChild");
        json.integer(node->m_firstChild);
        json.key("nextSibling");
        json.integer(node->m_nextSibling);
        json.key("translation");
        json.vector3(node->m_translation);
        json.key("rotation");
        json.vector3(node->m_rotation);
        json.key("scale");
        json.vector3(node->m_scale);
        json.endObject();
    }
    json.endArray();
}

// Each morph target is reduced to its name and the sum of its position offsets, a short value by
// which two loads can be compared. Offsets in opposite directions cancel out, so a sum of zero
// does not prove that a target moves nothing.
void writeMorphs(JsonWriter& json, const geomInfo& geometry)
{
    json.key("morphs");
    json.beginArray();
    // The offsets are stored per position index, not per vertex, so a vertex that several
    // triangles share counts once for each use.
    const size_t entries = geometry.m_positionIndices.size();
    for (size_t target = 0; target < geometry.m_morphTargetNames.size(); ++target) {
        vornMath::Vector3 sum;
        // The targets lie one after another in a single array: with 36 indices, target 2 starts at
        // element 72. Without the array the names are still written, each with the initial sum.
        if (geometry.m_morphPosition)
            for (size_t i = 0; i < entries; ++i)
                sum = sum + geometry.m_morphPosition[target * entries + i];
        json.beginObject();
        json.key("name");
        json.text(geometry.m_morphTargetNames[target]);
        json.key("sum");
        json.vector3(sum);
        json.endObject();
    }
    json.endArray();
}

void writeGeometries(JsonWriter& json, const ModelDescription& model)
{
    json.key("geometries");
    json.beginArray();
    for (const auto& geometry : model.m_geomInfos) {
        json.beginObject();
        json.key("name");
        json.text(geometry->m_name.view());
        json.key("vertices");
        json.integer(int64_t(geometry->m_positions.size()));
        json.key("indices");
        json.integer(int64_t(geometry->m_positionIndices.size()));
        json.key("tangents");
        json.integer(int64_t(geometry->m_tangents.size()));
        json.key("material");
        // One material stands for the whole geometry: the first entry of the list, or -1 when the
        // list is empty.
        json.integer(geometry->m_materialIndices.empty() ? -1 : geometry->m_materialIndices[0]);
        json.key("joints");
        json.beginArray();
        for (const skinJointInfo& joint : geometry->m_skinJoints)
            json.integer(joint.m_nodeIndex);
        json.endArray();

        // The box starts from the first position, not from the origin, which would otherwise be
        // drawn into it: x values from 2 to 5 have to give a minimum of 2, not 0. A geometry
        // without positions keeps the initial vectors.
        vornMath::Vector3 low, high;
        if (!geometry->m_positions.empty())
            low = high = geometry->m_positions[0];
        for (const vornMath::Vector3& p : geometry->m_positions) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        json.key("min");
        json.vector3(low);
        json.key("max");
        json.vector3(high);
        writeMorphs(json, *geometry);
        json.endObject();
    }
    json.endArray();
}

void writeMaterialsAndImages(JsonWriter& json, const ModelDescription& model)
{
    json.key("materials");
    json.beginArray();
    for (const auto& material : model.m_mtlInfos) {
        json.beginObject();
        json.key("name");
        json.text(material->m_name.view());
        json.key("blend");
        // Any blend value other than 0 is written as true, so the different modes cannot be told
        // apart in the output.
        json.boolean(material->m_blend != 0);
        json.key("texture");
        json.text(material->m_textureFileName.view());
        json.endObject();
    }
    json.endArray();

    json.key("images");
    json.beginArray();
    // This dereferences m_vrmInfo, which inspect has checked for null before it calls any of the
    // write functions.
    for (const VRM::RawImage& image : model.m_vrmInfo->rawImages) {
        json.beginObject();
        json.key("name");
        json.text(image.name);
        json.key("extension");
        json.text(image.extension);
        json.key("bytes");
        // Only the size of the image data is printed, not the data.
        json.integer(int64_t(image.bytes.size()));
        json.endObject();
    }
    json.endArray();

    json.key("textures");
    json.beginArray();
    // A texture is a bare pair with the sampler first: [0, 3] means sampler 0 and image 3.
    for (const auto& [sampler, image] : model.m_vrmInfo->textures) {
        json.beginArray();
        json.integer(sampler);
        json.integer(image);
        json.endArray();
    }
    json.endArray();
}

void writeHumanoid(JsonWriter& json, const VRM::VrmInfo& vrm)
{
    json.key("humanoid");
    json.beginArray();
    for (const VRM::HumanoidInfo& bone : vrm.humanoidBones) {
        json.beginObject();
        json.key("bone");
        json.text(bone.boneName);
        json.key("node");
        json.integer(bone.node);
        json.endObject();
    }
    json.endArray();

    json.key("constraints");
    json.beginArray();
    for (const VRM::ConstraintInfo& constraint : vrm.constraints) {
        json.beginObject();
        json.key("node");
        json.integer(constraint.node);
        json.key("type");
        // The type is written as the number of its enumerator, so renumbering the enumeration
        // would change the output.
        json.integer(int32_t(constraint.type));
        json.key("source");
        json.integer(constraint.source);
        json.endObject();
    }
    json.endArray();
}

// Takes counts instead of the binds themselves, so that the two unrelated types of the two VRM
// versions can share one output shape.
void writeExpression(JsonWriter& json, std::string_view name, size_t morphBinds, size_t otherBinds)
{
    json.beginObject();
    json.key("name");
    json.text(name);
    json.key("morphBinds");
    json.integer(int64_t(morphBinds));
    json.key("otherBinds");
    json.integer(int64_t(otherBinds));
    json.endObject();
}

// A VRM 0.x file has blend-shape groups and spring groups, a VRM 1.0 file expressions and springs
// of joints; both print alike.
void writeExpressionsAndSprings(JsonWriter& json, const VRM::VrmInfo& vrm)
{
    json.key("expressions");
    json.beginArray();
    // Both lists are walked without asking for the version, as an empty one adds nothing.
    // "otherBinds" counts material values for a blend-shape group, but texture transform binds for
    // an expression.
    for (const auto& group : vrm.blendShapes)
        writeExpression(json, group->name, group->binds.size(), group->materialValues.size());
    for (const VRM::ExpressionInfo& expression : vrm.expressions)
        writeExpression(json, expression.name, expression.morphTargetBinds.size(),
                        expression.textureTransformBinds.size());
    json.endArray();

    json.key("springs");
    json.beginArray();
    for (const auto& group : vrm.springBoneGroups) {
        json.beginObject();
        json.key("nodes");
        json.beginArray();
        for (int32_t bone : group->bones)
            json.integer(bone);
        json.endArray();
        // A group has one stiffness for all its bones. It is still written as an array, so that a
        // reader finds the same type as for the springs below.
        json.key("stiffness");
        json.beginArray();
        json.number(group->stiffness);
        json.endArray();
        json.endObject();
    }
    // Here each joint has its own stiffness, so both arrays have the same length and order: three
    // joints give three nodes and three values.
    for (const auto& spring : vrm.vrm10Springs) {
        json.beginObject();
        json.key("nodes");
        json.beginArray();
        for (const VRM::VRM10SpringBoneJoint& joint : spring.joints)
            json.integer(joint.node);
        json.endArray();
        json.key("stiffness");
        json.beginArray();
        for (const VRM::VRM10SpringBoneJoint& joint : spring.joints)
            json.number(joint.stiffness);
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

} // namespace

int inspect(const std::string& path, bool withImages)
{
    ModelDescription model;
    // This must be set before the load, because it tells loadModel whether image data is wanted.
    model.m_loadImageData = withImages ? 1 : 0;
    if (!loadModel(model, path))
        return kFailed;
    if (!model.m_vrmInfo) {
        std::fprintf(stderr, "vornhost: %s: the loader gave no avatar information\n", path.c_str());
        return kFailed;
    }

    JsonWriter json;
    json.beginObject();
    json.key("version");
    json.integer(model.m_vrmInfo->version);
    json.key("lookAt");
    json.integer(model.m_vrmInfo->lookAtMode);
    writeNodes(json, model);
    writeGeometries(json, model);
    writeMaterialsAndImages(json, model);
    writeHumanoid(json, *model.m_vrmInfo);
    writeExpressionsAndSprings(json, *model.m_vrmInfo);
    json.endObject();
    // The text is written by its length, and the line break is added outside the JSON.
    std::fwrite(json.result().data(), 1, json.result().size(), stdout);
    std::fputc('\n', stdout);
    return kSucceeded;
}

} // namespace vornhost
