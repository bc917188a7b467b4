/*
 * Exercises the OpenGL buffer through the driver's factory and compares the outcome with what
 * OpenGL itself answers: the stored bytes, the size of a bound range, the buffer bound at a
 * target, or whether a name still exists. Refused calls are judged by the errors they report and
 * by the state they leave behind. Tests that write only part of a buffer fill the whole of it
 * first, because create() is given no data and the untouched bytes could not be compared
 * otherwise.
 */
#include "resources/BufferGL.h"

#include "ReadBack.h"
#include "support/GlTest.h"

#include <vornCore/ErrorState.h>
#include <vornCore/StoreJobs.h>

#include <numeric>
#include <thread>

namespace vornGfx {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class BufferGLTest : public vornTest::GlTest<> {
protected:
    // The driver hands out the base type, and the cast back holds because this fixture's driver is
    // the OpenGL one. The buffer is returned even when create() made no storage, so a test can
    // look at the failed state; usage is fixed to Dynamic.
    Ref<BufferGL> createBuffer(BufferType type, uint64_t size)
    {
        Ref<Buffer> buffer = driver().createBuffer();
        buffer->create(type, size, BufferUsage::Dynamic);
        return static_cast<BufferGL*>(buffer.get());
    }

    // Asks for the size at one index of an indexed target. OpenGL leaves the output alone when a
    // query fails, so the -1 keeps a failure from passing for a real size.
    static GLint64 getBoundRangeSize(GLenum sizeQuery, GLuint binding)
    {
        const auto getInteger64 =
            vornTest::getGlFunction<PFNGLGETINTEGER64I_VPROC>("glGetInteger64i_v");
        GLint64 size = -1;
        getInteger64(sizeQuery, binding, &size);
        return size;
    }
};

TEST_F(BufferGLTest, UpdatedBytesAreReadBack)
{
    const Ref<BufferGL> buffer = createBuffer(BufferType::Vertex, 8);
    ASSERT_TRUE(buffer->isReady());
    constexpr uint8_t kBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    buffer->update(kBytes, 0, 8);
    // Writes 1, 2, 3 over the 6, 7, 8 at offsets 5 to 7; the five bytes before them must survive.
    buffer->update(kBytes, 5, 3);

    EXPECT_THAT(vornTest::readBuffer(*buffer), ElementsAre(1, 2, 3, 4, 5, 1, 2, 3));
}

TEST_F(BufferGLTest, WritesThroughAMapAreKept)
{
    const Ref<BufferGL> buffer = createBuffer(BufferType::Storage, 4);
    auto* mapped = static_cast<uint8_t*>(buffer->map(BufferAccess::Write));
    ASSERT_NE(mapped, nullptr);
    // The pointer is valid only until unmap(), so the bytes are written before it.
    std::iota(mapped, mapped + 4, uint8_t(10));
    buffer->unmap();

    EXPECT_THAT(vornTest::readBuffer(*buffer), ElementsAre(10, 11, 12, 13));
}

TEST_F(BufferGLTest, WhatTheSecondContextStoresTheMainOneSees)
{
    // Declared outside the lambda so that the buffer outlives the work on the second context and
    // the same name can be read from the main one.
    Ref<BufferGL> buffer;
    onSecondContext([&] {
        buffer = createBuffer(BufferType::Uniform, 4);
        constexpr uint8_t kBytes[] = {9, 8, 7, 6};
        buffer->update(kBytes, 0, 4);
    });

    EXPECT_THAT(vornTest::readBuffer(*buffer), ElementsAre(9, 8, 7, 6));
}

TEST_F(BufferGLTest, CopiesFromABufferOfAnotherType)
{
    const Ref<BufferGL> source = createBuffer(BufferType::CopyRead, 4);
    const Ref<BufferGL> destination = createBuffer(BufferType::CopyWrite, 6);
    constexpr uint8_t kBytes[] = {1, 2, 3, 4};
    source->update(kBytes, 0, 4);
    destination->update(std::array<uint8_t, 6>{}.data(), 0, 6);

    // Takes three bytes from source offset 1, which are 2, 3, 4, to destination offset 2. Offsets
    // 0, 1 and 5 keep their zeros, which shows a copy that is shifted or too long.
    destination->copyFrom(2, *source, 1, 3);

    EXPECT_THAT(vornTest::readBuffer(*destination), ElementsAre(0, 0, 2, 3, 4, 0));
}

TEST_F(BufferGLTest, RefusesToCopyBetweenBuffersOfOneType)
{
    const Ref<BufferGL> source = createBuffer(BufferType::Vertex, 4);
    const Ref<BufferGL> destination = createBuffer(BufferType::Vertex, 4);
    constexpr uint8_t kBytes[] = {1, 2, 3, 4};
    source->update(kBytes, 0, 4);
    destination->update(std::array<uint8_t, 4>{}.data(), 0, 4);

    // OpenGL's buffer copy names its two sides by target, and two buffers of one type share a
    // target. The refusal is reported, and the zeros written above must still be there.
    destination->copyFrom(0, *source, 0, 4);

    EXPECT_THAT(takeErrors(), ElementsAre(GfxError{"OpenGL Error", "BufferGL", 104, 0}));
    EXPECT_THAT(vornTest::readBuffer(*destination), ElementsAre(0, 0, 0, 0));
}

TEST_F(BufferGLTest, UniformRangeIsCutToTheLargestBlock)
{
    const Ref<BufferGL> buffer = createBuffer(BufferType::Uniform, 200000);
    buffer->bindRange(3, 0, 100000);

    EXPECT_EQ(getBoundRangeSize(GL_UNIFORM_BUFFER_SIZE, 3), queryMaxUniformBlockSize());
    // Makes sure the request was really cut: with a limit of at most 65536, the 100000 bytes asked
    // for cannot fit.
    EXPECT_LE(queryMaxUniformBlockSize(), 65536);
}

TEST_F(BufferGLTest, StorageRangeGrowsToTheAlignment)
{
    const Ref<BufferGL> buffer = createBuffer(BufferType::Storage, 4096);
    const int32_t alignment = storageOffsetAlignment;
    // With an alignment of 1 there would be nothing to round, and the first pair would expect 3
    // for a size of 2. With 16 the pairs read 47 to 48, 32 to 32 and 1 to 16.
    ASSERT_GT(alignment, 1);
    // A size that is a multiple already stays as it is.
    const std::pair<uint64_t, GLint64> sizes[] = {
        {3 * alignment - 1, 3 * alignment}, {2 * alignment, 2 * alignment}, {1, alignment}};
    for (const auto& [size, bound] : sizes) {
        // The offset is itself a multiple of the alignment, so only the size is put to the test.
        buffer->bindRange(2, 2 * alignment, size);
        EXPECT_EQ(getBoundRangeSize(GL_SHADER_STORAGE_BUFFER_SIZE, 2), bound) << size;
    }
}

// Every offset that is not a multiple of the alignment at or above 0 is reported, negative
// multiples too, and the bind is still made: OpenGL refuses a misaligned offset.
TEST_F(BufferGLTest, MisalignedOrNegativeStorageOffsetIsReportedAndStillBound)
{
    const Ref<BufferGL> buffer = createBuffer(BufferType::Storage, 4096);
    const int32_t alignment = storageOffsetAlignment;
    // With an alignment of 4, both alignment + 4 and -4 would be multiples and the loop would
    // expect the wrong errors. With 16 the offsets are 20, -16, -32 and -4.
    ASSERT_GT(alignment, 4);
    for (const int32_t offset : {alignment + 4, -alignment, -2 * alignment, -4}) {
        buffer->bindRange(2, offset, 16);
        const std::vector<GfxError> errors = takeErrors();
        ASSERT_FALSE(errors.empty()) << offset;
        EXPECT_EQ(errors[0], (GfxError{"Bad SSBO Offset Alignment", "BufferGL", 94, offset}));
        // The remainder of a negative offset is negative or 0 in C++, so comparing with 0 also
        // sorts -4 correctly. For the negative multiples only the first error is checked.
        if (offset % alignment != 0) {
            EXPECT_THAT(errors, ElementsAre(errors[0], GfxError{"OpenGL Error", "BufferGL", 97,
                                                                GL_INVALID_VALUE}));
        }
    }
}

// A buffer that an operation leaves bound at its target would be taken up by the next user of the
// target: at the element-array target, by whichever vertex array is bound next. A map alone keeps
// its binding, until the unmap.
TEST_F(BufferGLTest, OperationsLeaveTheTargetOfTheBufferUnbound)
{
    struct Operation {
        const char* name;
        BufferType type;
        GLenum binding;
        void (*run)(BufferGL& buffer);
    };
    // The first entry has an empty function because createBuffer() in the loop is already the
    // operation under test. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Operation operations[] = {
        {"create", BufferType::Index, GL_ELEMENT_ARRAY_BUFFER_BINDING, [](BufferGL&) {}},
        {"update", BufferType::Uniform, GL_UNIFORM_BUFFER_BINDING,
         [](BufferGL& buffer) { buffer.update(std::array<uint8_t, 4>{}.data(), 0, 4); }},
        {"unmap", BufferType::Storage, GL_SHADER_STORAGE_BUFFER_BINDING,
         [](BufferGL& buffer) {
             buffer.map(BufferAccess::Write);
             buffer.unmap();
         }},
    };
    for (const auto& [name, type, binding, run] : operations) {
        const Ref<BufferGL> buffer = createBuffer(type, 16);
        run(*buffer);
        // Starts at -1 so that a query that fails is not mistaken for an unbound target.
        GLint bound = -1;
        glGetIntegerv(binding, &bound);
        EXPECT_EQ(bound, 0) << name;
    }
}

TEST_F(BufferGLTest, UsageCodesGiveTheirOpenGlUsage)
{
    const std::pair<BufferUsage, GLint64> usages[] = {{BufferUsage::Static, GL_STATIC_DRAW},
                                                      {BufferUsage::Dynamic, GL_DYNAMIC_DRAW},
                                                      {BufferUsage::Stream, GL_STREAM_DRAW}};
    for (const auto& [usage, glUsage] : usages) {
        // Goes to the driver directly, since createBuffer() of the fixture would fix the usage to
        // Dynamic.
        const Ref<Buffer> buffer = driver().createBuffer();
        buffer->create(BufferType::Vertex, 16, usage);
        EXPECT_EQ(vornTest::getBufferParameter(*asGL(buffer.get()), GL_BUFFER_USAGE), glUsage)
            << int(usage);
    }
}

// A map leaves the buffer bound at its type's target, mapped with the access asked for.
TEST_F(BufferGLTest, EachTypeMapsAtItsTargetWithEachAccess)
{
    // OpenGL uses separate codes for the target that a buffer is bound at and for asking which
    // buffer is bound there, so a row carries both.
    struct Target {
        BufferType type;
        GLenum target, binding;
    };
    const Target targets[] = {
        {BufferType::Vertex, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING},
        {BufferType::Index, GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING},
        {BufferType::Uniform, GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING},
        {BufferType::Storage, GL_SHADER_STORAGE_BUFFER, GL_SHADER_STORAGE_BUFFER_BINDING},
        {BufferType::CopyRead, GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING},
        {BufferType::CopyWrite, GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING},
    };
    const std::pair<BufferAccess, GLint> accesses[] = {{BufferAccess::Read, GL_READ_ONLY},
                                                       {BufferAccess::Write, GL_WRITE_ONLY},
                                                       {BufferAccess::ReadWrite, GL_READ_WRITE}};
    const auto getParameter =
        vornTest::getGlFunction<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
    for (const auto& [type, target, binding] : targets) {
        const Ref<BufferGL> buffer = createBuffer(type, 16);
        for (const auto& [access, glAccess] : accesses) {
            EXPECT_NE(buffer->map(access), nullptr);
            GLint bound = 0, mappedAccess = 0;
            glGetIntegerv(binding, &bound);
            // Reads the access of whichever buffer is bound at the target, so it has to run
            // between map() and unmap().
            getParameter(target, GL_BUFFER_ACCESS, &mappedAccess);
            EXPECT_EQ(GLuint(bound), buffer->getName()) << int(type);
            EXPECT_EQ(mappedAccess, glAccess) << int(type) << " " << int(access);
            // A buffer that is still mapped cannot be mapped again, so each access ends here
            // before the next begins.
            buffer->unmap();
        }
    }
    // Catches an error left by any of the 18 combinations of type and access, or by the queries
    // themselves.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BufferGLTest, ReleaseDeletesTheName)
{
    const auto isBuffer = vornTest::getGlFunction<PFNGLISBUFFERPROC>("glIsBuffer");
    Ref<BufferGL> released = createBuffer(BufferType::Vertex, 16);
    Ref<BufferGL> dropped = createBuffer(BufferType::Vertex, 16);
    // The names are kept as plain numbers because they are checked after the buffers have given
    // them up.
    const GLuint releasedName = released->getName(), droppedName = dropped->getName();
    ASSERT_TRUE(isBuffer(releasedName) && isBuffer(droppedName));

    // An explicit release() takes effect at once, with no sync() before the check, and a later
    // map() gives null.
    released->release();
    EXPECT_FALSE(isBuffer(releasedName));
    EXPECT_FALSE(released->isReady());
    EXPECT_EQ(released->map(BufferAccess::Read), nullptr);

    dropped = nullptr;
    // For a buffer given up by dropping its last reference, the name is checked only after sync().
    GfxObject::sync();
    EXPECT_FALSE(isBuffer(droppedName));
}

TEST_F(BufferGLTest, CodesOutsideTheTablesAreReportedAndSkipped)
{
    const Ref<Buffer> badType = driver().createBuffer();
    badType->create(BufferType(6), 16, BufferUsage::Static);
    const Ref<Buffer> badUsage = driver().createBuffer();
    badUsage->create(BufferType::Vertex, 16, BufferUsage(3));
    // A valid buffer, so that the access code is the only thing wrong with the map() below.
    const Ref<BufferGL> buffer = createBuffer(BufferType::Vertex, 16);

    EXPECT_FALSE(badType->isReady());
    EXPECT_FALSE(badUsage->isReady());
    EXPECT_EQ(buffer->map(BufferAccess(3)), nullptr);
    EXPECT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_ENUM),
                                          vornTest::isGlError(GL_INVALID_ENUM),
                                          vornTest::isGlError(GL_INVALID_ENUM)));
}

TEST_F(BufferGLTest, CreateWithoutLow32BitsMakesNoStorage)
{
    // The size is 4294967296, whose low 32 bits are all 0. The shift is done on a 64-bit value
    // because shifting a 32-bit one by 32 is undefined. The name stays 0, which OpenGL never gives
    // to a buffer.
    const Ref<BufferGL> buffer = createBuffer(BufferType::Vertex, uint64_t{1} << 32);
    EXPECT_FALSE(buffer->isReady());
    EXPECT_EQ(buffer->getName(), 0u);
}

TEST_F(BufferGLTest, StoreOnAnotherThreadWaitsForTheFrame)
{
    BufferStoreJob::initialize();
    constexpr std::byte kBytes[] = {std::byte(3), std::byte(1), std::byte(4)};
    const Ref<Buffer> atOnce = driver().createBuffer();
    atOnce->store(BufferType::Index, BufferUsage::Static, kBytes);
    EXPECT_TRUE(atOnce->isReady());

    const Ref<Buffer> later = driver().createBuffer();
    // The join comes before the check, so the buffer is not ready because its store is waiting,
    // not because the thread has yet to run.
    std::thread([&] { later->store(BufferType::Vertex, BufferUsage::Static, kBytes); }).join();
    EXPECT_FALSE(later->isReady());
    // Carries out the waiting store on this thread, which has the context; kBytes is still alive
    // here.
    BufferStoreJob::dispatch();
    BufferStoreJob::finalize();

    ASSERT_TRUE(later->isReady());
    for (Buffer* buffer : {atOnce.get(), later.get()})
        EXPECT_THAT(vornTest::readBuffer(*asGL(buffer)), ElementsAre(3, 1, 4));
}

TEST_F(BufferGLTest, FactoryGivesNullWithoutMemory)
{
    const vornBase::AllocationFault fault(1);
    EXPECT_FALSE(driver().createBuffer());
    // Shows that the null came from the failed allocation and not from some other cause.
    EXPECT_TRUE(fault.hasStruck());
}

} // namespace
} // namespace vornGfx
