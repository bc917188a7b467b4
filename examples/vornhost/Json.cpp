/*
 * Wraps RapidJSON so that values from model files can be written as JSON, and documents read
 * without a check at each step. JsonWriter repairs strings through toValidUtf8 and replaces
 * numbers that JSON cannot express, while findMember turns a missing member or a wrong kind of
 * parent into null.
 */
#include "Json.h"

#include <cmath>

namespace vornhost {

std::string toValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    // The cast matters because char may be signed, and the shifts below need values from 0 to 255.
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = byte(i);
        // The length of the sequence and the smallest code point that may take it.
        const size_t length = lead < 0x80       ? 1
                              : lead >> 5 == 6  ? 2
                              : lead >> 4 == 14 ? 3
                              : lead >> 3 == 30 ? 4
                                                : 0;
        // The mask strips the length bits from the lead byte, and each following byte adds six
        // bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        bool isValid = length != 0 && i + length <= text.size();
        for (size_t k = 1; isValid && k < length; ++k) {
            isValid = byte(i + k) >> 6 == 2;
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        // Refuses a code point written in more bytes than it needs, such as C0 80 for 0, and
        // surrogates, which UTF-8 does not permit.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        isValid = isValid && point >= kSmallest[length] && point <= 0x10FFFF &&
                  (point < 0xD800 || point > 0xDFFF);
        if (isValid) {
            valid.append(text.substr(i, length));
            i += length;
        } else {
            valid += "\xEF\xBF\xBD"; // U+FFFD, the replacement character
            // Only one byte is skipped, so a valid character right after a broken lead byte
            // survives.
            ++i;
        }
    }
    return valid;
}

void JsonWriter::text(std::string_view value)
{
    const std::string valid = toValidUtf8(value);
    m_writer.String(valid.data(), rapidjson::SizeType(valid.size()));
}

void JsonWriter::number(double value)
{
    // JSON has no NaN or infinity; null keeps the key paired with a value.
    if (std::isfinite(value))
        m_writer.Double(value);
    else
        m_writer.Null();
}

const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    // The pointer leads into the object itself, so it is valid only while the document lives and
    // is not changed.
    return found == object.MemberEnd() ? nullptr : &found->value;
}

bool parseJson(rapidjson::Document& document, std::string_view text)
{
    // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
    // call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    return !document.HasParseError();
}

} // namespace vornhost
