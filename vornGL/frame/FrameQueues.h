#pragma once

#include <vornCore/Texture.h>

#include <cstdint>

// Work that callers queue without touching OpenGL, and the next frame body does on the thread that
// renders: RGBA8 sub-images written into a staging block, copies between textures, and particle
// time steps.
namespace vornGfx {

// One frame's staging block. A reservation must end before its end.
constexpr uint64_t kStagingBlockSize = 16 << 20;

struct TextureCopyRecord {
    Ref<Texture> destination;
    Ref<Texture> source;
    int32_t destinationX, destinationY;
    int32_t width, height;
    int32_t destinationLevel;
    int32_t sourceX, sourceY;
    int32_t sourceLevel;
};

// Made by the driver's startup and freed by its shutdown. Without them nothing is reserved.
void allocateStagingBlocks();
void freeStagingBlocks();

// For the main thread between hand-overs. Null when the block is full, a side is negative or there
// are no blocks; nothing is then queued.
void* reserveTextureUpload(Texture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t level);
// For any thread.
void queueTextureCopy(TextureCopyRecord copy);
// For the main thread.
void queueParticleUpdate(float seconds);

// The frame's preparation, on the main thread: starts the staging of the next frame in the other
// block, and hands the queued particle steps to the frame body.
void advanceFrameQueues();

// The frame body's three steps, on the thread that renders: uploads what the last frame staged,
// performs the queued copies, and runs the particle updates.
void runParticleUpdates();
void uploadStagedTextures();
void copyQueuedTextures();

// Drops every queued upload, copy and particle step, and the references that they hold.
void dropFrameQueues();

} // namespace vornGfx
