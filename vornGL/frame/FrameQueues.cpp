/*
 * Carries texture uploads, texture copies and particle steps from the code that asks for them to
 * the frame body that performs them. Uploads alternate between two staging blocks, and particle
 * steps move from a queue to a list; advanceFrameQueues switches both. It must not run while a
 * body still works on its lists, since only the texture copies have a lock.
 */
#include "FrameQueues.h"

#include "resources/TextureGL.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Locks.h>
#include <vornCore/Performance.h>

#include <new>
#include <vector>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "RenderThread";

struct TextureUploadRecord {
    Ref<Texture> texture;
    int32_t x, y;
    int32_t width, height;
    int32_t level;
    std::byte* data;
};

// Reservations of frame N go to the block of N's parity, which the body of frame N uploads while
// frame N+1 fills the other one.
uint32_t frameCounter;
vornBase::Block stagingBlock[2];
// Bytes handed out of each block, kept below kStagingBlockSize.
uint64_t stagingOffset[2];
std::vector<TextureUploadRecord> textureUploadLists[2];

vornBase::SpinLock textureCopyLock;
std::vector<TextureCopyRecord> textureCopyList;

std::vector<float> particleUpdateQueue;
std::vector<float> particleUpdateList;

} // namespace

void allocateStagingBlocks()
{
    for (vornBase::Block& block : stagingBlock)
        block = vornBase::allocBlock(kStagingBlockSize, {kSiteFile, 274});
}

// Upload records hold plain pointers into the blocks, so none may still be waiting here.
// Afterwards reserveTextureUpload returns null.
void freeStagingBlocks()
{
    for (vornBase::Block& block : stagingBlock)
        block = nullptr;
}

void* reserveTextureUpload(Texture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t level)
{
    const uint32_t parity = frameCounter % 2;
    if (width < 0 || height < 0 || !stagingBlock[parity])
        return nullptr;
    // Widening first keeps the product exact: even two sides of 2^31 - 1 give 2^64 - 2^34 + 4
    // bytes, which still fits.
    const uint64_t size = uint64_t(width) * uint64_t(height) * 4;
    // An exact fit is refused too, which keeps the offset below the block size and this
    // subtraction from wrapping.
    if (size >= kStagingBlockSize - stagingOffset[parity])
        return nullptr;

    std::byte* data = stagingBlock[parity].get() + stagingOffset[parity];
    // A reservation that cannot be listed fails as one that does not fit.
    try {
        textureUploadLists[parity].push_back({&texture, x, y, width, height, level, data});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Moves on only once the record is listed, so a failed reservation uses up no space.
    stagingOffset[parity] += size;
    return data;
}

void queueTextureCopy(TextureCopyRecord copy)
{
    const vornBase::SpinLocker lock(textureCopyLock);
    // A copy that cannot be queued is dropped, with its references.
    try {
        textureCopyList.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
    }
}

void queueParticleUpdate(float seconds)
{
    // A step that cannot be queued is dropped.
    try {
        particleUpdateQueue.push_back(seconds);
    } catch (const std::bad_alloc&) {
    }
}

void advanceFrameQueues()
{
    // When the counter goes from 4 to 5, block 1 is emptied for new reservations, while
    // uploadStagedTextures reads block (5 + 1) % 2 = 0, which was filled during 4.
    ++frameCounter;
    const uint32_t parity = frameCounter % 2;
    stagingOffset[parity] = 0;
    textureUploadLists[parity].clear();
    particleUpdateList = std::exchange(particleUpdateQueue, {});
}

void runParticleUpdates()
{
    GfxDriver& driver = *GfxDriver::getInstance();
    driver.beginParticleUpdates();
    // The exchange empties the list before the first step runs, so no step is run twice.
    for (const float seconds : std::exchange(particleUpdateList, {}))
        driver.updateParticles(seconds);
}

void uploadStagedTextures()
{
    const vornBase::PerformanceAutoPeriod period("Texture UL", 3);
    for (TextureUploadRecord& upload : textureUploadLists[(frameCounter + 1) % 2]) {
        upload.texture->updateSubImage2D(upload.data, TextureFormat::RGBA8, upload.x, upload.y,
                                         upload.width, upload.height, upload.level);
        // Gives up the texture now instead of when the list is next cleared. The record is then
        // spent, so this runs once per advance.
        upload.texture = nullptr;
    }
}

void copyQueuedTextures()
{
    // Held through the GL calls, so queueTextureCopy waits meanwhile. Copies run in queue order,
    // and a later one sees the results of earlier ones.
    const vornBase::SpinLocker lock(textureCopyLock);
    for (const TextureCopyRecord& copy : textureCopyList)
        VORN_GL_AT(155, glCopyImageSubData(asGL(copy.source.get())->getGlName(), GL_TEXTURE_2D,
                                           copy.sourceLevel, copy.sourceX, copy.sourceY, 0,
                                           asGL(copy.destination.get())->getGlName(), GL_TEXTURE_2D,
                                           copy.destinationLevel, copy.destinationX,
                                           copy.destinationY, 0, copy.width, copy.height, 1));
    textureCopyList.clear();
}

// Discards pending work without performing it and releases the textures it refers to. The blocks
// and the frame counter stay as they are.
void dropFrameQueues()
{
    for (auto& uploads : textureUploadLists)
        uploads.clear();
    stagingOffset[0] = stagingOffset[1] = 0;
    {
        const vornBase::SpinLocker lock(textureCopyLock);
        textureCopyList.clear();
    }
    particleUpdateQueue.clear();
    particleUpdateList.clear();
}

} // namespace vornGfx
