#include "BackendFixture.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/GameView.h>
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
    EXPECT_FALSE(driver().queryFeatureFlag2());
    EXPECT_TRUE(driver().queryFeatureFlag3());
    EXPECT_EQ(driver().getFloatValue(), 0.0f);
    const std::vector<std::string> log = takeLog();
    EXPECT_THAT(log, Contains("all required gl functions are found."));
    EXPECT_THAT(log, Not(Contains(HasSubstr("OGL33"))));
    EXPECT_THAT(log, Not(Contains("Use wglCreateContext.")));
}

struct RenderThreadLook {
    GLuint texture;
    vornTest::Sighting sighting;
};

TEST_F(LoadedBackend, TheLoadingAndTheRenderThreadSeeATextureMadeOnTheMainContext)
{
    ASSERT_TRUE(PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize"));
    const HGLRC mainContext = wglGetCurrentContext();
    ASSERT_NE(mainContext, nullptr);
    const GLuint texture = vornTest::makeFinishedTexture();

    // A thread of the host's, for loading.
    const vornTest::Sighting second =
        vornTest::lookFromThread([] { return driver().makeSharedContextCurrent(); }, texture);

    // The render thread runs the function commands of a frame.
    GameViewStatics::setAsyncRendering(true);
    platform().attachWindow(createWindow());
    driver().initialize();
    driver().startup();
    RenderThreadLook render = {texture};
    GameViewDrawCommandBuffer commands;
    commands.add<FunctionCommand>({[](void* data, const Rect*, void*) {
                                       auto& look = *static_cast<RenderThreadLook*>(data);
                                       look.sighting = vornTest::look(look.texture);
                                   },
                                   &render});
    GameView view(vornTest::kTextureSide, vornTest::kTextureSide);
    view.submitFrame(commands);
    // Once the next frame is handed over, the one before has run.
    view.submitFrame({});
    driver().shutdown();
    driver().finalize();
    GameViewStatics::setAsyncRendering(false);
    glDeleteTextures(1, &texture);

    for (const vornTest::Sighting& sighting : {second, render.sighting}) {
        EXPECT_NE(sighting.context, nullptr);
        EXPECT_NE(sighting.context, mainContext);
        EXPECT_THAT(sighting.pixels, testing::ElementsAreArray(vornTest::kTexturePixels));
    }
    EXPECT_NE(second.context, render.sighting.context);
}

} // namespace
} // namespace vornGfx
