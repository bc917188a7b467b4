#include "BackendTest.h"

#include <vornCore/Plugin.h>

namespace vornGfx {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using vornPlugin::PluginMgr;

using LoadedBackend = vornTest::BackendTest;

TEST_F(LoadedBackend, HasTheMainContextCurrentAndTheOpenGl44DriverOnAnOrdinaryGpu)
{
    ASSERT_TRUE(PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"));
    ASSERT_NE(vornPlatform::Platform::getInstance(), nullptr);
    ASSERT_NE(GfxDriver::getInstance(), nullptr);

    EXPECT_NE(wglGetCurrentContext(), nullptr);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(platform().getRendererString(), renderer);
    EXPECT_TRUE(platform().hasExtension("GL_ARB_shader_storage_buffer_object"));

    EXPECT_EQ(driver().getUniformStorageType(), UniformStorageType::StorageBuffer);
    EXPECT_TRUE(driver().queryFeatureFlag1());
    const std::vector<std::string> log = takeLog();
    EXPECT_THAT(log, Contains("all required gl functions are found."));
    EXPECT_THAT(log, Not(Contains(HasSubstr("OGL33"))));
    EXPECT_THAT(log, Not(Contains("Use wglCreateContext.")));
}

} // namespace
} // namespace vornGfx
