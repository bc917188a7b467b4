#include <vornCore/Locks.h>
#include <vornCore/Thread.h>

#include <gmock/gmock.h>

#include <memory>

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
                calls[index] += !Thread::isMainThread();
                const SpinLockerWithoutSleep locker(lock);
                ++total;
            },
            kWorkers);
        WorkerThread::waitJobEnd();
        ASSERT_EQ(total, (job + 1) * kWorkers);
    }
    WorkerThread::finalize();
    EXPECT_THAT(calls, testing::Each(kJobs));
    EXPECT_TRUE(Thread::isMainThread());
}

} // namespace
} // namespace vornBase
