#pragma once

#include <vornCore/Memory.h>
#include <vornCore/Thread.h>

namespace vornGfx {

// Measures the blocks of a frame that BeginGpuTimeCommand and EndGpuTimeCommand enclose. Times are
// in seconds.
class VORN_CORE_API GpuPerformanceQuery : public vornBase::HostAllocated {
public:
    virtual ~GpuPerformanceQuery();

    // These three are for the thread that renders. collect() lays the blocks of an earlier frame
    // end to end from `start`, and returns where they end.
    virtual void createQueries() = 0;
    virtual void deleteQueries() = 0;
    virtual float collect(float start) = 0;

    // Hands the collected blocks to the performance meter.
    virtual void report() = 0;
    virtual float getFirstBlockTime() const = 0;
    virtual float getThirdBlockTime() const = 0;
    virtual float getTotalTime() const = 0;
};

// The GPU time of one game view. Nothing is measured until enable().
class VORN_CORE_API GpuTime {
public:
    GpuTime();
    ~GpuTime();

    // Before the view's first frame. Returns the query for its commands; null without memory.
    GpuPerformanceQuery* enable();

    // The frame calls the first on the thread that renders, the second on the main thread.
    float calcGpuTime(float start);
    void setGpuTimeToPerformanceMeter();

    // OpenGL queries must be deleted on the thread that made them. The render thread deletes here
    // those of the views that are gone; after its last call, they go with its context.
    static void deleteRetiredQueries(bool isLastCall);

private:
    std::unique_ptr<GpuPerformanceQuery> m_query;
    vornBase::ThreadId m_collectingThread = 0;
};

} // namespace vornGfx
