#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornIO {
class FS;
}

namespace vornhost {

// What a GLB container holds, read as far as it is whole.
struct GlbContents {
    // Why the file is not a whole GLB container, in words; empty when it is one.
    std::string problem;
    std::string json;
    std::optional<uint64_t> binaryLength; // of the binary chunk, when there is one
};

GlbContents readGlb(vornIO::FS& fs, const std::string& path);

// Why a model file is refused, as far as the file itself tells: not found, not a GLB file, cut
// short, JSON that does not parse, a required extension that the loader does not read, a buffer
// view past its buffer. Empty when none of these is so.
std::string describeRefusal(vornIO::FS& fs, const std::string& path);

} // namespace vornhost
