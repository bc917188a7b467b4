#pragma once

#include <vornCore/Export.h>

#include <string>
#include <vector>

namespace vornBase {

// A host call by which the order of a plug-in's work can be told: the load work-memory lock, the
// memory and the graphics error state.
struct HostCall {
    enum class Kind { LockLoadWorkMem, UnlockLoadWorkMem, Alloc, Free, ErrorState, FileError };

    Kind kind = Kind::Alloc;
    const void* block = nullptr; // the block that vornAlloc returned or vornFree was given
    std::string text;            // vornAlloc's source file, the error's message or file name

    bool operator==(const HostCall&) const = default;
};

// Records the calls above while it lives, on whichever thread, in the order they came.
class VORN_CORE_API HostCallRecorder {
public:
    HostCallRecorder();
    HostCallRecorder(const HostCallRecorder&) = delete;
    HostCallRecorder& operator=(const HostCallRecorder&) = delete;
    ~HostCallRecorder();

    std::vector<HostCall> calls() const;
};

// For the host's own operations: notes a call while a recorder lives.
void recordHostCall(HostCall::Kind kind, const void* block, const char* text);

} // namespace vornBase
