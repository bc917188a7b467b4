/*
 * Frees buffers and fills them, handing a fill requested off the main thread to a job.
 */
#include "Buffer.h"

#include "StoreJobs.h"
#include "Thread.h"

namespace vornGfx {

void Buffer::deleteThis()
{
    // Virtual, so it must run before destruction begins.
    release();
    delete this;
}

void Buffer::store(BufferType type, BufferUsage usage, std::span<const std::byte> data)
{
    if (!vornBase::Thread::isMainThread())
        return BufferStoreJob::addJob({this, type, usage, {data.begin(), data.end()}});
    create(type, data.size(), usage);
    update(data.data(), 0, data.size());
}

} // namespace vornGfx
