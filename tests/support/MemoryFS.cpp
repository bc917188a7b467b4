#include "MemoryFS.h"

#include <vornCore/Memory.h>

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

} // namespace

vornIO::StreamBase* MemoryFS::open(const char* path, vornIO::OpenMode mode)
{
    if (mode != vornIO::OpenMode::Read || !exists(path))
        return nullptr;
    return new (vornBase::SourceSite{}) Counted<vornIO::MemoryStream>(m_files->at(path));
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
