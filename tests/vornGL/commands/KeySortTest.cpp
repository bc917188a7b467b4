#include "commands/KeySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vornTest {
namespace {

using Entries = std::vector<std::pair<float, int>>;

// The entries numbered in their given order, sorted by value with the order kept among equals.
Entries sortedByValue(const std::vector<float>& keys)
{
    Entries entries;
    for (size_t i = 0; i < keys.size(); ++i)
        entries.emplace_back(keys[i], int(i));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

TEST(KeySort, OrdersAsTheValuesDoAndKeepsEqualKeysInTheirOrder)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    const std::vector<std::vector<float>> cases = {
        {},
        {3.5f},
        {2e-7f, 1e-7f},
        // Signs, magnitudes, infinities and a denormal, in no order.
        {1.0f, -1.0f, kInfinity, 0.5f, -kInfinity, -2.0f, kTiny, -kTiny, 3e30f, -3e30f, 1e-30f},
        // Keys that differ in only the lowest bits, or only the highest: one digit is shared.
        {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 1.0f},
        {4.0f, -4.0f, 4.0f, 8.0f, -4.0f},
        // Equal keys, as every instance has before its first write.
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const std::vector<float>& keys : cases) {
        Entries entries;
        for (size_t i = 0; i < keys.size(); ++i)
            entries.emplace_back(keys[i], int(i));
        vornGfx::sortByKey(entries);
        EXPECT_EQ(entries, sortedByValue(keys)) << "with " << keys.size() << " keys";
    }
}

TEST(KeySort, PutsNegativeZeroBeforeZero)
{
    Entries entries = {{0.0f, 0}, {-0.0f, 1}, {-1e-9f, 2}, {1e-9f, 3}};
    vornGfx::sortByKey(entries);
    const std::vector<int> order = {entries[0].second, entries[1].second, entries[2].second,
                                    entries[3].second};
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 3}));
}

TEST(KeySort, SortsAFrameOfMeasuredTimes)
{
    // Write times of some microseconds, with repeats, as the timer gives them.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ticks(0, 5000);
    std::vector<float> keys(20'000);
    for (float& key : keys)
        key = float(ticks(random)) * 1e-9f;
    Entries entries;
    for (size_t i = 0; i < keys.size(); ++i)
        entries.emplace_back(keys[i], int(i));
    vornGfx::sortByKey(entries);
    EXPECT_EQ(entries, sortedByValue(keys));
}

} // namespace
} // namespace vornTest
