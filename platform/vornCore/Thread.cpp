/*
 * Runs threads with library-wide ids and hands jobs to a pool of workers. startJob() stores the
 * job and its count; the workers claim indices under one mutex and call the job unlocked, and the
 * last to finish wakes waitJobEnd(). A job has to be waited for before the next one starts,
 * because the pool has room for one. Without a pool startJob() makes the calls itself, one after
 * another.
 */
#include "Thread.h"

#include "Performance.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace vornBase {
namespace {

std::atomic<ThreadId> lastThreadId;
thread_local ThreadId currentThreadId;
const ThreadId mainThreadId = Thread::getCurrentThreadId();

Timer jobTimer;
thread_local int currentWorkerIndex = -1;

// Runs one call of a job as the worker of its index.
void runAsWorker(const WorkerThread::JobFunction& job, int index)
{
    currentWorkerIndex = index;
    job(&jobTimer, index);
    currentWorkerIndex = -1;
}

class WorkerPool {
public:
    explicit WorkerPool(int threadCount)
    {
        for (int i = 0; i < threadCount; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~WorkerPool()
    {
        {
            // The flag changes under the lock, so a worker that has just tested it cannot miss the
            // notification.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_jobStarted.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    int getThreadCount() const { return int(m_threads.size()); }

    void start(WorkerThread::JobFunction job, int count)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_unclaimed = m_unfinished = count;
        }
        m_jobStarted.notify_all();
    }

    void waitForEnd()
    {
        std::unique_lock lock(m_mutex);
        m_jobEnded.wait(lock, [this] { return m_unfinished == 0; });
        // Releases what the job captured.
        m_job = nullptr;
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_jobStarted.wait(lock, [this] { return m_stopping || m_unclaimed > 0; });
            // Stopping goes before unclaimed calls, which are then dropped.
            if (m_stopping)
                return;
            // Indices run from count - 1 down to 0. A worker comes back for another when the count
            // exceeds the threads.
            const int index = --m_unclaimed;
            lock.unlock();
            // m_job can be read without the lock because waitForEnd() clears it after the last
            // call has ended.
            runAsWorker(m_job, index);
            lock.lock();
            if (--m_unfinished == 0)
                m_jobEnded.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_jobStarted;
    std::condition_variable m_jobEnded;
    WorkerThread::JobFunction m_job;
    int m_unclaimed = 0;
    int m_unfinished = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Not destroyed with the library: Windows has ended the workers by then, and joining them hangs.
WorkerPool* workerPool;

} // namespace

Job::~Job() = default;

ThreadFunc::~ThreadFunc() = default;

Thread::Thread() : m_id(++lastThreadId) {}

// A std::thread that is destroyed unjoined ends the program, so join() has to follow start().
Thread::~Thread() = default;

Thread* Thread::newThread(uint32_t, uint32_t)
{
    return new Thread;
}

ThreadId Thread::getCurrentThreadId()
{
    if (currentThreadId == 0)
        currentThreadId = ++lastThreadId;
    return currentThreadId;
}

bool Thread::isMainThread()
{
    return getCurrentThreadId() == mainThreadId;
}

void Thread::start()
{
    m_thread = std::thread([this] {
        // Without this, getCurrentThreadId() would draw a new id that differs from getId(). The
        // body is borrowed and must be set before start().
        currentThreadId = m_id;
        m_body->run();
    });
}

void Thread::join()
{
    m_thread.join();
}

void WorkerThread::initialize(int threadCount)
{
    // A repeated call replaces the pool; a count of 0 or less leaves none.
    finalize();
    if (threadCount > 0)
        workerPool = new WorkerPool(threadCount);
}

void WorkerThread::finalize()
{
    delete std::exchange(workerPool, nullptr);
}

int WorkerThread::getThreadCount()
{
    return workerPool ? workerPool->getThreadCount() : 1;
}

void WorkerThread::startJob(JobFunction job, int count)
{
    if (workerPool)
        return workerPool->start(std::move(job), count);
    for (int index = 0; index < count; ++index)
        runAsWorker(job, index);
}

void WorkerThread::waitJobEnd()
{
    if (workerPool)
        workerPool->waitForEnd();
}

int WorkerThread::getCurrentWorkerIndex()
{
    return currentWorkerIndex;
}

} // namespace vornBase
