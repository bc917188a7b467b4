/*
 * Times blocks of GPU work with elapsed-time queries, kept in rows that are reused in turn.
 * beginBlock() starts a query in the current row; collect() reads the row of two collects earlier,
 * which gives the GPU time to finish, and then moves on to the next row. report() passes on the
 * periods that the last collect() laid out.
 */
#include "GpuPerformanceQueryOGL.h"

#include <vornCore/Log.h>

namespace vornGfx {
namespace {

// The site name of its reports, spelt as logs have always matched it.
constexpr char kSiteFile[] = "GpuPerformanceQuertyOGL";
// Bounds the wait, so that a result that never comes cannot hang the caller.
constexpr int kMostPolls = 10000;

} // namespace

void GpuPerformanceQueryOGL::createQueries()
{
    if (m_created)
        return;
    for (auto& row : m_entries) {
        for (Entry& entry : row) {
            VORN_GL_AT(15, glGenQueries(1, &entry.name));
            entry.issued = false;
        }
    }
    m_created = true;
}

void GpuPerformanceQueryOGL::deleteQueries()
{
    for (auto& row : m_entries)
        for (Entry& entry : row)
            VORN_GL_AT(26, glDeleteQueries(1, &entry.name));
}

bool GpuPerformanceQueryOGL::beginBlock(Meter::GpuBlock block)
{
    if (block < 0 || block >= Meter::kGpuBlockCount) {
        reportGlError(GL_INVALID_VALUE);
        return false;
    }
    Entry& entry = m_entries[m_queryFrameIndex % kRowCount][block];
    // The earlier result has not been taken yet, and starting the query again would discard it.
    if (entry.issued)
        return false;
    VORN_GL(glBeginQuery(GL_TIME_ELAPSED, entry.name));
    entry.issued = true;
    return true;
}

// A result that does not come stays issued, for the next collect of its row.
std::optional<double> GpuPerformanceQueryOGL::takeSeconds(Entry& entry)
{
    if (!entry.issued)
        return std::nullopt;

    GLuint available = GL_FALSE;
    for (int poll = 0; poll < kMostPolls && available != GL_TRUE; ++poll)
        VORN_GL_AT(52, glGetQueryObjectuiv(entry.name, GL_QUERY_RESULT_AVAILABLE, &available));
    if (available != GL_TRUE) {
        PRINTMSGF("query not available.");
        return std::nullopt;
    }

    GLuint64 nanoseconds = 0;
    VORN_GL_AT(60, glGetQueryObjectui64v(entry.name, GL_QUERY_RESULT, &nanoseconds));
    // Frees the entry for beginBlock().
    entry.issued = false;
    return double(nanoseconds) / 1e9;
}

float GpuPerformanceQueryOGL::collect(float start)
{
    createQueries();
    const vornBase::PerformanceAutoPeriod period("Query", 4);

    // The row that beginBlock() used when the index was two lower.
    auto& row = m_entries[(m_queryFrameIndex - 2) % kRowCount];
    float time = start;
    // Blocks are laid end to end. From a start of 1.0, results of 0.002, none and 0.003 give 1.0
    // to 1.002, an empty period at 1.002, and 1.002 to 1.005.
    for (Meter::GpuBlock block = 0; block < Meter::kGpuBlockCount; ++block) {
        m_startTimes[block] = time;
        if (const auto seconds = takeSeconds(row[block])) {
            time = float(time + *seconds);
            if (block == 0)
                m_firstBlockTime = float(*seconds);
            if (block == 2)
                m_thirdBlockTime = float(*seconds);
        }
        m_endTimes[block] = time;
    }
    m_totalTime = time - start;
    ++m_queryFrameIndex;
    return time;
}

void GpuPerformanceQueryOGL::report()
{
    // A block without a result is still passed on, with equal start and end.
    for (Meter::GpuBlock block = 0; block < Meter::kGpuBlockCount; ++block)
        Meter::addGpuPeriod(block, m_startTimes[block], m_endTimes[block]);
}

} // namespace vornGfx
