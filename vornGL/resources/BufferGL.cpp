/*
 * Wraps one OpenGL buffer object: create() makes its name and storage, map(), update() and
 * copyFrom() fill it, and bindRange() hands a part of it to a shader. These operations go through
 * the target of the buffer's type, so they need a current context and disturb that target's
 * binding. The constructor refreshes the two device limits, shared by all buffers, that
 * bindRange() later holds sizes and offsets against.
 */
#include "BufferGL.h"

#include "context/FlushRule.h"

#include <vornCore/ErrorState.h>

#include <algorithm>

namespace vornGfx {
namespace {

// Error reports carry this name with the number given at each call, wherever the call stands here.
constexpr char kSiteFile[] = "BufferGL";

// getTarget() indexes this with the type's value, so the order must follow BufferType.
constexpr GLenum kTargets[] = {GL_ARRAY_BUFFER,     GL_ELEMENT_ARRAY_BUFFER,
                               GL_UNIFORM_BUFFER,   GL_SHADER_STORAGE_BUFFER,
                               GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER};
constexpr GLenum kUsages[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW};
constexpr GLenum kAccesses[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};

} // namespace

int32_t queryMaxUniformBlockSize()
{
    // Stays 0 if the query fails; a driver that reports 2147483647 yields 65536.
    GLint size = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &size);
    return std::min(size, 65536);
}

BufferGL::BufferGL()
{
    // A thread without a context reads nothing, and must not spoil the limits for the others.
    if (!wglGetCurrentContext())
        return;

    // A context without storage buffers refuses the query, which must not be blamed on the next
    // call.
    GLint alignment = 0;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment == 0)
        glGetError();
    storageOffsetAlignment = alignment;
    maxUniformRangeSize = queryMaxUniformBlockSize();
}

GLenum BufferGL::getTarget() const
{
    return kTargets[int(m_type)];
}

void BufferGL::bind(SourceSite site) const
{
    glBindBuffer(getTarget(), m_name);
    checkGlError(site);
}

void BufferGL::create(BufferType type, uint64_t size, BufferUsage usage)
{
    // The function pointer is null until OpenGL's functions are loaded; the buffer then stays
    // empty.
    if (uint32_t(size) == 0 || !glGenBuffers)
        return;
    // Both codes are checked before the first OpenGL call, so an unknown one leaves the object as
    // it was.
    const auto target = lookUp(kTargets, type);
    const auto glUsage = lookUp(kUsages, usage);
    if (!target || !glUsage)
        return;

    m_type = type;
    m_size = uint32_t(size);
    VORN_GL_AT(33, glGenBuffers(1, &m_name));
    bind({kSiteFile, 34});
    VORN_GL_AT(35, glBufferData(*target, GLsizeiptr(m_size), nullptr, *glUsage));
    VORN_GL_AT(36, glBindBuffer(*target, 0));
    // Comes last, once the name and the storage have been requested.
    setReady(true);
}

void BufferGL::release()
{
    // The size is 0 before create() and after a release, so a second release does nothing.
    if (m_size == 0)
        return;
    setReady(false);
    if (m_name != 0)
        VORN_GL_AT(44, glDeleteBuffers(1, &m_name));
    m_name = 0;
    m_size = 0;
}

void* BufferGL::map(BufferAccess access)
{
    if (m_name == 0)
        return nullptr;
    const auto glAccess = lookUp(kAccesses, access);
    if (!glAccess)
        return nullptr;

    void* memory = nullptr;
    // The buffer stays bound while mapped; unmap() binds it again, as other calls may have taken
    // the target since.
    bind({kSiteFile, 61});
    VORN_GL_AT(62, memory = glMapBuffer(getTarget(), *glAccess));
    return memory;
}

void BufferGL::unmap()
{
    bind({kSiteFile, 69});
    VORN_GL_AT(70, glUnmapBuffer(getTarget()));
    VORN_GL_AT(71, glBindBuffer(getTarget(), 0));
    flushUnlessOnRenderThread({kSiteFile, 72});
}

void BufferGL::update(const void* data, uint64_t offset, uint64_t size)
{
    if (size == 0 || !glBindBuffer)
        return;
    bind({kSiteFile, 78});
    VORN_GL_AT(79, glBufferSubData(getTarget(), GLintptr(offset), GLsizeiptr(size), data));
    VORN_GL_AT(80, glBindBuffer(getTarget(), 0));
    flushUnlessOnRenderThread({kSiteFile, 81});
}

void BufferGL::copyFrom(uint64_t offset, const Buffer& source, uint64_t sourceOffset, uint64_t size)
{
    // Two buffers of one type would take each other's place at its target.
    const auto& sourceGL = static_cast<const BufferGL&>(source);
    if (sourceGL.m_type == m_type)
        return reportGlError(0, {kSiteFile, 104});

    // The source is read through its type's target and this buffer written through its own; both
    // stay bound afterwards.
    sourceGL.bind({kSiteFile, 108});
    bind({kSiteFile, 109});
    VORN_GL_AT(110, glCopyBufferSubData(sourceGL.getTarget(), getTarget(), GLintptr(sourceOffset),
                                        GLintptr(offset), GLsizeiptr(size)));
}

void BufferGL::bindRange(GLuint binding, int32_t offset, uint64_t size) const
{
    if (m_type == BufferType::Uniform) {
        // With a limit of 65536, a request for 100000 bytes binds 65536.
        size = std::min<uint64_t>(size, maxUniformRangeSize);
    } else if (m_type == BufferType::Storage) {
        const int32_t alignment = storageOffsetAlignment;
        // Zero means that the last context asked had no storage buffers, or that none has been
        // asked.
        if (alignment <= 0)
            return reportGlError(GL_INVALID_VALUE);
        // Rounds up to a whole multiple: with an alignment of 16, 100 bytes become 115 / 16 * 16 =
        // 112.
        size = (size + alignment - 1) / alignment * alignment;
        // A negative offset is never aligned, whatever its remainder.
        if (offset < 0 || offset % alignment != 0)
            setGfxErrorState("Bad SSBO Offset Alignment", kSiteFile, 94, offset);
    }
    VORN_GL_AT(97, glBindBufferRange(getTarget(), binding, m_name, offset, GLsizeiptr(size)));
}

} // namespace vornGfx
