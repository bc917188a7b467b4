/*
 * Walks a view's draw commands in order and appends the matching records to a list, copying the
 * per-frame data into the streaming buffers on the way. The current view, the target, the active
 * light lists and the draw count are kept between commands, so what a command yields depends on
 * those before it, nested buffers included. A geometry list is either drawn in place or given a
 * sub-list that is queued as a batch. generateGeometryDraws has to follow translate, as it hands
 * the queued batches to the parallel drawing. reset drops the batches and light lists before the
 * next translation.
 */
#include "Translation.h"

#include "resources/DriverBuffers.h"

#include <vornCore/Log.h>

#include <cstring>
#include <new>

namespace vornGfx {
namespace {

// The most user data that an immediate draw carries.
constexpr uint64_t kImmediateUserDataSize = sizeof(ImmediateDraw::userData);

// Keeps the low 16 bits and drops the rest: -1 becomes 65535 and 65537 becomes 1.
uint16_t low16(int32_t value)
{
    return uint16_t(uint32_t(value));
}

void emitViewport(InternalCommandList& list, const Rect& viewport)
{
    emitViewportCommand(list, low16(viewport.x), low16(viewport.y), low16(viewport.width),
                        low16(viewport.height));
}

void emitClear(InternalCommandList& list, const ClearValues& clear)
{
    emitClearCommand(list, clear.color, clear.depth, clear.stencil, clear.colors.data());
}

// The span looks at the value in place, so it must be used while the value still lives.
std::span<const std::byte> bytesOf(const auto& value)
{
    return std::as_bytes(std::span(&value, 1));
}

} // namespace

void Translation::reset()
{
    // The batches point at commands of the last translation, so they must not be used once those
    // commands are gone.
    m_activeLightLists.clear();
    m_geometryBatches.clear();
    if (m_driver.dropsFramebufferStackOnReset)
        m_framebufferStack.clear();
    m_currentTarget.framebuffer = nullptr;
    m_currentView = nullptr;
    m_drawCount = 0;
}

void Translation::translate(InternalCommandList& list, const GameViewDrawCommandBuffer& commands,
                            DrawingThread thread)
{
    // Kept in a member because drawScreen, further down, needs it to choose the triangle's vertex
    // array.
    m_thread = thread;
    for (const auto& command : commands)
        translate(list, *command);
}

void Translation::generateGeometryDraws()
{
    if (!m_driver.drawsListsOnWorkers)
        return; // The geometry lists were drawn in place.
    // A batch counts once however many instances it has: three lists of 100 instances add 3. The
    // queue is not emptied here, so a second call before reset would count and draw the same
    // batches again.
    m_drawCount += uint32_t(m_geometryBatches.size());
    drawGeometriesParallel(m_geometryBatches, m_activeLightLists);
    NodeInstance::updateMatrixParallel();
}

// Leaves m_currentTarget alone. Commands that change the target update it themselves, and
// restoreFramebuffer has already set it from the stack.
void Translation::setFramebuffer(InternalCommandList& list, Framebuffer* framebuffer)
{
    if (auto* record = appendRecord<SetFramebufferRecord>(list))
        record->framebuffer = holdRef(asGL(framebuffer));
}

// Remembers the viewport as well as emitting it, so that a later PushFramebuffer saves the right
// one.
void Translation::setViewport(InternalCommandList& list, const Rect& viewport)
{
    emitViewport(list, viewport);
    m_currentTarget.viewport = viewport;
}

// A block that does not fit is left out, and so is its range.
void Translation::copyBlock(InternalCommandList& list, BlockBinding binding,
                            std::span<const std::byte> block)
{
    // OpenGL takes a buffer range only at a suitably aligned offset, so the alignment is part of
    // the request.
    const auto allocation =
        blockStreamAt(binding).allocate(block.size(), uint64_t(blockOffsetAlignment));
    if (!allocation)
        return;
    std::memcpy(allocation.pointer, block.data(), block.size());
    emitStreamRange(list, binding, allocation.offset, block.size());
}

// On the worker path this only reserves a place: the sub-list's record sits among its neighbours
// in command order, and the draws are written into the sub-list later. On the other path the state
// and the draws go straight into the list.
void Translation::addGeometryList(InternalCommandList& list, const GeometryListCommand& command)
{
    if (!hasKnownIndexType(command))
        return;
    if (m_driver.drawsListsOnWorkers) {
        InternalCommandList* subList = InternalCommandList::create();
        if (!subList)
            return;
        // The batch is queued before its record is appended, so that either failure can be undone
        // and no batch is left whose sub-list is not in the list.
        try {
            // The batch keeps the command's address, so the command buffer must stay alive and
            // unchanged until generateGeometryDraws is done. The view is stored too, because
            // m_currentView may have moved on by then.
            m_geometryBatches.push_back(
                {subList, &command, m_currentView, command.instances.size()});
        } catch (const std::bad_alloc&) {
            delete subList;
            return;
        }
        auto* record = appendRecord<ExecuteListRecord>(list);
        // Without a record the sub-list would never run, so the batch just pushed is taken back
        // before its list is deleted.
        if (!record) {
            m_geometryBatches.pop_back();
            delete subList;
            return;
        }
        record->list = subList;
        return;
    }

    // Nothing is emitted for an empty list, so the state set before it stays as it was.
    if (command.instances.empty() || !command.material)
        return;
    emitMaterialProgramSetup(*command.material, list, command.pass, command.variantFlags,
                             m_currentView);
    emitDepthStencilStateCommand(list, command.depthStencil);
    emitPolygonStateCommand(list, command.polygonState);
    emitInstanceDraws(list, command.instances, m_activeLightLists, m_drawCount);
}

// The transform goes with the immediate draws only. A block that does not fit leaves the draw at
// index or offset 0, with its data not copied.
void Translation::emitDrawBlocks(InternalCommandList& list, std::span<const std::byte> userData,
                                 uint64_t userDataSize, const vornMath::Matrix34* transform)
{
    // What the data lacks of the declared size is zero: the half still holds an earlier frame's.
    const auto copyUserData = [&](std::byte* destination) {
        if (!destination)
            return;
        // With a declared size of 64 and 48 bytes given, 48 are copied and 16 zeroed; with 80
        // given, 64 are copied and none zeroed.
        const uint64_t copied = std::min(userDataSize, uint64_t(userData.size()));
        std::memcpy(destination, userData.data(), copied);
        std::memset(destination + copied, 0, userDataSize - copied);
    };

    // Here the streams stay bound as a whole and a draw finds its blocks by index. The path below
    // binds a range of the stream for each draw instead.
    if (m_driver.bindsStreamsWhole) {
        std::byte* destination = nullptr;
        int32_t jointIndex = 0;
        if (transform) {
            jointIndex = allocJointBlocks(m_driver.storage, 1, destination);
            if (destination)
                std::memcpy(destination, transform, sizeof *transform);
        }
        // The same pointer is used for both blocks, so the transform has to be copied before this
        // call.
        const int32_t materialIndex =
            allocMaterialBlock(m_driver.storage, userDataSize, destination);
        copyUserData(destination);
        // A screen draw without user data reads neither block, so it gets no record of indices.
        if (transform || userDataSize != 0)
            emitSingleDrawBlocks(list, materialIndex, jointIndex);
        return;
    }

    // An immediate draw comes through here even without user data; a screen draw only when its
    // shader declares some.
    if (transform || userDataSize != 0) {
        std::byte* destination = nullptr;
        const int32_t offset = allocMaterialBlock(m_driver.storage, userDataSize, destination);
        copyUserData(destination);
        emitStreamRange(list, kUserMaterialBinding, uint64_t(offset), userDataSize);
    }
    if (transform) {
        const auto allocation = blockStreamAt(kJointBinding)
                                    .allocate(sizeof *transform, uint64_t(blockOffsetAlignment));
        if (allocation)
            std::memcpy(allocation.pointer, transform, sizeof *transform);
        emitStreamRange(list, kJointBinding, allocation.offset, sizeof *transform);
    }
}

// The program must already be in the list. The size is the one that the shader declares, not that
// of the span, so a material with too few values still fills its whole block.
void Translation::drawScreen(InternalCommandList& list, std::span<const std::byte> userData,
                             uint64_t userDataSize)
{
    emitDrawBlocks(list, userData, userDataSize, nullptr);
    emitFullScreenTriangleDraw(list, m_thread);
    ++m_drawCount;
}

// What the two immediate draws share, from their blocks to their vertex format.
void Translation::drawImmediate(InternalCommandList& list, const ImmediateDraw& draw)
{
    // A declared size larger than the command's own array is cut to the array, which also bounds
    // the zero filling.
    const uint64_t userDataSize = std::min(draw.userDataSize, kImmediateUserDataSize);
    emitDrawBlocks(list, draw.userData, userDataSize, &draw.transform);
    // Other primitives do not use the width, so they leave the last one set.
    if (draw.primitive == Primitive::Lines || draw.primitive == Primitive::LineStrip)
        if (auto* record = appendRecord<SetLineWidthRecord>(list))
            record->width = draw.lineWidth;
    emitVertexBufferCommands(list, draw.vertexBuffer, draw.descriptorId, draw.vertexOffset);
}

// Binds the texture pointer as it is given, null included, whereas drawIndexed passes over null
// textures.
void Translation::drawArrays(InternalCommandList& list, const DrawArraysCommand& arrays)
{
    emitProgramCommand(list, arrays.draw.program);
    emitBindTextureCommand(list, 0, arrays.texture);
    emitDepthStencilStateCommand(list, arrays.draw.depthStencil);
    emitPolygonStateCommand(list, arrays.polygonState);
    drawImmediate(list, arrays.draw);
    if (auto* record = appendRecord<DrawArraysRecord>(list)) {
        record->primitive = arrays.draw.primitive;
        record->vertexCount = arrays.vertexCount;
        record->instanceCount = 1;
    }
    ++m_drawCount;
}

// The indices are 16-bit.
void Translation::drawIndexed(InternalCommandList& list, const DrawIndexedCommand& indexed)
{
    emitProgramCommand(list, indexed.draw.program);
    // A unit without a texture keeps what an earlier command bound there.
    for (int32_t unit = 0; unit < 2; ++unit)
        if (indexed.textures[unit])
            emitBindTextureCommand(list, unit, indexed.textures[unit]);
    // This command carries no polygon state, so the one set earlier in the list stays in force.
    emitDepthStencilStateCommand(list, indexed.draw.depthStencil);
    drawImmediate(list, indexed.draw);
    if (auto* record = appendRecord<SetIndexBufferRecord>(list))
        record->buffer = holdRef(asGL(indexed.indexBuffer));
    if (auto* record = appendRecord<DrawElementsRecord>(list)) {
        record->primitive = indexed.draw.primitive;
        record->indexCount = indexed.indexCount;
        // Handed on unscaled as a count of bytes: to start at index 6, indexOffset must be 6 * 2 =
        // 12.
        record->byteOffset = indexed.indexOffset;
        record->indexType = IndexType::U16;
        record->instanceCount = 1;
    }
    ++m_drawCount;
}

// With pop false the entry stays for another restore. After pushing A and binding B, a restore
// gives A and keeps the entry, and a pop gives A once more and removes it.
void Translation::restoreFramebuffer(InternalCommandList& list, bool pop)
{
    // The current target and the records stay as they are, so drawing goes on into the framebuffer
    // already set.
    if (m_framebufferStack.empty()) {
        VSOUTPUTPRINTF("[warn] framebuffer stack is empty!\n");
        return;
    }
    // Copied by value, as the pop below destroys the entry.
    m_currentTarget = m_framebufferStack.back();
    if (pop)
        m_framebufferStack.pop_back();
    setFramebuffer(list, m_currentTarget.framebuffer);
    emitViewport(list, m_currentTarget.viewport);
}

void Translation::translate(InternalCommandList& list, const GameViewDrawCommand& command)
{
    using enum DrawCommandType;
    switch (command.getType()) {
    case SetGameView:
        // Appends no record; it only sets the view that later materials and geometry batches take.
        m_currentView = as<SetGameViewCommand>(command).view;
        break;
    case LightList:
        // Also updates m_activeLightLists, so a light list has to come before the geometry that it
        // lights.
        if (const LightView* view = as<LightListCommand>(command).view)
            emitLightListBlock(list, *view, m_activeLightLists);
        break;
    case ViewBlock:
        copyBlock(list, kViewBinding, bytesOf(as<ViewBlockCommand>(command).block));
        break;
    case SetFramebufferClear: {
        const auto& target = as<SetFramebufferClearCommand>(command);
        // The framebuffer is bound before the clear, since OpenGL clears whichever one is bound at
        // that moment.
        setFramebuffer(list, target.framebuffer);
        emitViewport(list, target.viewport);
        emitClear(list, target.clear);
        m_currentTarget = {target.framebuffer, target.viewport};
        break;
    }
    case SetFramebuffer:
        setFramebuffer(list, as<SetFramebufferCommand>(command).framebuffer);
        // The viewport is left as it was, both in the remembered target and in the list.
        m_currentTarget.framebuffer = as<SetFramebufferCommand>(command).framebuffer;
        break;
    case Viewport:
        setViewport(list, as<ViewportCommand>(command));
        break;
    case GeometryList:
        addGeometryList(list, as<GeometryListCommand>(command));
        break;
    case ScreenShader: {
        const auto& screen = as<ScreenShaderCommand>(command);
        if (!screen.program)
            break;
        emitProgramCommand(list, screen.program);
        for (int32_t unit = 0; unit < kShaderTextureCount; ++unit)
            if (screen.textures[unit])
                emitBindTextureCommand(list, unit, screen.textures[unit]);
        // The bytes come from the command but the size from the shader; emitDrawBlocks evens out
        // the difference.
        drawScreen(list, screen.userData, screen.program->getShader().getInfo().getBufferSize());
        break;
    }
    case ScreenMaterial: {
        const auto& screen = as<ScreenMaterialCommand>(command);
        if (!screen.material)
            break;
        // Screen materials are drawn with variant flags of 0.
        emitMaterialProgramSetup(*screen.material, list, screen.pass, 0, m_currentView);
        drawScreen(list, screen.material->getUserValues(),
                   screen.material->getShader().getInfo().getBufferSize());
        break;
    }
    case PolygonState:
        emitPolygonStateCommand(list, as<PolygonStateCommand>(command).handle);
        break;
    case DepthStencilState:
        emitDepthStencilStateCommand(list, as<DepthStencilStateCommand>(command).handle);
        break;
    case BeginSampleQuery:
        if (auto* record = appendRecord<BeginSamplesQueryRecord>(list))
            record->query = as<BeginSampleQueryCommand>(command).query;
        break;
    case EndSampleQuery:
        appendRecord<EndSamplesQueryRecord>(list);
        break;
    case Function:
        if (auto* record = appendRecord<CallFunctionRecord>(list)) {
            record->function = as<FunctionCommand>(command).function;
            record->userData = as<FunctionCommand>(command).userData;
        }
        break;
    case DrawArrays:
        drawArrays(list, as<DrawArraysCommand>(command));
        break;
    case DrawIndexed:
        drawIndexed(list, as<DrawIndexedCommand>(command));
        break;
    case CopyToTexture: {
        const auto& copy = as<CopyToTextureCommand>(command);
        emitCopyToTextureCommand(list, copy.texture, copy.area.x, copy.area.y, copy.area.width,
                                 copy.area.height);
        break;
    }
    case Clear:
        emitClear(list, as<ClearCommand>(command));
        break;
    case BeginGpuTime:
        if (auto* record = appendRecord<BeginTimerQueryRecord>(list)) {
            record->query =
                static_cast<GpuPerformanceQueryOGL*>(as<BeginGpuTimeCommand>(command).query);
            record->block = as<BeginGpuTimeCommand>(command).block;
        }
        break;
    case EndGpuTime:
        appendRecord<EndTimerQueryRecord>(list);
        break;
    case ShaderBlock:
        copyBlock(list, kLightBinding, bytesOf(as<ShaderBlockCommand>(command).block));
        break;
    case SubBuffer:
        // Nested commands share all state with the outer ones, so a view or target set inside
        // still holds after the nested buffer ends.
        if (const GameViewDrawCommandBuffer* nested = as<SubBufferCommand>(command).buffer)
            for (const auto& nestedCommand : *nested)
                translate(list, *nestedCommand);
        break;
    case PushFramebuffer:
        // A push that cannot be stored is lost as a failed allocation is: its pop takes what the
        // stack held before.
        try {
            m_framebufferStack.push_back(m_currentTarget);
        } catch (const std::bad_alloc&) {
        }
        break;
    case PopFramebuffer:
        restoreFramebuffer(list, true);
        break;
    case RestoreFramebuffer:
        restoreFramebuffer(list, false);
        break;
    default: // 22, 23 and anything unknown belong to other backends.
        break;
    }
}

} // namespace vornGfx
