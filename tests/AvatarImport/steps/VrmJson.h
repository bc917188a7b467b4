#pragma once

#include <steps/Json.h>

#include <gtest/gtest.h>

namespace vornTest {

// A JSON text of a test, which must parse.
inline rapidjson::Document ParseJsonText(std::string_view text)
{
    rapidjson::Document document;
    EXPECT_TRUE(VRM::ParseJson(document, text)) << text;
    return document;
}

// The text of what `read` throws, or "no failure". A failed check of the import ends with the
// check's text, after its site.
template <class Read>
std::string FailureOf(Read read)
{
    try {
        read();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "no failure";
}

} // namespace vornTest
