#include "GfxObject.h"

#include <deque>
#include <mutex>
#include <thread>

namespace vornGfx {
namespace {

constexpr uint64_t kOneRemoval = uint64_t{1} << 32;

struct UnreferencedQueue {
    std::mutex mutex; // Also guards every object's m_queued.
    std::deque<GfxObject*> objects;
};

// Never destroyed: the static destructors of any library may still drop references.
UnreferencedQueue& unreferenced()
{
    static auto* queue = new UnreferencedQueue;
    return *queue;
}

} // namespace

GfxObject::~GfxObject() = default;

void GfxObject::onAddRef(int) {}

void GfxObject::onRemoveRef(int) {}

void GfxObject::deleteThis()
{
    delete this;
}

void GfxObject::removeRef()
{
    const int count = int(uint32_t(m_counts.fetch_add(kOneRemoval - 1))) - 1;
    onRemoveRef(count);
    if (count == 0) {
        const std::lock_guard lock(unreferenced().mutex);
        if (!std::exchange(m_queued, true))
            unreferenced().objects.push_back(this);
    }
    m_counts.fetch_sub(kOneRemoval);
}

GfxObject* GfxObject::takeUnreferenced()
{
    UnreferencedQueue& queue = unreferenced();
    std::unique_lock lock(queue.mutex);
    while (!queue.objects.empty()) {
        GfxObject* object = queue.objects.front();
        const uint64_t counts = object->m_counts;
        if (counts != 0 && uint32_t(counts) == 0) {
            // Another thread is in the last instructions of removeRef.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        queue.objects.pop_front();
        if (counts == 0)
            return object;
        object->m_queued = false; // It was referenced again in the meantime.
    }
    return nullptr;
}

void GfxObject::sync()
{
    while (GfxObject* object = takeUnreferenced())
        object->deleteThis();
}

} // namespace vornGfx
