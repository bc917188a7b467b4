#include "Json.h"

#include "AvatarImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace VRM {
namespace {

// Real texts nest a handful of levels. Up to this depth a text is parsed with recursion, which is
// faster, and the recursion stays far from the end of the stack.
constexpr int kMaxRecursion = 32;

// A copy of the text with a zero after it, which the document's own pool holds: the values parsed
// in place point into the copy, which lives exactly as long as they do.
char* poolCopy(rapidjson::Document& document, std::string_view text)
{
    auto* copy = static_cast<char*>(document.GetAllocator().Malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace

bool ParseJson(rapidjson::Document& document, std::string_view text)
{
    // The parser of a text in memory skips each byte of a byte order mark at the start in turn.
    for (const uint8_t byte : {0xEF, 0xBB, 0xBF})
        if (!text.empty() && uint8_t(text.front()) == byte)
            text.remove_prefix(1);
    // A zero byte ends the text as its length would, for the parser takes either for the end. A
    // text that nests no deeper than the bound is parsed with recursion, into a document that then
    // takes the caller's place with its pool; one that does not parse so, for its depth or for any
    // other fault, is parsed again with the nesting on the heap, which gives the verdict for it.
    Microsoft::glTF::BoundedDocument<kMaxRecursion> shallow;
    bool parsed = false;
    // The document hands its generator itself as a plain document, whose handler has no bound:
    // the reader is given the bounded one instead.
    auto parse = [&](rapidjson::Document&) {
        rapidjson::InsituStringStream stream(poolCopy(shallow, text));
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseInsituFlag>(stream, shallow).IsError();
        return parsed;
    };
    shallow.Populate(parse);
    if (parsed) {
        document.Swap(shallow);
        return true;
    }
    document.ParseInsitu(poolCopy(document, text));
    return !document.HasParseError();
}

const JsonValue* FindJsonMember(const JsonValue& value, std::string_view key)
{
    const auto member =
        value.FindMember(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size())));
    return member == value.MemberEnd() ? nullptr : &member->value;
}

float ToFloat(double number)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Rounding to nearest reaches infinity half a step (2^103) beyond the largest float.
    constexpr double kOverflow = kLargest + 0x1p103;
    const float sign = number < 0 ? -1.0f : 1.0f;
    const double size = std::abs(number);
    if (size >= kOverflow)
        return sign * std::numeric_limits<float>::infinity();
    if (size > kLargest)
        return sign * std::numeric_limits<float>::max();
    return float(number);
}

int32_t TruncateToInt(float number)
{
    if (std::isnan(number))
        return 0;
    if (number >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (number <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(number);
}

bool HasJsonArray(const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(value, key);
    return member && member->IsArray();
}

const JsonValue& GetJsonArray(const JsonValue& value, const char* key)
{
    if (!HasJsonArray(value, key))
        FailCheck("HasJsonArray(value, id)", {kImportSite, 1891});
    return *FindJsonMember(value, key);
}

bool GetJsonBool(const JsonValue& value, const char* key, bool defaultValue)
{
    const JsonValue* member = FindJsonMember(value, key);
    return member && member->IsBool() ? member->GetBool() : defaultValue;
}

float GetJsonFloat(const JsonValue& value, const char* key, float defaultValue)
{
    TryGetJsonFloat(defaultValue, value, key);
    return defaultValue;
}

bool TryGetJsonFloat(float& destination, const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(value, key);
    if (!member || !member->IsNumber())
        return false;
    destination = ToFloat(member->GetDouble());
    return true;
}

std::vector<float> GetJsonAllFloats(const JsonValue& value, const char* key)
{
    std::vector<float> floats;
    const JsonValue* member = FindJsonMember(value, key);
    if (!member || !member->IsArray())
        return floats;
    floats.reserve(member->Size());
    for (const JsonValue& element : member->GetArray())
        floats.push_back(ToFloat(element.GetDouble()));
    return floats;
}

std::vector<float> GetJsonFloatArray(const JsonValue& value, const char* key, int32_t count)
{
    if (count == -1)
        return GetJsonAllFloats(value, key);
    if (count < -1)
        throw std::length_error("cannot create std::vector larger than max_size()");
    std::vector<float> floats(size_t(count), 0.0f);
    const JsonValue* member = FindJsonMember(value, key);
    if (!member || !member->IsArray())
        return floats;
    const size_t given = std::min(size_t(member->Size()), floats.size());
    for (size_t i = 0; i < given; ++i)
        floats[i] = ToFloat((*member)[rapidjson::SizeType(i)].GetDouble());
    return floats;
}

int32_t GetJsonIntValue(const JsonValue& value)
{
    if (value.IsInt64())
        return int32_t(uint32_t(uint64_t(value.GetInt64())));
    if (value.IsUint64())
        return int32_t(uint32_t(value.GetUint64()));
    return 0;
}

int32_t GetJsonInt(const JsonValue& value, const char* key, int32_t defaultValue)
{
    TryGetJsonInt(defaultValue, value, key);
    return defaultValue;
}

bool TryGetJsonInt(int32_t& destination, const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(value, key);
    if (!member)
        return false;
    destination = GetJsonIntValue(*member);
    return true;
}

std::vector<int32_t> GetJsonIntArray(const JsonValue& value, const char* key)
{
    std::vector<int32_t> integers;
    const JsonValue* member = FindJsonMember(value, key);
    if (!member || !member->IsArray())
        return integers;
    integers.reserve(member->Size());
    for (const JsonValue& element : member->GetArray())
        integers.push_back(GetJsonIntValue(element));
    return integers;
}

std::string GetJsonString(const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(value, key);
    return member && member->IsString() ? std::string(member->GetString()) : std::string();
}

vornMath::Vector3 GetJsonVector3(const JsonValue& value, const char* key)
{
    const JsonValue* member = FindJsonMember(value, key);
    if (!member)
        return {};
    return {GetJsonFloat(*member, "x", 0), GetJsonFloat(*member, "y", 0),
            GetJsonFloat(*member, "z", 0)};
}

vornMath::Vector3 GetJsonVector3FromArray(const JsonValue& value, const char* key)
{
    const std::vector<float> xyz = GetJsonFloatArray(value, key, 3);
    return {xyz[0], xyz[1], xyz[2]};
}

vornMath::Vector4 FloatListToVector4(const std::vector<float>& list)
{
    float values[4] = {};
    std::copy_n(list.begin(), std::min<size_t>(list.size(), 4), values);
    return {values[0], values[1], values[2], values[3]};
}

} // namespace VRM
