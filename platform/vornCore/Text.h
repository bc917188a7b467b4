#pragma once

#include <vornCore/Export.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Copies a UTF-8 text into `buffer`, cut to fit, in the encoding of the log, and returns the
// buffer. This engine's log is UTF-8, so the characters stay as they are.
VORN_CORE_API const char* CONVERTTOSJISFORPRINTF(std::string_view text, std::span<char> buffer);

namespace vornBase {

struct VORN_CORE_API String {
    // Replaces `tokens` with the non-empty pieces between any of the delimiters. Null counts as an
    // empty text.
    static void split(const char* text, std::vector<std::string>& tokens, const char* delimiters);

    // The path up to and with its last separator; empty when it has none.
    static std::string getDirectory(std::string_view path);
    // What follows the last dot of the file's name, in lower case.
    static std::string getExtension(std::string_view path);
};

// Conversions between character encodings. Malformed input becomes U+FFFD.
struct VORN_CORE_API Ces {
    static std::u16string utf8Toutf16(std::string_view text);
    static std::string utf16Toutf8(std::u16string_view text);
};

// A view of characters that is consumed from its front.
class VORN_CORE_API CharArrayRange {
public:
    CharArrayRange() = default;
    explicit CharArrayRange(std::string_view text) : m_text(text) {}

    // Takes the next line and gives at most `maxLength` of its characters to `line`. Returns the
    // number of characters taken, which is 0 only at the end. Lines end in LF or CR LF.
    size_t readLine(CharArrayRange& line, size_t maxLength, bool dropTerminator);

    // Fills `parts` with the first non-empty pieces between any of the delimiters, and returns
    // their number.
    size_t split(std::span<CharArrayRange> parts, const char* delimiters) const;

    // The decimal number that the range starts with, or 0.
    int getInt() const;
    std::string_view getString() const { return m_text; }

private:
    std::string_view m_text;
};

} // namespace vornBase
