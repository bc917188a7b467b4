#pragma once

#include <vornCore/ErrorState.h>
#include <vornCore/Log.h>

#include <cstdlib>

namespace vornFuzz {

// Drops the log, whose lines would only slow the runs down, and the reports of each input.
inline void quietLog()
{
    vornBase::setLogSink([](vornBase::LogChannel, std::string_view) {});
}

inline void dropReports()
{
    vornGfx::takeGfxErrorState();
}

// A finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void fail()
{
    std::abort();
}

} // namespace vornFuzz
