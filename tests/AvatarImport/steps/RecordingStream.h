#pragma once

#include "support/MemoryFS.h"

#include <vornCore/Stream.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vornTest {

// A host stream that records where each of its reads starts and how much it asks for.
class RecordingStream : public vornIO::MemoryStream {
public:
    RecordingStream(Bytes bytes, std::vector<std::pair<int64_t, size_t>>& reads)
        : MemoryStream(std::move(bytes)), m_reads(reads)
    {}

    size_t read(void* destination, size_t elementSize, size_t count) override
    {
        m_reads.emplace_back(tell(), elementSize * count);
        return MemoryStream::read(destination, elementSize, count);
    }

private:
    std::vector<std::pair<int64_t, size_t>>& m_reads;
};

} // namespace vornTest
