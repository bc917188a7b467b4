#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vornGfx {

// Gives each distinct value a handle for the rest of the process; the default value has handle 0.
// Entries never move or change, so one thread may read without a lock while another adds.
template <class Value>
class HandleTable {
public:
    // -1 when the table is full.
    int32_t add(const Value& value)
    {
        const std::lock_guard lock(m_mutex);
        const auto end = m_values.begin() + m_size;
        const auto found = std::find(m_values.begin(), end, value);
        if (found == m_values.end())
            return -1;
        if (found == end) {
            *found = value;
            ++m_size;
        }
        return int32_t(found - m_values.begin());
    }

    const Value* find(int32_t handle) const
    {
        return handle >= 0 && handle < m_size ? &m_values[handle] : nullptr;
    }

private:
    std::mutex m_mutex;
    std::array<Value, 1024> m_values = {};
    std::atomic<int32_t> m_size = 1;
};

} // namespace vornGfx
