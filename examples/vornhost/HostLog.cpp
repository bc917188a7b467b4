/*
 * Directs log lines to stderr through one replaceable sink. startLog installs the sink that
 * filters and prints; a HeldLog puts a collecting sink in its place, and on destruction restores
 * the earlier one and replays the lines through it, so the filter still applies to them.
 */
#include "HostLog.h"

#include <cstdio>
#include <string_view>

namespace vornhost {
namespace {

using vornBase::LogChannel;

constexpr std::string_view kInformational[] = {
    "OpenGL Renderer : ",
    "OpenGL Version : ",
    "all required gl functions are found.",
    "VORN Renderer set to OGL33 Compatibility Mode.",
    "LOAD PARTICLE ",
};

bool isInformational(LogChannel channel, std::string_view text)
{
    if (channel != LogChannel::Message)
        return false;
    // These are prefixes, because variable text can follow them.
    for (const std::string_view start : kInformational)
        if (text.starts_with(start))
            return true;
    return false;
}

} // namespace

void startLog(bool verbose)
{
    vornBase::setLogSink([verbose](LogChannel channel, std::string_view text) {
        if (channel == LogChannel::DebugConsole || (!verbose && isInformational(channel, text)))
            return;
        std::fprintf(stderr, "%.*s%s", int(text.size()), text.data(),
                     text.ends_with('\n') ? "" : "\n");
    });
}

// The sink captures this object's address, so the object must stay where it is while installed,
// and nested ones must end in reverse order.
HeldLog::HeldLog()
    : m_previous(vornBase::setLogSink([this](LogChannel channel, std::string_view text) {
          m_lines.emplace_back(channel, text);
      }))
{}

HeldLog::~HeldLog()
{
    // Restoring comes first, so that anything logged during the replay does not grow the list
    // being walked.
    vornBase::setLogSink(m_previous);
    if (m_previous)
        for (const auto& [channel, text] : m_lines)
            m_previous(channel, text);
}

} // namespace vornhost
