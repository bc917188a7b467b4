#pragma once

#include "DeferredDeletion.h"

#include <vornCore/VertexDescriptor.h>

namespace vornGfx {

// The OpenGL object is made by the first bind, and belongs to that thread's context.
class VertexArrayObjectGL final : public VertexArrayObject {
public:
    void setVertexBuffer(int32_t descriptorId, Buffer* buffer) override;
    void invalidate() override;

    // As setVertexBuffer, for vertices that do not start the buffer.
    void setVertices(int32_t descriptorId, const VertexBufferRef& vertices);
    void bind();

private:
    ~VertexArrayObjectGL() override;

    ContextName m_glName;
    bool m_dirty = false; // Once set, every bind specifies the attributes again.
    int32_t m_descriptorId = 0;
    VertexBufferRef m_vertexBuffer;
};

// The host only ever holds this backend's vertex arrays.
inline VertexArrayObjectGL* asGL(VertexArrayObject* vertexArray)
{
    return static_cast<VertexArrayObjectGL*>(vertexArray);
}

// Points the attributes that are in both the layout and the mask at the bound vertex buffer, whose
// first vertex is at `byteOffset`, and disables the others.
void specifyVertexAttributes(int32_t descriptorId, uint64_t byteOffset,
                             uint8_t attributeMask = 0xFF);

} // namespace vornGfx
