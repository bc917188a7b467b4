#include "ErrorState.h"

#include "HostCalls.h"

#include <mutex>
#include <utility>

namespace vornGfx {
namespace {

// A fault that repeats every frame must not fill the memory, and its first reports tell the most.
constexpr size_t kReportsKept = 1024;

std::mutex stateMutex;
GfxErrorState state;

} // namespace

void setGfxErrorState(const char* message, const char* file, int line, int code)
{
    vornBase::recordHostCall(vornBase::HostCall::Kind::ErrorState, nullptr, message);
    const std::lock_guard lock(stateMutex);
    if (state.errors.size() < kReportsKept)
        state.errors.push_back({message, file, line, code});
}

void setGfxFileError(int code, const char* name)
{
    vornBase::recordHostCall(vornBase::HostCall::Kind::FileError, nullptr, name);
    const std::lock_guard lock(stateMutex);
    if (state.fileErrors.size() < kReportsKept)
        state.fileErrors.push_back({code, name ? name : ""});
}

GfxErrorState takeGfxErrorState()
{
    const std::lock_guard lock(stateMutex);
    return std::exchange(state, {});
}

} // namespace vornGfx
