#pragma once

#include "GeometryDraws.h"
#include "ScreenDraws.h"

#include "resources/DriverDescription.h"
#include "resources/StreamingBuffer.h"

// Turns a game view's draw commands into records, on the main thread, without calling OpenGL. The
// blocks of per-frame data are copied into the current half of the streaming buffers.
namespace vornGfx {

class Translation {
public:
    explicit Translation(const DriverDescription& driver) : m_driver(driver) {}
    // The translation of the driver whose blocks are of that kind.
    explicit Translation(UniformStorageType storage) : Translation(describeDriver(storage)) {}

    // Starts a translation afresh. The viewport carries over, and the compatibility driver also
    // keeps the framebuffers pushed and not popped.
    void reset();
    // Appends the records of every command in order. `thread` is where the list will run.
    void translate(InternalCommandList& list, const GameViewDrawCommandBuffer& commands,
                   DrawingThread thread);
    // The OpenGL 4.4 driver writes the geometry lists' draws after the whole view, on the workers;
    // each list counts as one draw.
    void generateGeometryDraws();

    // The draws since the last reset.
    uint32_t getDrawCount() const { return m_drawCount; }

private:
    struct Target {
        Framebuffer* framebuffer = nullptr; // Null for the window.
        Rect viewport;
    };

    void translate(InternalCommandList& list, const GameViewDrawCommand& command);
    void setFramebuffer(InternalCommandList& list, Framebuffer* framebuffer);
    void setViewport(InternalCommandList& list, const Rect& viewport);
    void copyBlock(InternalCommandList& list, BlockBinding binding,
                   std::span<const std::byte> block);
    void addGeometryList(InternalCommandList& list, const GeometryListCommand& command);
    void drawScreen(InternalCommandList& list, std::span<const std::byte> userData,
                    uint64_t userDataSize);
    void drawImmediate(InternalCommandList& list, const ImmediateDraw& draw);
    void drawArrays(InternalCommandList& list, const DrawArraysCommand& arrays);
    void drawIndexed(InternalCommandList& list, const DrawIndexedCommand& indexed);
    void emitDrawBlocks(InternalCommandList& list, std::span<const std::byte> userData,
                        uint64_t userDataSize, const vornMath::Matrix34* transform);
    void restoreFramebuffer(InternalCommandList& list, bool pop);

    const DriverDescription& m_driver;
    DrawingThread m_thread = DrawingThread::Calling;
    GameView* m_currentView = nullptr;
    Target m_currentTarget;
    std::vector<Target> m_framebufferStack;
    std::vector<GeometryBatch> m_geometryBatches;
    ActiveLightLists m_activeLightLists;
    uint32_t m_drawCount = 0;
};

} // namespace vornGfx
