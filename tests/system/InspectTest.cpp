/*
 * Runs the inspect command on model files and checks its JSON, its exit status and its two output
 * streams. A small model built in memory gives values that can be worked out by hand, a table of
 * command lines covers usage and failed loads, and real avatars are compared with what the loader
 * returns inside the test itself. Models made here go through write into the fixture's folder, and
 * printed text goes through parsed before a field is read.
 */
#include "Vornhost.h"

#include "support/GlbBuilder.h"

#include <vornCore/FileSystem.h>
#include <vornCore/Model.h>
#include <vornCore/Plugin.h>

#include <rapidjson/error/en.h>

#include <filesystem>
#include <fstream>

namespace vornTest {
namespace {

using testing::HasSubstr;

class Inspect : public HostTest {
protected:
    // The printed object, which must be valid UTF-8 JSON and nothing else.
    static rapidjson::Document parsed(const std::string& out)
    {
        rapidjson::Document document;
        // The encoding flag makes the parser reject bad UTF-8 inside strings, which it would
        // otherwise copy through unchecked.
        document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag>(
            out.c_str());
        // EXPECT and not ASSERT, since ASSERT can only leave a function that returns void. A
        // failure here does not stop the test, so callers assert IsObject again before they index
        // the document.
        EXPECT_FALSE(document.HasParseError())
            << rapidjson::GetParseError_En(document.GetParseError()) << " at "
            << document.GetErrorOffset();
        EXPECT_TRUE(document.IsObject());
        return document;
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the path reaches a command.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    TemporaryFolder folder;
};

TEST_F(Inspect, PrintsNodesGeometryMorphsAndNamesAsValidUtf8)
{
    GlbBuilder file = GlbBuilder::vrm0();
    // Moves each of the three vertices by (1, 2, 0). The sum over them is (3, 6, 0), which the
    // turn about y makes (-3, 6, 0) in the printed morph.
    const int delta = file.addAccessor(std::vector<float>{1, 2, 0, 1, 2, 0, 1, 2, 0}, "VEC3");
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0.5f}, {0, 1, 2}, {},
                 R"("targets":[{"POSITION":)" + std::to_string(delta) +
                     R"(}],"extras":{"targetNames":["wide"]})");
    file.add("nodes", R"({"name":"body","mesh":0,"children":[1],"translation":[1,2,3],)"
                      R"("rotation":[0.70710677,0,0,0.70710677]})");
    // The byte FF never occurs in UTF-8, so the printed name must carry the replacement character
    // U+FFFD, bytes EF BF BD, in its place. A raw literal would keep the escape as text.
    file.add("nodes", "{\"name\":\"arm\xFF\",\"scale\":[2,2,2]}");

    const HostRun run = runVornhost({"inspect", write("figure.vrm", file.build())});
    ASSERT_EQ(run.status, 0) << run.err;
    const rapidjson::Document json = parsed(run.out);
    ASSERT_TRUE(json.IsObject());

    EXPECT_EQ(json["version"].GetInt(), 0);
    EXPECT_TRUE(json["lookAt"].IsInt());
    // The synthetic root nodes come first.
    const auto& nodes = json["nodes"].GetArray();
    ASSERT_EQ(nodes.Size(), 4u);
    EXPECT_STREQ(nodes[2]["name"].GetString(), "body");
    EXPECT_STREQ(nodes[3]["name"].GetString(), "arm\xEF\xBF\xBD");
    // Indices are those of the printed list: the file's nodes 0 and 1 come out as 2 and 3, so the
    // file's child 1 is the first child 3 here.
    EXPECT_EQ(nodes[3]["parent"].GetInt(), 2);
    EXPECT_EQ(nodes[2]["firstChild"].GetInt(), 3);
    EXPECT_EQ(nodes[3]["nextSibling"].GetInt(), -1);
    // VRM 0.x faces the other way: x and z are negated.
    EXPECT_EQ(nodes[2]["translation"][0].GetDouble(), -1);
    EXPECT_EQ(nodes[2]["translation"][2].GetDouble(), -3);
    EXPECT_EQ(nodes[3]["scale"][1].GetDouble(), 2);
    // Rotations in degrees, about x, y and z; turned about y, a quarter turn about x goes back.
    EXPECT_NEAR(nodes[2]["rotation"][0].GetDouble(), -90, 1e-4);
    EXPECT_NEAR(nodes[2]["rotation"][1].GetDouble(), 0, 1e-4);
    EXPECT_NEAR(nodes[2]["rotation"][2].GetDouble(), 0, 1e-4);
    EXPECT_EQ(nodes[3]["rotation"][0].GetDouble(), 0);

    const auto& geometries = json["geometries"].GetArray();
    ASSERT_EQ(geometries.Size(), 1u);
    const auto& geometry = geometries[0];
    EXPECT_EQ(geometry["vertices"].GetInt(), 3);
    EXPECT_EQ(geometry["indices"].GetInt(), 3);
    EXPECT_TRUE(geometry["tangents"].IsInt());
    // The turn swaps the ends of the x and z ranges: x from 0 to 1 becomes -1 to 0, and z from 0
    // to 0.5 becomes -0.5 to 0. The y range stays.
    EXPECT_EQ(geometry["min"][0].GetDouble(), -1);
    EXPECT_EQ(geometry["max"][1].GetDouble(), 1);
    EXPECT_EQ(geometry["min"][2].GetDouble(), -0.5);
    ASSERT_EQ(geometry["morphs"].Size(), 1u);
    EXPECT_STREQ(geometry["morphs"][0]["name"].GetString(), "wide");
    EXPECT_EQ(geometry["morphs"][0]["sum"][0].GetDouble(), -3);
    EXPECT_EQ(geometry["morphs"][0]["sum"][1].GetDouble(), 6);
    // Only the type is checked: each list must be printed as an array, whether or not this file
    // gives it entries.
    for (const char* list :
         {"materials", "images", "textures", "humanoid", "constraints", "expressions", "springs"})
        EXPECT_TRUE(json[list].IsArray()) << list;
}

TEST_F(Inspect, ExitStatusTellsUsageFromFailedLoads)
{
    // Seven bytes end inside the 12-byte GLB header, so the file has the right magic but no
    // length.
    const std::string broken = write("broken.vrm", Bytes{'g', 'l', 'T', 'F', 2, 0, 0});
    const std::string missing = folder / "missing.vrm";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // An empty text checks nothing, because every string contains it.
        std::string outText, errText;
    };
    // Bad usage gives 2 with the usage text on the error stream, help that was asked for gives 0
    // with the same text on the output, and a load that fails gives 1 with the file's name before
    // the reason.
    const Case kCases[] = {
        {{}, 2, "", "usage:"},
        {{"inspect"}, 2, "", "usage:"},
        {{"inspect", "a.vrm", "b.vrm"}, 2, "", "usage:"},
        {{"paint"}, 2, "", "usage:"},
        {{"render", "--size", "12"}, 2, "", "usage:"},
        {{"--help"}, 0, "usage:", ""},
        {{"inspect", "--help"}, 0, "usage:", ""},
        {{"inspect", missing}, 1, "", "missing.vrm: "},
        {{"inspect", broken}, 1, "", "broken.vrm: "},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        const HostRun run = runVornhost(test.arguments);
        EXPECT_EQ(run.status, test.status) << run.err;
        EXPECT_THAT(run.out, HasSubstr(test.outText));
        EXPECT_THAT(run.err, HasSubstr(test.errText));
        // The empty outText of these rows would let stray output pass, so it is compared exactly
        // here.
        if (test.status == 1) {
            EXPECT_EQ(run.out, "") << "a failed load prints no object";
        }
    }
}

// Every real avatar prints as the loader sees it, with or without its images' bytes.
TEST_F(Inspect, EveryAvatarPrintsWhatTheLoaderReads)
{
    const std::vector<std::string> files = avatarFiles();
    if (files.empty())
        GTEST_SKIP() << "VORN_AVATARS names no folder of avatars";
    // The importer is loaded into the test's own process before the first load call, so the
    // expected values come straight from the loader and not from printed text.
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"));
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));

    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        vornGfx::ModelDescription model;
        ASSERT_TRUE(vornPlugin::ModelLoaderDesc::load(&model, fs.get(), path.c_str()));

        for (const bool withImages : {true, false}) {
            const HostRun run = withImages ? runVornhost({"inspect", path})
                                           : runVornhost({"inspect", path, "--no-images"});
            ASSERT_EQ(run.status, 0) << run.err;
            const rapidjson::Document json = parsed(run.out);
            ASSERT_TRUE(json.IsObject());
            EXPECT_EQ(json["version"].GetInt(), model.m_vrmInfo->version);
            EXPECT_EQ(json["nodes"].Size(), model.m_nodeInfos.size());
            // Must stop the test on a mismatch, since the loop below uses one index for both
            // lists.
            ASSERT_EQ(json["geometries"].Size(), model.m_geomInfos.size());
            for (rapidjson::SizeType g = 0; g < json["geometries"].Size(); ++g) {
                const auto& geometry = json["geometries"][g];
                EXPECT_EQ(geometry["indices"].GetUint64(),
                          model.m_geomInfos[g]->m_positionIndices.size());
                // Equal bounds are allowed, as a flat mesh has no extent along one axis.
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_LE(geometry["min"][axis].GetDouble(), geometry["max"][axis].GetDouble());
                for (const auto& joint : geometry["joints"].GetArray())
                    EXPECT_LT(joint.GetInt(), int(model.m_nodeInfos.size()));
            }
            EXPECT_EQ(json["materials"].Size(), model.m_mtlInfos.size());
            EXPECT_EQ(json["humanoid"].Size(), model.m_vrmInfo->humanoidBones.size());
            EXPECT_EQ(json["textures"].Size(), model.m_vrmInfo->textures.size());
            const auto& images = json["images"];
            ASSERT_EQ(images.Size(), model.m_vrmInfo->rawImages.size());
            // Without images the list keeps its length, and each entry reports 0 bytes.
            for (rapidjson::SizeType i = 0; i < images.Size(); ++i)
                EXPECT_EQ(images[i]["bytes"].GetUint64(),
                          withImages ? model.m_vrmInfo->rawImages[i].bytes.size() : 0);
            for (const auto& spring : json["springs"].GetArray())
                EXPECT_GE(spring["stiffness"].Size(), 1u);
        }
    }
}

} // namespace
} // namespace vornTest
