/*
 * Implements the waiting side of the locks: a recursive mutex and a reusable barrier behind their
 * factories, and the slow path that SpinLock enters when its first attempt fails.
 */
#include "Locks.h"

#include "Memory.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vornBase {
namespace {

class RecursiveMutex final : public Mutex, public HostAllocated {
public:
    void lock(const char*, int) override { m_mutex.lock(); }
    void unlock(const char*, int) override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CountingBarrier final : public Barrier {
public:
    explicit CountingBarrier(int parties) : m_parties(parties) {}

    void wait() override
    {
        std::unique_lock lock(m_mutex);
        // Arrivals are never reset. With 3 parties, arrivals 0 to 2 form meeting 0; the third
        // raises the count to 3, and 3 / 3 > 0 frees the waiters, even if some parties have
        // already arrived for the next meeting.
        const uint64_t meeting = m_arrivals++ / m_parties;
        if (m_arrivals % m_parties == 0)
            m_allArrived.notify_all();
        else
            m_allArrived.wait(lock, [&] { return m_arrivals / m_parties > meeting; });
    }

private:
    const uint64_t m_parties;
    uint64_t m_arrivals = 0;
    std::mutex m_mutex;
    std::condition_variable m_allArrived;
};

} // namespace

void SpinLock::waitAndLock(bool maySleep)
{
    constexpr unsigned kSpinsBeforeYield = 256;
    constexpr unsigned kSpinsBeforeSleep = 512;
    // The plain load comes first so that waiters don't keep writing to the holder's cache line.
    for (unsigned spins = 0; m_locked.load(std::memory_order_relaxed) || !tryLock(); ++spins) {
        // Spins 0 to 256 retry at once, 257 to 512 yield, and later ones sleep if allowed.
        if (maySleep && spins > kSpinsBeforeSleep)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        else if (spins > kSpinsBeforeYield)
            std::this_thread::yield();
    }
}

Mutex* Mutex::newMutex()
{
    return new (SourceSite{}) RecursiveMutex;
}

Mutex::~Mutex() = default;

Barrier* Barrier::newBarrier(int parties)
{
    return new CountingBarrier(parties);
}

Barrier::~Barrier() = default;

} // namespace vornBase
