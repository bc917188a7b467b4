#include "VRMStream.h"

#include "support/HostTest.h"
#include "support/MemoryFS.h"

#include <numeric>

namespace vornTest {
namespace {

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

class Stream : public HostTest {
protected:
    VRMStream& open(size_t size)
    {
        Bytes bytes(size);
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        m_stream = std::make_unique<VRMStream>(new RecordingStream(bytes, m_reads));
        return *m_stream;
    }

    std::vector<std::pair<int64_t, size_t>> m_reads;
    std::unique_ptr<VRMStream> m_stream;
};

TEST_F(Stream, EmptyFileEndsAtOnce)
{
    VRMStream& stream = open(0);
    EXPECT_EQ(stream.seekg(0, std::ios::end).tellg(), 0);
    EXPECT_EQ(stream.seekg(0).get(), std::char_traits<char>::eof());
}

TEST_F(Stream, OneBulkReadOfAWholeReadAhead)
{
    VRMStream& stream = open(8192);
    std::vector<char> bytes(8192);
    stream.read(bytes.data(), 8192);
    EXPECT_EQ(stream.gcount(), 8192);
    EXPECT_EQ(bytes[8191], char(8191 % 256));
    EXPECT_EQ(stream.tellg(), 8192);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_EQ(m_reads.front(), std::pair(int64_t{0}, size_t{8192}));
}

TEST_F(Stream, SeeksAndReadsFromAnyPosition)
{
    VRMStream& stream = open(300);
    EXPECT_EQ(stream.seekg(0, std::ios::end).tellg(), 300);
    char bytes[10];
    stream.seekg(100).read(bytes, 10);
    EXPECT_EQ(bytes[0], char(100));
    EXPECT_EQ(bytes[9], char(109));
    EXPECT_EQ(stream.tellg(), 110);
}

// A seek that the host stream refuses leaves the position at -1 and the stream failed, so that
// the glTF reader never reads from where the last good read had stopped.
TEST_F(Stream, FailedSeekGivesMinusOneAndTheFailFlag)
{
    VRMStream& stream = open(300);
    char bytes[10];
    stream.read(bytes, 10);
    stream.seekg(301);
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(stream.rdbuf()->pubseekoff(0, std::ios::cur), -1);
    EXPECT_EQ(stream.rdbuf()->pubseekoff(-1, std::ios::end), 299) << "a good seek recovers";
    EXPECT_EQ(stream.rdbuf()->pubseekoff(400, std::ios::beg), -1);
}

// Asking for the position drops the read-ahead, so that the host stream goes on where the bulk
// reads stopped.
TEST_F(Stream, PositionFollowsBulkReadsNotTheReadAhead)
{
    VRMStream& stream = open(1000);
    char bytes[10];
    for (int i = 0; i < 3; ++i)
        stream.read(bytes, 10);
    EXPECT_EQ(m_reads.size(), 1u) << "one refill serves all three";
    EXPECT_EQ(stream.tellg(), 30);
    stream.read(bytes, 10);
    EXPECT_EQ(bytes[0], char(30));
    EXPECT_EQ(m_reads.back().first, 30);
}

TEST_F(Stream, ReaderThrowsForAFileItCannotOpen)
{
    MemoryFS fs;
    fs.add("models/a.vrm", {1});
    const VRM::StreamReader reader(&fs, "models/");
    EXPECT_EQ(reader.GetInputStream("a.vrm")->get(), 1);
    try {
        reader.GetInputStream("b.vrm");
        FAIL() << "opened a missing file";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to create a valid input stream");
    }
}

} // namespace
} // namespace vornTest
