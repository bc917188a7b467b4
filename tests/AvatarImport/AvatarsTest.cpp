/*
 * Loads the .vrm files from the folder that VORN_AVATARS names and checks each model's version,
 * contents and memory use. One file system object serves them all, while each file gets a model of
 * its own that is gone before the live blocks are counted again. Without a folder name the test is
 * skipped, but a folder without .vrm files fails it.
 */
#include "ImportFixture.h"

#include <vornCore/FileSystem.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace vornTest {
namespace {

class Avatars : public ImportTest {};

// Real files from many exporters, in a folder that the environment names.
TEST_F(Avatars, EveryFileLoadsAndLeavesNoBlockBehind)
{
    const char* folder = std::getenv("VORN_AVATARS");
    if (!folder || !*folder)
        GTEST_SKIP() << "VORN_AVATARS names no folder of avatars";

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".vrm")
            files.push_back(entry.path());
    // Directory order is unspecified, so sorting keeps the output alike from run to run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << folder << " holds no .vrm file";

    // Made before the first count, so what it has allocated by then is in both counts.
    const std::unique_ptr<vornIO::FS> fs(vornIO::FS::newFS(0, nullptr));
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const size_t blocksBefore = vornBase::getLiveBlockCount();
        {
            // The inner block destroys the model before the second count.
            vornGfx::ModelDescription model;
            // A failed load ends the whole test, since the checks below need the model.
            ASSERT_TRUE(
                vornPlugin::ModelLoaderDesc::load(&model, fs.get(), file.generic_string().c_str()))
                << testing::PrintToString(takeLog());
            ASSERT_NE(model.m_vrmInfo, nullptr);
            // The file name tells the version: v1_a.vrm must give 1 and a.vrm 0.
            const bool version1 = file.filename().string().starts_with("v1_");
            EXPECT_EQ(model.m_vrmInfo->version, version1 ? 1 : 0);
            EXPECT_GE(model.m_nodeInfos.size(), 2u);
            for (const vornGfx::VRM::RawImage& image : model.m_vrmInfo->rawImages)
                EXPECT_FALSE(image.bytes.empty()) << image.GetFileName();
            for (const auto& geometry : model.m_geomInfos) {
                EXPECT_EQ(geometry->m_drawArray.size(), geometry->m_positionIndices.size());
                // A model without materials has nothing to point to, so its index is not checked.
                EXPECT_TRUE(geometry->m_materialIndices[0] < model.m_mtlInfos.size() ||
                            model.m_mtlInfos.empty());
            }
            std::cout << file.filename().string() << ": " << model.m_geomInfos.size()
                      << " geometries, " << model.m_nodeInfos.size() << " nodes, "
                      << model.m_mtlInfos.size() << " materials, "
                      << model.m_vrmInfo->rawImages.size() << " images\n";
        }
        EXPECT_EQ(vornBase::getLiveBlockCount(), blocksBefore);
    }
}

} // namespace
} // namespace vornTest
