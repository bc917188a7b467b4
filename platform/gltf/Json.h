#pragma once

// The one way into RapidJSON for this project. Its checks become exceptions in every build type,
// since JSON from a file must never reach an assert that a release build compiles away, and its
// parser keeps nesting on the heap rather than on the stack; a parse with recursion goes into a
// document that bounds its depth.

#include <stdexcept>

#if defined(RAPIDJSON_ASSERT) || defined(RAPIDJSON_VERSION_STRING)
#error "RapidJSON was included before <gltf/Json.h>"
#endif

namespace Microsoft::glTF {

// A check of RapidJSON's own that failed; its text is the checked expression, such as
// "IsObject()".
class JsonCheckFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void throwJsonCheckFailure(const char* check);

} // namespace Microsoft::glTF

#define RAPIDJSON_ASSERT(check)                                                                    \
    ((check) ? void(0) : ::Microsoft::glTF::throwJsonCheckFailure(#check))
// A check inside a noexcept function would end the program instead of failing the load.
#define RAPIDJSON_HAS_CXX11_NOEXCEPT 0
// The same grammar as the default; only the nesting goes to a heap stack.
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseIterativeFlag
#define RAPIDJSON_HAS_STDSTRING 1

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Microsoft::glTF {

// A parsed document that refuses to open a value below `kMaxDepth` levels: the parser then stops,
// so that its recursion never goes further. Everything else it builds as the plain document does.
template <int kMaxDepth>
class BoundedDocument : public rapidjson::Document {
public:
    bool StartObject() { return enter() && rapidjson::Document::StartObject(); }
    bool StartArray() { return enter() && rapidjson::Document::StartArray(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --m_depth;
        return rapidjson::Document::EndObject(members);
    }
    bool EndArray(rapidjson::SizeType elements)
    {
        --m_depth;
        return rapidjson::Document::EndArray(elements);
    }

private:
    bool enter() { return ++m_depth <= kMaxDepth; }

    int m_depth = 0;
};

} // namespace Microsoft::glTF
