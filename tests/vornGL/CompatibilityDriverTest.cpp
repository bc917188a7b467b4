// Runs with the renderer text of an older integrated Intel GPU.
#include "BackendFixture.h"

#include <vornCore/Plugin.h>

namespace vornGfx {
namespace {

using LoadedBackend = vornTest::BackendTest;

TEST_F(LoadedBackend, ChoosesTheCompatibilityDriverForAnOlderIntelGpu)
{
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"));
    ASSERT_STREQ(platform().getRendererString(), "Intel(R) HD Graphics 4600");

    ASSERT_NE(GfxDriver::getInstance(), nullptr);
    EXPECT_EQ(driver().getUniformStorageType(), UniformStorageType::UniformBuffer);
    EXPECT_FALSE(driver().queryFeatureFlag1());
    EXPECT_FALSE(driver().queryFeatureFlag2());
    EXPECT_TRUE(driver().queryFeatureFlag3());
    EXPECT_EQ(driver().getFloatValue(), 0.0f);
    EXPECT_THAT(takeLog(), testing::Contains("VORN Renderer set to OGL33 Compatibility Mode."));
}

} // namespace
} // namespace vornGfx
