/*
 * Formats printf-style messages and hands them to one replaceable sink. The public functions
 * differ only in the channel they pass to write(), which formats without the lock and then calls
 * the sink under sinkMutex. A sink must therefore neither log nor call setLogSink(), as the mutex
 * is not recursive.
 */
#include "Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace vornBase {
namespace {

void writeToStandardError(LogChannel channel, std::string_view text)
{
    if (channel != LogChannel::DebugConsole)
        std::fprintf(stderr, "%.*s%s", int(text.size()), text.data(),
                     text.ends_with('\n') ? "" : "\n");
}

std::mutex sinkMutex;
LogSink currentSink = writeToStandardError;

void write(LogChannel channel, const char* format, va_list arguments)
{
    // Measuring uses up the argument list, so the second pass needs its own copy.
    va_list again;
    va_copy(again, arguments);
    // A formatting error returns a negative length, which becomes an empty text.
    std::string text(std::max(std::vsnprintf(nullptr, 0, format, arguments), 0), '\0');
    // The extra byte is the string's own terminator: "abc" has size 3 and needs room for 4.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    const std::lock_guard lock(sinkMutex);
    if (currentSink)
        currentSink(channel, text);
}

} // namespace

LogSink setLogSink(LogSink sink)
{
    const std::lock_guard lock(sinkMutex);
    // Taking the lock waits for a running call, so the old sink is idle once it is returned.
    return std::exchange(currentSink, std::move(sink));
}

} // namespace vornBase

// Only the variadic function itself can reach its arguments.
#define WRITE_ARGUMENTS_TO(channel)                                                                \
    va_list arguments;                                                                             \
    va_start(arguments, format);                                                                   \
    vornBase::write(vornBase::LogChannel::channel, format, arguments);                             \
    va_end(arguments)

void PRINTMSGF(const char* format, ...)
{
    WRITE_ARGUMENTS_TO(Message);
}

void PRINTERRORF(const char* format, ...)
{
    WRITE_ARGUMENTS_TO(Assertion);
}

void VSOUTPUTPRINTF(const char* format, ...)
{
    WRITE_ARGUMENTS_TO(DebugConsole);
}

void vornBase::LogPost::outputf(int, const char* format, ...)
{
    WRITE_ARGUMENTS_TO(Post);
}
