#include "MemoryFS.h"

#include <vornCore/Memory.h>

#include <algorithm>
#include <utility>

namespace vornTest {
namespace {

// Like their counterparts on disk, streams and default file systems live in vornAlloc blocks, so
// that they count as leaks and can fail to be made.
template <class Base>
struct Counted final : Base, vornBase::HostAllocated {
    template <class Argument>
    explicit Counted(const Argument& argument) : Base(argument)
    {}
};

// Reads a file of the file system where it lies; it cannot be written.
class FileStream : public vornIO::StreamBase {
public:
    explicit FileStream(std::shared_ptr<const Bytes> bytes) : m_bytes(std::move(bytes)) {}

    int seek(int64_t offset, vornIO::SeekOrigin origin) override
    {
        // A target before the start wraps to one beyond the end.
        const uint64_t start = origin == vornIO::SeekOrigin::End ? m_bytes->size() : 0;
        const uint64_t target = start + uint64_t(offset);
        if (target > m_bytes->size())
            return -1;
        m_position = target;
        return 0;
    }
    int64_t tell() override { return int64_t(m_position); }
    size_t read(void* destination, size_t elementSize, size_t count) override
    {
        if (elementSize == 0)
            return 0;
        count = std::min(count, (m_bytes->size() - m_position) / elementSize);
        std::copy_n(m_bytes->data() + m_position, count * elementSize,
                    static_cast<uint8_t*>(destination));
        m_position += count * elementSize;
        return count;
    }
    size_t write(const void*, size_t, size_t) override { return 0; }

private:
    std::shared_ptr<const Bytes> m_bytes;
    size_t m_position = 0;
};

} // namespace

vornIO::StreamBase* MemoryFS::open(const char* path, vornIO::OpenMode mode)
{
    noteAsked(path);
    if (mode != vornIO::OpenMode::Read || !m_files->contains(path))
        return nullptr;
    return new (vornBase::SourceSite{}) Counted<FileStream>(m_files->at(path));
}

bool MemoryFS::exists(const char* path)
{
    noteAsked(path);
    return m_files->contains(path);
}

void MemoryFS::noteAsked(const char* path)
{
    const std::lock_guard lock(m_asked->mutex);
    if (std::find(m_asked->paths.begin(), m_asked->paths.end(), path) == m_asked->paths.end())
        m_asked->paths.push_back(path);
}

std::vector<std::string> MemoryFS::takeAskedPaths()
{
    const std::lock_guard lock(m_asked->mutex);
    return std::exchange(m_asked->paths, {});
}

DefaultMemoryFS::DefaultMemoryFS()
{
    setDefaultFactory([this] { return new (vornBase::SourceSite{}) Counted<MemoryFS>(*this); });
}

DefaultMemoryFS::~DefaultMemoryFS()
{
    setDefaultFactory({});
}

} // namespace vornTest
