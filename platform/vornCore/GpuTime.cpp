/*
 * Measures GPU time through a query made on demand. A query dropped on another thread than the one
 * that collected from it is handed back through a shared list under a mutex, for that thread to
 * delete its GPU objects.
 */
#include "GpuTime.h"

#include "GfxDriver.h"

#include <mutex>

namespace vornGfx {
namespace {

using vornBase::Thread;

std::mutex retiredMutex;
std::vector<std::unique_ptr<GpuPerformanceQuery>> retiredQueries;
vornBase::ThreadId collectingThread; // The thread that will see the retired queries, or 0.

} // namespace

GpuPerformanceQuery::~GpuPerformanceQuery() = default;

GpuTime::GpuTime() = default;

GpuTime::~GpuTime()
{
    const std::lock_guard lock(retiredMutex);
    // A query that was never collected from has thread 0 and goes without deleteQueries, as does
    // one whose thread is no longer the registered collector.
    if (m_collectingThread == Thread::getCurrentThreadId())
        m_query->deleteQueries();
    else if (m_collectingThread != 0 && m_collectingThread == collectingThread)
        retiredQueries.push_back(std::move(m_query));
}

GpuPerformanceQuery* GpuTime::enable()
{
    if (!m_query)
        m_query.reset(GfxDriver::getInstance()->createGpuPerformanceQuery());
    return m_query.get();
}

float GpuTime::calcGpuTime(float start)
{
    deleteRetiredQueries(false);
    if (!m_query)
        return start;
    m_collectingThread = Thread::getCurrentThreadId();
    return m_query->collect(start);
}

void GpuTime::setGpuTimeToPerformanceMeter()
{
    if (m_query)
        m_query->report();
}

void GpuTime::deleteRetiredQueries(bool isLastCall)
{
    const std::lock_guard lock(retiredMutex);
    for (const auto& query : std::exchange(retiredQueries, {}))
        query->deleteQueries();
    // From now on this thread receives the retired queries; the 0 after the last call stops
    // further ones from being queued.
    collectingThread = isLastCall ? 0 : Thread::getCurrentThreadId();
}

} // namespace vornGfx
