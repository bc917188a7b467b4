/*
 * Checks that work queued on the driver or the view takes effect in the next frame, and that it
 * lets go of what it refers to. The tests queue uploads, copies, stores, deletions or screenshots,
 * submit a frame, and then read textures, buffers and OpenGL names back on the same thread.
 * Reference counts show who still holds an object: a pending upload or copy adds to the count, and
 * the frame or the shutdown takes it away again. Other tests cover refused reservations, failed
 * allocations and work that is left over when the driver stops.
 */
#include "FrameTest.h"

#include <vornCore/StoreJobs.h>

#include <thread>

namespace vornTest {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A square RGBA8 upload of this side takes 2048 * 2048 * 4 = 16777216 bytes, which is the first
// size that the staging test expects to be refused.
constexpr int32_t kSide = 2048;

// The queues that a frame body works off, seen through what it leaves in textures, buffers and
// OpenGL. The frames run at once on the main thread.
class FrameQueueTest : public StartedDriverTest<> {
protected:
    void SetUp() override
    {
        StartedDriverTest<>::SetUp();
        start(false);
    }

    // The false leaves out the swap of the window. Since the frame runs at once, its results can
    // be read as soon as this returns.
    void submitFrame() { view.submitFrame({}, false); }

    // Reads level 0 only, four bytes to a pixel, so pixel (x, y) is element y * width + x.
    static std::vector<Pixel> readTexture(Texture& texture)
    {
        std::vector<Pixel> pixels(size_t(texture.getLayout().width * texture.getLayout().height));
        texture.readPixelsRGBA8(pixels.data(), 0);
        return pixels;
    }

    // Binds the vertex array once, which makes its OpenGL object in the main context.
    static GLuint makeName(VertexArrayObject& vertexArray, Buffer& vertices)
    {
        vertexArray.setVertexBuffer(positionLayout(), &vertices);
        asGL(&vertexArray)->bind();
        GLint name = 0;
        // The wrapper is not asked for its name; the binding that it has just made is read back
        // instead, and then undone so that later calls do not change this vertex array.
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
        glBindVertexArray(0);
        return GLuint(name);
    }

    // Gives every pixel a known value, since the contents of a new texture are undefined until
    // something is written to them.
    Ref<Texture> createFilledTexture(int size, Pixel pixel)
    {
        Ref<Texture> texture = createColorTexture(driver(), size);
        const std::vector<Pixel> pixels(size_t(size * size), pixel);
        texture->updateSubImage2D(pixels.data(), TextureFormat::RGBA8, 0, 0, size, size, 0);
        return texture;
    }
};

TEST_F(FrameQueueTest, AReservationMustEndBeforeTheEndOfTheStagingBlock)
{
    const Ref<Texture> texture = createColorTexture(driver(), kSide);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, kSide, 0), nullptr);
    // One row less takes 2048 * 2047 * 4 = 16769024 bytes and fits. The refused reservation before
    // it must not have used up any of the block.
    EXPECT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, kSide - 1, 0), nullptr);
    submitFrame();
}

// In 32 bits the size of 65536 x 16384 wraps to 0, which would hand out memory that is not there.
TEST_F(FrameQueueTest, ASizeBeyondThirtyTwoBitsOrANegativeSideReservesNothing)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 65536, 16384, 0), nullptr);
    // The sides have to be checked one by one: -2 * -2 * 4 is 16, which looks like a valid size.
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, -2, -2, 0), nullptr);
    // A refused reservation must not keep a reference, as no upload would ever release it.
    EXPECT_EQ(texture->getRefCount(), 1);
}

using StagingBeforeStartup = StartedDriverTest<>;

// The staging blocks come with the driver's startup; before it there is no memory to hand out.
TEST_F(StagingBeforeStartup, ReservesNothing)
{
    // The texture itself can be made before the startup, so the null below comes from the missing
    // staging memory alone.
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), nullptr);
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_F(FrameQueueTest, ReservationsFollowEachOtherAndTheNextFrameStartsTheOtherBlock)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    auto* first =
        static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 0, 0, 2, 2, 0));
    auto* second =
        static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 2, 2, 2, 2, 0));
    ASSERT_NE(first, nullptr);
    // The first reservation takes 2 * 2 * 4 = 16 bytes, and the second starts right behind it
    // without a gap.
    EXPECT_EQ(second, first + 16);
    // One reference is the test's own, and each of the two pending uploads holds another.
    EXPECT_EQ(texture->getRefCount(), 3);

    submitFrame();
    auto* next = static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0));
    ASSERT_NE(next, nullptr);
    // The address must lie outside the 16777216 bytes from the first one on, so that new
    // reservations do not overwrite the pixels of the frame before.
    EXPECT_TRUE(next < first || next >= first + kSide * kSide * 4);
    submitFrame();
    // After two frames the first block is in use again, and from its start, so the very same
    // address comes back.
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), first);
    submitFrame();
}

TEST_F(FrameQueueTest, StagedPixelsReachTheTextureInTheNextFrame)
{
    const Ref<Texture> texture = createFilledTexture(4, {0, 0, 0, 255});
    // The rectangle starts at x = 2, y = 0 and is 2 x 1 pixels, so it covers elements 2 and 3 of
    // the first row.
    auto* pixels = static_cast<Pixel*>(driver().reserveTextureUpload(*texture, 0, 2, 0, 2, 1, 0));
    ASSERT_NE(pixels, nullptr);
    pixels[0] = pixels[1] = {255, 0, 0, 255};
    // The memory handed out is only staging: until a frame runs, the texture keeps its old black.
    EXPECT_EQ(readTexture(*texture)[2], (Pixel{0, 0, 0, 255}));

    submitFrame();
    const std::vector<Pixel> result = readTexture(*texture);
    EXPECT_EQ(result[1], (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(result[2], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(result[3], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_F(FrameQueueTest, StagedPixelsReachTheLevelThatTheyWereReservedFor)
{
    // Level 0 has 4 x 2 pixels and level 1 has 2 x 1, so the eight black pixels are enough to fill
    // either.
    const Ref<Texture> texture =
        driver().createTexture({.width = 4, .height = 2, .highestLevel = 1});
    const std::vector<Pixel> black(8, Pixel{0, 0, 0, 255});
    texture->updateSubImage2D(black.data(), TextureFormat::RGBA8, 0, 0, 4, 2, 0);
    texture->updateSubImage2D(black.data(), TextureFormat::RGBA8, 0, 0, 2, 1, 1);
    auto* pixel = static_cast<Pixel*>(driver().reserveTextureUpload(*texture, 0, 1, 0, 1, 1, 1));
    ASSERT_NE(pixel, nullptr);
    *pixel = {0, 0, 255, 255};

    submitFrame();
    // An upload that ignored its level would have turned the pixel at x = 1 of this level blue.
    EXPECT_EQ(readTexture(*texture), black);
    std::array<Pixel, 2> smaller = {};
    texture->readPixelsRGBA8(smaller.data(), 1);
    EXPECT_THAT(smaller, ElementsAre(Pixel{0, 0, 0, 255}, Pixel{0, 0, 255, 255}));
}

TEST_F(FrameQueueTest, AQueuedCopyIsMadeByTheNextFrameAndDropsItsReferences)
{
    const Ref<Texture> source = createFilledTexture(4, {0, 255, 0, 255});
    const Ref<Texture> destination = createFilledTexture(4, {0, 0, 255, 255});
    // Queuing is done from a thread that has no OpenGL context of its own. The join makes sure
    // that the copy is queued before the frame is submitted.
    std::thread([&] {
        driver().queueTextureCopy(*destination, 1, 1, 2, 2, 0, *source, 0, 0, 0);
    }).join();
    EXPECT_EQ(source->getRefCount(), 2);

    submitFrame();
    const std::vector<Pixel> pixels = readTexture(*destination);
    // The copy fills the 2 x 2 pixels from (1, 1) on, which are elements 5, 6, 9 and 10. The
    // corners 0 and 15 lie outside and stay blue.
    EXPECT_EQ(pixels[0], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixels[5], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[10], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[15], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(source->getRefCount(), 1);
    EXPECT_EQ(destination->getRefCount(), 1);
}

TEST_F(FrameQueueTest, StoresFromAnotherThreadAreDoneByTheNextFrame)
{
    const Ref<Buffer> buffer = driver().createBuffer();
    const Ref<Texture> texture = driver().createEmptyTexture();
    std::thread([&] {
        // This array ends with the thread's function, so the frame that does the store must not
        // depend on it still being there.
        constexpr std::byte kBytes[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
        buffer->store(BufferType::Vertex, BufferUsage::Static, kBytes);
        auto* pixels = static_cast<Pixel*>(vornAlloc(4, 0, __FILE__, __LINE__, 4));
        *pixels = {9, 8, 7, 6};
        texture->store({.width = 1, .height = 1}, {{4, pixels}});
    }).join();
    // The store has returned, but the buffer is not ready before a frame has done the work.
    EXPECT_FALSE(buffer->isReady());

    submitFrame();
    EXPECT_TRUE(buffer->isReady());
    const auto* bytes = static_cast<const uint8_t*>(buffer->map(BufferAccess::Read));
    ASSERT_NE(bytes, nullptr);
    EXPECT_THAT(std::vector(bytes, bytes + 4), ElementsAre(1, 2, 3, 4));
    buffer->unmap();
    EXPECT_THAT(readTexture(*texture), ElementsAre(Pixel{9, 8, 7, 6}));
}

TEST_F(FrameQueueTest, ADroppedVertexArrayIsDeletedByTheNextFrame)
{
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    const GLuint name = makeName(*vertexArray, *quad);
    // OpenGL calls a generated name a vertex array only once it has been bound, which makeName has
    // seen to.
    const auto isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    ASSERT_TRUE(isVertexArray(name));

    vertexArray = nullptr;
    submitFrame();
    EXPECT_FALSE(isVertexArray(name));
}

TEST_F(FrameQueueTest, ADroppedTextureIsDeletedByTheNextFrame)
{
    Ref<Texture> texture = createColorTexture(driver(), 4);
    // The name has to be taken while the texture lives, as the wrapper is gone once the last
    // reference is dropped.
    const GLuint name = asGL(texture.get())->getGlName();
    ASSERT_TRUE(glIsTexture(name));

    texture = nullptr;
    submitFrame();
    EXPECT_FALSE(glIsTexture(name));
}

// What is dropped after the last frame goes with the shutdown, and leaves no name behind.
TEST_F(FrameQueueTest, ATextureDroppedAfterTheLastFrameIsDeletedByTheShutdown)
{
    // This frame comes before the texture is even made, so only the shutdown is left to delete it.
    submitFrame();
    Ref<Texture> texture = createColorTexture(driver(), 4);
    const GLuint name = asGL(texture.get())->getGlName();
    texture = nullptr;
    stop();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(FrameQueueTest, AScreenshotRequestIsServedOnceAndOneWithoutPixelsIsDropped)
{
    int served = 0;
    const auto count = [&](int32_t width, int32_t height, vornBase::Block pixels,
                           const std::string&) {
        EXPECT_EQ(width, kWindowSize);
        EXPECT_EQ(height, kWindowSize);
        EXPECT_NE(pixels, nullptr);
        ++served;
    };
    view.requestScreenshot("shot", count);
    submitFrame();
    // The first frame has taken the request off the list, so this one finds nothing to serve.
    submitFrame();
    EXPECT_EQ(served, 1);
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());

    // A view of width 0 has no pixels to hand over: its request is removed without a call, and the
    // count stays at 1.
    GameView empty(0, float(kWindowSize));
    empty.requestScreenshot("none", count);
    empty.submitFrame({}, false);
    EXPECT_EQ(served, 1);
    EXPECT_THAT(empty.getScreenshotRequests(), IsEmpty());
}

TEST_F(FrameQueueTest, AnOcclusionQueryCountsTheSamplesOfItsDrawsAndGivesOneResult)
{
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    const Ref<Texture> color = createColorTexture(driver(), kWindowSize);
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    const uint32_t query = driver().createOcclusionQuery();

    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, kWindowSize, kWindowSize}, {}});
    commands.add<BeginSampleQueryCommand>({query});
    // The quad covers a quarter of the target, so a side of 64 would give 64 * 64 / 4 = 1024
    // samples. With the depth test off, none of them is rejected.
    commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {1, 1, 1}, placeAt(-1, -1, 0, 0),
                                                StateInfo{.depthTest = false}.getHandle()));
    commands.add<EndSampleQueryCommand>();
    view.submitFrame(commands, false);

    EXPECT_EQ(driver().getOcclusionQueryResult(query), uint32_t(kWindowSize * kWindowSize / 4));
    // The first read uses the query up, so asking for it again is an error.
    driver().getOcclusionQueryResult(query);
    EXPECT_THAT(takeErrors(), ElementsAre(isGlError(GL_INVALID_OPERATION)));
}

// Without memory for its list the frame draws nothing, and keeps no reference to what its commands
// name; without memory for the pixels a screenshot request goes unanswered.
TEST_F(FrameQueueTest, AFrameWithoutMemoryForItsListOrScreenshotDropsThatWork)
{
    const Ref<Texture> color = createFilledTexture(4, {0, 0, 255, 255});
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, 4, 4}, {}});
    {
        // The fault lasts for this scope only. Without the hasStruck check the test could pass
        // although no allocation had failed.
        const vornBase::AllocationFault noList(1);
        view.submitFrame(commands, false);
        EXPECT_TRUE(noList.hasStruck());
    }
    // The pixel is still blue, so not even the clear was carried out.
    EXPECT_EQ(readTexture(*color)[0], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target->getRefCount(), 1);

    bool served = false;
    view.requestScreenshot(
        "shot", [&](int32_t, int32_t, vornBase::Block, const std::string&) { served = true; });
    {
        const vornBase::AllocationFault noPixels(2);
        view.submitFrame({}, false);
        EXPECT_TRUE(noPixels.hasStruck());
    }
    EXPECT_FALSE(served);
    // The request is gone although nobody was called, so a later frame does not try it again.
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());
}

// Work queued for a frame that never comes goes with the shutdown, and leaves nothing to a later
// start.
TEST_F(FrameQueueTest, AShutdownDropsQueuedUploadsCopiesAndNames)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    const GLuint name = makeName(*vertexArray, *quad);

    ASSERT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), nullptr);
    // Source and destination are the same texture, so the upload and the copy both hold references
    // to it, and the shutdown has to release them all to bring the count back to 1.
    driver().queueTextureCopy(*texture, 0, 0, 1, 1, 0, *texture, 2, 2, 0);
    vertexArray = nullptr;
    stop();

    EXPECT_EQ(texture->getRefCount(), 1);
    EXPECT_FALSE(getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray")(name));
    // A new start with a frame would work off whatever upload, copy or name the shutdown had left
    // in the queues.
    start(false);
    submitFrame();
}

} // namespace
} // namespace vornTest
