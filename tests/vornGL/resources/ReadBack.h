#pragma once

#include "resources/BufferGL.h"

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

} // namespace vornTest
