#pragma once

#include <vornCore/Export.h>

#include <functional>
#include <string_view>

#ifdef __MINGW32__
#define VORN_PRINTF(formatIndex) __attribute__((format(gnu_printf, formatIndex, formatIndex + 1)))
#else
#define VORN_PRINTF(formatIndex) __attribute__((format(printf, formatIndex, formatIndex + 1)))
#endif

// One line of the message log.
VORN_CORE_API VORN_PRINTF(1) void PRINTMSGF(const char* format, ...);
// The text of a failed assertion.
VORN_CORE_API VORN_PRINTF(1) void PRINTERRORF(const char* format, ...);
// Text for the debug console, which adds no line breaks of its own.
VORN_CORE_API VORN_PRINTF(1) void VSOUTPUTPRINTF(const char* format, ...);

namespace vornBase {

// Lines for the log that users send in with a problem.
struct VORN_CORE_API LogPost {
    VORN_PRINTF(2) static void outputf(int level, const char* format, ...);
};

enum class LogChannel { Message, Assertion, DebugConsole, Post };

// Called on the logging thread, by one thread at a time.
using LogSink = std::function<void(LogChannel, std::string_view text)>;

// Replaces the sink and returns the one before. The first sink writes all but the debug console to
// standard error.
VORN_CORE_API LogSink setLogSink(LogSink sink);

} // namespace vornBase
