#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>

namespace vornhost {

// Texts from a file may hold any bytes; the printed JSON must stay valid UTF-8, so every byte that
// does not start a well-formed sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view text);

// The member of an object, or null when the value is no object or lacks the member.
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name);

// Parses iteratively, so that no nesting of a file can exhaust the stack. False on a parse error,
// which the document keeps.
bool parseJson(rapidjson::Document& document, std::string_view text);

// A writer of one JSON object, whose texts are made valid UTF-8 and whose numbers that JSON cannot
// hold (infinities, NaN) are written as null.
class JsonWriter {
public:
    JsonWriter() : m_writer(m_buffer) {}

    void key(std::string_view name) { m_writer.Key(name.data(), rapidjson::SizeType(name.size())); }
    void text(std::string_view value);
    void integer(int64_t value) { m_writer.Int64(value); }
    void boolean(bool value) { m_writer.Bool(value); }
    void number(double value);
    template <class Vector>
    void vector3(const Vector& v)
    {
        beginArray();
        number(v.x);
        number(v.y);
        number(v.z);
        endArray();
    }

    void beginObject() { m_writer.StartObject(); }
    void endObject() { m_writer.EndObject(); }
    void beginArray() { m_writer.StartArray(); }
    void endArray() { m_writer.EndArray(); }

    std::string_view result() const { return {m_buffer.GetString(), m_buffer.GetSize()}; }

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

} // namespace vornhost
