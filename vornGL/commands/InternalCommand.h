#pragma once

#include "resources/BufferGL.h"
#include "resources/FramebufferOGL.h"
#include "resources/GpuPerformanceQueryOGL.h"
#include "resources/VertexArrayObject.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/RenderStates.h>
#include <vornCore/Shader.h>

#include <array>
#include <concepts>
#include <cstdlib>
#include <new>
#include <vector>

// The driver never calls OpenGL while it reads a game view's commands. It writes them as a list of
// small records, each one OpenGL step with its operands, which the thread that owns the context
// executes later.
namespace vornGfx {

enum InternalCommandType : int32_t {
    IC_SET_FRAMEBUFFER,
    IC_SET_VIEWPORT,
    IC_SET_VIEWPORT_SCALED,
    IC_CLEAR,
    IC_CLEAR_STENCIL,
    IC_SET_PROGRAM,
    IC_SET_BLEND_STATE,
    IC_SET_RASTERIZER_STATE,
    IC_SET_DEPTH_STENCIL_STATE,
    IC_SET_BLOCK_RANGE,
    IC_SET_VERTEX_BUFFER,
    IC_SET_INDEX_BUFFER,
    IC_SET_VERTEX_FORMAT,
    IC_BIND_TEXTURE,
    IC_BIND_VERTEX_ARRAY,
    IC_DRAW_ARRAYS,
    IC_DRAW_ELEMENTS,
    IC_EXECUTE_LIST,
    IC_SET_LINE_WIDTH,
    IC_BEGIN_TIMER_QUERY,
    IC_END_TIMER_QUERY,
    IC_BEGIN_SAMPLES_QUERY,
    IC_END_SAMPLES_QUERY,
    IC_UPDATE_TEXTURE,
    IC_UPDATE_BUFFER,
    IC_CALL_FUNCTION,
    IC_READ_TEXTURE,
    IC_COPY_FRAMEBUFFER_TO_TEXTURE,
    IC_DEBUG_TEXT,
    // No record has this type; it marks that no record has run yet.
    IC_NONE
};

// Every record starts with its type. Records come from malloc, zero-filled, and the executor frees
// them with free once the whole list has run.
struct CommandRecord {
    InternalCommandType type;
};

// A record that names a graphics object holds one reference to it from its writing until the
// executor runs it, unless said otherwise below.
template <InternalCommandType kind>
struct Record : CommandRecord {
    static constexpr InternalCommandType kType = kind;
};

struct InternalCommandList;

struct SetFramebufferRecord : Record<IC_SET_FRAMEBUFFER> {
    FramebufferOGL* framebuffer; // Null for the window.
};
struct SetViewportRecord : Record<IC_SET_VIEWPORT> {
    uint16_t x, y, width, height;
};
// The framebuffer holds no reference: its owner keeps it alive.
struct SetViewportScaledRecord : Record<IC_SET_VIEWPORT_SCALED> {
    float xFactor, yFactor;
    FramebufferOGL* framebuffer;
};
struct ClearRecord : Record<IC_CLEAR> {
    bool color, depth, stencil;
    std::array<Color, kColorAttachmentCount> colors;
};
struct ClearStencilRecord : Record<IC_CLEAR_STENCIL> {
    int32_t value;
};
struct SetProgramRecord : Record<IC_SET_PROGRAM> {
    ShaderProgram* program;
};
struct SetBlendStateRecord : Record<IC_SET_BLEND_STATE> {
    int32_t handle;
};
struct SetRasterizerStateRecord : Record<IC_SET_RASTERIZER_STATE> {
    CullMode cullMode;
    FillMode fillMode;
};
struct SetDepthStencilStateRecord : Record<IC_SET_DEPTH_STENCIL_STATE> {
    int32_t handle;
};
struct SetBlockRangeRecord : Record<IC_SET_BLOCK_RANGE> {
    int32_t binding;
    BufferGL* buffer;
    uint64_t offset;
    uint64_t size;
};
struct SetVertexBufferRecord : Record<IC_SET_VERTEX_BUFFER> {
    BufferGL* buffer;
};
struct SetIndexBufferRecord : Record<IC_SET_INDEX_BUFFER> {
    BufferGL* buffer;
};
struct SetVertexFormatRecord : Record<IC_SET_VERTEX_FORMAT> {
    int32_t descriptorId;
    uint64_t byteOffset; // Of the first vertex in the bound vertex buffer.
};
struct BindTextureRecord : Record<IC_BIND_TEXTURE> {
    int32_t unit;
    Texture* texture; // May be null.
};
struct BindVertexArrayRecord : Record<IC_BIND_VERTEX_ARRAY> {
    VertexArrayObjectGL* vertexArray; // Null for none.
};
struct DrawArraysRecord : Record<IC_DRAW_ARRAYS> {
    Primitive primitive;
    uint32_t vertexCount;
    uint32_t instanceCount;
};
struct DrawElementsRecord : Record<IC_DRAW_ELEMENTS> {
    Primitive primitive;
    uint32_t indexCount;
    uint64_t byteOffset;
    IndexType indexType;
    uint32_t instanceCount;
};
// Owns the nested list, which its own execution frees.
struct ExecuteListRecord : Record<IC_EXECUTE_LIST> {
    InternalCommandList* list;
};
struct SetLineWidthRecord : Record<IC_SET_LINE_WIDTH> {
    float width;
};
// The query holds no reference: GpuTime keeps it.
struct BeginTimerQueryRecord : Record<IC_BEGIN_TIMER_QUERY> {
    GpuPerformanceQueryOGL* query;
    int32_t block;
};
struct EndTimerQueryRecord : Record<IC_END_TIMER_QUERY> {};
struct BeginSamplesQueryRecord : Record<IC_BEGIN_SAMPLES_QUERY> {
    uint32_t query;
};
struct EndSamplesQueryRecord : Record<IC_END_SAMPLES_QUERY> {};
// The texture holds no reference. With `ownsPixels` the executor frees the pixels with vornFree.
struct UpdateTextureRecord : Record<IC_UPDATE_TEXTURE> {
    Texture* texture;
    int32_t level;
    TextureFormat format;
    int32_t x, y, width, height;
    void* pixels;
    bool ownsPixels;
};
struct UpdateBufferRecord : Record<IC_UPDATE_BUFFER> {
    Buffer* buffer;
    const void* data;
    uint64_t offset;
    uint64_t size;
};
// The user data is not owned. The third argument of the function is always null.
struct CallFunctionRecord : Record<IC_CALL_FUNCTION> {
    DrawCallback function;
    void* userData;
};
// The texture holds no reference.
struct ReadTextureRecord : Record<IC_READ_TEXTURE> {
    Texture* texture;
    uint32_t level;
    void* destination;
};
struct CopyFramebufferToTextureRecord : Record<IC_COPY_FRAMEBUFFER_TO_TEXTURE> {
    Texture* texture;
    int32_t x, y, width, height;
};
// The text is kept in the record itself.
struct DebugTextRecord : Record<IC_DEBUG_TEXT> {
    char text[256];
};

// One frame's records, in execution order. A list is executed once, which frees it.
struct InternalCommandList : vornBase::HostAllocated {
    // Null without memory.
    static InternalCommandList* create(vornBase::SourceSite site = {});

    InternalCommandList() = default;
    InternalCommandList(const InternalCommandList&) = delete;
    InternalCommandList& operator=(const InternalCommandList&) = delete;
    // Frees the records. Only the executor drops the references that they hold.
    ~InternalCommandList();

    std::vector<CommandRecord*> records;
};

// The records of executed lists, kept for another thread to free: the thread that executes the
// frame then spends none of its time on them.
class SpentRecords {
public:
    SpentRecords() = default;
    SpentRecords(const SpentRecords&) = delete;
    SpentRecords& operator=(const SpentRecords&) = delete;
    ~SpentRecords() { freeAll(); }

    // Takes the list's records, which leaves it empty; without room for them they are freed at
    // once.
    void take(InternalCommandList& list);
    // Frees every record taken, and keeps the room for the next frame's.
    void freeAll();
    void swap(SpentRecords& other) noexcept { m_lists.swap(other.m_lists); }

private:
    std::vector<std::vector<CommandRecord*>> m_lists;
};

// Adds a reference for a record's operand; null is passed over.
template <class Object>
Object* holdRef(Object* object)
{
    if (object)
        object->addRef();
    return object;
}

// Appends a zero-filled record of the type and returns it, for the caller to fill in; null, and
// nothing appended, without memory.
template <class R>
R* appendRecord(InternalCommandList& list)
{
    auto* record = static_cast<R*>(std::calloc(1, sizeof(R)));
    if (!record)
        return nullptr;
    record->type = R::kType;
    // A list that cannot grow drops the record, as a record that cannot be made is dropped.
    try {
        list.records.push_back(record);
    } catch (const std::bad_alloc&) {
        std::free(record);
        return nullptr;
    }
    return record;
}

// The record, or the host's command, that its type names; the caller has read the type.
template <class Derived, class Base>
requires std::derived_from<Derived, Base>
const Derived& as(const Base& base)
{
    return static_cast<const Derived&>(base);
}

// The writers that both drivers share, each the one writer of its record.
void emitViewportCommand(InternalCommandList& list, uint16_t x, uint16_t y, uint16_t width,
                         uint16_t height);
void emitClearCommand(InternalCommandList& list, bool color, bool depth, bool stencil,
                      const Color* colors);
// The record holds a reference to the texture, which may be null.
void emitBindTextureCommand(InternalCommandList& list, int32_t unit, Texture* texture);
// The record holds a reference to the program.
void emitProgramCommand(InternalCommandList& list, ShaderProgram* program);
void emitRasterizerStateCommand(InternalCommandList& list, CullMode cullMode, FillMode fillMode);
// The rasterizer state of the host's polygon state; an unknown handle is reported and writes
// nothing.
void emitPolygonStateCommand(InternalCommandList& list, int32_t polygonStateHandle);
void emitDepthStencilStateCommand(InternalCommandList& list, int32_t handle);
// The vertex buffer, with a reference, and the vertex format of the vertices that start at
// `byteOffset` in it.
void emitVertexBufferCommands(InternalCommandList& list, Buffer* buffer, int32_t descriptorId,
                              uint64_t byteOffset);
// Nothing for a null texture.
void emitCopyToTextureCommand(InternalCommandList& list, Texture* texture, int32_t x, int32_t y,
                              int32_t width, int32_t height);

} // namespace vornGfx
