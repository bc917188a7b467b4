#pragma once

#include <vornCore/Thread.h>

#include <chrono>
#include <functional>
#include <string>

namespace vornBase {

class Timer {
public:
    // Seconds since the timer was made. Its only clock is number 0.
    double getTime(int) const
    {
        return std::chrono::duration<double>(Clock::now() - m_start).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_start = Clock::now();
};

// Where the timings of a frame end up. Safe on any thread.
struct VORN_CORE_API PerformanceMeter {
    using GpuBlock = int;
    static constexpr GpuBlock kGpuBlockCount = 13;

    struct GpuPeriod {
        float start = 0;
        float end = 0;
    };

    using CpuPeriodSink = std::function<void(const char* name, int block, double seconds)>;

    static void addThread(const char* name, ThreadId id, int priority);
    static void removeThread(ThreadId id);
    // Empty, and 0, for a thread that was not added.
    static std::string getThreadName(ThreadId id);
    static int getThreadPriority(ThreadId id);

    static void addGpuPeriod(GpuBlock block, float start, float end);
    // The period last added for the block.
    static GpuPeriod getGpuPeriod(GpuBlock block);

    // The sink hears each PerformanceAutoPeriod as it ends. Without one nothing is measured.
    static void setCpuPeriodSink(CpuPeriodSink sink);
};

// Times its own scope. The name must live as long as the scope.
class VORN_CORE_API PerformanceAutoPeriod {
public:
    PerformanceAutoPeriod(const char* name, int block);
    PerformanceAutoPeriod(const PerformanceAutoPeriod&) = delete;
    PerformanceAutoPeriod& operator=(const PerformanceAutoPeriod&) = delete;
    ~PerformanceAutoPeriod();

private:
    const char* m_name; // Null when nothing is measured.
    int m_block;
    double m_start;
};

} // namespace vornBase
