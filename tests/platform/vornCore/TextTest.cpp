/*
 * Checks conversion between UTF-8 and UTF-16, reading text line by line and splitting paths.
 */
#include <vornCore/Text.h>

#include <gmock/gmock.h>

namespace vornBase {
namespace {

TEST(Text, EncodingsRoundTripAndReplaceWhatIsMalformed)
{
    // Characters of one, two, three and four bytes; the last becomes a surrogate pair in UTF-16.
    const std::string utf8 = "a\xC3\xA9\xE9\x9F\xB3\xF0\x9F\x98\x80";
    EXPECT_TRUE(Ces::utf8Toutf16(utf8) == u"a\u00E9\u97F3\U0001F600");
    EXPECT_EQ(Ces::utf16Toutf8(Ces::utf8Toutf16(utf8)), utf8);

    // An overlong form, an encoded surrogate, a cut sequence, a stray continuation byte and an
    // invalid lead byte. Each gives one replacement character, not one per byte.
    for (const char* malformed : {"\xC0\xAF", "\xED\xA0\x80", "\xE9\x9F", "\x80", "\xF8"})
        EXPECT_TRUE(Ces::utf8Toutf16(malformed) == u"\uFFFD") << malformed;
    EXPECT_EQ(Ces::utf16Toutf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}

TEST(Text, LinesKeepTheEmptyOnesAndLoseTheirTerminators)
{
    CharArrayRange text("one\r\n\nthree");
    std::vector<std::string_view> lines;
    // A line is cut to 4 characters and its rest is dropped. An empty line must still return
    // something other than 0, or the loop would stop there.
    for (CharArrayRange line; text.readLine(line, 4, true) != 0;)
        lines.push_back(line.getString());
    EXPECT_THAT(lines, testing::ElementsAre("one", "", "thre"));
}

TEST(Text, PathsComeApartAtEitherSeparator)
{
    EXPECT_EQ(String::getDirectory("a/b\\c.efk"), "a/b\\");
    EXPECT_EQ(String::getDirectory("c.efk"), "");
    // A dot in a directory name starts no extension, and the extension comes back in lower case.
    EXPECT_EQ(String::getExtension("a.b/Model.VRM"), "vrm");
    EXPECT_EQ(String::getExtension("a.b\\model"), "");
}

} // namespace
} // namespace vornBase
