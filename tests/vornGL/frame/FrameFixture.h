#pragma once

#include "commands/InternalCommand.h"
#include "resources/TextureGL.h"
#include "resources/VertexArrayObject.h"

#include "support/GlTest.h"
#include "support/Images.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/GameView.h>

#include <string>

namespace vornTest {

using namespace vornGfx;

// A program written straight in GLSL, for the draws of these tests. Its vertex stage places the
// positions with the draw's transform and its fragment stage writes the draw's user colour, both
// read from the blocks that the driver binds: storage blocks indexed through the instancing record,
// or uniform blocks at the draw's offsets. The screen form samples unit 0 at the texture
// coordinates.
class TestProgram final : public ShaderProgram {
public:
    // An unbuilt program is the coloured one before its build: it is not ready.
    enum class Kind { Colored, Screen, Unbuilt };

    // The shader's description is the kind's own unless given.
    static Ref<TestProgram> create(UniformStorageType storage, Kind kind = Kind::Colored,
                                   std::optional<ShaderDesc> desc = std::nullopt);

    bool setup(uint32_t, ShaderPass, std::string_view) override { return m_name != 0; }
    void use() override;
    void setVertexFormat(int32_t descriptorId, uint64_t byteOffset) override;
    uint8_t getAttributeMask() const override { return 0xFF; }
    void bindTexture(int32_t unit, Texture* texture) override;
    bool isReady() const override { return m_name != 0; }

    int useCount = 0;
    int vertexFormatCount = 0;

private:
    TestProgram(Shader& shader, UniformStorageType storage, Kind kind);
    ~TestProgram() override;

    GLuint m_name = 0;
};

// Layouts of the vertex buffers below.
int32_t positionLayout();

// Two triangles over clip space at depth 0, before the transform.
Ref<Buffer> createQuad(GfxDriver& driver);

// An RGBA8 texture, and a framebuffer that draws into one with a depth-stencil texture beside it.
Ref<Texture> createColorTexture(GfxDriver& driver, int size);
Ref<Framebuffer> createTarget(GfxDriver& driver, Texture& color, Texture* depthStencil);

// The transform that maps clip space onto the box [x0, x1] x [y0, y1] at depth z.
vornMath::Matrix34 placeAt(float x0, float y0, float x1, float y1, float z = 0);

// A draw of the quad in one colour, with the depth-stencil state given.
DrawArraysCommand::Payload coloredQuad(ShaderProgram& program, Buffer& quad, const Color& color,
                                       const vornMath::Matrix34& transform,
                                       int32_t depthStencil = kDefaultState);

// The types of the records of a list, nested lists left out.
std::vector<InternalCommandType> recordTypes(const InternalCommandList& list);

// An RGBA8 pixel as OpenGL reads it back.
struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
void PrintTo(const Pixel& pixel, std::ostream* out);

// Near the colour, to within the rounding of blending.
testing::Matcher<Pixel> isNear(const Color& color);

// Writes the pixels to a PNG named for the test when VORN_PICTURES names a folder.
void writePicture(int width, int height, const std::vector<Pixel>& pixels);

// A driver class, and whether it renders on the render thread.
template <class DriverClass, bool isAsync>
struct Mode {
    using Driver = DriverClass;
    static constexpr bool kAsync = isAsync;
};

// Both drivers, at once and on the render thread.
using Modes = testing::Types<Mode<GfxDriver_OGL44, false>, Mode<GfxDriver_OGL44, true>,
                             Mode<GfxDriver_OGL33, false>, Mode<GfxDriver_OGL33, true>>;

struct ModeNames {
    template <class M>
    static std::string GetName(int)
    {
        return std::string(std::is_same_v<typename M::Driver, GfxDriver_OGL44> ? "OGL44"
                                                                               : "OGL33") +
               (M::kAsync ? "OnRenderThread" : "AtOnce");
    }
};

// A driver that has been initialised and started as a host does, at once or on the render thread,
// with a game window of its own.
template <class Driver = GfxDriver_OGL44>
class StartedDriverTest : public GlTest<Driver> {
protected:
    static constexpr int kWindowSize = 64;

    void start(bool async)
    {
        GameViewStatics::setAsyncRendering(async);
        // The render thread draws on the attached window; without it the main thread does, with
        // the main context.
        const vornPlatform::WindowHandle window = this->platform().createAppWindow(
            0, 0, kWindowSize, kWindowSize, nullptr, false, false, false);
        if (async)
            this->platform().attachWindow(window);
        else
            this->platform().makeCurrent(window);
        if (!std::exchange(m_isInitialized, true))
            this->initializeDriver();
        this->driver().startup();
        m_isStarted = true;
    }

    void stop()
    {
        this->driver().shutdown();
        GameViewStatics::getInstance()->resources = {};
        GameViewStatics::setAsyncRendering(false);
        m_isStarted = false;
    }

    void TearDown() override
    {
        if (m_isStarted)
            stop();
    }

    // Submits the frame and returns what it left in the target; with the render thread that is
    // known once the next frame has been handed over.
    std::vector<Pixel> submitAndRead(const GameViewDrawCommandBuffer& commands, Framebuffer& target)
    {
        GameViewStatics::getInstance()->resources.screenshotFramebuffer = &target;
        std::vector<Pixel> pixels;
        view.requestScreenshot("frame", [&](int32_t width, int32_t height, vornBase::Block block,
                                            const std::string& name) {
            EXPECT_EQ(name, "frame");
            const auto* begin = reinterpret_cast<const Pixel*>(block.get());
            pixels.assign(begin, begin + width * height);
        });
        view.submitFrame(commands);
        view.submitFrame({});
        writePicture(int(view.getWidth()), int(view.getHeight()), pixels);
        return pixels;
    }

    // It outlives the render thread's last frame.
    GameView view{float(kWindowSize), float(kWindowSize)};

private:
    bool m_isInitialized = false;
    bool m_isStarted = false;
};

// How the frames of a test run: at once on the thread that submits them, or on the render thread.
// A behaviour of frames holds in both, unless it belongs to one of them.
enum class FrameMode { AtOnce, OnRenderThread };
inline constexpr FrameMode kFrameModes[] = {FrameMode::AtOnce, FrameMode::OnRenderThread};
std::string frameModeName(const testing::TestParamInfo<FrameMode>& mode);
void PrintTo(FrameMode mode, std::ostream* out);

// A started driver in the test's mode, a table parameter:
//     INSTANTIATE_TEST_SUITE_P(Modes, Fixture, testing::ValuesIn(kFrameModes), frameModeName);
template <class Driver = GfxDriver_OGL44>
class FrameModeTest : public StartedDriverTest<Driver>,
                      public testing::WithParamInterface<FrameMode> {
protected:
    void SetUp() override
    {
        StartedDriverTest<Driver>::SetUp();
        startInMode();
    }

    void startInMode() { this->start(onRenderThread()); }
    static bool onRenderThread() { return GetParam() == FrameMode::OnRenderThread; }

    // What the frames submitted so far did is there to be seen once this returns. At once it is
    // there already; the render thread has run a frame's body once the next frame has been handed
    // over, and its context has flushed what it did by the swap between.
    void finishFrames()
    {
        if (onRenderThread())
            this->view.submitFrame({}, false);
    }
};

} // namespace vornTest
