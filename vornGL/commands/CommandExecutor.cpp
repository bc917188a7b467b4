/*
 * Plays recorded command lists back into OpenGL. executeCommandList walks a list's records in
 * order and hands each one to execute, which switches on its type and makes the GL calls; a nested
 * list goes through the same function. One RenderStateRecord accompanies the walk and remembers
 * the program, block ranges, buffers and states in force, so that records can build on earlier
 * ones. Block ranges are merely noted, and bound at the next draw. The apply functions turn the
 * host's codes into GL values through the tables and make no GL state call when a lookup finds
 * nothing.
 */
#include "CommandExecutor.h"

#include "context/FlushRule.h"
#include "resources/DriverDescription.h"
#include "resources/OcclusionQueries.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Log.h>

#include <algorithm>
#include <vector>

#include <xmmintrin.h>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "InternalCommand";
// A walk begins by asking for records 0 to 7, and turn i then asks for record i + 8, so none is
// missed between the two.
constexpr size_t kPrefetchDistance = 8;

// In the order of the host's codes.
constexpr GLenum kBlendFactors[] = {GL_ZERO,      GL_ONE,
                                    GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
constexpr GLenum kBlendEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                      GL_MIN, GL_MAX};
constexpr GLenum kCompareFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kStencilOperations[] = {GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR};
// No culling has no face: it disables culling instead.
constexpr GLenum kCullFaces[] = {GL_BACK, GL_NONE, GL_FRONT, GL_FRONT_AND_BACK};
constexpr GLenum kFillModes[] = {GL_POINT, GL_LINE, GL_FILL};
constexpr GLenum kPrimitives[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                  GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
constexpr GLenum kIndexTypes[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};

// Gives up one reference, the one that came with a record. The object may be gone afterwards, so
// calls on it have to come first.
template <class Object>
void release(Object* object)
{
    if (object)
        object->removeRef();
}

void enable(GLenum capability, bool on)
{
    if (on)
        VORN_GL(glEnable(capability));
    else
        VORN_GL(glDisable(capability));
}

// The range runs to the end of a storage buffer, whose blocks are open arrays; a uniform block has
// the size of its record.
void bindProgramBlocks(RenderStateRecord& state)
{
    // Set by the last pass and cleared by a new program or range, so a run of draws without either
    // binds nothing again.
    if (state.blocksApplied)
        return;
    const DriverDescription& driver =
        describeDriver(GfxDriver::getInstance()->getUniformStorageType());
    for (int binding = 0; binding < kBindingCount; ++binding) {
        // Each binding is emptied first, so that a block passed over below does not keep a buffer
        // meant for an earlier program.
        VORN_GL(glBindBufferBase(driver.blockTarget, binding, 0));
        const RenderStateRecord::BlockRange& range = state.blocks[binding];
        if (!state.program || !state.program->usesBlock(binding) || !range.buffer ||
            range.size == 0)
            continue;
        // With a buffer of 1024 bytes, an offset of 256 and a range of 64, this is 768 for a
        // driver that binds streams whole and 64 otherwise.
        const uint64_t size =
            driver.bindsStreamsWhole ? range.buffer->getSize() - range.offset : range.size;
        range.buffer->bindRange(binding, int32_t(range.offset), size);
    }
    state.blocksApplied = true;
}

void setProgram(ShaderProgram* program, RenderStateRecord& state)
{
    // Setting the same program again just uses up the record's reference. Blend and depth-stencil
    // states that were set in between stay in force.
    if (program == state.program)
        return release(program);
    state.program = program;
    if (!program)
        return;
    program->use();
    release(program);
    // usesBlock may answer differently for the new program, so the next draw has to bind anew.
    state.blocksApplied = false;
    // A new program brings its own states and overrides the ones in force, so a blend or
    // depth-stencil record has to follow the program's record to have a lasting effect.
    state.blend = program->getBlendHandle();
    applyBlendState(state.blend);
    state.depthStencil = program->getDepthStencilHandle();
    applyDepthStencilState(state.depthStencil);
}

// A framebuffer's size is that of its first colour texture, or else of its depth texture.
std::optional<Rect> getScaledViewport(const SetViewportScaledRecord& record)
{
    const Framebuffer::Attachment* attachment = &record.framebuffer->getColorAttachment(0);
    if (!attachment->texture)
        attachment = &record.framebuffer->getDepthAttachment();
    if (!attachment->texture)
        return std::nullopt;
    const TextureLayout& layout = attachment->texture->getLayout();
    // The size is that of the attached mip level: a width of 1024 at level 1 with a factor of 0.5
    // gives 512 * 0.5 = 256. Fractions are cut off.
    return Rect{0, 0, int32_t(float(layout.width >> attachment->level) * record.xFactor),
                int32_t(float(layout.height >> attachment->level) * record.yFactor)};
}

// The glClearBuffer calls obey the write masks, so each part opens its mask first; a mask closed
// by the last depth-stencil state would otherwise keep the old contents. The masks stay open until
// applyDepthStencilState sets them again.
void clear(const ClearRecord& record)
{
    if (record.depth) {
        constexpr GLfloat kFarDepth = 1;
        VORN_GL(glDepthMask(GL_TRUE));
        VORN_GL(glClearBufferfv(GL_DEPTH, 0, &kFarDepth));
    }
    if (record.stencil) {
        constexpr GLint kZero = 0;
        VORN_GL(glStencilMask(0xFFFFFFFF));
        VORN_GL(glClearBufferiv(GL_STENCIL, 0, &kZero));
    }
    if (record.color) {
        for (GLuint index = 0; index < kColorAttachmentCount; ++index) {
            VORN_GL(glColorMaski(index, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
            VORN_GL(glClearBufferfv(GL_COLOR, GLint(index), &record.colors[index].r));
        }
    }
}

void bindBuffer(BufferGL* buffer)
{
    if (buffer)
        buffer->bind();
    release(buffer);
}

void draw(const DrawArraysRecord& record, RenderStateRecord& state)
{
    // A code that finds no entry drops the draw before a block is bound.
    const auto primitive = lookUp(kPrimitives, record.primitive);
    if (!primitive)
        return;
    // Done as late as possible, so that the range records since the last draw are settled in one
    // pass.
    bindProgramBlocks(state);
    VORN_GL(glDrawArraysInstanced(*primitive, 0, GLsizei(record.vertexCount),
                                  GLsizei(record.instanceCount)));
}

void draw(const DrawElementsRecord& record, RenderStateRecord& state)
{
    const auto primitive = lookUp(kPrimitives, record.primitive);
    const auto indexType = lookUp(kIndexTypes, record.indexType);
    if (!primitive || !indexType)
        return;
    bindProgramBlocks(state);
    // With an index buffer bound, GL takes the pointer argument as a byte offset into that buffer.
    VORN_GL(glDrawElementsInstanced(*primitive, GLsizei(record.indexCount), *indexType,
                                    reinterpret_cast<const void*>(uintptr_t(record.byteOffset)),
                                    GLsizei(record.instanceCount)));
}

// A begin directly before its end, or at the end of the list, would measure nothing.
// The timer's queries are the render context's while the render thread runs, which alone collects
// them: an immediate draw on another context cannot measure into them.
void beginTimer(const BeginTimerQueryRecord& record, const CommandRecord* next,
                RenderStateRecord& state)
{
    if (!next || next->type == IC_END_TIMER_QUERY || !record.query)
        return;
    if (renderThreadRuns() && !isRenderThread())
        return;
    // timerOpen is set only for a query that did begin; otherwise endTimer would call glEndQuery
    // with none active, which is a GL error.
    if (record.query->beginBlock(record.block))
        state.timerOpen = true;
}

void endTimer(RenderStateRecord& state)
{
    // Matches the pairs that beginTimer passes over. Take begin A, begin B, end, end: B is not
    // begun, as an end follows it; the first end finds B's record just before it and returns; the
    // second one ends A.
    if (state.lastType == IC_BEGIN_TIMER_QUERY || !state.timerOpen)
        return;
    VORN_GL(glEndQuery(GL_TIME_ELAPSED));
    state.timerOpen = false;
}

// The next record serves the timer alone. The struct named in as<> has to belong to the type code
// of its case, as the record's bytes are read through it.
void execute(const CommandRecord& record, const CommandRecord* next, RenderStateRecord& state)
{
    switch (record.type) {
    case IC_SET_FRAMEBUFFER: {
        FramebufferOGL* framebuffer = as<SetFramebufferRecord>(record).framebuffer;
        if (framebuffer)
            framebuffer->bind();
        else
            bindWindowFramebuffer();
        release(framebuffer);
        state.framebuffer = framebuffer;
        break;
    }
    case IC_SET_VIEWPORT: {
        const auto& viewport = as<SetViewportRecord>(record);
        // Remembered for IC_CALL_FUNCTION, which passes its address to the callback.
        state.viewport = {viewport.x, viewport.y, viewport.width, viewport.height};
        VORN_GL(glViewport(viewport.x, viewport.y, viewport.width, viewport.height));
        break;
    }
    case IC_SET_VIEWPORT_SCALED: {
        const auto viewport = getScaledViewport(as<SetViewportScaledRecord>(record));
        if (viewport)
            VORN_GL(glViewport(0, 0, viewport->width, viewport->height));
        checkGlError();
        // Without a colour or depth texture GL keeps its old viewport, while the remembered one
        // becomes Rect{}.
        state.viewport = viewport.value_or(Rect{});
        break;
    }
    case IC_CLEAR:
        clear(as<ClearRecord>(record));
        break;
    case IC_CLEAR_STENCIL:
        glClearStencil(as<ClearStencilRecord>(record).value);
        break;
    case IC_SET_PROGRAM:
        setProgram(as<SetProgramRecord>(record).program, state);
        break;
    case IC_SET_BLEND_STATE:
        state.blend = as<SetBlendStateRecord>(record).handle;
        applyBlendState(state.blend);
        break;
    case IC_SET_RASTERIZER_STATE: {
        const auto& rasterizer = as<SetRasterizerStateRecord>(record);
        state.cullMode = rasterizer.cullMode;
        state.fillMode = rasterizer.fillMode;
        applyRasterizerState(rasterizer.cullMode, rasterizer.fillMode);
        break;
    }
    case IC_SET_DEPTH_STENCIL_STATE:
        state.depthStencil = as<SetDepthStencilStateRecord>(record).handle;
        applyDepthStencilState(state.depthStencil);
        break;
    case IC_SET_BLOCK_RANGE: {
        const auto& range = as<SetBlockRangeRecord>(record);
        // The cast turns a negative binding into a huge number, -1 into 4294967295, so one
        // comparison guards both ends of the array.
        if (uint32_t(range.binding) < kBindingCount) {
            state.blocks[range.binding] = {range.buffer, range.offset, range.size};
            state.blocksApplied = false;
        } else {
            reportGlError(GL_INVALID_VALUE);
        }
        release(range.buffer);
        break;
    }
    case IC_SET_VERTEX_BUFFER:
        state.vertexBuffer = as<SetVertexBufferRecord>(record).buffer;
        // Makes the next format record count as new even if it names the same descriptor.
        state.vertexFormat = -1;
        bindBuffer(state.vertexBuffer);
        break;
    case IC_SET_INDEX_BUFFER:
        state.indexBuffer = as<SetIndexBufferRecord>(record).buffer;
        bindBuffer(state.indexBuffer);
        break;
    case IC_SET_VERTEX_FORMAT: {
        // The byte offset is no part of the comparison: vertices that start elsewhere in the same
        // buffer come with a vertex-buffer record, which forgets the format.
        const auto& format = as<SetVertexFormatRecord>(record);
        // Without a program the format is not marked as set, so a later record with the same id
        // still gets through.
        if (format.descriptorId != state.vertexFormat && state.program) {
            state.program->setVertexFormat(format.descriptorId, format.byteOffset);
            state.vertexFormat = format.descriptorId;
        }
        break;
    }
    case IC_BIND_TEXTURE: {
        // The program passes over units that it has no sampler for, those beyond the last
        // included.
        const auto& bind = as<BindTextureRecord>(record);
        if (state.program)
            state.program->bindTexture(bind.unit, bind.texture);
        release(bind.texture);
        break;
    }
    case IC_BIND_VERTEX_ARRAY:
        if (VertexArrayObjectGL* vertexArray = as<BindVertexArrayRecord>(record).vertexArray) {
            vertexArray->bind();
            release(vertexArray);
        } else {
            glBindVertexArray(0);
        }
        break;
    case IC_DRAW_ARRAYS:
        draw(as<DrawArraysRecord>(record), state);
        break;
    case IC_DRAW_ELEMENTS:
        draw(as<DrawElementsRecord>(record), state);
        break;
    case IC_EXECUTE_LIST:
        // The nested list works on this same state, so what it sets is in force for the records
        // after it. It is deleted when it ends, which leaves the pointer in this record dead.
        executeCommandList(as<ExecuteListRecord>(record).list, state);
        break;
    case IC_SET_LINE_WIDTH:
        VORN_GL(glLineWidth(as<SetLineWidthRecord>(record).width));
        break;
    case IC_BEGIN_TIMER_QUERY:
        beginTimer(as<BeginTimerQueryRecord>(record), next, state);
        break;
    case IC_END_TIMER_QUERY:
        endTimer(state);
        break;
    case IC_BEGIN_SAMPLES_QUERY:
        // Noted here because the end record is handled without reading a query from it.
        state.samplesQuery = as<BeginSamplesQueryRecord>(record).query;
        beginOcclusionQuery(state.samplesQuery);
        break;
    case IC_END_SAMPLES_QUERY:
        endOcclusionQuery(state.samplesQuery);
        break;
    case IC_UPDATE_TEXTURE: {
        const auto& update = as<UpdateTextureRecord>(record);
        update.texture->updateSubImage2D(update.pixels, update.format, update.x, update.y,
                                         update.width, update.height, update.level);
        // Freed after the upload has read them. Without ownsPixels the memory is left alone here.
        if (update.ownsPixels)
            vornFree(update.pixels, 0);
        break;
    }
    case IC_UPDATE_BUFFER: {
        const auto& update = as<UpdateBufferRecord>(record);
        if (update.buffer)
            update.buffer->update(update.data, update.offset, update.size);
        release(update.buffer);
        break;
    }
    case IC_CALL_FUNCTION: {
        const auto& call = as<CallFunctionRecord>(record);
        if (call.function)
            call.function(call.userData, &state.viewport, nullptr);
        break;
    }
    case IC_READ_TEXTURE: {
        const auto& read = as<ReadTextureRecord>(record);
        read.texture->readPixels(read.destination, int(read.level));
        break;
    }
    case IC_COPY_FRAMEBUFFER_TO_TEXTURE: {
        const auto& copy = as<CopyFramebufferToTextureRecord>(record);
        copy.texture->copyFromFramebuffer(copy.x, copy.y, copy.width, copy.height);
        release(copy.texture);
        break;
    }
    case IC_DEBUG_TEXT:
        VSOUTPUTPRINTF("%s\n", as<DebugTextRecord>(record).text);
        break;
    default:
        // An unknown type is reported and passed over; the rest of the list still runs.
        PRINTERRORF("[ASSERT] %s(%d) %s\n", kSiteFile, 476, "(false)");
        break;
    }
}

// The records lie wherever the workers allocated them, mostly outside the cache. Their reads are
// started early, so that each record is at hand when its turn comes. Forced inline, as a call to a
// function that only prefetches may be dropped.
[[gnu::always_inline]] inline void prefetch(const void* address)
{
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
}

// Most lists are short: their first records are all asked for at once.
[[gnu::always_inline]] inline void prefetchFirstRecords(const std::vector<CommandRecord*>& records)
{
    for (size_t index = 0; index < std::min(kPrefetchDistance, records.size()); ++index)
        prefetch(records[index]);
}

// The nested list of the record `ahead` places after `index`, or null. Its record was asked for
// some turns ago.
const InternalCommandList* nestedListAhead(const std::vector<CommandRecord*>& records, size_t index,
                                           size_t ahead)
{
    // Reading the type touches the record itself, which is cheap only because it was asked for
    // before: with ahead at 3, five turns earlier in a long list.
    if (index + ahead >= records.size() || records[index + ahead]->type != IC_EXECUTE_LIST)
        return nullptr;
    return static_cast<const ExecuteListRecord*>(records[index + ahead])->list;
}

} // namespace

// Puts GL into known rasterizer, blend and depth-stencil states, so that the first list does not
// inherit those of whatever ran before. It calls GL, so a context has to be current.
RenderStateRecord::RenderStateRecord()
{
    applyRasterizerState(cullMode, fillMode);
    applyBlendState(kDefaultState);
    applyDepthStencilState(kDefaultState);
}

// Takes the list over and deletes it at the end, so a list runs once and the caller must not touch
// it afterwards.
void executeCommandList(InternalCommandList* list, RenderStateRecord& state)
{
    // A reference to the vector and access by index survive its growth during the walk, which
    // could invalidate iterators.
    const std::vector<CommandRecord*>& records = list->records;
    prefetchFirstRecords(records);
    // A record may add to the list while it runs; the count is read anew each time.
    for (size_t index = 0; index < records.size(); ++index) {
        if (index + kPrefetchDistance < records.size())
            prefetch(records[index + kPrefetchDistance]);
        // A nested list's first records are three reads from its record: the list, its table and
        // the records. Each is asked for one turn after the read that it depends on, so that a
        // frame of many short lists does not wait on them in turn.
        if (const InternalCommandList* nested = nestedListAhead(records, index, 3))
            prefetch(nested);
        // For a nested list whose record is at index 10, the record is asked for at turn 2, the
        // list at 7, its table at 8 and its first records at 9.
        if (const InternalCommandList* nested = nestedListAhead(records, index, 2))
            prefetch(nested->records.data());
        if (const InternalCommandList* nested = nestedListAhead(records, index, 1))
            prefetchFirstRecords(nested->records);
        const CommandRecord& record = *records[index];
        // Looked up before the record runs, so a record that the last one appends is not yet seen
        // as its successor.
        const CommandRecord* next = index + 1 < records.size() ? records[index + 1] : nullptr;
        execute(record, next, state);
        // Set after execute, which therefore still sees the type of the record before. A nested
        // list leaves its own last type here, and this replaces it with IC_EXECUTE_LIST.
        state.lastType = record.type;
    }
    // The records are taken from the list while it still exists, hence before the delete.
    if (state.spentRecords)
        state.spentRecords->take(*list);
    delete list;
}

void applyBlendState(int32_t handle)
{
    const BlendInfo* info = BlendInfo::getBlendInfo(handle);
    if (!info)
        return reportGlError(GL_INVALID_VALUE);
    // All six codes are looked up before the first GL call, so that one without an entry leaves
    // the old blend state whole instead of mixing it with half of a new one.
    const auto colorEquation = lookUp(kBlendEquations, info->colorEquation);
    const auto alphaEquation = lookUp(kBlendEquations, info->alphaEquation);
    const auto sourceColor = lookUp(kBlendFactors, info->sourceColor);
    const auto destinationColor = lookUp(kBlendFactors, info->destinationColor);
    const auto sourceAlpha = lookUp(kBlendFactors, info->sourceAlpha);
    const auto destinationAlpha = lookUp(kBlendFactors, info->destinationAlpha);
    if (!colorEquation || !alphaEquation || !sourceColor || !destinationColor || !sourceAlpha ||
        !destinationAlpha)
        return;
    enable(GL_BLEND, info->enable);
    VORN_GL(glBlendEquationSeparate(*colorEquation, *alphaEquation));
    VORN_GL(glBlendFuncSeparate(*sourceColor, *destinationColor, *sourceAlpha, *destinationAlpha));
}

void applyRasterizerState(CullMode cullMode, FillMode fillMode)
{
    const auto face = lookUp(kCullFaces, cullMode);
    const auto fill = lookUp(kFillModes, fillMode);
    if (!face || !fill)
        return;
    enable(GL_CULL_FACE, cullMode != CullMode::None);
    // None gets through the lookup because its entry is GL_NONE, but glCullFace does not accept
    // that value.
    if (cullMode != CullMode::None)
        VORN_GL(glCullFace(*face));
    VORN_GL(glPolygonMode(GL_FRONT_AND_BACK, *fill));
}

void applyDepthStencilState(int32_t handle)
{
    const StateInfo* info = StateInfo::getStateInfo(handle);
    if (!info)
        return reportGlError(GL_INVALID_VALUE);
    const auto depthFunction = lookUp(kCompareFunctions, info->depthFunction);
    const auto stencilFunction = lookUp(kCompareFunctions, info->stencilFunction);
    const auto stencilFail = lookUp(kStencilOperations, info->stencilFail);
    const auto depthFail = lookUp(kStencilOperations, info->depthFail);
    const auto pass = lookUp(kStencilOperations, info->pass);
    if (!depthFunction || !stencilFunction || !stencilFail || !depthFail || !pass)
        return;
    VORN_GL(glColorMask(info->writeRed, info->writeGreen, info->writeBlue, info->writeAlpha));
    VORN_GL(glDepthFunc(*depthFunction));
    // GL writes no depth while the depth test is off, whatever this mask says.
    VORN_GL(glDepthMask(info->depthWrite));
    enable(GL_DEPTH_TEST, info->depthTest);
    enable(GL_STENCIL_TEST, info->stencilTest);
    // One mask serves twice: here it limits the stencil bits that are written, and in
    // glStencilFunc those that are compared.
    VORN_GL(glStencilMask(info->stencilMask));
    VORN_GL(glStencilFunc(*stencilFunction, info->stencilReference, info->stencilMask));
    VORN_GL(glStencilOp(*stencilFail, *depthFail, *pass));
}

} // namespace vornGfx
