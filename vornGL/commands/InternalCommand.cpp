/*
 * Appends state, clear and copy records to a command list and frees them again. A list owns its
 * records as raw pointers until its destructor frees them or SpentRecords takes them over to free
 * later in one go. Release is by std::free, which runs no destructor, so a record type must not
 * depend on one. When appendRecord() gives null, the emit functions skip that record and carry on.
 */
#include "InternalCommand.h"

#include "context/GlErrors.h"

namespace vornGfx {

InternalCommandList* InternalCommandList::create(vornBase::SourceSite site)
{
    return new (site) InternalCommandList;
}

InternalCommandList::~InternalCommandList()
{
    for (CommandRecord* record : records)
        std::free(record);
}

void SpentRecords::take(InternalCommandList& list)
{
    try {
        // Moving the vector out leaves the list empty, so its destructor does not free the same
        // records again.
        m_lists.push_back(std::move(list.records));
    } catch (const std::bad_alloc&) {
        // If m_lists cannot grow, the move has not happened and the list still has its records.
        // They are freed at once, and the exchange empties the list for its destructor.
        for (CommandRecord* record : std::exchange(list.records, {}))
            std::free(record);
    }
}

void SpentRecords::freeAll()
{
    for (const std::vector<CommandRecord*>& records : m_lists)
        for (CommandRecord* record : records)
            std::free(record);
    // Without this, the next call would free the same pointers twice.
    m_lists.clear();
}

void emitViewportCommand(InternalCommandList& list, uint16_t x, uint16_t y, uint16_t width,
                         uint16_t height)
{
    if (auto* record = appendRecord<SetViewportRecord>(list)) {
        record->x = x;
        record->y = y;
        record->width = width;
        record->height = height;
    }
}

void emitClearCommand(InternalCommandList& list, bool color, bool depth, bool stencil,
                      const Color* colors)
{
    if (auto* record = appendRecord<ClearRecord>(list)) {
        record->color = color;
        record->depth = depth;
        record->stencil = stencil;
        // Copied even when `color` is false, so `colors` must point to kColorAttachmentCount
        // entries in either case.
        std::copy_n(colors, kColorAttachmentCount, record->colors.begin());
    }
}

void emitBindTextureCommand(InternalCommandList& list, int32_t unit, Texture* texture)
{
    if (auto* record = appendRecord<BindTextureRecord>(list)) {
        record->unit = unit;
        record->texture = holdRef(texture);
    }
}

void emitProgramCommand(InternalCommandList& list, ShaderProgram* program)
{
    if (auto* record = appendRecord<SetProgramRecord>(list))
        record->program = holdRef(program);
}

void emitRasterizerStateCommand(InternalCommandList& list, CullMode cullMode, FillMode fillMode)
{
    if (auto* record = appendRecord<SetRasterizerStateRecord>(list)) {
        record->cullMode = cullMode;
        record->fillMode = fillMode;
    }
}

void emitPolygonStateCommand(InternalCommandList& list, int32_t polygonStateHandle)
{
    const PolygonState* state = PolygonState::getPolygonState(polygonStateHandle);
    // An unknown handle appends nothing, so the rasterizer state set by earlier records stays in
    // force.
    if (!state)
        return reportGlError(GL_INVALID_VALUE);
    emitRasterizerStateCommand(list, state->cullMode, state->fillMode);
}

void emitDepthStencilStateCommand(InternalCommandList& list, int32_t handle)
{
    if (auto* record = appendRecord<SetDepthStencilStateRecord>(list))
        record->handle = handle;
}

void emitVertexBufferCommands(InternalCommandList& list, Buffer* buffer, int32_t descriptorId,
                              uint64_t byteOffset)
{
    if (auto* record = appendRecord<SetVertexBufferRecord>(list))
        record->buffer = holdRef(asGL(buffer));
    // Comes after the buffer because an OpenGL attribute pointer captures the array buffer bound
    // when it is set.
    if (auto* record = appendRecord<SetVertexFormatRecord>(list)) {
        record->descriptorId = descriptorId;
        record->byteOffset = byteOffset;
    }
}

void emitCopyToTextureCommand(InternalCommandList& list, Texture* texture, int32_t x, int32_t y,
                              int32_t width, int32_t height)
{
    if (!texture)
        return;
    if (auto* record = appendRecord<CopyFramebufferToTextureRecord>(list)) {
        record->texture = holdRef(texture);
        record->x = x;
        record->y = y;
        record->width = width;
        record->height = height;
    }
}

} // namespace vornGfx
