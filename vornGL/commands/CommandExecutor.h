#pragma once

#include "InternalCommand.h"

// The one place where records become OpenGL calls, on the thread whose context is current.
namespace vornGfx {

// The OpenGL state that one execution has set, so that repeated programs, vertex formats and block
// bindings cost nothing. Made fresh for each frame and each immediate draw, and shared by nested
// lists: the executor assumes nothing about the state it inherits beyond what construction sets.
struct RenderStateRecord {
    struct BlockRange {
        BufferGL* buffer = nullptr;
        uint64_t offset = 0;
        uint64_t size = 0;
    };

    // Applies the default rasterizer, blend and depth-stencil states, while the handles say that
    // nothing is known: the first record that names a state applies it again.
    RenderStateRecord();

    // The pointers hold no references: the records that named them did, until they ran.
    int32_t vertexFormat = -1;
    ShaderProgram* program = nullptr;
    BufferGL* vertexBuffer = nullptr;
    BufferGL* indexBuffer = nullptr;
    InternalCommandType lastType = IC_NONE;
    int32_t depthStencil = -1;
    CullMode cullMode = CullMode::Back;
    FillMode fillMode = FillMode::Fill;
    int32_t blend = -1;
    FramebufferOGL* framebuffer = nullptr;
    Rect viewport;
    bool timerOpen = false;
    uint32_t samplesQuery = 0; // the one begun last

    bool blocksApplied = false;
    std::array<BlockRange, kBindingCount> blocks = {};
    // Where the records of the executed lists go for another thread to free; without it they are
    // freed at once.
    SpentRecords* spentRecords = nullptr;
};

// Runs the records in order, then frees them, or leaves them to the state's spent records, and
// frees the list.
void executeCommandList(InternalCommandList* list, RenderStateRecord& state);

// Each applies one host state fully, whatever is set. An unknown handle or code is reported and
// changes nothing.
void applyBlendState(int32_t handle);
void applyRasterizerState(CullMode cullMode, FillMode fillMode);
void applyDepthStencilState(int32_t handle);

} // namespace vornGfx
