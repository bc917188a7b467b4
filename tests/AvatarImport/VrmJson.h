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

} // namespace vornTest
