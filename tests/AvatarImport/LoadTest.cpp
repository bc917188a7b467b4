/*
 * Checks the load as a whole: which version a file gets, how nodes and meshes turn into
 * geometries, and that files which cannot be loaded are refused in one fixed way. Broken files are
 * built with GlbBuilder where a single member is wrong, or written out as raw JSON where the
 * container itself has to be. Each one goes through load(), and expectRefused() then takes the
 * file error, the error state and the log. Taking them also clears the way for the next file, so a
 * loop must collect the reports of one load before it starts another.
 */
#include "ImportFixture.h"

#include <random>

namespace vornTest {
namespace {

class Load : public ImportTest {};

TEST_F(Load, TheExtensionChoosesTheVersion)
{
    struct Case {
        const char* extensions;
        int version;
        const char* specVersion;
    };
    // When both extensions are present VRM decides, even though it is empty here. A specVersion
    // that is missing or not a string gives an empty text and does not stop the load.
    const Case cases[] = {
        {R"({"VRM":{"specVersion":"0.0"}})", 0, "0.0"},
        {R"({"VRMC_vrm":{"specVersion":"1.0"}})", 1, "1.0"},
        {R"({"VRMC_vrm":{"specVersion":"1.0"},"VRM":{}})", 0, ""},
        {R"({"VRMC_vrm":{"specVersion":1}})", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions);
        // Starts without a VRM extension, unlike vrm0() and vrm1(), so that each case sets its
        // own.
        GlbBuilder file;
        file.set("extensions", c.extensions);
        // A node at (1, 2, 3) shows which axis convention the version got.
        file.add("nodes", R"({"translation":[1,2,3]})");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        ASSERT_TRUE(load(file.build()));
        ASSERT_NE(m_model->m_vrmInfo, nullptr);
        EXPECT_EQ(m_model->m_vrmInfo->version, c.version);
        EXPECT_EQ(m_model->m_vrmInfo->specVersion, c.specVersion);
        const float x = m_model->m_nodeInfos.at(2)->m_translation.x;
        // VRM 0.x turns the node about y and negates its x; VRM 1.0 leaves it.
        EXPECT_EQ(x, c.version == 0 ? -1 : 1);
    }
}

TEST_F(Load, ReplacesAVrmInfoThatTheModelHeld)
{
    m_model->m_vrmInfo = std::make_unique<vornGfx::VRM::VrmInfo>();
    m_model->m_vrmInfo->specVersion = "old";
    ASSERT_TRUE(load(GlbBuilder::vrm1().build()));
    EXPECT_EQ(m_model->m_vrmInfo->specVersion, "1.0");
}

TEST_F(Load, FileWithoutAVrmExtensionIsRefused)
{
    GlbBuilder file;
    file.setExtension("KHR_materials_unlit", "{}");
    // Stands for what an earlier load left. expectRefused() wants a null m_vrmInfo, so a refusal
    // has to clear it too.
    m_model->m_vrmInfo = std::make_unique<vornGfx::VRM::VrmInfo>();
    EXPECT_FALSE(load(file.build()));
    // This is the one cause that logs a line of its own before the common refusal line.
    expectRefused({"exception! AvatarImport(444) : VRM:missing vrm extensions "});
}

TEST_F(Load, MeshUsedByTwoNodesIsBuiltForEach)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // All the primitives share these two accessors, so a list moved out of one of them must not
    // empty the next.
    const int position = file.addAccessor(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int index = file.addAccessor(std::vector<uint16_t>{0, 1, 2}, "SCALAR");
    std::string primitive = R"({"attributes":{"POSITION":)" + std::to_string(position) +
                            R"(},"indices":)" + std::to_string(index) + "}";
    file.add("meshes", "{\"primitives\":[" + primitive + "," + primitive + "," + primitive + "]}");
    // No node uses this mesh, so it must not add a geometry.
    file.add("meshes", "{\"primitives\":[" + primitive + "]}");
    file.add("nodes", R"({"name":"a","mesh":0})");
    file.add("nodes", R"({"name":"no mesh"})");
    file.add("nodes", R"({"name":"b","mesh":0})");
    ASSERT_TRUE(load(file.build()));

    // Mesh 0 has three primitives and two nodes use it: 2 * 3 = 6.
    ASSERT_EQ(m_model->m_geomInfos.size(), 6u);
    for (uint16_t i = 0; i < 6; ++i) {
        // The last node takes the mesh's lists; the nodes before it keep copies.
        EXPECT_EQ(m_model->m_geomInfos[i]->m_positions.size(), 3u);
        EXPECT_EQ(m_model->m_geomInfos[i]->m_positionIndices.size(), 3u);
        EXPECT_EQ(m_model->m_geomInfos[i]->m_drawArray.size(), 3u);
        EXPECT_EQ(m_model->m_geomInfos[i]->m_geometryIndex, i);
        // The geometries come node by node, so the first three belong to "a" and the rest to "b".
        // These are the file's nodes 0 and 2, at 2 and 4 in the model, and each geometry is bound
        // to the node it was built for.
        EXPECT_EQ(m_model->m_geomInfos[i]->m_skinJoints.at(0).m_nodeIndex, i < 3 ? 2 : 4);
    }
}

// Whatever a file holds, a refusal ends in false with the reports, and leaves nothing behind.
TEST_F(Load, HostileFilesAreRefused)
{
    // Replaces the whole node list with raw JSON, so that a case can give values the other helpers
    // would not produce.
    const auto withNodes = [](std::string_view nodes) {
        GlbBuilder file = GlbBuilder::vrm0();
        file.set("nodes", nodes);
        return file.build();
    };
    // Returns the builder and not the bytes, so that a case can add to the file. The mesh takes
    // accessors 0 and 1, so attributes may already name accessor 2, which the caller adds
    // afterwards.
    const auto triangle = [](std::string_view attributes, std::string_view members,
                             std::vector<uint16_t> indices = {0, 1, 2}) {
        GlbBuilder file = GlbBuilder::vrm0();
        file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, indices, attributes, members);
        file.add("nodes", R"({"mesh":0})");
        return file;
    };
    // The skin has one joint, so joint number 1 is the smallest one beyond it. By default the last
    // vertex spreads its weight over slots x and y and the others put all of it in x.
    const auto skinned =
        [&](std::vector<uint8_t> joints,
            std::vector<float> weightList = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}) {
            GlbBuilder file = GlbBuilder::vrm0();
            const int weights = file.addAccessor(weightList, "VEC4");
            const int jointList = file.addAccessor(joints, "VEC4");
            const int matrices = file.addAccessor(
                std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
            file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                         R"("WEIGHTS_0":)" + std::to_string(weights) + R"(,"JOINTS_0":)" +
                             std::to_string(jointList));
            file.add("skins",
                     R"({"inverseBindMatrices":)" + std::to_string(matrices) + R"(,"joints":[1]})");
            file.add("nodes", R"({"mesh":0,"skin":0})");
            file.add("nodes", R"({"name":"bone"})");
            return file.build();
        };
    // Accessor 2 gives the triangle's attribute values for two of its three vertices.
    const auto shortOf = [&](std::string_view attribute, std::string_view type, size_t components) {
        // Values for two vertices, while index entry 2 needs a third.
        GlbBuilder file = triangle("\"" + std::string(attribute) + "\":2", {});
        file.addAccessor(std::vector<float>(2 * components), type);
        return file.build();
    };
    // The last vertex has weight in all four slots, so a wrong joint counts in whichever slot a
    // case puts it.
    const std::vector<float> fourWeights = {1, 0, 0, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f};
    const auto image = [](std::string_view uri) {
        GlbBuilder file = GlbBuilder::vrm0();
        file.add("images", R"({"uri":")" + std::string(uri) + R"("})");
        return file.build();
    };
    const auto required = [](std::string_view extension) {
        GlbBuilder file = GlbBuilder::vrm0();
        file.set("extensionsRequired", "[\"" + std::string(extension) + "\"]");
        return file.build();
    };

    // Views 0 and 1 are the triangle's positions and indices; view 0 read again with a stride of
    // one float.
    GlbBuilder shortStride = triangle(R"("NORMAL":2)", {});
    // A VEC3 of floats takes 12 bytes. With a stride of 4 the last element would end at 2 * 4 + 12
    // = 20, well inside the 36 bytes, so a check of the size alone would accept it.
    shortStride.add("bufferViews", R"({"buffer":0,"byteLength":36,"byteStride":4})");
    shortStride.add("accessors",
                    R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"})");

    // A view that ends a megabyte past the end of its buffer.
    GlbBuilder longView = triangle(R"("NORMAL":2)", {});
    // The accessor needs only 36 bytes of this view, which do exist; the view itself is what has
    // to be refused.
    longView.add("bufferViews", R"({"buffer":0,"byteLength":1048576})");
    longView.add("accessors", R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"})");

    // Index entry 2 names a vertex that the target has no delta for.
    GlbBuilder shortMorph =
        triangle({}, R"("targets":[{"POSITION":2}],"extras":{"targetNames":["a"]})");
    shortMorph.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0}, "VEC3");

    GlbBuilder sparse = GlbBuilder::vrm0();
    sparse.addAccessor(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // The accessor has three entries, so index 3 is the first one outside. With a count of 1 only
    // the first number of each view is read, and the second fills it up to four bytes.
    const int sparseIndices = sparse.addView(std::vector<uint16_t>{3, 0});
    const int sparseValues = sparse.addView(std::vector<uint16_t>{2, 0});
    // The accessor has no view of its own: its entries are zero except where the sparse part
    // replaces them.
    sparse.add("accessors",
               R"({"componentType":5123,"count":3,"type":"SCALAR","sparse":{"count":1,)"
               R"("indices":{"bufferView":)" +
                   std::to_string(sparseIndices) +
                   R"(,"componentType":5123},"values":{"bufferView":)" +
                   std::to_string(sparseValues) + "}}}");
    sparse.add("meshes", R"({"primitives":[{"attributes":{"POSITION":0},"indices":1}]})");
    sparse.add("nodes", R"({"mesh":0})");

    GlbBuilder jointBeyond = GlbBuilder::vrm0();
    jointBeyond.addAccessor(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                            "MAT4");
    // The file has one node, so joint 5 names none.
    jointBeyond.add("skins", R"({"inverseBindMatrices":0,"joints":[5]})");
    jointBeyond.add("nodes", R"({"name":"x"})");

    GlbBuilder twoJointsOneMatrix = jointBeyond;
    // With a second node both joints exist, which leaves the number of matrices, one for two
    // joints, as the only error.
    twoJointsOneMatrix.set("skins", R"([{"inverseBindMatrices":0,"joints":[0,1]}])");
    twoJointsOneMatrix.add("nodes", R"({"name":"y"})");

    GlbBuilder positionless = GlbBuilder::vrm0();
    const int normals =
        positionless.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int corners = positionless.addAccessor(std::vector<uint16_t>{0, 1, 2}, "SCALAR");
    // The normals and the indices agree with each other; only the positions are absent.
    positionless.add("meshes", R"({"primitives":[{"attributes":{"NORMAL":)" +
                                   std::to_string(normals) + R"(},"indices":)" +
                                   std::to_string(corners) + "}]}");
    positionless.add("nodes", R"({"mesh":0})");

    // Two names for one target, on a mesh that no node uses.
    GlbBuilder extraName = GlbBuilder::vrm0();
    const int delta = extraName.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
    // Too many names are refused even though the mesh is unused, whereas targets without names
    // fail only where a node uses the mesh.
    extraName.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                      R"("targets":[{"POSITION":)" + std::to_string(delta) +
                          R"(}],"extras":{"targetNames":["a","b"]})");

    GlbBuilder hugeSparse = GlbBuilder::vrm0();
    // The same four zero bytes serve as the sparse index and as its value.
    const int one = hugeSparse.addView(std::vector<uint32_t>{0});
    // 600 million 32-bit entries would take 2.4 GB, declared by a file with a few bytes of data.
    // All of them are 0 and the mesh has a vertex 0, so their values give no cause for the
    // refusal; their number does.
    hugeSparse.add("accessors", R"({"componentType":5125,"count":600000000,"type":"SCALAR",)"
                                R"("sparse":{"count":1,"indices":{"bufferView":)" +
                                    std::to_string(one) +
                                    R"(,"componentType":5125},"values":{"bufferView":)" +
                                    std::to_string(one) + "}}}");
    hugeSparse.addAccessor(std::vector<float>{0, 0, 0}, "VEC3");
    hugeSparse.add("meshes", R"({"primitives":[{"attributes":{"POSITION":1},"indices":0}]})");
    hugeSparse.add("nodes", R"({"mesh":0})");

    // A terabyte that the binary chunk does not hold.
    const Bytes twelveBytes(12);
    // The declared sizes agree with each other: 83333333332 vectors of 12 bytes are 999999999984
    // bytes, which fit in the view, and the view fits in the buffer. Only a comparison with the 12
    // bytes that are really there can refuse the file.
    const Bytes unbacked = makeGlb(
        R"({"asset":{"version":"2.0"},"extensions":{"VRM":{}},)"
        R"("buffers":[{"byteLength":1000000000000}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":999999999996}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":83333333332,"type":"VEC3"},)"
        R"({"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        R"("nodes":[{"mesh":0}]})",
        &twelveBytes);

    const Bytes valid = GlbBuilder::vrm0().build();
    // Thirty bytes hold the 12-byte file header, the 8-byte header of the JSON chunk and ten bytes
    // of its text.
    Bytes cutShort(valid.begin(), valid.begin() + 30);
    Bytes wrongVersion = valid;
    // Byte 4 is the lowest byte of the container version, which is stored little-endian.
    wrongVersion[4] = 1;

    struct Case {
        const char* what;
        Bytes file;
    };
    // Where a case is about one member, the rest of the file is kept loadable, so that the refusal
    // can be put down to that member. When adding a case, check that it does not fail earlier for
    // another reason.
    const Case cases[] = {
        {"no container", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"container cut short", cutShort},
        {"container version 1", wrongVersion},
        {"JSON that does not parse", makeGlb(R"({"asset":{"version":"2.0"})", nullptr)},
        {"JSON nested a million deep", makeGlb(std::string(1000000, '['), nullptr)},
        {"a member of the wrong type",
         makeGlb(R"({"asset":{"version":"2.0"},"nodes":{}})", nullptr)},
        {"a negative index", withNodes(R"([{"mesh":-1}])")},
        {"Draco geometry", required("KHR_draco_mesh_compression")},
        {"meshopt geometry", required("EXT_meshopt_compression")},
        {"a child beyond the nodes", withNodes(R"([{"children":[1]}])")},
        {"a mesh beyond the meshes", withNodes(R"([{"mesh":0}])")},
        {"a skin beyond the skins", withNodes(R"([{"skin":0}])")},
        {"a node that is its own child", withNodes(R"([{"children":[0]}])")},
        {"a circle of two parents", withNodes(R"([{"children":[1]},{"children":[0]}])")},
        {"a circle of siblings",
         withNodes(R"([{"children":[2,3]},{"children":[3,2]},{"name":"c"},{"name":"d"}])")},
        {"a joint beyond the nodes", jointBeyond.build()},
        {"an index beyond the vertices", triangle({}, {}, {0, 1, 3}).build()},
        {"a material beyond the materials", triangle({}, R"("material":0)").build()},
        {"a weighted joint beyond the skin", skinned({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})},
        {"a weighted joint beyond the skin in slot x",
         skinned({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, fourWeights)},
        {"a weighted joint beyond the skin in slot z",
         skinned({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, fourWeights)},
        {"a weighted joint beyond the skin in slot w",
         skinned({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, fourWeights)},
        {"a joint beyond the skin at full weight in slot x",
         skinned({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"a joint beyond the skin at full weight in slot w",
         skinned({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0})},
        {"a skin with fewer matrices than joints", twoJointsOneMatrix.build()},
        {"index entries without positions", positionless.build()},
        {"normals short of the index entries", shortOf("NORMAL", "VEC3", 3)},
        {"tangents short of the index entries", shortOf("TANGENT", "VEC4", 4)},
        {"first texture coordinates short of the index entries", shortOf("TEXCOORD_0", "VEC2", 2)},
        {"second texture coordinates short of the index entries", shortOf("TEXCOORD_1", "VEC2", 2)},
        {"more target names than targets", extraName.build()},
        {"a stride shorter than an element", shortStride.build()},
        {"a view that runs past its buffer", longView.build()},
        {"a morph target short of deltas", shortMorph.build()},
        {"a sparse index beyond the count", sparse.build()},
        {"an index list that no bytes back", hugeSparse.build()},
        {"a buffer longer than its bytes", unbacked},
        {"a URI that climbs out of the folder", image("../secret.png")},
        {"an encoded climb", image("%2e%2e/secret.png")},
        {"an absolute path", image("/etc/passwd")},
        {"a drive", image("C:/secret.png")},
        {"another scheme", image("https://example.com/a.png")},
        {"an image that is not there", image("missing.png")},
    };
    // Each logs the refusal alone, whatever its cause: the file error names the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each file, so that what one refused load added does not reach the next.
        m_model = std::make_unique<vornGfx::ModelDescription>();
        EXPECT_FALSE(load(c.file));
        expectRefused();
    }
    m_fs.add("secret.png", {1, 2, 3});
    m_fs.add("/etc/passwd", {1, 2, 3});
}

// Every cut and thousands of damaged bytes of a small skinned, morphing avatar: each load ends in
// true or false, and false always with its reports.
TEST_F(Load, DamagedFilesEndInTrueOrFalse)
{
    GlbBuilder file = GlbBuilder::vrm0();
    // Normalized bytes: 255 stands for 1, and 128 and 127 together give 255. The last vertex puts
    // its weight in slot z, so a slot other than the first two is used as well.
    const int weights =
        file.addAccessor(std::vector<uint8_t>{255, 0, 0, 0, 128, 127, 0, 0, 0, 0, 255, 0}, "VEC4",
                         R"("normalized":true)");
    const int joints =
        file.addAccessor(std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, "VEC4");
    const int uv = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1}, "VEC2");
    const int delta = file.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
    const int normalDelta = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int matrices =
        file.addAccessor(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                         "MAT4");
    // Skin, texture coordinates, material and morph target all sit on one primitive, so that a
    // damaged byte can reach each of these steps of the load.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                 R"("WEIGHTS_0":)" + std::to_string(weights) + R"(,"JOINTS_0":)" +
                     std::to_string(joints) + R"(,"TEXCOORD_0":)" + std::to_string(uv),
                 R"("material":0,"targets":[{"POSITION":)" + std::to_string(delta) +
                     R"(,"NORMAL":)" + std::to_string(normalDelta) +
                     R"(}],"extras":{"targetNames":["a"]})");
    file.add("skins",
             R"({"inverseBindMatrices":)" + std::to_string(matrices) + R"(,"joints":[1,2]})");
    // The nodes form a chain, 0 over 1 over 2, and the last two are the skin's joints. Damage to a
    // child number can therefore close a circle or cut off a joint.
    file.add("nodes", R"({"mesh":0,"skin":0,"children":[1]})");
    file.add("nodes", R"({"rotation":[0,0,0.7071,0.7071],"children":[2]})");
    file.add("nodes", R"({"translation":[0,1,0]})");
    file.add("materials",
             R"({"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})");
    file.add("textures", R"({"source":0})");
    // Shares view 0 with an accessor; the image's bytes are not interpreted, so any will do.
    file.add("images", R"({"mimeType":"image/png","bufferView":0})");
    const Bytes original = file.build();
    // The undamaged file has to load first, or the refusals below would say nothing about the
    // damage.
    ASSERT_TRUE(load(original));

    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<Bytes> damaged;
    // Cuts at 0, 7, 14 and so on, the empty file among them.
    for (size_t length = 0; length < original.size(); length += 7)
        damaged.emplace_back(original.begin(), original.begin() + ptrdiff_t(length));
    for (int i = 0; i < 3000; ++i) {
        Bytes copy = original;
        // One to three bytes are overwritten. A new value may equal the old one, and a position
        // may come up twice, so some copies can be unchanged; the test asks only for a clean end,
        // not for a refusal.
        for (int n = 1 + int(random() % 3); n > 0; --n)
            copy[random() % copy.size()] = uint8_t(random());
        damaged.push_back(std::move(copy));
    }
    int loaded = 0;
    for (const Bytes& bytes : damaged) {
        m_model = std::make_unique<vornGfx::ModelDescription>();
        if (load(bytes)) {
            ++loaded;
            // Clears what a loaded file may have logged, so that the next refusal is checked
            // against its own lines only.
            takeLog();
        } else {
            // One report each, no more: a refusal that reported twice would fail here, and one
            // left over from an earlier file would too.
            ASSERT_EQ(takeFileErrors().size(), 1u);
            ASSERT_EQ(takeErrors().size(), 1u);
            // Only a file that lost its VRM extension says more than the refusal.
            std::vector<std::string> log = takeLog();
            // back() on an empty list is undefined, so this has to be asserted first.
            ASSERT_FALSE(log.empty());
            ASSERT_EQ(log.back(), "exception! AvatarImport(302) : vrm load failed ");
            // Takes the common refusal line off the end. What is left may be nothing or the one
            // line about the missing extension.
            log.pop_back();
            ASSERT_THAT(log, testing::AnyOf(testing::IsEmpty(),
                                            testing::ElementsAre("exception! AvatarImport(444) : "
                                                                 "VRM:missing vrm extensions ")));
        }
    }
    // Both outcomes have to occur. If all the files loaded or none did, the loop would have tested
    // only one of its branches.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, int(damaged.size()));
}

TEST_F(Load, MorphBlockBeyondTheBudgetIsRefused)
{
    // A million index entries that no byte backs, and 256 targets of one delta each: 3 GB.
    GlbBuilder file = GlbBuilder::vrm1();
    // View 0 is a single zero, read both as the sparse index and as the value put there.
    file.addView(std::vector<uint32_t>{0});
    // Becomes accessor 0, a list of a million zeros. Each entry names vertex 0, which has a
    // position and a delta, so the index check finds nothing wrong.
    file.add("accessors", R"({"componentType":5125,"count":1000000,"type":"SCALAR",)"
                          R"("sparse":{"count":1,"indices":{"bufferView":0,"componentType":5125},)"
                          R"("values":{"bufferView":0}}})");
    // Accessor 1 is the position of the only vertex and also the delta of each target.
    const int position = file.addAccessor(std::vector<float>{0, 0, 0}, "VEC3");
    std::string targets, names;
    // There are as many names as targets, so the refusal cannot come from their number. The block
    // would need 1000000 * 256 deltas of 12 bytes, or 3072000000 bytes.
    for (int t = 0; t < 256; ++t) {
        const char* separator = t ? "," : "";
        targets.append(separator).append(R"({"POSITION":)").append(std::to_string(position));
        targets.append("}");
        names.append(separator).append("\"t").append(std::to_string(t)).append("\"");
    }
    file.add("meshes", R"({"primitives":[{"attributes":{"POSITION":)" + std::to_string(position) +
                           R"(},"indices":0,"targets":[)" + targets +
                           R"(]}],"extras":{"targetNames":[)" + names + "]}}");
    file.add("nodes", R"({"mesh":0})");
    // The request must end as an ordinary refusal with its reports, not as an exception that
    // leaves the loader.
    EXPECT_FALSE(load(file.build()));
    expectRefused();
}

} // namespace
} // namespace vornTest
