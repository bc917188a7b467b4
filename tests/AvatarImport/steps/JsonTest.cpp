/*
 * Pins down the JSON helpers that the VRM readers build on: typed lookups, lists, vectors, number
 * conversions and the parser itself. Most tests parse one object whose members are edge cases and
 * look them up by key. A scalar of the wrong type usually yields a default or zero, whereas a
 * wrong container or a non-number in a float list throws, with a message that is compared exactly.
 */
#include "VrmJson.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace VRM {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vornTest::ParseJsonText;

TEST(Json, NumbersCountOnlyWhenTheyAreNumbers)
{
    const auto json = ParseJsonText(R"({"i": 3, "f": 2.5, "whole": 2.0, "s": "3", "b": true,
        "n": null, "big": 4294967295, "huge": 9223372036854775807, "neg": -1, "exp": 1e2,
        "over": 4294967296, "edge": 2147483648, "below": -2147483649, "far below": -4294967297,
        "least": -9223372036854775808, "most": 18446744073709551615, "float": 3.4028235e38,
        "beyond": 3.5e38, "tiny": 1e-46})");

    // An integer is accepted as a float; a string or a missing key gives the fallback 7.5.
    EXPECT_EQ(GetJsonFloat(json, "i", 7.5f), 3.0f);
    EXPECT_EQ(GetJsonFloat(json, "s", 7.5f), 7.5f);
    EXPECT_EQ(GetJsonFloat(json, "missing", 7.5f), 7.5f);
    // Narrowed to the nearest float, up to the edge of overflow.
    EXPECT_EQ(GetJsonFloat(json, "float", 0), std::numeric_limits<float>::max());
    // Numbers that do not fit are still numbers: 3.5e38 becomes infinity and 1e-46 becomes 0, not
    // the fallback.
    EXPECT_EQ(GetJsonFloat(json, "beyond", 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(GetJsonFloat(json, "tiny", 7.5f), 0.0f);

    // An integer is what the text writes without a fraction or an exponent; it keeps its low bits.
    const struct {
        const char* key;
        int32_t value;
    } integers[] = {{"i", 3},
                    {"f", 0},
                    {"whole", 0},
                    {"s", 0},
                    {"b", 0},
                    {"n", 0},
                    {"big", -1},
                    {"huge", -1},
                    {"neg", -1},
                    {"exp", 0},
                    {"missing", 42},
                    // Outside 32 bits, negative ones too: the low 32 bits as a signed value.
                    {"over", 0},
                    {"edge", std::numeric_limits<int32_t>::min()},
                    {"below", std::numeric_limits<int32_t>::max()},
                    {"far below", -1},
                    {"least", 0},
                    {"most", -1}};
    for (const auto& [key, value] : integers)
        EXPECT_EQ(GetJsonInt(json, key, 42), value) << key;

    int32_t destination = 9;
    // The two Try functions differ: the integer one succeeds on a present null and writes 0, while
    // the float one refuses a string and leaves the destination alone.
    EXPECT_TRUE(TryGetJsonInt(destination, json, "n"));
    EXPECT_EQ(destination, 0);
    EXPECT_FALSE(TryGetJsonInt(destination, json, "missing"));
    float number = 9;
    EXPECT_FALSE(TryGetJsonFloat(number, json, "s"));
    EXPECT_EQ(number, 9);

    EXPECT_TRUE(GetJsonBool(json, "b", false));
    EXPECT_FALSE(GetJsonBool(json, "i", false)) << "a number is no boolean";
    EXPECT_EQ(GetJsonString(json, "s"), "3");
    EXPECT_EQ(GetJsonString(json, "i"), "");
}

TEST(Json, ListsTakeAGivenCountOrWhatTheArrayHas)
{
    const auto json = ParseJsonText(R"({"a": [1, 2], "o": {"x": 1}, "ints": [1, 2.5, "3", -4]})");
    // A count of 3 pads [1, 2] with 0, 1 cuts it, -1 takes what is there and -2 throws. An object
    // in place of the array still gives the requested number of zeros.
    EXPECT_THAT(GetJsonFloatArray(json, "a", 3), ElementsAre(1, 2, 0));
    EXPECT_THAT(GetJsonFloatArray(json, "a", 1), ElementsAre(1));
    EXPECT_THAT(GetJsonFloatArray(json, "a", -1), ElementsAre(1, 2));
    EXPECT_THAT(GetJsonFloatArray(json, "a", 0), IsEmpty());
    EXPECT_THAT(GetJsonFloatArray(json, "o", 2), ElementsAre(0, 0));
    EXPECT_THAT(GetJsonAllFloats(json, "o"), IsEmpty());
    // Integer lists keep a slot for each element, with 0 for 2.5 and "3", unlike float lists,
    // which throw on a string.
    EXPECT_THAT(GetJsonIntArray(json, "ints"), ElementsAre(1, 0, 0, -4));
    EXPECT_THROW(GetJsonFloatArray(json, "a", -2), std::length_error);

    EXPECT_EQ(GetJsonVector3FromArray(json, "a"), (vornMath::Vector3{1, 2, 0}));
    EXPECT_EQ(GetJsonVector3FromArray(json, "o"), (vornMath::Vector3{}));
    EXPECT_EQ(FloatListToVector4({1, 2, 3, 4, 5}), (vornMath::Vector4{1, 2, 3, 4}));
    EXPECT_EQ(FloatListToVector4({}), (vornMath::Vector4{}));
}

TEST(Json, VectorObjectsTakeTheirNumbers)
{
    const auto json = ParseJsonText(R"({"v": {"x": 1, "z": "q"}, "a": [1, 2, 3]})");
    // The absent y and the string z both read as 0.
    EXPECT_EQ(GetJsonVector3(json, "v"), (vornMath::Vector3{1, 0, 0}));
    EXPECT_EQ(GetJsonVector3(json, "missing"), (vornMath::Vector3{}));
}

TEST(Json, BrokenRulesThrowWithTheirNames)
{
    const auto json = ParseJsonText(R"({"a": [1, "2"], "o": {}, "v": [1, 2, 3]})");
    using vornTest::FailureOf;
    // The whole message is compared, so the number and the condition text in it are part of what
    // must stay the same.
    EXPECT_EQ(FailureOf([&] { GetJsonArray(json, "o"); }),
              "AvatarImport(1891): HasJsonArray(value, id)");
    EXPECT_EQ(FailureOf([&] { GetJsonArray(json, "missing"); }),
              "AvatarImport(1891): HasJsonArray(value, id)");
    // An array where an object is expected throws, while a missing key gives the zero vector.
    EXPECT_EQ(FailureOf([&] { GetJsonVector3(json, "v"); }), "IsObject()");
    EXPECT_EQ(FailureOf([&] { GetJsonAllFloats(json, "a"); }), "IsNumber()");
    EXPECT_EQ(FailureOf([&] { GetJsonFloatArray(json, "a", 2); }), "IsNumber()");
    // The fallback does not help when the value searched is itself an array.
    EXPECT_EQ(FailureOf([&] { GetJsonInt(json["a"], "x", 0); }), "IsObject()");
}

TEST(Json, ConversionsAreDefinedForEveryValue)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    EXPECT_EQ(ToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToFloat(-1e300), -std::numeric_limits<float>::infinity());
    // Neighbouring floats near the largest are 2^104 apart, so 2^102 is a quarter step and rounds
    // back down.
    EXPECT_EQ(ToFloat(double(kLargest) + 0x1p102), kLargest) << "rounds down to the largest";
    EXPECT_EQ(ToFloat(0.1), 0.1f);
    // Half a step beyond the largest float is the edge, a tie that goes to the even infinity.
    constexpr double kOverflow = double(kLargest) + 0x1p103;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const double sign : {1.0, -1.0}) {
        EXPECT_EQ(ToFloat(sign * kOverflow), float(sign) * kInfinity) << sign;
        // One double closer to zero than the edge must still give the largest float.
        EXPECT_EQ(ToFloat(sign * std::nextafter(kOverflow, 0.0)), float(sign) * kLargest) << sign;
    }
    EXPECT_EQ(ToFloat(1 + 0x1p-24), 1.0f) << "a tie goes to the even neighbour";
    // Floats just above 1 are 2^-23 apart, so 2^-24 is exactly half a step; the extra 2^-40 breaks
    // the tie upward.
    EXPECT_EQ(ToFloat(1 + 0x1p-24 + 0x1p-40), 1 + 0x1p-23f);
    EXPECT_EQ(ToFloat(0x1.8p-150), 0x1p-149f) << "the smallest subnormal is nearer";

    EXPECT_EQ(TruncateToInt(1.9f), 1);
    EXPECT_EQ(TruncateToInt(-1.9f), -1);
    // A plain cast of a float outside the int32_t range is undefined in C++, so the result is
    // clamped to the nearest limit, and NaN gives 0.
    EXPECT_EQ(TruncateToInt(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncateToInt(2147483648.0f), std::numeric_limits<int32_t>::max()) << "2^31";
    EXPECT_EQ(TruncateToInt(2147483520.0f), 2147483520) << "the largest float below 2^31";
    EXPECT_EQ(TruncateToInt(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
}

// A million levels would take tens of megabytes of stack to parse with recursion.
TEST(Json, DeepNestingParsesWithoutRecursion)
{
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    rapidjson::Document document;
    EXPECT_TRUE(ParseJson(document, deep));
    // Text after the root value and a trailing comma are refused by a false return, without an
    // exception.
    EXPECT_FALSE(ParseJson(document, "{} trailing"));
    EXPECT_FALSE(ParseJson(document, "{\"a\": 1,}"));
}

// The values keep their texts, escapes read, after the text they came from is overwritten and
// another text is parsed; a byte order mark at the start is skipped.
TEST(Json, ParsedValuesOutliveTheirText)
{
    rapidjson::Document document;
    // RapidJSON can hold short strings inside the value itself, so the longer text covers the ones
    // stored elsewhere.
    std::string text = "\xEF\xBB\xBF{\"name\": \"a\\\"b\\u00e9\", \"list\": [\"a text of more than "
                       "twenty letters\"]}";
    ASSERT_TRUE(ParseJson(document, text));
    // Overwriting at the same length reuses the buffer, so a value that still pointed into it
    // would now read as a run of x.
    text.assign(text.size(), 'x');
    rapidjson::Document other;
    const std::string otherText = "{\"name\": \"another text, just as long as the first\"}";
    ASSERT_TRUE(ParseJson(other, otherText));
    EXPECT_EQ(GetJsonString(document, "name"), "a\"b\xC3\xA9"); // e with an acute accent
    EXPECT_STREQ(document["list"][0].GetString(), "a text of more than twenty letters");
}

} // namespace
} // namespace VRM
