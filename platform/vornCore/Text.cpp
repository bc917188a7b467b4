/*
 * Cuts text into tokens, lines and path parts, and converts between UTF-8 and UTF-16. The loops
 * consume a view from its front: takeToken() drives both split() methods, and takeCodePoint()
 * removes at least one unit per call, so the conversions end. A CharArrayRange points into the
 * caller's characters, which must outlive it, while String and Ces hand out copies.
 */
#include "Text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>

// The buffer needs at least one byte, as the terminator is written even for an empty text. The cut
// counts bytes, so it may split a multi-byte character.
const char* CONVERTTOSJISFORPRINTF(std::string_view text, std::span<char> buffer)
{
    buffer[text.copy(buffer.data(), buffer.size() - 1)] = '\0';
    return buffer.data();
}

namespace vornBase {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Removes the next non-empty piece from `text`; the piece is empty only at the end.
std::string_view takeToken(std::string_view& text, const char* delimiters)
{
    text.remove_prefix(std::min(text.find_first_not_of(delimiters), text.size()));
    const std::string_view token = text.substr(0, text.find_first_of(delimiters));
    // The delimiter behind the token stays in the text, for the next call to skip.
    text.remove_prefix(token.size());
    return token;
}

bool isSurrogate(char32_t code)
{
    return code >= 0xD800 && code < 0xE000;
}

char32_t takeCodePoint(std::string_view& text)
{
    const uint8_t lead = text.front();
    text.remove_prefix(1);
    // The leading ones give the length of the sequence: 0xE3 has three, so 0x0F masks its payload,
    // and E3 81 82 becomes 0x3042. A single one marks a stray continuation byte.
    const int length = std::countl_one(lead);
    if (length == 0)
        return lead;
    if (length == 1 || length > 4)
        return kReplacement;

    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // The offending byte stays in the text, so a character that follows a cut sequence is
        // still decoded.
        if (text.empty() || (text.front() & 0xC0) != 0x80)
            return kReplacement;
        code = code << 6 | (text.front() & 0x3F);
        text.remove_prefix(1);
    }
    // An overlong form could smuggle a dot or a separator past the check of a path.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code < kSmallest[length] || code > 0x10FFFF || isSurrogate(code) ? kReplacement : code;
}

char32_t takeCodePoint(std::u16string_view& text)
{
    const char32_t first = text.front();
    text.remove_prefix(1);
    if (!isSurrogate(first))
        return first;
    if (first >= 0xDC00 || text.empty() || (text.front() & 0xFC00) != 0xDC00)
        return kReplacement;
    const char32_t second = text.front();
    text.remove_prefix(1);
    return 0x10000 + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

} // namespace

void String::split(const char* text, std::vector<std::string>& tokens, const char* delimiters)
{
    tokens.clear();
    std::string_view rest = text ? text : "";
    for (std::string_view token; !(token = takeToken(rest, delimiters)).empty();)
        tokens.emplace_back(token);
}

std::string String::getDirectory(std::string_view path)
{
    // Without a separator, npos + 1 wraps to 0, which gives the empty string.
    return std::string(path.substr(0, path.find_last_of("/\\") + 1));
}

std::string String::getExtension(std::string_view path)
{
    // Searching for separators too keeps out a dot in a directory: in "a.b/file" the slash is
    // found, so there is no extension.
    const size_t last = path.find_last_of("./\\");
    if (last == path.npos || path[last] != '.')
        return {};
    std::string extension(path.substr(last + 1));
    for (char& c : extension)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return extension;
}

std::u16string Ces::utf8Toutf16(std::string_view text)
{
    std::u16string result;
    while (!text.empty()) {
        const char32_t code = takeCodePoint(text);
        // U+1F600 lies 0xF600 above 0x10000; the upper ten bits 0x3D and the lower ten 0x200 give
        // D83D DE00.
        if (code < 0x10000)
            result += char16_t(code);
        else
            result +=
                {char16_t(0xD800 | (code - 0x10000) >> 10), char16_t(0xDC00 | (code & 0x3FF))};
    }
    return result;
}

std::string Ces::utf16Toutf8(std::u16string_view text)
{
    std::string result;
    while (!text.empty()) {
        const char32_t code = takeCodePoint(text);
        // Counts the continuation bytes: 0x3042 reaches two of the limits, so the lead is 0xE0 | 3
        // and two bytes of six bits follow.
        int following = (code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
        constexpr uint8_t kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
        result += char(kLeads[following] | code >> 6 * following);
        while (following-- > 0)
            result += char(0x80 | (code >> 6 * following & 0x3F));
    }
    return result;
}

size_t CharArrayRange::readLine(CharArrayRange& line, size_t maxLength, bool dropTerminator)
{
    const size_t lineFeed = m_text.find('\n');
    const size_t taken = lineFeed == m_text.npos ? m_text.size() : lineFeed + 1;
    std::string_view text = m_text.substr(0, taken);
    m_text.remove_prefix(taken);

    if (dropTerminator && text.ends_with('\n'))
        text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
    // Characters beyond maxLength are skipped for good, as the whole line has already been taken.
    line.m_text = text.substr(0, maxLength);
    return taken;
}

size_t CharArrayRange::split(std::span<CharArrayRange> parts, const char* delimiters) const
{
    std::string_view rest = m_text;
    size_t count = 0;
    for (std::string_view token;
         count < parts.size() && !(token = takeToken(rest, delimiters)).empty();)
        parts[count++].m_text = token;
    return count;
}

int CharArrayRange::getInt() const
{
    int value = 0;
    // On failure from_chars leaves the 0 in place, as for a leading blank, a plus sign or a number
    // too large for int. "12ab" gives 12.
    std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
    return value;
}

} // namespace vornBase
