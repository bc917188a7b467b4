#pragma once

#include <array>
#include <cstdint>

namespace vornBase {

// An identifier, as its 16 bytes in the order in which Windows stores them.
using Guid = std::array<uint8_t, 16>;

} // namespace vornBase
