#pragma once

#include <vornCore/Export.h>
#include <vornCore/SourceSite.h>

#include <atomic>

namespace vornBase {

class VORN_CORE_API SpinLock {
public:
    // Sleeps between attempts once the holder takes long.
    void lock()
    {
        if (!tryLock())
            waitAndLock(true);
    }
    // For locks that are held for a few instructions only.
    void lockWithoutSleep()
    {
        if (!tryLock())
            waitAndLock(false);
    }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    bool tryLock() { return !m_locked.exchange(true, std::memory_order_acquire); }
    void waitAndLock(bool maySleep);

    std::atomic<bool> m_locked = false;
};

template <void (SpinLock::*acquire)()>
class ScopedSpinLock {
public:
    explicit ScopedSpinLock(SpinLock& lock) : m_lock(lock) { (lock.*acquire)(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;
    ~ScopedSpinLock() { m_lock.unlock(); }

private:
    SpinLock& m_lock;
};

using SpinLocker = ScopedSpinLock<&SpinLock::lock>;
using SpinLockerWithoutSleep = ScopedSpinLock<&SpinLock::lockWithoutSleep>;

// The thread that holds a mutex may lock it again.
class VORN_CORE_API Mutex {
public:
    // The caller deletes the mutex. Null without memory.
    static Mutex* newMutex();

    virtual ~Mutex();
    virtual void lock(const char* file, int line) = 0;
    virtual void unlock(const char* file, int line) = 0;
};

class MutexLocker {
public:
    explicit MutexLocker(Mutex& mutex, SourceSite site = {}) : m_mutex(mutex), m_site(site)
    {
        m_mutex.lock(m_site.file, m_site.line);
    }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;
    ~MutexLocker() { m_mutex.unlock(m_site.file, m_site.line); }

private:
    Mutex& m_mutex;
    SourceSite m_site;
};

// Marks a stretch of work that one thread at a time is in.
class SectionState {
public:
    void enterSection() { m_lock.lock(); }
    void leaveSection() { m_lock.unlock(); }

private:
    SpinLock m_lock;
};

// Lets its parties go on once all of them have arrived, again and again.
class VORN_CORE_API Barrier {
public:
    // The caller deletes the barrier.
    static Barrier* newBarrier(int parties);

    virtual ~Barrier();
    virtual void wait() = 0;
};

} // namespace vornBase
