/*
 * Surrounds each test with a log sink, a store of graphics error reports and a count of live
 * blocks, and turns whatever is left over at the end into test failures. The take functions empty
 * what they return, so a test that expects a report takes it, and the destructor finds only the
 * unexpected ones. Helpers for temporary folders and for spotting deadlocks stand beside it.
 */
#include "HostTest.h"

#include <vornCore/GfxObject.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <random>
#include <thread>

// GoogleTest finds this through the argument's namespace, so it must stay in vornGfx for failed
// expectations to print readable errors.
void vornGfx::PrintTo(const GfxError& error, std::ostream* out)
{
    *out << error.message << " at " << error.file << ':' << error.line << ", code " << error.code;
}

void vornGfx::PrintTo(const GfxFileError& error, std::ostream* out)
{
    *out << "file error " << error.code << " for " << error.name;
}

namespace vornTest {

using vornBase::LogChannel;

HostTest::HostTest() : m_liveBlocksAtStart(vornBase::getLiveBlockCount())
{
    m_previousSink = vornBase::setLogSink([this](LogChannel channel, std::string_view text) {
        const std::lock_guard lock(m_logMutex);
        m_log[channel].emplace_back(text);
    });
}

HostTest::~HostTest()
{
    // Lets go of objects that await deletion first, so that they do not count as leaks below.
    vornGfx::GfxObject::sync();
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
    EXPECT_THAT(takeFileErrors(), testing::IsEmpty());
    EXPECT_THAT(takeLog(LogChannel::Assertion), testing::IsEmpty());
    EXPECT_EQ(vornBase::getLiveBlockCount(), m_liveBlocksAtStart) << "vornAlloc blocks were leaked";

    // The sink captures this object, so it must be replaced before the members are destroyed.
    vornBase::setLogSink(m_previousSink);
    if (HasFailure())
        for (const std::string& line : takeLog())
            std::cout << "log: " << line << '\n';
}

std::vector<std::string> HostTest::takeLog(LogChannel channel)
{
    const std::lock_guard lock(m_logMutex);
    return std::exchange(m_log[channel], {});
}

std::vector<vornGfx::GfxError> HostTest::takeErrors()
{
    collectReports();
    return std::exchange(m_reports.errors, {});
}

std::vector<vornGfx::GfxFileError> HostTest::takeFileErrors()
{
    collectReports();
    return std::exchange(m_reports.fileErrors, {});
}

void HostTest::collectReports()
{
    // Both kinds arrive together, so each is stored: takeErrors() would otherwise lose a file
    // error that is pending beside the error it returns.
    const auto [errors, fileErrors] = vornGfx::takeGfxErrorState();
    m_reports.errors.insert(m_reports.errors.end(), errors.begin(), errors.end());
    m_reports.fileErrors.insert(m_reports.fileErrors.end(), fileErrors.begin(), fileErrors.end());
}

// It lies in the working directory, whose own path may not be expressible in a narrow string.
TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    // A name already in use gives false and another try; other failures throw, so they cannot loop
    // forever.
    do
        m_path = "temporary-" + std::to_string(random());
    while (!std::filesystem::create_directory(m_path));
}

bool endsOnAnotherThread(std::function<void()> work)
{
    // The thread may outlive this call after a timeout, so it shares ownership of the promise.
    // Whatever `work` refers to must live as long.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code, a folder that cannot be removed is left behind instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace vornTest
