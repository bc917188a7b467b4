#include "resources/DriverBuffers.h"

#include "support/GlTest.h"

#include <Win32Layer.h>

namespace vornGfx {
namespace {

// The limits that a driver takes from its context at the start, on an OpenGL whose limits differ
// from this one's: GPUs set the offset alignments of the two kinds of block apart, and some allow
// uniform blocks larger than the 64 KiB that the block writers keep to.
template <class Driver>
class DriverLimitsTest : public vornTest::GlTest<Driver> {
protected:
    void initializeOnOtherLimits()
    {
        const win32Layer::IntegerLimit uniform(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, 256);
        const win32Layer::IntegerLimit storage(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, 64);
        const win32Layer::IntegerLimit blockSize(GL_MAX_UNIFORM_BLOCK_SIZE, 131072);
        this->initializeDriver();
    }
};

using StorageBlockLimitsTest = DriverLimitsTest<GfxDriver_OGL44>;
using UniformBlockLimitsTest = DriverLimitsTest<GfxDriver_OGL33>;

TEST_F(StorageBlockLimitsTest, BlocksFollowTheAlignmentOfStorageBlocks)
{
    initializeOnOtherLimits();
    EXPECT_EQ(blockOffsetAlignment, 64);
    EXPECT_EQ(maxBlockSize, 65536);
}

TEST_F(UniformBlockLimitsTest, BlocksFollowTheAlignmentOfUniformBlocks)
{
    initializeOnOtherLimits();
    EXPECT_EQ(blockOffsetAlignment, 256);
    EXPECT_EQ(maxBlockSize, 65536);
}

} // namespace
} // namespace vornGfx
