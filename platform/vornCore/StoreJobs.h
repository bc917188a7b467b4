#pragma once

#include <vornCore/Buffer.h>
#include <vornCore/Texture.h>

// Work that any thread queues and the next frame does on the thread that renders. Jobs that are
// queued before initialize() wait for the first frame; finalize() drops those not yet done.
namespace vornGfx {

struct VORN_CORE_API BufferStoreJob {
    static void initialize();
    static void finalize();
    static void addJob(BufferStoreJob job);
    static void dispatch();

    Ref<Buffer> buffer;
    BufferType type;
    BufferUsage usage;
    std::vector<std::byte> data;
};

struct VORN_CORE_API TextureStoreJob {
    static void initialize();
    static void finalize();
    // The levels' blocks belong to the queue from here on.
    static void addJob(const TextureStoreJob& job);
    static void dispatch();

    Ref<Texture> texture;
    TextureLayout layout;
    std::vector<TextureLevel> levels;
};

} // namespace vornGfx
