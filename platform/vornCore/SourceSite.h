#pragma once

namespace vornBase {

// Where a report, an allocation or a lock comes from. `SourceSite{}` is the place where it is
// written.
//
// The plug-ins spell many sites out, as in {"BufferGL", 33}. Those are stable site numbers by which
// logs are matched: they stay as they are when the code moves.
struct SourceSite {
    constexpr SourceSite(const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : file(file), line(line)
    {}

    const char* file;
    int line;
};

} // namespace vornBase
