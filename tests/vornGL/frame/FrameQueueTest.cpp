#include "FrameFixture.h"
#include "support/OperatorNewFault.h"

#include <vornCore/StoreJobs.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace vornTest {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr int32_t kSide = 2048;

// The queues that a frame body works off, seen through what it leaves in textures, buffers and
// OpenGL, in both modes.
class FrameQueueTest : public FrameModeTest<> {
protected:
    void submitFrame() { view.submitFrame({}, false); }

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
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
        glBindVertexArray(0);
        return GLuint(name);
    }

    Ref<Texture> createFilledTexture(int size, Pixel pixel)
    {
        Ref<Texture> texture = createColorTexture(driver(), size);
        const std::vector<Pixel> pixels(size_t(size * size), pixel);
        texture->updateSubImage2D(pixels.data(), TextureFormat::RGBA8, 0, 0, size, size, 0);
        return texture;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, FrameQueueTest, testing::ValuesIn(kFrameModes), frameModeName);

TEST_P(FrameQueueTest, AReservationMustEndBeforeTheEndOfTheStagingBlock)
{
    const Ref<Texture> texture = createColorTexture(driver(), kSide);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, kSide, 0), nullptr);
    EXPECT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, kSide - 1, 0), nullptr);
    submitFrame();
}

// In 32 bits the size of 65536 x 16384 wraps to 0, which would hand out memory that is not there.
TEST_P(FrameQueueTest, ASizeBeyondThirtyTwoBitsOrANegativeSideReservesNothing)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 65536, 16384, 0), nullptr);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, -2, -2, 0), nullptr);
    EXPECT_EQ(texture->getRefCount(), 1);
    // A side of 0 is no negative side: its empty region is handed out like any other.
    EXPECT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, 0, 4, 0), nullptr);
    submitFrame();
}

using StagingBeforeStartup = StartedDriverTest<>;

// The staging blocks come with the driver's startup; before it there is no memory to hand out.
TEST_F(StagingBeforeStartup, ReservesNothing)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), nullptr);
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_P(FrameQueueTest, ReservationsFollowEachOtherAndTheNextFrameStartsTheOtherBlock)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    auto* first =
        static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 0, 0, 2, 2, 0));
    auto* second =
        static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 2, 2, 2, 2, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 16);
    EXPECT_EQ(texture->getRefCount(), 3);

    submitFrame();
    auto* next = static_cast<std::byte*>(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next < first || next >= first + kSide * kSide * 4);
    submitFrame();
    EXPECT_EQ(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), first);
    submitFrame();
}

TEST_P(FrameQueueTest, StagedPixelsReachTheTextureInTheNextFrame)
{
    const Ref<Texture> texture = createFilledTexture(4, {0, 0, 0, 255});
    auto* pixels = static_cast<Pixel*>(driver().reserveTextureUpload(*texture, 0, 2, 0, 2, 1, 0));
    ASSERT_NE(pixels, nullptr);
    pixels[0] = pixels[1] = {255, 0, 0, 255};
    EXPECT_EQ(readTexture(*texture)[2], (Pixel{0, 0, 0, 255}));

    submitFrame();
    finishFrames();
    const std::vector<Pixel> result = readTexture(*texture);
    EXPECT_EQ(result[1], (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(result[2], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(result[3], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_P(FrameQueueTest, StagedPixelsReachTheLevelThatTheyWereReservedFor)
{
    const Ref<Texture> texture =
        driver().createTexture({.width = 4, .height = 2, .highestLevel = 1});
    const std::vector<Pixel> black(8, Pixel{0, 0, 0, 255});
    texture->updateSubImage2D(black.data(), TextureFormat::RGBA8, 0, 0, 4, 2, 0);
    texture->updateSubImage2D(black.data(), TextureFormat::RGBA8, 0, 0, 2, 1, 1);
    auto* pixel = static_cast<Pixel*>(driver().reserveTextureUpload(*texture, 0, 1, 0, 1, 1, 1));
    ASSERT_NE(pixel, nullptr);
    *pixel = {0, 0, 255, 255};

    submitFrame();
    finishFrames();
    EXPECT_EQ(readTexture(*texture), black);
    std::array<Pixel, 2> smaller = {};
    texture->readPixelsRGBA8(smaller.data(), 1);
    EXPECT_THAT(smaller, ElementsAre(Pixel{0, 0, 0, 255}, Pixel{0, 0, 255, 255}));
}

TEST_P(FrameQueueTest, AQueuedCopyIsMadeByTheNextFrameAndDropsItsReferences)
{
    const Ref<Texture> source = createFilledTexture(4, {0, 255, 0, 255});
    const Ref<Texture> destination = createFilledTexture(4, {0, 0, 255, 255});
    std::thread([&] {
        driver().queueTextureCopy(*destination, 1, 1, 2, 2, 0, *source, 0, 0, 0);
    }).join();
    EXPECT_EQ(source->getRefCount(), 2);

    submitFrame();
    finishFrames();
    const std::vector<Pixel> pixels = readTexture(*destination);
    EXPECT_EQ(pixels[0], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixels[5], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[10], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[15], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(source->getRefCount(), 1);
    EXPECT_EQ(destination->getRefCount(), 1);
}

TEST_P(FrameQueueTest, StoresFromAnotherThreadAreDoneByTheNextFrame)
{
    const Ref<Buffer> buffer = driver().createBuffer();
    const Ref<Texture> texture = driver().createEmptyTexture();
    std::thread([&] {
        constexpr std::byte kBytes[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
        buffer->store(BufferType::Vertex, BufferUsage::Static, kBytes);
        auto* pixels = static_cast<Pixel*>(vornAlloc(4, 0, __FILE__, __LINE__, 4));
        *pixels = {9, 8, 7, 6};
        texture->store({.width = 1, .height = 1}, {{4, pixels}});
    }).join();
    EXPECT_FALSE(buffer->isReady());

    submitFrame();
    finishFrames();
    EXPECT_TRUE(buffer->isReady());
    const auto* bytes = static_cast<const uint8_t*>(buffer->map(BufferAccess::Read));
    ASSERT_NE(bytes, nullptr);
    EXPECT_THAT(std::vector(bytes, bytes + 4), ElementsAre(1, 2, 3, 4));
    buffer->unmap();
    EXPECT_THAT(readTexture(*texture), ElementsAre(Pixel{9, 8, 7, 6}));
}

TEST_P(FrameQueueTest, ADroppedVertexArrayIsDeletedByTheNextFrame)
{
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    const GLuint name = makeName(*vertexArray, *quad);
    const auto isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    ASSERT_TRUE(isVertexArray(name));

    vertexArray = nullptr;
    submitFrame();
    finishFrames();
    EXPECT_FALSE(isVertexArray(name));
}

TEST_P(FrameQueueTest, ADroppedTextureIsDeletedByTheNextFrame)
{
    Ref<Texture> texture = createColorTexture(driver(), 4);
    const GLuint name = asGL(texture.get())->getGlName();
    ASSERT_TRUE(glIsTexture(name));

    texture = nullptr;
    submitFrame();
    finishFrames();
    EXPECT_FALSE(glIsTexture(name));
}

// What is dropped after the last frame goes with the shutdown, and leaves no name behind.
TEST_P(FrameQueueTest, ATextureDroppedAfterTheLastFrameIsDeletedByTheShutdown)
{
    submitFrame();
    Ref<Texture> texture = createColorTexture(driver(), 4);
    const GLuint name = asGL(texture.get())->getGlName();
    texture = nullptr;
    stop();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_P(FrameQueueTest, AScreenshotRequestIsServedOnceAndOneWithoutPixelsIsDropped)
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
    finishFrames();
    submitFrame();
    finishFrames();
    EXPECT_EQ(served, 1);
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());

    GameView empty(0, float(kWindowSize));
    empty.requestScreenshot("none", count);
    empty.submitFrame({}, false);
    finishFrames();
    EXPECT_EQ(served, 1);
    EXPECT_THAT(empty.getScreenshotRequests(), IsEmpty());
}

// The query objects that each thread makes and deletes, as the entry-point table hears them.
class QueryObjects {
public:
    QueryObjects()
    {
        s_gen = std::exchange(vornGfx::glGenQueries.pointer, &gen);
        s_delete = std::exchange(vornGfx::glDeleteQueries.pointer, &remove);
        s_objects = this;
    }
    QueryObjects(const QueryObjects&) = delete;
    QueryObjects& operator=(const QueryObjects&) = delete;
    ~QueryObjects()
    {
        vornGfx::glGenQueries.pointer = s_gen;
        vornGfx::glDeleteQueries.pointer = s_delete;
        s_objects = nullptr;
    }

    struct Object {
        std::thread::id thread;
        GLuint name;
        bool operator==(const Object&) const = default;
    };
    std::vector<Object> made() const
    {
        const std::lock_guard lock(m_mutex);
        return m_made;
    }
    std::vector<Object> deleted() const
    {
        const std::lock_guard lock(m_mutex);
        return m_deleted;
    }

private:
    static void gen(GLsizei count, GLuint* names)
    {
        s_gen(count, names);
        const std::lock_guard lock(s_objects->m_mutex);
        for (GLsizei i = 0; i < count; ++i)
            s_objects->m_made.push_back({std::this_thread::get_id(), names[i]});
    }

    static void remove(GLsizei count, const GLuint* names)
    {
        {
            const std::lock_guard lock(s_objects->m_mutex);
            for (GLsizei i = 0; i < count; ++i)
                s_objects->m_deleted.push_back({std::this_thread::get_id(), names[i]});
        }
        s_delete(count, names);
    }

    mutable std::mutex m_mutex;
    std::vector<Object> m_made;
    std::vector<Object> m_deleted;
    static inline PFNGLGENQUERIESPROC s_gen;
    static inline PFNGLDELETEQUERIESPROC s_delete;
    static inline QueryObjects* s_objects;
};

// OpenGL shares no query objects between contexts. Submitted or drawn at once, in both modes, the
// query counts in the context that runs it, which makes and deletes its query object, and the
// result is there as soon as the frame or draw has been handed over.
TEST_P(FrameQueueTest, AnOcclusionQueryCountsTheSamplesOfItsDrawsAndGivesOneResult)
{
    const Ref<TestProgram> program = TestProgram::create(driver().getUniformStorageType());
    const Ref<Buffer> quad = createQuad(driver());
    for (const bool isImmediate : {false, true}) {
        SCOPED_TRACE(isImmediate ? "an immediate draw" : "a frame");
        const QueryObjects objects;
        // A framebuffer serves the one context that draws into it.
        const Ref<Texture> color = createColorTexture(driver(), kWindowSize);
        const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
        const uint32_t query = driver().createOcclusionQuery();
        const uint32_t unused = driver().createOcclusionQuery();
        ASSERT_NE(query, 0u);

        GameViewDrawCommandBuffer commands;
        commands.add<SetFramebufferClearCommand>(
            {target.get(), {0, 0, kWindowSize, kWindowSize}, {}});
        commands.add<BeginSampleQueryCommand>({query});
        commands.add<DrawArraysCommand>(coloredQuad(*program, *quad, {1, 1, 1},
                                                    placeAt(-1, -1, 0, 0),
                                                    StateInfo{.depthTest = false}.getHandle()));
        commands.add<EndSampleQueryCommand>();
        if (isImmediate)
            view.drawImmediate(commands);
        else
            view.submitFrame(commands, false);

        EXPECT_EQ(driver().getOcclusionQueryResult(query), uint32_t(kWindowSize * kWindowSize / 4));
        EXPECT_THAT(takeErrors(), IsEmpty());
        // Each name serves one result, and one that no draw ran has none.
        EXPECT_EQ(driver().getOcclusionQueryResult(query), 0u);
        EXPECT_EQ(driver().getOcclusionQueryResult(unused), 0u);
        const auto atResultSite =
            testing::AllOf(isGlError(GL_INVALID_OPERATION),
                           testing::Field(&vornGfx::GfxError::file, "GfxDriver_OGL"),
                           testing::Field(&vornGfx::GfxError::line, 173));
        EXPECT_THAT(takeErrors(), ElementsAre(atResultSite, atResultSite));

        // The object that counted was made and deleted by the thread whose context ran it.
        finishFrames();
        const bool onRender = onRenderThread() && !isImmediate;
        const std::vector<QueryObjects::Object> made = objects.made();
        EXPECT_THAT(objects.deleted(), testing::IsSupersetOf(made));
        for (const QueryObjects::Object& object : made)
            EXPECT_EQ(object.thread == std::this_thread::get_id(), !onRender);
    }
}

// A query that a frame begins and never ends has no result; its object goes all the same, in the
// context that made it.
TEST_P(FrameQueueTest, AnOcclusionQueryThatNeverEndsGivesNoResultAndIsDeletedWhereItWasMade)
{
    const QueryObjects objects;
    const uint32_t query = driver().createOcclusionQuery();
    GameViewDrawCommandBuffer commands;
    commands.add<BeginSampleQueryCommand>({query});
    view.submitFrame(commands, false);

    EXPECT_EQ(driver().getOcclusionQueryResult(query), 0u);
    EXPECT_THAT(takeErrors(),
                ElementsAre(testing::AllOf(isGlError(GL_INVALID_OPERATION),
                                           testing::Field(&vornGfx::GfxError::line, 173))));
    submitFrame();
    finishFrames();
    const std::vector<QueryObjects::Object> made = objects.made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].thread == std::this_thread::get_id(), !onRenderThread());
    EXPECT_THAT(objects.deleted(), ElementsAre(made[0]));
}

// Without memory for its list the frame draws nothing, and keeps no reference to what its commands
// name; without memory for the pixels a screenshot request goes unanswered.
TEST_P(FrameQueueTest, AFrameWithoutMemoryForItsListOrScreenshotDropsThatWork)
{
    const Ref<Texture> color = createFilledTexture(4, {0, 0, 255, 255});
    const Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, 4, 4}, {}});
    {
        const vornBase::AllocationFault noList(1);
        view.submitFrame(commands, false);
        EXPECT_TRUE(noList.hasStruck());
    }
    finishFrames();
    EXPECT_EQ(readTexture(*color)[0], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target->getRefCount(), 1);

    bool served = false;
    view.requestScreenshot(
        "shot", [&](int32_t, int32_t, vornBase::Block, const std::string&) { served = true; });
    {
        // The render thread asks for the pixels after the swap, when the next frame has made its
        // list.
        const vornBase::AllocationFault noPixels(onRenderThread() ? 3 : 2);
        view.submitFrame({}, false);
        finishFrames();
        EXPECT_TRUE(noPixels.hasStruck());
    }
    EXPECT_FALSE(served);
    EXPECT_THAT(view.getScreenshotRequests(), IsEmpty());
}

// A queue that cannot grow drops what was to go into it: a reservation fails as one that does not
// fit and takes no room, a copy is dropped with its references, a particle step is dropped.
TEST_P(FrameQueueTest, AQueueThatCannotGrowDropsWhatWasQueued)
{
    const Ref<Texture> source = createFilledTexture(4, {0, 255, 0, 255});
    const Ref<Texture> destination = createFilledTexture(4, {0, 0, 255, 255});
    {
        const OperatorNewFault fault(1);
        EXPECT_EQ(driver().reserveTextureUpload(*destination, 0, 0, 0, 2, 2, 0), nullptr);
        EXPECT_TRUE(fault.hasStruck());
    }
    {
        const OperatorNewFault fault(1);
        driver().queueTextureCopy(*destination, 0, 0, 2, 2, 0, *source, 0, 0, 0);
        EXPECT_TRUE(fault.hasStruck());
    }
    {
        const OperatorNewFault fault(1);
        EXPECT_NO_THROW(driver().queueParticleUpdate(1.0f / 60));
        EXPECT_TRUE(fault.hasStruck());
    }
    EXPECT_EQ(source->getRefCount(), 1);
    EXPECT_EQ(destination->getRefCount(), 1);

    // The next reservation takes the start of the block, where the next but one frame's first
    // reservation lies too.
    auto* first = driver().reserveTextureUpload(*destination, 0, 0, 0, 1, 1, 0);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0, 4);
    submitFrame();
    submitFrame();
    EXPECT_EQ(driver().reserveTextureUpload(*destination, 0, 0, 0, 1, 1, 0), first);
    submitFrame();
    finishFrames();
    const std::vector<Pixel> pixels = readTexture(*destination);
    EXPECT_EQ(pixels[0], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixels[5], (Pixel{0, 0, 255, 255}));
}

// The objects queue their names as they die, often in destructors; a name that cannot be queued is
// deleted at once in its context, which is current here.
TEST_P(FrameQueueTest, ANameThatCannotBeQueuedIsDeletedAtOnceInItsContext)
{
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    const GLuint vertexArrayName = makeName(*vertexArray, *quad);
    Ref<Texture> color = createColorTexture(driver(), 4);
    const GLuint textureName = asGL(color.get())->getGlName();
    Ref<Framebuffer> target = createTarget(driver(), *color, nullptr);
    asGL(target.get())->bind();
    GLint framebufferName = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferName);
    vornGfx::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const auto isVertexArray = getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    const auto isFramebuffer = getGlFunction<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
    ASSERT_TRUE(isVertexArray(vertexArrayName) && isFramebuffer(GLuint(framebufferName)) &&
                glIsTexture(textureName));

    // Each dies alone, with a queue that has never grown.
    const auto dropWithoutRoom = [](auto& object) {
        object = nullptr;
        const OperatorNewFault fault(1);
        GfxObject::sync();
        EXPECT_TRUE(fault.hasStruck());
    };
    dropWithoutRoom(vertexArray);
    EXPECT_FALSE(isVertexArray(vertexArrayName));
    dropWithoutRoom(target);
    EXPECT_FALSE(isFramebuffer(GLuint(framebufferName)));
    dropWithoutRoom(color);
    EXPECT_FALSE(glIsTexture(textureName));
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// Work queued for a frame that never comes goes with the shutdown, and leaves nothing to a later
// start.
TEST_P(FrameQueueTest, AShutdownDropsQueuedUploadsCopiesAndNames)
{
    const Ref<Texture> texture = createColorTexture(driver(), 4);
    const Ref<Buffer> quad = createQuad(driver());
    Ref<VertexArrayObject> vertexArray = driver().createVertexArrayObject();
    const GLuint name = makeName(*vertexArray, *quad);

    ASSERT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), nullptr);
    driver().queueTextureCopy(*texture, 0, 0, 1, 1, 0, *texture, 2, 2, 0);
    vertexArray = nullptr;
    stop();

    EXPECT_EQ(texture->getRefCount(), 1);
    EXPECT_FALSE(getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray")(name));
    startInMode();
    submitFrame();
}

// A new start hands out the staging block of either parity from its start again, whatever the
// stop left reserved there: it holds the largest reservation, on the boundary that rows of
// four-byte pixels keep.
TEST_P(FrameQueueTest, ANewStartHandsOutEachStagingBlockWhole)
{
    const Ref<Texture> texture = createColorTexture(driver(), kSide);
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, 1, 1, 0), nullptr);
        ASSERT_NE(driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, 1, 0), nullptr);
        stop();
        startInMode();
        const void* whole = driver().reserveTextureUpload(*texture, 0, 0, 0, kSide, kSide - 1, 0);
        ASSERT_NE(whole, nullptr) << "round " << round;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(whole) % 4, 0u) << "round " << round;
        submitFrame();
    }
    finishFrames();
}

// A frame body uploads staged pixels and runs the store jobs before it copies, and copies before
// it executes the list: a copy from a texture staged or stored in the same frame takes the new
// pixels, and a command of the list sees the copy.
TEST_P(FrameQueueTest, CopiesTakeWhatTheFrameUploadedAndCommandsSeeTheCopies)
{
    const auto createTexture = [this](Pixel pixel) {
        Ref<Texture> texture = createColorTexture(driver(), 2);
        const std::vector<Pixel> pixels(4, pixel);
        texture->updateSubImage2D(pixels.data(), TextureFormat::RGBA8, 0, 0, 2, 2, 0);
        return texture;
    };
    const Ref<Texture> staged = createTexture({0, 0, 0, 255});
    const Ref<Texture> stored = driver().createEmptyTexture();
    const Ref<Texture> fromStaged = createTexture({1, 2, 3, 4});
    const Ref<Texture> fromStored = createTexture({5, 6, 7, 8});

    auto* pixels = static_cast<Pixel*>(driver().reserveTextureUpload(*staged, 0, 0, 0, 2, 2, 0));
    ASSERT_NE(pixels, nullptr);
    std::fill_n(pixels, 4, Pixel{200, 100, 50, 255});
    std::thread([&] {
        auto* block = static_cast<Pixel*>(vornAlloc(16, 0, __FILE__, __LINE__, 4));
        std::fill_n(block, 4, Pixel{10, 20, 30, 40});
        stored->store({.width = 2, .height = 2}, {{16, block}});
        driver().queueTextureCopy(*fromStaged, 0, 0, 2, 2, 0, *staged, 0, 0, 0);
        driver().queueTextureCopy(*fromStored, 0, 0, 2, 2, 0, *stored, 0, 0, 0);
    }).join();

    struct Seen {
        GLuint fromStaged, fromStored;
        std::array<Pixel, 4> staged = {}, stored = {};
    } seen = {asGL(fromStaged.get())->getGlName(), asGL(fromStored.get())->getGlName()};
    GameViewDrawCommandBuffer commands;
    commands.add<FunctionCommand>(
        {[](void* data, const Rect*, void*) {
             auto& seen = *static_cast<Seen*>(data);
             for (const auto& [name, pixels] : {std::pair{seen.fromStaged, seen.staged.data()},
                                                std::pair{seen.fromStored, seen.stored.data()}}) {
                 glBindTexture(GL_TEXTURE_2D, name);
                 glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
             }
             glBindTexture(GL_TEXTURE_2D, 0);
         },
         &seen});
    view.submitFrame(commands, false);
    view.submitFrame({}, false);

    EXPECT_THAT(seen.staged, Each(Pixel{200, 100, 50, 255}));
    EXPECT_THAT(seen.stored, Each(Pixel{10, 20, 30, 40}));
}

} // namespace
} // namespace vornTest
