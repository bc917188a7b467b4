#pragma once

#include "support/MemoryFS.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An input of the effect fuzzer holds the effect file and the files that it names, so that
// mutations reach the textures, models and materials as well: the effect's bytes, then for each
// further file the separator, the file's name relative to the effect's folder, a newline and the
// file's bytes.
namespace vornFuzz {

inline constexpr std::string_view kFileSeparator = "\n#vorn-file ";

struct EffectInput {
    vornTest::Bytes effect;
    std::vector<std::pair<std::string, vornTest::Bytes>> files;
};

inline vornTest::Bytes joinEffectInput(const EffectInput& input)
{
    vornTest::Bytes bytes = input.effect;
    for (const auto& [name, file] : input.files) {
        bytes.insert(bytes.end(), kFileSeparator.begin(), kFileSeparator.end());
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back('\n');
        bytes.insert(bytes.end(), file.begin(), file.end());
    }
    return bytes;
}

// A part without a newline after the separator names a file of no bytes.
inline EffectInput splitEffectInput(const uint8_t* data, size_t size)
{
    const uint8_t* const end = data + size;
    const auto next = [end](const uint8_t* from) {
        return std::search(from, end, kFileSeparator.begin(), kFileSeparator.end());
    };
    const uint8_t* cut = next(data);
    EffectInput input{vornTest::Bytes(data, cut), {}};
    while (cut != end) {
        const uint8_t* const nameAt = cut + kFileSeparator.size();
        cut = next(nameAt);
        const uint8_t* const nameEnd = std::find(nameAt, cut, '\n');
        const uint8_t* const bytesAt = nameEnd == cut ? cut : nameEnd + 1;
        input.files.emplace_back(std::string(nameAt, nameEnd), vornTest::Bytes(bytesAt, cut));
    }
    return input;
}

} // namespace vornFuzz
