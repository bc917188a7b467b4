#include "RecordingStream.h"
#include "VRMStream.h"

#include "support/HostTest.h"
#include "support/MemoryFS.h"

#include <numeric>

namespace vornTest {
namespace {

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

TEST_F(Stream, AReadOfNothingNeedsNoDestination)
{
    VRMStream& stream = open(100);
    stream.read(nullptr, 0);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(stream.gcount(), 0);
    EXPECT_TRUE(m_reads.empty());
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

// A bulk read that starts inside the read-ahead and spans several of its lengths takes what was
// read ahead, then whole lengths from the host stream, then the rest through a refill that the
// next read goes on from; the host sees reads of the read-ahead's length one after another.
TEST_F(Stream, LongBulkReadKeepsTheHostReadsAndTheBytesInOrder)
{
    VRMStream& stream = open(30000);
    char first[10];
    stream.read(first, 10);
    std::vector<char> bytes(25000);
    stream.read(bytes.data(), 25000);
    EXPECT_EQ(stream.gcount(), 25000);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], char((i + 10) % 256)) << "at " << i;
    EXPECT_EQ(stream.tellg(), 25010);
    const std::vector<std::pair<int64_t, size_t>> expected = {
        {0, 8192}, {8192, 8192}, {16384, 8192}, {24576, 8192}};
    EXPECT_EQ(m_reads, expected);
    stream.read(first, 10);
    EXPECT_EQ(first[0], char(25010 % 256));
    EXPECT_EQ(m_reads.back().first, 25010) << "asking for the position dropped the read-ahead";
}

// A file cut short of what its container promises: a bulk read past the end takes what there is
// and stops there.
TEST_F(Stream, BulkReadPastTheEndGivesWhatThereIs)
{
    VRMStream& stream = open(10000);
    std::vector<char> bytes(30000);
    stream.read(bytes.data(), 30000);
    EXPECT_EQ(stream.gcount(), 10000);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(bytes[9999], char(9999 % 256));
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
