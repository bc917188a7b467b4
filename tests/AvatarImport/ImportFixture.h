#pragma once

#include "support/GlbBuilder.h"
#include "support/HostTest.h"
#include "support/MemoryFS.h"

#include <vornCore/Model.h>
#include <vornCore/Plugin.h>

#include <memory>
#include <string>

namespace vornTest {

// Loads files through the plug-in, as the host does: by name, through its one export.
class ImportTest : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"));
    }

    bool load(const Bytes& file, const std::string& path = "avatars/model.vrm")
    {
        m_fs.add(path, file);
        return vornPlugin::ModelLoaderDesc::load(m_model.get(), &m_fs, path.c_str());
    }

    // Checks the reports of a file that did not load: the file error, the error state, and a log
    // that holds nothing but `lines` before the refusal's own line.
    void expectRefused(std::vector<std::string> lines = {},
                       const std::string& path = "avatars/model.vrm")
    {
        lines.push_back("exception! AvatarImport(302) : vrm load failed ");
        EXPECT_THAT(takeFileErrors(), testing::ElementsAre(vornGfx::GfxFileError{23, path}));
        EXPECT_EQ(takeLog(), lines);
        EXPECT_THAT(takeErrors(),
                    testing::ElementsAre(vornGfx::GfxError{"VRM Loader Error", "main", 55, -1}));
        EXPECT_EQ(m_model->m_vrmInfo, nullptr);
    }

    MemoryFS m_fs;
    std::unique_ptr<vornGfx::ModelDescription> m_model =
        std::make_unique<vornGfx::ModelDescription>();
};

} // namespace vornTest
