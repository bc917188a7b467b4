#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vornGfx {

// The bits of a float that is not NaN, as an unsigned number that orders as the floats do:
// negative values have every bit turned, so that the larger magnitude comes first, and the others
// have the sign bit set, so that they follow.
inline uint32_t getOrderedBits(float key)
{
    const uint32_t bits = std::bit_cast<uint32_t>(key);
    return (bits & 0x8000'0000u) ? ~bits : bits | 0x8000'0000u;
}

// Sorts the entries by their key, smallest first; entries of equal keys keep their order, and -0
// comes before +0. The keys must not be NaN. A radix sort of three passes: the bone list is sorted
// each frame over every instance that moves, and a comparison sort costs about as much as the
// writing whose balance the order serves.
template <class T>
void sortByKey(std::vector<std::pair<float, T>>& entries)
{
    constexpr int kDigitBits = 11;
    constexpr int kPasses = 3; // 3 x 11 bits cover the 32 of a key.
    constexpr uint32_t kDigitMask = (1u << kDigitBits) - 1;
    if (entries.size() < 2)
        return;
    const auto digit = [](const std::pair<float, T>& entry, int pass) {
        return (getOrderedBits(entry.first) >> (pass * kDigitBits)) & kDigitMask;
    };

    std::vector<size_t> starts(size_t(kPasses) << kDigitBits);
    for (const auto& entry : entries)
        for (int pass = 0; pass < kPasses; ++pass)
            ++starts[(size_t(pass) << kDigitBits) + digit(entry, pass)];

    std::vector<std::pair<float, T>> sorted(entries.size());
    for (int pass = 0; pass < kPasses; ++pass) {
        size_t* start = &starts[size_t(pass) << kDigitBits];
        // A digit that every key shares leaves the order as it is.
        if (start[digit(entries.front(), pass)] == entries.size())
            continue;
        size_t sum = 0;
        for (uint32_t value = 0; value <= kDigitMask; ++value)
            sum += std::exchange(start[value], sum);
        for (const auto& entry : entries)
            sorted[start[digit(entry, pass)]++] = entry;
        entries.swap(sorted);
    }
}

} // namespace vornGfx
