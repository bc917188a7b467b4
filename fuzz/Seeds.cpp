// Writes the fuzzers' first inputs into FOLDER/vrm, FOLDER/effect and FOLDER/spring, made by the
// builders that the tests use.
#include "EffectInput.h"

#include "support/EffectFiles.h"
#include "support/GlbBuilder.h"

#include <vornCore/Plugin.h>
#include <vornCore/Stream.h>
#include <vornCore/VRM.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vornTest::Bytes;
using vornTest::GlbBuilder;
using namespace vornGfx::VRM;

// The stream lives for this one statement, which opens, fills and closes the file, and replaces
// one that is already there. Binary mode matters because the newlines in the effect seeds'
// separators must reach the disk unchanged.
void write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A skinned, textured triangle under a head node, as either version.
GlbBuilder avatar(GlbBuilder file)
{
    // Each accessor call gives the index that the JSON below splices in. Six floats read as VEC2
    // make three vertices, the same count that every other attribute here must have.
    const int uv = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1}, "VEC2");
    const int normal = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int weights =
        file.addAccessor(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    // Joint numbers count within the skin's own joint list, not within the nodes: 0 is the list's
    // first entry, which is node 1, the head. With the weights above, each vertex follows that
    // joint fully.
    const int joints = file.addAccessor(std::vector<uint8_t>(12, 0), "VEC4");
    const int binds = file.addAccessor(
        std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
    // The normals serve a second time as the morph target's offsets, so "smile" at full weight
    // moves every vertex by 1 along z.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                 R"("TEXCOORD_0":)" + std::to_string(uv) + R"(,"NORMAL":)" +
                     std::to_string(normal) + R"(,"WEIGHTS_0":)" + std::to_string(weights) +
                     R"(,"JOINTS_0":)" + std::to_string(joints),
                 R"("material":0,"targets":[{"POSITION":)" + std::to_string(normal) + "}]",
                 R"("extras":{"targetNames":["smile"]})");
    // Indexes are written out by hand from here on, so the order of the adds counts: body has to
    // be node 0 and head node 1. The skin, the body's child list and both extension texts in
    // avatars() rely on it.
    file.add("skins", R"({"inverseBindMatrices":)" + std::to_string(binds) + R"(,"joints":[1]})");
    file.add("nodes", R"({"name":"body","mesh":0,"skin":0,"children":[1]})");
    file.add("nodes", R"({"name":"head","translation":[0,1.5,0],"rotation":[0,0,0,1]})");
    file.add("images", R"({"name":"skin","mimeType":"image/png","bufferView":)" +
                           std::to_string(file.addView(vornTest::pngFile(2, 2, {255, 0, 0, 255}))) +
                           "}");
    file.add("textures", R"({"source":0})");
    file.add("materials", R"({"name":"skin","pbrMetallicRoughness":{"baseColorTexture":)"
                          R"({"index":0},"baseColorFactor":[1,1,1,1]}})");
    return file;
}

// Gives two containers as the builder makes them by default and then two full avatars, one of each
// version in both pairs. The place in the list becomes the seed's file name.
std::vector<Bytes> avatars()
{
    // In this version the bones are a list, an expression binds to a mesh and its weight runs to
    // 100. Version 1.0 below keys the bones by name, binds to a node (0, the body that carries
    // mesh 0) and has weights up to 1.
    GlbBuilder vrm0 = avatar(GlbBuilder::vrm0(R"({"specVersion":"0.0",
        "humanoid": {"humanBones": [{"bone": "head", "node": 1}]},
        "secondaryAnimation": {"boneGroups": [{"bones": [1], "colliderGroups": [0], "center": 0}],
            "colliderGroups": [{"node": 1, "colliders": [{"offset": {"x": 0, "y": 1, "z": 0},
                                                           "radius": 0.5}]}]},
        "blendShapeMaster": {"blendShapeGroups": [{"name": "Joy", "presetName": "joy",
            "binds": [{"mesh": 0, "index": 0, "weight": 100}]}]},
        "materialProperties": [{"name": "skin", "shader": "VRM/MToon",
            "floatProperties": {"_Cutoff": 0.5}, "textureProperties": {"_MainTex": 0}}]})"));
    GlbBuilder vrm1 = avatar(GlbBuilder::vrm1(R"({"specVersion":"1.0",
        "humanoid": {"humanBones": {"head": {"node": 1}}},
        "expressions": {"preset": {"happy": {"morphTargetBinds": [{"node": 0, "index": 0,
                                                                   "weight": 1}]}}},
        "lookAt": {"type": "bone"}})"));
    // Version 1.0 keeps the springs in an extension of their own, where 0.0 has them inside its
    // main one. The capsule runs from y = 1 to y = 2 around the head, so with its radius it covers
    // 0.75 to 2.25.
    vrm1.setExtension("VRMC_springBone", R"({
        "colliders": [{"node": 1, "shape": {"capsule": {"offset": [0, 1, 0], "tail": [0, 2, 0],
                                                        "radius": 0.25}}}],
        "colliderGroups": [{"colliders": [0]}],
        "springs": [{"name": "hair", "center": 0, "colliderGroups": [0],
                     "joints": [{"node": 1, "stiffness": 0.75, "gravityDir": [0, -1, 0]}]}]})");
    return {GlbBuilder::vrm0().build(), GlbBuilder::vrm1().build(), vrm0.build(), vrm1.build()};
}

// Each with the files that it names, which the effect fuzzer finds beside it.
std::vector<Bytes> effects()
{
    using vornFuzz::joinEffectInput;
    vornTest::EmitterSpec sprite{.count = 3, .interval = 10, .life = 100, .speed = 0.5f};
    vornTest::EmitterSpec model{.count = 1, .flags = vornTest::kDrawsModel | vornTest::kAdditive};
    // Effect::create() gives null when a named material cannot be loaded, so a seed with this
    // emitter has to bring red.efkmat along.
    model.model = "square.efkmodel";
    model.material = "red.efkmat";
    vornTest::EmitterSpec textured{.spread = 30, .flags = vornTest::kFollowsTarget};
    textured.texture = "spark.png";
    vornTest::EmitterSpec faded{.count = 8,
                                .interval = 2,
                                .size = 2,
                                .fadeDistance = 1,
                                .flags = vornTest::kTintsBackground};
    // With the effect in the folder fx, as the effect fuzzer places it, this leads to the same
    // spark.png by way of the parent folder.
    faded.texture = "../fx/spark.png";
    const std::pair<std::string, Bytes> files[] = {
        {"square.efkmodel", vornTest::squareModelFile()},
        {"red.efkmat", vornTest::materialFile({1, 0, 0, 1})},
        {"spark.png", vornTest::pngFile(4, 2, {255, 200, 100, 128})},
    };
    // One effect without files, one that needs all three, and one whose two emitters share the
    // texture. splitEffectInput() takes these apart again, provided that no part holds the
    // separator itself.
    return {joinEffectInput({vornTest::effectFile({sprite}), {}}),
            joinEffectInput(
                {vornTest::effectFile({sprite, model, textured}), {files[0], files[1], files[2]}}),
            joinEffectInput({vornTest::effectFile({textured, faded}, 1500), {files[2]}})};
}

// Each record behind the byte that the spring fuzzer reads first.
template <class Record>
Bytes springSeed(uint8_t kind, const Record& record)
{
    // The record is written to the stream first, since its bytes are copied from there. The braces
    // below make a single byte that holds the kind; parentheses would make that many zero bytes
    // instead.
    vornIO::MemoryStream stream;
    Serializer serializer(stream);
    record.Serialize(serializer);
    Bytes bytes{kind};
    bytes.insert(bytes.end(), stream.getBytes().begin(), stream.getBytes().end());
    return bytes;
}

// Needs the plug-in that main() loads, because the records serialize through its codec.
std::vector<Bytes> springs()
{
    VRM10SpringBoneJoint joint;
    joint.stiffness = 0.5f;
    // No avatar stands behind the node numbers in these records; they are only values to save and
    // restore.
    joint.node = 4;
    VRM10SpringBoneCollider capsule;
    capsule.shape = ColliderShape::Capsule;
    capsule.tail = {0, 0.2f, 0};
    VRM10SpringBoneColliderGroup group;
    group.colliders = {capsule, VRM10SpringBoneCollider{}};
    Vrm10InstanceSpringBone::Spring spring;
    spring.name = "hair";
    spring.center = 3;
    spring.joints = {joint, joint};
    spring.colliderGroups = {group};
    SphereColliderGroupInfo::SphereCollider sphere;
    sphere.offset = {0, 1, 0};
    sphere.radius = 0.25f;
    // The kinds must match the cases of the spring fuzzer's switch, which takes the first byte
    // modulo 5: 0 spring, 1 sphere, 2 collider, 3 group, and 4 for the joint, its default case.
    return {springSeed(0, spring), springSeed(1, sphere), springSeed(2, capsule),
            springSeed(3, group), springSeed(4, joint)};
}

} // namespace

int main(int argc, char** argv)
{
    // The exit status is 2 for wrong usage, 1 when the plug-in does not load and 0 once the seeds
    // are written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzzSeeds FOLDER\n");
        return 2;
    }
    // The spring records are saved by the loader's codec.
    if (!vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"))
        return 1;
    const std::filesystem::path folder = argv[1];
    // All seeds are built here, before the first is written, and after the plug-in is loaded, as
    // springs() requires.
    const std::pair<const char*, std::vector<Bytes>> sets[] = {
        {"vrm", avatars()}, {"effect", effects()}, {"spring", springs()}};
    for (const auto& [name, files] : sets) {
        // Makes FOLDER as well if need be, and accepts folders that exist. A second run writes the
        // same names again, such as effect/seed0 to effect/seed2, and leaves other files alone.
        std::filesystem::create_directories(folder / name);
        for (size_t i = 0; i < files.size(); ++i)
            write(folder / name / ("seed" + std::to_string(i)), files[i]);
    }
    return 0;
}
