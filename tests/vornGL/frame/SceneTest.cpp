/*
 * Draws one layered scene through a command buffer and compares five pixels of the read-back with
 * the colours that the states should leave. The fixture starts the driver in the mode it is given
 * and keeps the uniform storage type that the programs are made with. The test makes its state
 * handles first, then records a nested buffer and the main one that refers to it, and submits them
 * as one frame. The order of the commands matters, since the later quads are tested against the
 * depth and stencil that the red one leaves.
 */
#include "FrameFixture.h"

#include <vornCore/RenderStates.h>

namespace vornTest {
namespace {

// Every scene is drawn by both drivers, at once and on the render thread.
template <class M>
class SceneTest : public StartedDriverTest<typename M::Driver> {
protected:
    // The base class depends on M, so its members are not found by their bare names; this constant
    // makes the size usable here.
    static constexpr int kSize = StartedDriverTest<typename M::Driver>::kWindowSize;

    void SetUp() override
    {
        StartedDriverTest<typename M::Driver>::SetUp();
        this->start(M::kAsync);
        storage = this->driver().getUniformStorageType();
    }

    static Pixel at(const std::vector<Pixel>& pixels, int x, int y)
    {
        // Rows follow each other from the one at the viewport's y = 0, so (8, 8) is element 8 *
        // kSize + 8. An index past the end throws, but an x beyond the row would quietly read a
        // later row.
        return pixels.at(size_t(y) * kSize + size_t(x));
    }

    // The initial value stands only until SetUp has asked the started driver.
    UniformStorageType storage = UniformStorageType::StorageBuffer;
};

TYPED_TEST_SUITE(SceneTest, Modes, ModeNames);

// Depth and stencil keep the yellow quad off the left half, where the red one is, and let the
// blended white quad in only there; the framebuffer stack brings the scene back after drawing
// into a texture, which a screen draw then shows in a corner.
TYPED_TEST(SceneTest, DrawsBlendedDepthAndStencilTestedQuadsAndAScreenDraw)
{
    GfxDriver& driver = this->driver();
    const Ref<TestProgram> opaque = TestProgram::create(this->storage);
    const Ref<TestProgram> blended = TestProgram::create(this->storage);
    // Half of the white source over red gives 0.5 * (1, 1, 1) + 0.5 * (1, 0, 0) = (1, 0.5, 0.5).
    // The alpha factors leave the target's alpha as it was.
    blended->setBlendHandle(BlendInfo{.enable = true,
                                      .sourceColor = BlendFactor::SourceAlpha,
                                      .destinationColor = BlendFactor::OneMinusSourceAlpha,
                                      .sourceAlpha = BlendFactor::Zero,
                                      .destinationAlpha = BlendFactor::One}
                                .getHandle());
    const Ref<TestProgram> screen = TestProgram::create(this->storage, TestProgram::Kind::Screen);
    screen->setDepthStencilHandle(StateInfo{.depthTest = false}.getHandle());
    const Ref<Buffer> quad = createQuad(driver);

    const Ref<Texture> sceneColor = createColorTexture(driver, this->kSize);
    const Ref<Texture> sceneDepth = driver.createTexture(
        {.width = this->kSize, .height = this->kSize, .format = TextureFormat::DepthStencil});
    const Ref<Framebuffer> scene = createTarget(driver, *sceneColor, sceneDepth.get());
    const Ref<Texture> offscreenColor = createColorTexture(driver, 32);
    const Ref<Framebuffer> offscreen = createTarget(driver, *offscreenColor, nullptr);

    // The red quad writes 1 to the stencil wherever it passes the depth test, and that is the mask
    // for the white quad.
    const int32_t markStencil = StateInfo{.depthFunction = CompareFunction::Less,
                                          .pass = StencilOperation::Replace,
                                          .stencilTest = true,
                                          .stencilReference = 1}
                                    .getHandle();
    const int32_t onMarkedStencil = StateInfo{.stencilFunction = CompareFunction::Equal,
                                              .depthTest = false,
                                              .depthWrite = false,
                                              .stencilTest = true,
                                              .stencilReference = 1}
                                        .getHandle();
    const int32_t nearerOnly = StateInfo{.depthFunction = CompareFunction::Less}.getHandle();
    const int32_t noDepth = StateInfo{.depthTest = false}.getHandle();

    // The frame gets this buffer by address, so it has to live until the frame has run.
    GameViewDrawCommandBuffer nested;
    nested.add<DrawArraysCommand>(
        coloredQuad(*blended, *quad, {1, 1, 1, 0.5f}, placeAt(-1, -1, 1, 1), onMarkedStencil));
    nested.add<DrawArraysCommand>(
        coloredQuad(*opaque, *quad, {1, 1, 0}, placeAt(-1, -1, 1, 1, 0.5f), nearerOnly));

    ClearValues blue;
    blue.colors[0] = {0, 0, 1};
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({scene.get(), {0, 0, this->kSize, this->kSize}, blue});
    commands.add<PushFramebufferCommand>();
    commands.add<SetFramebufferClearCommand>({offscreen.get(), {0, 0, 32, 32}, {}});
    commands.add<DrawArraysCommand>(
        coloredQuad(*opaque, *quad, {0, 1, 0}, placeAt(-1, -1, 1, 1), noDepth));
    commands.add<PopFramebufferCommand>();
    // Neither framebuffer nor viewport is set after the pop, so both must come back with it: under
    // the 32 x 32 viewport the pixel at (60, 60) would stay blue.
    commands.add<DrawArraysCommand>(
        coloredQuad(*opaque, *quad, {1, 0, 0}, placeAt(-1, -1, 0, 1), markStencil));
    commands.add<SubBufferCommand>({&nested});
    // Confines the screen draw to 16 x 16 pixels: (8, 8) turns green, while (24, 40) keeps the
    // scene.
    commands.add<ViewportCommand>({0, 0, 16, 16});
    ScreenShaderCommand::Payload corner;
    corner.program = screen.get();
    corner.textures[0] = offscreenColor.get();
    commands.add<ScreenShaderCommand>(std::move(corner));

    const std::vector<Pixel> pixels = this->submitAndRead(commands, *scene);

    ASSERT_EQ(pixels.size(), size_t(this->kSize * this->kSize));
    EXPECT_THAT(this->at(pixels, 8, 8), isNear({0, 1, 0}));
    EXPECT_THAT(this->at(pixels, 24, 40), isNear({1, 0.5f, 0.5f}));
    EXPECT_THAT(this->at(pixels, 8, 60), isNear({1, 0.5f, 0.5f}));
    EXPECT_THAT(this->at(pixels, 48, 8), isNear({1, 1, 0}));
    EXPECT_THAT(this->at(pixels, 60, 60), isNear({1, 1, 0}));
    // The empty frame after the scene reset the count.
    EXPECT_EQ(driver.getDrawCount(), 0u);
}

} // namespace
} // namespace vornTest
