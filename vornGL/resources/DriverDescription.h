#pragma once

#include "context/GlFunctions.h"

#include <vornCore/Buffer.h>
#include <vornCore/GfxDriver.h>
#include <vornCore/SourceSite.h>

#include <cstdint>

// Everything in which the OpenGL 4.4 driver and the compatibility driver differ, on one page. The
// rest of the backend is one implementation, which asks the description of its driver wherever the
// two part.
namespace vornGfx {

// The two kinds of GLSL that the backends emit. They differ in the few places that
// assembleStageSource() lists in one table.
enum class GlslVersion {
    Glsl430, // Storage blocks in std430.
    Glsl330, // Uniform blocks in std140.
};

// Binds a linked program's block of that name to `binding`; false when the program has no such
// block.
using BlockBinder = bool (*)(GLuint program, const char* name, GLuint binding);

struct DriverDescription {
    UniformStorageType storage;
    // The kind of buffer that holds the per-frame blocks, where a program's blocks are bound, and
    // the limit that a block's offset must be a multiple of.
    BufferType blockBufferType;
    GLenum blockTarget;
    GLenum blockOffsetAlignmentLimit;
    // Whether each block stream is bound whole, from a block's offset to the end of the buffer,
    // with the shaders finding an entry by its index; otherwise each block is bound at its own byte
    // offset with its own size, and every instancing record is zero.
    bool bindsStreamsWhole;
    // Whether a geometry list is one instanced draw, written after the whole view on the host's
    // workers; otherwise each instance is drawn on its own, in the command's place.
    bool drawsListsOnWorkers;
    // Whether framebuffers pushed and not popped are dropped when a translation starts afresh.
    bool dropsFramebufferStackOnReset;
    // Whether morph weights are written; otherwise a block of zeros stays bound for them, and a
    // morphed mesh draws at rest.
    bool writesMorphWeights;
    // The stream of instance blocks. An instance block is about twice as large in the layout of
    // uniform blocks.
    uint64_t instanceStreamSize;
    GlslVersion glslVersion;
    // Whether a skinned program's joint array is sized to fill a whole uniform block.
    bool sizesJointArrayToBlock;
    BlockBinder bindBlock;
    bool featureFlag1;
    // Where the driver's initialize allocates the input peripheral.
    vornBase::SourceSite peripheralSite;
};

bool bindStorageBlock(GLuint program, const char* name, GLuint binding);
bool bindUniformBlock(GLuint program, const char* name, GLuint binding);

inline constexpr uint64_t kMiB = 1 << 20;

// For every GPU but a few older integrated ones.
inline constexpr DriverDescription kOgl44Driver = {
    .storage = UniformStorageType::StorageBuffer,
    .blockBufferType = BufferType::Storage,
    .blockTarget = GL_SHADER_STORAGE_BUFFER,
    .blockOffsetAlignmentLimit = GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT,
    .bindsStreamsWhole = true,
    .drawsListsOnWorkers = true,
    .dropsFramebufferStackOnReset = true,
    .writesMorphWeights = true,
    .instanceStreamSize = 50 * kMiB,
    .glslVersion = GlslVersion::Glsl430,
    .sizesJointArrayToBlock = false,
    .bindBlock = bindStorageBlock,
    .featureFlag1 = true,
    .peripheralSite = {"GfxDriver_OGL44", 97},
};

// The compatibility driver, for the older integrated Intel GPUs that dllmain knows by name.
inline constexpr DriverDescription kOgl33Driver = {
    .storage = UniformStorageType::UniformBuffer,
    .blockBufferType = BufferType::Uniform,
    .blockTarget = GL_UNIFORM_BUFFER,
    .blockOffsetAlignmentLimit = GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT,
    .bindsStreamsWhole = false,
    .drawsListsOnWorkers = false,
    .dropsFramebufferStackOnReset = false,
    .writesMorphWeights = false,
    .instanceStreamSize = 98 * kMiB,
    .glslVersion = GlslVersion::Glsl330,
    .sizesJointArrayToBlock = true,
    .bindBlock = bindUniformBlock,
    .featureFlag1 = false,
    .peripheralSite = {"GfxDriver_OGL33", 85},
};

// The description of the driver whose blocks are of that kind.
constexpr const DriverDescription& describeDriver(UniformStorageType storage)
{
    return storage == UniformStorageType::StorageBuffer ? kOgl44Driver : kOgl33Driver;
}

} // namespace vornGfx
