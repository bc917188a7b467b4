#pragma once

#include <vornCore/ErrorState.h>
#include <vornCore/Log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace vornGfx {
void PrintTo(const GfxError& error, std::ostream* out);
void PrintTo(const GfxFileError& error, std::ostream* out);
} // namespace vornGfx

namespace vornTest {

// The base of every fixture. It keeps the log for the test to read, and fails a test that leaves a
// report untaken or a vornAlloc block unfreed. The check comes after the members of derived
// fixtures are gone.
class HostTest : public testing::Test {
protected:
    HostTest();
    ~HostTest() override;

    // Each returns what has come since it was last called.
    std::vector<std::string> takeLog(vornBase::LogChannel channel = vornBase::LogChannel::Message);
    std::vector<vornGfx::GfxError> takeErrors();
    std::vector<vornGfx::GfxFileError> takeFileErrors();

private:
    void collectReports();

    size_t m_liveBlocksAtStart;
    vornGfx::GfxErrorState m_reports;
    std::mutex m_logMutex;
    std::map<vornBase::LogChannel, std::vector<std::string>> m_log;
    vornBase::LogSink m_previousSink;
};

// Whether `work` ends within half a minute on a thread of its own, as it does unless it waits for a
// lock that something left held. A thread that does not end is left behind.
bool endsOnAnotherThread(std::function<void()> work);

// A new, empty folder that is removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    // The path of an entry in the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace vornTest
