#pragma once

#include "context/GlErrors.h"

#include <vornCore/GpuTime.h>
#include <vornCore/Performance.h>

namespace vornGfx {

// Each frame writes one of four rows of queries, and a row is read two collects later, by when the
// GPU has usually finished with it.
class GpuPerformanceQueryOGL final : public GpuPerformanceQuery {
public:
    using Meter = vornBase::PerformanceMeter;

    void createQueries() override;
    void deleteQueries() override;
    float collect(float start) override;
    void report() override;

    float getFirstBlockTime() const override { return m_firstBlockTime; }
    float getThirdBlockTime() const override { return m_thirdBlockTime; }
    float getTotalTime() const override { return m_totalTime; }

    // Begins this frame's query of the block, unless its last result is still unread.
    bool beginBlock(Meter::GpuBlock block);

private:
    static constexpr uint32_t kRowCount = 4;

    struct Entry {
        GLuint name = 0;
        bool issued = false;
    };

    static std::optional<double> takeSeconds(Entry& entry);

    bool m_created = false;
    Entry m_entries[kRowCount][Meter::kGpuBlockCount];
    uint32_t m_queryFrameIndex = 0;
    float m_startTimes[Meter::kGpuBlockCount] = {};
    float m_endTimes[Meter::kGpuBlockCount] = {};
    float m_firstBlockTime = 0;
    float m_thirdBlockTime = 0;
    float m_totalTime = 0;
};

} // namespace vornGfx
