// Runs on an OpenGL that refuses to make a 4.4 context.
#include "BackendTest.h"

#include <vornCore/Plugin.h>

namespace vornGfx {
namespace {

using LoadedBackend = vornTest::BackendTest;

TEST_F(LoadedBackend, FallsBackToLegacyContextsWhenA44ContextIsRefused)
{
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"));

    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(vornTest::countOf(log, "Use wglCreateContext."), 3u);
    EXPECT_THAT(log, testing::Not(testing::Contains("Fail create rendering context.")));
    EXPECT_THAT(log, testing::Not(testing::Contains("Fail share list.")));
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_THAT(platform().getVersionString(), testing::StartsWith("3.3"));
    ASSERT_NE(GfxDriver::getInstance(), nullptr);
    EXPECT_EQ(driver().getUniformStorageType(), UniformStorageType::StorageBuffer);
}

} // namespace
} // namespace vornGfx
