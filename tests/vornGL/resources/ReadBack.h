#pragma once

#include "resources/BufferGL.h"
#include "support/GlTest.h"

#include <vector>

namespace vornTest {

// The first `size` bytes of a buffer, as the current context sees them; all of it by default.
inline std::vector<uint8_t> readBuffer(vornGfx::BufferGL& buffer, size_t size = SIZE_MAX)
{
    const auto* mapped = static_cast<const uint8_t*>(buffer.map(vornGfx::BufferAccess::Read));
    std::vector<uint8_t> bytes;
    if (mapped)
        bytes.assign(mapped, mapped + std::min<size_t>(size, buffer.getSize()));
    buffer.unmap();
    return bytes;
}

// A parameter of the buffer's storage, such as GL_BUFFER_SIZE or GL_BUFFER_USAGE.
inline GLint64 getBufferParameter(vornGfx::BufferGL& buffer, GLenum parameter)
{
    vornGfx::glBindBuffer(GL_COPY_READ_BUFFER, buffer.getName());
    GLint64 value = 0;
    getGlFunction<PFNGLGETBUFFERPARAMETERI64VPROC>("glGetBufferParameteri64v")(GL_COPY_READ_BUFFER,
                                                                               parameter, &value);
    vornGfx::glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return value;
}

} // namespace vornTest
