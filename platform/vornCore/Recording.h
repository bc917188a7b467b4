#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace vornBase {

// What a recorder of the host's calls keeps while it lives, from whichever thread, in the order it
// came. Constant-initialised, so that calls made during static initialisation find it ready.
template <class Record>
class Recording {
public:
    bool isOn() const { return m_on.load(std::memory_order_relaxed); }
    void add(Record record)
    {
        const std::lock_guard lock(m_mutex);
        m_records.push_back(std::move(record));
    }
    void start()
    {
        const std::lock_guard lock(m_mutex);
        m_records.clear();
        m_on = true;
    }
    void stop()
    {
        m_on = false;
        const std::lock_guard lock(m_mutex);
        m_records.clear();
    }
    std::vector<Record> records() const
    {
        const std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    std::atomic<bool> m_on;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};

} // namespace vornBase
