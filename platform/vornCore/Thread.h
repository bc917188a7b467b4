#pragma once

#include <vornCore/Export.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace vornBase {

class Timer;

// No thread has the id 0.
using ThreadId = uint32_t;

// The body of a thread.
class VORN_CORE_API ThreadFunc {
public:
    virtual ~ThreadFunc();
    virtual void run() = 0;
};

// A piece of work that can be handed to a thread.
class VORN_CORE_API Job {
public:
    virtual ~Job();
    virtual void run() = 0;
};

class VORN_CORE_API Thread {
public:
    // The caller deletes the thread after joining it. Stack size, affinity and options are hints,
    // which this engine leaves to the system.
    static Thread* newThread(uint32_t stackSize, uint32_t affinityMask);

    static ThreadId getCurrentThreadId();
    // The main thread is the one that loaded this library.
    static bool isMainThread();

    virtual ~Thread();

    void setFunc(ThreadFunc& body) { m_body = &body; }
    void setOption(int) {}
    void start();
    void join();
    ThreadId getId() const { return m_id; }

private:
    Thread();

    const ThreadId m_id;
    ThreadFunc* m_body = nullptr;
    std::thread m_thread;
};

// The worker pool, which the main thread drives one job at a time. Before initialize() the calling
// thread is the one worker.
struct VORN_CORE_API WorkerThread {
    using JobFunction = std::function<void(Timer* timer, int workerIndex)>;

    static void initialize(int threadCount);
    static void finalize();
    static int getThreadCount();

    // Has `job` called once for each worker index below `count`.
    static void startJob(JobFunction job, int count);
    static void waitJobEnd();
    // The worker index of the job call that the calling thread is in; -1 outside one.
    static int getCurrentWorkerIndex();
};

} // namespace vornBase
