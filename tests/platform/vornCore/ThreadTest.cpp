/*
 * Checks that the worker pool runs a job once per index, all indices at the same time, and that a
 * Mutex can be locked again by the thread that holds it. Both tests collect their evidence in
 * local variables that the threads share, so the order of waiting and joining matters.
 */
#include <vornCore/Locks.h>
#include <vornCore/Thread.h>

#include <gmock/gmock.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vornBase {
namespace {

TEST(WorkerPool, RunsEveryIndexOnceAndSideBySide)
{
    constexpr int kWorkers = 4, kJobs = 50;
    WorkerThread::initialize(kWorkers);
    // Nobody gets past the barrier unless all four run at the same time.
    const std::unique_ptr<Barrier> barrier(Barrier::newBarrier(kWorkers));
    SpinLock lock;
    int total = 0;
    std::vector<int> calls(kWorkers);
    for (int job = 0; job < kJobs; ++job) {
        WorkerThread::startJob(
            [&](Timer*, int index) {
                barrier->wait();
                // Counts only calls made off the main thread. Each index has its own element, so
                // this needs no lock, while the shared total below does.
                calls[index] += !Thread::isMainThread();
                const SpinLockerWithoutSleep locker(lock);
                ++total;
            },
            kWorkers);
        // The job captures locals by reference, and total is read without the lock next, so all
        // workers must be done first.
        WorkerThread::waitJobEnd();
        ASSERT_EQ(total, (job + 1) * kWorkers);
    }
    WorkerThread::finalize();
    EXPECT_THAT(calls, testing::Each(kJobs));
    EXPECT_TRUE(Thread::isMainThread());
}

TEST(Mutex, TheHolderLocksItAgainAndOthersWaitForTheLastUnlock)
{
    const std::unique_ptr<Mutex> mutex(Mutex::newMutex());
    std::vector<std::string> order;
    // Declared outside the locked scope so that it can be joined after the outer lock is gone;
    // joining inside would deadlock.
    std::thread other;
    {
        const MutexLocker outer(*mutex);
        {
            const MutexLocker inner(*mutex);
            other = std::thread([&] {
                const MutexLocker locker(*mutex);
                order.push_back("other");
            });
        }
        // Time for the other thread to get in, if the first unlock let it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The inner locker is gone by now but the outer one still holds the mutex, so this entry
        // must come before the other thread's.
        order.push_back("holder");
    }
    other.join();
    EXPECT_THAT(order, testing::ElementsAre("holder", "other"));
}

} // namespace
} // namespace vornBase
