#include "HostCalls.h"

#include "Recording.h"

namespace vornBase {
namespace {

Recording<HostCall> recording;

} // namespace

void recordHostCall(HostCall::Kind kind, const void* block, const char* text)
{
    // Every allocation comes here: without a recorder, a call costs one relaxed load.
    if (recording.isOn())
        recording.add({kind, block, text ? text : ""});
}

HostCallRecorder::HostCallRecorder()
{
    recording.start();
}

HostCallRecorder::~HostCallRecorder()
{
    recording.stop();
}

std::vector<HostCall> HostCallRecorder::calls() const
{
    return recording.records();
}

} // namespace vornBase
