// Runs on an OpenGL that refuses to make a 4.4 context.
#include "BackendFixture.h"

#include <vornCore/Plugin.h>

#include <cstdlib>

namespace vornGfx {
namespace {

using LoadedBackend = vornTest::BackendTest;

TEST_F(LoadedBackend, FallsBackToLegacyContextsWhenA44ContextIsRefused)
{
#ifndef _WIN32
    // Nor does it know storage buffers. Mesa reads this with its first context.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_storage_buffer_object", 1);
#endif
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"));

    const std::vector<std::string> log = takeLog();
    EXPECT_EQ(vornTest::countOf(log, "Use wglCreateContext."), 3u);
    EXPECT_THAT(log, testing::Not(testing::Contains("Fail create rendering context.")));
    EXPECT_THAT(log, testing::Not(testing::Contains("Fail share list.")));
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_THAT(platform().getVersionString(), testing::StartsWith("3.3"));
    ASSERT_NE(GfxDriver::getInstance(), nullptr);
    EXPECT_EQ(driver().getUniformStorageType(), UniformStorageType::StorageBuffer);

    // The storage-buffer limits that every buffer reads are refused here, and the refusal must not
    // be left for the next call to report.
    const Ref<Buffer> buffer = driver().createBuffer();
    buffer->create(BufferType::Vertex, 16, BufferUsage::Static);
    EXPECT_TRUE(buffer->isReady());
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
}

} // namespace
} // namespace vornGfx
