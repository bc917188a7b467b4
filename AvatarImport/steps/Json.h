#pragma once

#include <gltf/Json.h>

#include <vornCore/Math.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VRM {

using JsonValue = rapidjson::Value;

// Parses a text of the file. Its recursion is bounded, however deep the text nests. False when the
// text is no single JSON value.
bool ParseJson(rapidjson::Document& document, std::string_view text);

// The getters take an object and a member name. Each has one fixed rule for a missing member and
// for a member of another type; a value that is not an object fails the check "IsObject()", and
// an element that must be a number but is not fails "IsNumber()".
bool HasJsonArray(const JsonValue& value, const char* key);
// The member, which must be an array.
const JsonValue& GetJsonArray(const JsonValue& value, const char* key);
bool GetJsonBool(const JsonValue& value, const char* key, bool defaultValue);
// The default for a member that is no number.
float GetJsonFloat(const JsonValue& value, const char* key, float defaultValue);
bool TryGetJsonFloat(float& destination, const JsonValue& value, const char* key);
// Every element of an array member, each of which must be a number; empty for anything else.
std::vector<float> GetJsonAllFloats(const JsonValue& value, const char* key);
// `count` values, 0 where the member has none; -1 for as many as it has.
std::vector<float> GetJsonFloatArray(const JsonValue& value, const char* key, int32_t count);
// The low 32 bits of an integer; 0 for anything else, a number with a fraction or an exponent too.
int32_t GetJsonIntValue(const JsonValue& value);
int32_t GetJsonInt(const JsonValue& value, const char* key, int32_t defaultValue);
// True whenever the member is present, even when it is no integer.
bool TryGetJsonInt(int32_t& destination, const JsonValue& value, const char* key);
std::vector<int32_t> GetJsonIntArray(const JsonValue& value, const char* key);
// The text up to its first zero byte; empty for anything but a string.
std::string GetJsonString(const JsonValue& value, const char* key);
// An object with "x", "y" and "z"; 0 for each that is no number, and (0, 0, 0) when it is missing.
vornMath::Vector3 GetJsonVector3(const JsonValue& value, const char* key);
// The first three numbers of an array member; 0 where there are fewer or no array at all.
vornMath::Vector3 GetJsonVector3FromArray(const JsonValue& value, const char* key);

// The first four values, 0 where the list is shorter.
vornMath::Vector4 FloatListToVector4(const std::vector<float>& list);

// The member, or null.
const JsonValue* FindJsonMember(const JsonValue& value, std::string_view key);

// A JSON number as float: out of range it becomes an infinity, as rounding to nearest gives.
float ToFloat(double number);
// A float toward zero, clamped to the 32-bit range; NaN gives 0.
int32_t TruncateToInt(float number);

} // namespace VRM
