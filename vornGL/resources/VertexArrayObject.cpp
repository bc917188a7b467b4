/*
 * Keeps a vertex layout and its buffer in an OpenGL vertex array object that is made at the first
 * successful bind. The setters only store the descriptor and the buffer, without touching OpenGL
 * or the dirty flag. While a name exists and the flag is unset, bind just binds the name, so a
 * change after the first bind needs invalidate to take effect.
 */
#include "VertexArrayObject.h"

#include "BufferGL.h"

namespace vornGfx {
namespace {

struct ElementType {
    GLenum type;
    // A normalized integer is scaled to a fraction, so an unsigned byte of 255 reaches the shader
    // as 1.0.
    GLboolean normalized = GL_FALSE;
};

// In the order of FORMATTYPE.
// clang-format off
constexpr ElementType kElementTypes[] = {
    // Four elements.
    {GL_BYTE, true}, {GL_UNSIGNED_BYTE, true}, {GL_SHORT, true}, {GL_UNSIGNED_SHORT, true},
    {GL_INT}, {GL_UNSIGNED_INT}, {GL_HALF_FLOAT}, {GL_FLOAT},
    // Three.
    {GL_INT}, {GL_UNSIGNED_INT}, {GL_FLOAT},
    // Two.
    {GL_BYTE, true}, {GL_UNSIGNED_BYTE, true}, {GL_SHORT, true}, {GL_UNSIGNED_SHORT, true},
    {GL_INT}, {GL_UNSIGNED_INT}, {GL_HALF_FLOAT}, {GL_FLOAT},
    // One.
    {GL_BYTE, true}, {GL_UNSIGNED_BYTE, true}, {GL_SHORT, true}, {GL_UNSIGNED_SHORT, true},
    {GL_INT}, {GL_UNSIGNED_INT}, {GL_HALF_FLOAT}, {GL_FLOAT},
    // Packed, and integer.
    {GL_INT_2_10_10_10_REV, true}, {GL_INT_2_10_10_10_REV, true}, {GL_INT},
};
// clang-format on
static_assert(std::size(kElementTypes) == size_t(FORMATTYPE::Integer4) + 1);

} // namespace

void specifyVertexAttributes(int32_t descriptorId, uint64_t byteOffset, uint8_t attributeMask)
{
    const VertexDescriptor* layout = VertexDescriptor::get(descriptorId);
    // After the report the loop still runs and disables each attribute, so that none of an earlier
    // layout stays enabled.
    if (!layout)
        reportGlError(GL_INVALID_VALUE);

    for (GLuint index = 0; index < kVertexAttributeCount; ++index) {
        const auto attribute = VERTEXATTRIBTYPE(index);
        // A mask of 5 admits attributes 0 and 2. A negative offset marks an attribute that the
        // layout does not have.
        const bool isUsed =
            layout && (attributeMask >> index & 1) && layout->getByteOffset(attribute) >= 0;
        const auto element =
            isUsed ? lookUp(kElementTypes, layout->getFormat(attribute)) : std::nullopt;
        if (!element) {
            VORN_GL(glDisableVertexAttribArray(index));
            continue;
        }

        const FORMATTYPE format = layout->getFormat(attribute);
        const GLint count = VertexDescriptor::getFormatElementCount(format);
        // With a buffer bound, OpenGL takes the pointer as a byte offset into it: vertices at 256
        // and an attribute at 12 give 268.
        const auto* start = reinterpret_cast<const void*>(
            intptr_t(int32_t(byteOffset + layout->getByteOffset(attribute))));
        VORN_GL(glEnableVertexAttribArray(index));
        if (format == FORMATTYPE::Integer4)
            VORN_GL(
                glVertexAttribIPointer(index, count, element->type, layout->getStride(), start));
        else
            VORN_GL(glVertexAttribPointer(index, count, element->type, element->normalized,
                                          layout->getStride(), start));
    }
}

VertexArrayObjectGL::~VertexArrayObjectGL()
{
    if (m_glName.name != 0)
        queueVertexArrayDeletion(m_glName);
}

void VertexArrayObjectGL::setVertexBuffer(int32_t descriptorId, Buffer* buffer)
{
    m_descriptorId = descriptorId;
    m_vertexBuffer.setBuffer(buffer);
}

void VertexArrayObjectGL::setVertices(int32_t descriptorId, const VertexBufferRef& vertices)
{
    m_descriptorId = descriptorId;
    m_vertexBuffer = vertices;
}

void VertexArrayObjectGL::invalidate()
{
    m_dirty = true;
}

void VertexArrayObjectGL::bind()
{
    if (m_glName.name != 0 && !m_dirty)
        return glBindVertexArray(m_glName.name);
    if (!m_vertexBuffer.buffer)
        return reportGlError(GL_INVALID_OPERATION);

    if (m_glName.name == 0) {
        glGenVertexArrays(1, &m_glName.name);
        // Vertex array objects are not shared between contexts, so the deletion must know which
        // one made the name.
        m_glName.context = wglGetCurrentContext();
    }
    // The order matters: the attribute calls write to the bound vertex array and record the buffer
    // bound at that moment.
    glBindVertexArray(m_glName.name);
    asGL(m_vertexBuffer.buffer.get())->bind();
    specifyVertexAttributes(m_descriptorId, m_vertexBuffer.offset);
}

} // namespace vornGfx
