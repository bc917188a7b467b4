/*
 * Collects thread names, GPU periods and scope timings in tables shared by the whole process,
 * under one mutex. A PerformanceAutoPeriod reads the clock at both ends of its scope and hands the
 * difference to the sink, if one is set.
 */
#include "Performance.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace vornBase {
namespace {

struct MeteredThread {
    std::string name;
    int priority = 0;
};

std::mutex meterMutex;
std::map<ThreadId, MeteredThread> threads;
std::array<PerformanceMeter::GpuPeriod, PerformanceMeter::kGpuBlockCount> gpuPeriods;
PerformanceMeter::CpuPeriodSink cpuPeriodSink;
// Mirrors whether a sink is set, so that a scope can find out without taking the mutex.
std::atomic<bool> measuring;
const Timer periodTimer;

} // namespace

void PerformanceMeter::addThread(const char* name, ThreadId id, int priority)
{
    const std::lock_guard lock(meterMutex);
    // Adding an id again replaces its name and priority.
    threads[id] = {name, priority};
}

void PerformanceMeter::removeThread(ThreadId id)
{
    const std::lock_guard lock(meterMutex);
    threads.erase(id);
}

std::string PerformanceMeter::getThreadName(ThreadId id)
{
    const std::lock_guard lock(meterMutex);
    const auto found = threads.find(id);
    return found != threads.end() ? found->second.name : "";
}

int PerformanceMeter::getThreadPriority(ThreadId id)
{
    const std::lock_guard lock(meterMutex);
    const auto found = threads.find(id);
    return found != threads.end() ? found->second.priority : 0;
}

void PerformanceMeter::addGpuPeriod(GpuBlock block, float start, float end)
{
    const std::lock_guard lock(meterMutex);
    // at() throws std::out_of_range for a block outside 0 to 12.
    gpuPeriods.at(block) = {start, end};
}

PerformanceMeter::GpuPeriod PerformanceMeter::getGpuPeriod(GpuBlock block)
{
    const std::lock_guard lock(meterMutex);
    return gpuPeriods.at(block);
}

void PerformanceMeter::setCpuPeriodSink(CpuPeriodSink sink)
{
    const std::lock_guard lock(meterMutex);
    cpuPeriodSink = std::move(sink);
    measuring = bool(cpuPeriodSink);
}

PerformanceAutoPeriod::PerformanceAutoPeriod(const char* name, int block)
    : m_name(measuring ? name : nullptr), m_block(block),
      m_start(m_name ? periodTimer.getTime(0) : 0)
{}

PerformanceAutoPeriod::~PerformanceAutoPeriod()
{
    if (!m_name)
        return;
    const double seconds = periodTimer.getTime(0) - m_start;
    const std::lock_guard lock(meterMutex);
    // The sink may have been removed since the scope began, so it is tested again. It runs under
    // the mutex and must not call PerformanceMeter or end a timed scope itself.
    if (cpuPeriodSink)
        cpuPeriodSink(m_name, m_block, seconds);
}

} // namespace vornBase
