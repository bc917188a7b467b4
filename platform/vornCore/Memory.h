#pragma once

#include <vornCore/Export.h>
#include <vornCore/SourceSite.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Returns a block of at least `size` bytes, or null. There is one pool, and every block is aligned
// for any ordinary type.
VORN_CORE_API void* vornAlloc(size_t size, int pool, const char* file, int line, int alignment);
VORN_CORE_API void vornFree(void* block, int pool);

namespace vornBase {

struct BlockDeleter {
    void operator()(void* block) const { vornFree(block, 0); }
};

// Owns a vornAlloc block.
using Block = std::unique_ptr<std::byte[], BlockDeleter>;

inline Block allocBlock(size_t size, SourceSite site = {})
{
    return Block(static_cast<std::byte*>(vornAlloc(size, 0, site.file, site.line, 4)));
}

// Base of the classes whose objects live in vornAlloc blocks. `new (SourceSite{}) T` gives null,
// and constructs nothing, when there is no memory.
struct VORN_CORE_API HostAllocated {
    static void* operator new(size_t size, SourceSite site) noexcept;
    static void operator delete(void* block, SourceSite) noexcept;
    static void operator delete(void* block) noexcept;
};

// The number of vornAlloc blocks not yet freed.
VORN_CORE_API size_t getLiveBlockCount();

// Makes one vornAlloc fail while it lives: the n-th from now, counting from 1, on whichever thread.
class VORN_CORE_API AllocationFault {
public:
    explicit AllocationFault(int nth);
    AllocationFault(const AllocationFault&) = delete;
    AllocationFault& operator=(const AllocationFault&) = delete;
    ~AllocationFault();

    bool hasStruck() const;
};

// One vornAlloc request as the caller made it.
struct AllocationRequest {
    size_t size = 0;
    std::string file; // empty for a null file
    int line = 0;
    int alignment = 0;

    bool operator==(const AllocationRequest&) const = default;
};

// Records every vornAlloc request while it lives, on whichever thread, in the order they came.
class VORN_CORE_API AllocationRecorder {
public:
    AllocationRecorder();
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;
    ~AllocationRecorder();

    std::vector<AllocationRequest> requests() const;
};

} // namespace vornBase
