#pragma once

#include <vornCore/Log.h>

#include <string>
#include <utility>
#include <vector>

namespace vornhost {

// Shows the log of the plug-ins as a user wants it: warnings and errors always, the backend's
// lines that only tell how it started (its renderer, its entry points, each effect that it loads)
// only when `verbose` is set.
void startLog(bool verbose);

// Holds back the lines logged while it lives, and writes them when it goes, after what the host
// has written in between.
class HeldLog {
public:
    HeldLog();
    ~HeldLog();
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

private:
    vornBase::LogSink m_previous;
    std::vector<std::pair<vornBase::LogChannel, std::string>> m_lines;
};

} // namespace vornhost
