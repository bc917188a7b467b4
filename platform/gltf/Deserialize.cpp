#include "GLTF.h"
#include "Json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace Microsoft::glTF {
namespace {

// Real files nest a handful of levels; the limit keeps the text writer's recursion and every
// reader after it far from the end of the stack.
constexpr int kMaxJsonDepth = 128;

// The quote that ends a text whose first character is at `p`, or `end` for none: a quote after
// an odd run of backslashes is escaped.
const char* closingQuote(const char* p, const char* end)
{
    for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (!quote)
            return end;
        const char* run = quote;
        while (run != p && run[-1] == '\\')
            --run;
        if ((quote - run) % 2 == 0)
            return quote;
        p = quote + 1;
    }
}

void checkNesting(std::string_view json)
{
    // Outside texts only quotes and brackets count; texts are skipped whole.
    static constexpr auto kMarks = [] {
        std::array<bool, 256> marks{};
        for (const char c : std::string_view("\"[]{}"))
            marks[uint8_t(c)] = true;
        return marks;
    }();
    int depth = 0;
    const char* const end = json.data() + json.size();
    for (const char* p = json.data(); p != end; ++p) {
        if (!kMarks[uint8_t(*p)])
            continue;
        if (*p == '"') {
            p = closingQuote(p + 1, end);
            if (p == end)
                return;
        } else if (*p == '{' || *p == '[') {
            if (++depth > kMaxJsonDepth)
                throw GLTFException("JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                                    " levels");
        } else {
            --depth;
        }
    }
}

// The bytes of a UTF-8 byte order mark that the parser of a text in memory skips: each of its
// three bytes in turn, where it stands.
size_t byteOrderMarkLength(std::string_view json)
{
    size_t length = 0;
    for (const uint8_t byte : {0xEF, 0xBB, 0xBF})
        if (length < json.size() && uint8_t(json[length]) == byte)
            ++length;
    return length;
}

// Where extensions and extras are written out. It keeps its room from one value to the next, and
// each piece makes room for its longest form first, so that its bytes go in without a check each.
class TextBuffer {
public:
    void clear() { m_size = 0; }
    // Room for `count` more bytes, at the pointer; `commit` takes those up to `end`.
    char* room(size_t count)
    {
        if (count > m_bytes.size() - m_size)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + count));
        return m_bytes.data() + m_size;
    }
    void commit(const char* end) { m_size = size_t(end - m_bytes.data()); }
    void put(std::string_view text)
    {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        commit(at + text.size());
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    std::string text() const { return {m_bytes.data(), m_size}; }

private:
    std::vector<char> m_bytes;
    size_t m_size = 0;
};

// A text value as RapidJSON's writer puts it: quoted, with a backslash before a quote and a
// backslash and the control characters escaped, the common ones by letter and the rest as \u00XX.
void writeString(std::string_view text, TextBuffer& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr auto kEscapes = [] {
        std::array<char, 256> escapes{};
        for (size_t c = 0; c < 0x20; ++c)
            escapes[c] = 'u';
        escapes['\b'] = 'b', escapes['\t'] = 't', escapes['\n'] = 'n', escapes['\f'] = 'f';
        escapes['\r'] = 'r', escapes['"'] = '"', escapes['\\'] = '\\';
        return escapes;
    }();
    // Six bytes at most for each: \u00XX. A text is shorter than the file, so this cannot wrap.
    char* at = out.room(2 + 6 * text.size());
    *at++ = '"';
    for (const char c : text) {
        const char escape = kEscapes[uint8_t(c)];
        if (!escape) {
            *at++ = c;
            continue;
        }
        *at++ = '\\';
        *at++ = escape;
        if (escape == 'u') {
            *at++ = '0';
            *at++ = '0';
            *at++ = kHex[uint8_t(c) >> 4];
            *at++ = kHex[uint8_t(c) & 15];
        }
    }
    *at++ = '"';
    out.commit(at);
}

// A number as RapidJSON's writer puts it, through the writer's own conversions and in the same
// order of kinds. False for a number that is not finite, where the writer stops.
bool writeNumber(const rapidjson::Value& value, TextBuffer& out)
{
    namespace internal = rapidjson::internal;
    // The longest form of each kind fits in 25 bytes.
    char* at = out.room(25);
    if (value.IsDouble()) {
        if (!std::isfinite(value.GetDouble()))
            return false;
        at = internal::dtoa(value.GetDouble(), at,
                            rapidjson::Writer<rapidjson::StringBuffer>::kDefaultMaxDecimalPlaces);
    } else if (value.IsInt()) {
        at = internal::i32toa(value.GetInt(), at);
    } else if (value.IsUint()) {
        at = internal::u32toa(value.GetUint(), at);
    } else if (value.IsInt64()) {
        at = internal::i64toa(value.GetInt64(), at);
    } else {
        at = internal::u64toa(value.GetUint64(), at);
    }
    out.commit(at);
    return true;
}

// Appends a parsed value as compact JSON text: the bytes that RapidJSON's writer gives, with fewer
// steps for each. Like the writer, it stops at a number that is not finite and returns false. The
// nesting check bounds the recursion.
bool writeText(const rapidjson::Value& value, TextBuffer& out)
{
    switch (value.GetType()) {
    case rapidjson::kNullType:
        out.put("null");
        return true;
    case rapidjson::kFalseType:
        out.put("false");
        return true;
    case rapidjson::kTrueType:
        out.put("true");
        return true;
    case rapidjson::kObjectType: {
        out.put('{');
        bool first = true;
        for (const auto& member : value.GetObject()) {
            if (!first)
                out.put(',');
            first = false;
            writeString({member.name.GetString(), member.name.GetStringLength()}, out);
            out.put(':');
            if (!writeText(member.value, out))
                return false;
        }
        out.put('}');
        return true;
    }
    case rapidjson::kArrayType: {
        out.put('[');
        bool first = true;
        for (const rapidjson::Value& entry : value.GetArray()) {
            if (!first)
                out.put(',');
            first = false;
            if (!writeText(entry, out))
                return false;
        }
        out.put(']');
        return true;
    }
    case rapidjson::kStringType:
        writeString({value.GetString(), value.GetStringLength()}, out);
        return true;
    default:
        return writeNumber(value, out);
    }
}

// `text` is emptied first; the room that it keeps from earlier values serves the next.
std::string toText(const rapidjson::Value& value, TextBuffer& text)
{
    text.clear();
    writeText(value, text);
    return text.text();
}

// Reads the members of one JSON object, and names the object in its failures. The name is put
// together only for a failure, from the readers that lead to the object, which outlive it.
class ObjectReader {
public:
    static constexpr size_t kNoPosition = size_t(-1);

    // `text` is where the extensions and extras of the object and of those under it are written
    // out, one after another.
    ObjectReader(const rapidjson::Value& value, std::string_view name, TextBuffer& text)
        : m_text(text), m_name(name)
    {
        open(value);
    }
    // The object of a member, or the entry at `position` of a member's array.
    ObjectReader(const rapidjson::Value& value, const ObjectReader& parent, std::string_view member,
                 size_t position = kNoPosition)
        : m_text(parent.m_text), m_parent(&parent), m_name(member), m_position(position)
    {
        open(value);
    }

    // A member without text, as the default gives, names none.
    [[noreturn]] void fail(std::string_view problem, std::string_view member = {}) const
    {
        std::string text = where();
        if (member.data())
            text.append(".").append(member);
        throw GLTFException(text.append(" ").append(problem));
    }

    const rapidjson::Value* find(std::string_view member) const
    {
        // Most members that are looked up are missing, and the object's summary tells most of
        // those apart at once.
        if (!(namesSummary() & summaryBit(member)))
            return nullptr;
        // Most names differ in their length or first letter, which are compared before the rest.
        for (const auto& entry : m_object->GetObject()) {
            const char* name = entry.name.GetString();
            if (entry.name.GetStringLength() == member.size() &&
                (member.empty() || (name[0] == member[0] && std::memcmp(name + 1, member.data() + 1,
                                                                        member.size() - 1) == 0)))
                return &entry.value;
        }
        return nullptr;
    }

    const rapidjson::Value& require(std::string_view member) const
    {
        const rapidjson::Value* value = find(member);
        if (!value)
            fail("is missing", member);
        return *value;
    }

    // Each reader of a member comes in two forms: for a member that may be missing, and for one
    // that must be there. Both look the member up once.
    void string(std::string_view member, std::string& destination) const
    {
        if (const rapidjson::Value* value = find(member))
            string(*value, member, destination);
    }

    void requiredString(std::string_view member, std::string& destination) const
    {
        string(require(member), member, destination);
    }

    template <class Number>
    void count(std::string_view member, Number& destination) const
    {
        if (const rapidjson::Value* value = find(member))
            count(*value, member, destination);
    }

    template <class Number>
    void requiredCount(std::string_view member, Number& destination) const
    {
        count(require(member), member, destination);
    }

    // An index becomes its id, the decimal text.
    void index(std::string_view member, std::string& destination) const
    {
        if (const rapidjson::Value* value = find(member))
            index(*value, member, destination);
    }

    void requiredIndex(std::string_view member, std::string& destination) const
    {
        index(require(member), member, destination);
    }

    void number(std::string_view member, float& destination) const
    {
        if (const rapidjson::Value* value = find(member)) {
            if (!value->IsNumber())
                fail("is not a number", member);
            destination = float(value->GetDouble());
        }
    }

    void boolean(std::string_view member, bool& destination) const
    {
        if (const rapidjson::Value* value = find(member)) {
            if (!value->IsBool())
                fail("is not a boolean", member);
            destination = value->GetBool();
        }
    }

    // Exactly N numbers, or nothing.
    template <size_t N>
    bool numbers(std::string_view member, std::array<float, N>& destination) const
    {
        const rapidjson::Value* value = find(member);
        if (!value)
            return false;
        if (!value->IsArray() || value->Size() != N)
            fail("is not an array of " + std::to_string(N) + " numbers", member);
        for (size_t i = 0; i < N; ++i) {
            if (!(*value)[rapidjson::SizeType(i)].IsNumber())
                fail("is not an array of " + std::to_string(N) + " numbers", member);
            destination[i] = float((*value)[rapidjson::SizeType(i)].GetDouble());
        }
        return true;
    }

    const rapidjson::Value* array(std::string_view member) const
    {
        const rapidjson::Value* value = find(member);
        if (value && !value->IsArray())
            fail("is not an array", member);
        return value;
    }

    void indexList(std::string_view member, std::vector<std::string>& destination) const
    {
        if (const rapidjson::Value* list = array(member)) {
            // The parsed entries are there already, so their count claims no more than they hold.
            destination.reserve(destination.size() + list->Size());
            for (const rapidjson::Value& entry : list->GetArray()) {
                if (!entry.IsUint())
                    fail("holds an entry that is not a non-negative integer", member);
                destination.push_back(std::to_string(entry.GetUint()));
            }
        }
    }

    void stringList(std::string_view member, std::vector<std::string>& destination) const
    {
        if (const rapidjson::Value* list = array(member)) {
            for (const rapidjson::Value& entry : list->GetArray()) {
                if (!entry.IsString())
                    fail("holds an entry that is not a string", member);
                destination.emplace_back(entry.GetString(), entry.GetStringLength());
            }
        }
    }

    void property(Property& destination) const
    {
        if (const rapidjson::Value* extensions = find("extensions")) {
            const ObjectReader map(*extensions, *this, "extensions");
            for (const auto& member : extensions->GetObject())
                destination.extensions[member.name.GetString()] = toText(member.value, m_text);
        }
        if (const rapidjson::Value* extras = find("extras"))
            destination.extras = toText(*extras, m_text);
    }

    // Calls read(object reader, position) for each entry of an array of objects.
    template <class Read>
    void objects(std::string_view member, Read read) const
    {
        if (const rapidjson::Value* list = array(member)) {
            size_t position = 0;
            for (const rapidjson::Value& entry : list->GetArray()) {
                read(ObjectReader(entry, *this, member, position), position);
                ++position;
            }
        }
    }

    const rapidjson::Value& value() const { return *m_object; }

private:
    void string(const rapidjson::Value& value, std::string_view member,
                std::string& destination) const
    {
        if (!value.IsString())
            fail("is not a string", member);
        destination.assign(value.GetString(), value.GetStringLength());
    }

    template <class Number>
    void count(const rapidjson::Value& value, std::string_view member, Number& destination) const
    {
        if (!value.IsUint64() || value.GetUint64() > uint64_t(Number(-1)))
            fail("is not a non-negative integer", member);
        destination = Number(value.GetUint64());
    }

    void index(const rapidjson::Value& value, std::string_view member,
               std::string& destination) const
    {
        uint32_t number = 0;
        count(value, member, number);
        destination = std::to_string(number);
    }

    void open(const rapidjson::Value& value)
    {
        if (!value.IsObject())
            fail("is not an object");
        m_object = &value;
    }

    // One of 64 bits for a name, from its length and first letter.
    static uint64_t summaryBit(std::string_view name)
    {
        const unsigned first = name.empty() ? 0 : uint8_t(name[0]);
        return uint64_t{1} << ((name.size() * 7 + first) % 64);
    }

    // The bits of all the object's member names, gathered at the first look-up.
    uint64_t namesSummary() const
    {
        if (!m_summarised) {
            for (const auto& entry : m_object->GetObject())
                m_names |= summaryBit({entry.name.GetString(), entry.name.GetStringLength()});
            m_summarised = true;
        }
        return m_names;
    }

    std::string where() const
    {
        std::string text = m_parent ? m_parent->where() + "." : std::string();
        text.append(m_name);
        if (m_position != kNoPosition)
            text.append("[").append(std::to_string(m_position)).append("]");
        return text;
    }

    TextBuffer& m_text;
    const rapidjson::Value* m_object = nullptr;
    const ObjectReader* m_parent = nullptr;
    // Names come as views, so that the length of a name written in the code is known where it is
    // written, not counted again at each look-up.
    std::string_view m_name;
    size_t m_position = kNoPosition;
    mutable uint64_t m_names = 0;
    mutable bool m_summarised = false;
};

template <class T>
void readList(const ObjectReader& root, std::string_view member, IndexedContainer<T>& container,
              void (*read)(const ObjectReader&, T&))
{
    // Room for the entries that the list holds, up to a bound: an entry of a few bytes of text
    // would otherwise claim the room of a whole object.
    constexpr size_t kMaxReserved = 4096;
    if (const rapidjson::Value* list = root.array(member))
        container.Reserve(std::min<size_t>(list->Size(), kMaxReserved));
    root.objects(member, [&](const ObjectReader& object, size_t position) {
        T element;
        element.id = std::to_string(position);
        object.property(element);
        read(object, element);
        container.Append(std::move(element));
    });
}

constexpr std::pair<std::string_view, AccessorType> kAccessorTypes[] = {
    {"SCALAR", TYPE_SCALAR}, {"VEC2", TYPE_VEC2}, {"VEC3", TYPE_VEC3}, {"VEC4", TYPE_VEC4},
    {"MAT2", TYPE_MAT2},     {"MAT3", TYPE_MAT3}, {"MAT4", TYPE_MAT4},
};

constexpr std::pair<std::string_view, AlphaMode> kAlphaModes[] = {
    {"OPAQUE", ALPHA_OPAQUE},
    {"BLEND", ALPHA_BLEND},
    {"MASK", ALPHA_MASK},
};

// The code listed for the name, or `otherwise`.
template <class Code, size_t N>
Code lookUp(const std::pair<std::string_view, Code> (&table)[N], std::string_view name,
            Code otherwise)
{
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [name](const auto& entry) { return entry.first == name; });
    return found == std::end(table) ? otherwise : found->second;
}

void readBuffer(const ObjectReader& object, Buffer& buffer)
{
    object.string("uri", buffer.uri);
    object.requiredCount("byteLength", buffer.byteLength);
}

void readBufferView(const ObjectReader& object, BufferView& view)
{
    object.requiredIndex("buffer", view.bufferId);
    object.count("byteOffset", view.byteOffset);
    object.requiredCount("byteLength", view.byteLength);
    if (object.find("byteStride")) {
        size_t stride = 0;
        object.count("byteStride", stride);
        view.byteStride = stride;
    }
}

void readAccessor(const ObjectReader& object, Accessor& accessor)
{
    object.index("bufferView", accessor.bufferViewId);
    object.count("byteOffset", accessor.byteOffset);
    uint32_t componentType = 0;
    object.requiredCount("componentType", componentType);
    accessor.componentType = ComponentType(componentType);
    object.boolean("normalized", accessor.normalized);
    object.requiredCount("count", accessor.count);
    std::string type;
    object.requiredString("type", type);
    accessor.type = lookUp(kAccessorTypes, type, TYPE_UNKNOWN);

    if (const rapidjson::Value* sparse = object.find("sparse")) {
        const ObjectReader reader(*sparse, object, "sparse");
        reader.requiredCount("count", accessor.sparse.count);
        const ObjectReader indices(reader.require("indices"), reader, "indices");
        indices.requiredIndex("bufferView", accessor.sparse.indicesBufferViewId);
        indices.count("byteOffset", accessor.sparse.indicesByteOffset);
        uint32_t indexType = 0;
        indices.requiredCount("componentType", indexType);
        accessor.sparse.indicesComponentType = ComponentType(indexType);
        const ObjectReader values(reader.require("values"), reader, "values");
        values.requiredIndex("bufferView", accessor.sparse.valuesBufferViewId);
        values.count("byteOffset", accessor.sparse.valuesByteOffset);
    }
}

void readPrimitive(const ObjectReader& object, MeshPrimitive& primitive)
{
    object.property(primitive);
    const ObjectReader attributes(object.require("attributes"), object, "attributes");
    for (const auto& member : attributes.value().GetObject()) {
        std::string id;
        attributes.index({member.name.GetString(), member.name.GetStringLength()}, id);
        primitive.attributes[member.name.GetString()] = std::move(id);
    }
    object.index("indices", primitive.indicesAccessorId);
    object.index("material", primitive.materialId);
    object.count("mode", primitive.mode);
    object.objects("targets", [&](const ObjectReader& target, size_t) {
        MorphTarget morph;
        target.index("POSITION", morph.positionsAccessorId);
        target.index("NORMAL", morph.normalsAccessorId);
        target.index("TANGENT", morph.tangentsAccessorId);
        primitive.targets.push_back(std::move(morph));
    });
}

void readMesh(const ObjectReader& object, Mesh& mesh)
{
    object.string("name", mesh.name);
    object.require("primitives");
    object.objects("primitives", [&](const ObjectReader& entry, size_t) {
        MeshPrimitive primitive;
        readPrimitive(entry, primitive);
        mesh.primitives.push_back(std::move(primitive));
    });
    if (const rapidjson::Value* weights = object.array("weights")) {
        for (const rapidjson::Value& weight : weights->GetArray()) {
            if (!weight.IsNumber())
                object.fail("holds an entry that is not a number", "weights");
            mesh.weights.push_back(float(weight.GetDouble()));
        }
    }
}

void readNode(const ObjectReader& object, Node& node)
{
    object.string("name", node.name);
    object.indexList("children", node.children);
    object.index("mesh", node.meshId);
    object.index("skin", node.skinId);

    std::array<float, 16> matrix;
    if (object.numbers("matrix", matrix))
        std::copy(matrix.begin(), matrix.end(), node.matrix.values);
    std::array<float, 3> vector;
    if (object.numbers("translation", vector))
        node.translation = {vector[0], vector[1], vector[2]};
    if (object.numbers("scale", vector))
        node.scale = {vector[0], vector[1], vector[2]};
    std::array<float, 4> rotation;
    if (object.numbers("rotation", rotation))
        node.rotation = {rotation[0], rotation[1], rotation[2], rotation[3]};
}

void readSkin(const ObjectReader& object, Skin& skin)
{
    object.string("name", skin.name);
    object.index("inverseBindMatrices", skin.inverseBindMatricesAccessorId);
    object.index("skeleton", skin.skeletonId);
    object.require("joints");
    object.indexList("joints", skin.jointIds);
}

template <class Info>
void readTextureInfo(const ObjectReader& material, std::string_view member, Info& info)
{
    if (const rapidjson::Value* value = material.find(member)) {
        const ObjectReader object(*value, material, member);
        object.property(info);
        object.requiredIndex("index", info.textureId);
        object.count("texCoord", info.texCoord);
        if constexpr (std::is_same_v<Info, NormalTextureInfo>)
            object.number("scale", info.scale);
        if constexpr (std::is_same_v<Info, OcclusionTextureInfo>)
            object.number("strength", info.strength);
    }
}

void readMaterial(const ObjectReader& object, Material& material)
{
    object.string("name", material.name);
    if (const rapidjson::Value* pbr = object.find("pbrMetallicRoughness")) {
        const ObjectReader reader(*pbr, object, "pbrMetallicRoughness");
        auto& values = material.metallicRoughness;
        std::array<float, 4> color;
        if (reader.numbers("baseColorFactor", color))
            values.baseColorFactor = {color[0], color[1], color[2], color[3]};
        readTextureInfo(reader, "baseColorTexture", values.baseColorTexture);
        reader.number("metallicFactor", values.metallicFactor);
        reader.number("roughnessFactor", values.roughnessFactor);
        readTextureInfo(reader, "metallicRoughnessTexture", values.metallicRoughnessTexture);
    }
    readTextureInfo(object, "normalTexture", material.normalTexture);
    readTextureInfo(object, "occlusionTexture", material.occlusionTexture);
    readTextureInfo(object, "emissiveTexture", material.emissiveTexture);
    std::array<float, 3> emissive;
    if (object.numbers("emissiveFactor", emissive))
        material.emissiveFactor = {emissive[0], emissive[1], emissive[2]};
    std::string alphaMode = "OPAQUE";
    object.string("alphaMode", alphaMode);
    material.alphaMode = lookUp(kAlphaModes, alphaMode, ALPHA_UNKNOWN);
    object.number("alphaCutoff", material.alphaCutoff);
    object.boolean("doubleSided", material.doubleSided);
}

void readTexture(const ObjectReader& object, Texture& texture)
{
    object.string("name", texture.name);
    object.index("sampler", texture.samplerId);
    object.index("source", texture.imageId);
}

void readImage(const ObjectReader& object, Image& image)
{
    object.string("name", image.name);
    object.string("uri", image.uri);
    object.string("mimeType", image.mimeType);
    object.index("bufferView", image.bufferViewId);
}

void readSampler(const ObjectReader& object, Sampler& sampler)
{
    object.string("name", sampler.name);
    uint32_t filter = 0;
    if (object.find("magFilter")) {
        object.count("magFilter", filter);
        sampler.magFilter = filter;
    }
    if (object.find("minFilter")) {
        object.count("minFilter", filter);
        sampler.minFilter = filter;
    }
    object.count("wrapS", sampler.wrapS);
    object.count("wrapT", sampler.wrapT);
}

} // namespace

void throwJsonCheckFailure(const char* check)
{
    throw JsonCheckFailure(check);
}

uint8_t Accessor::GetTypeCount(AccessorType type)
{
    constexpr uint8_t kCounts[] = {0, 1, 2, 3, 4, 4, 9, 16};
    if (type == TYPE_UNKNOWN || type >= std::size(kCounts))
        throw GLTFException("Unknown type " + std::to_string(uint32_t(type)));
    return kCounts[type];
}

Document Deserialize(const std::string& json, DeserializeFlags, SchemaFlags)
{
    // The text is parsed in a copy of its own, which the parsed document points into, and with
    // recursion, which the document's bound keeps to a few kilobytes of stack. The parser of a
    // text in memory skips a byte order mark, and one in place does not: that copy leaves it out.
    const size_t mark = byteOrderMarkLength(json);
    std::string text(json, mark);
    BoundedDocument<kMaxJsonDepth> parsed;
    rapidjson::ParseResult result;
    // The document hands its generator itself as a plain document, whose handler has no bound:
    // the reader is given the bounded one instead.
    auto parse = [&](rapidjson::Document&) {
        rapidjson::InsituStringStream stream(text.data());
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseInsituFlag>(stream, parsed);
        return !result.IsError();
    };
    parsed.Populate(parse);
    if (result.IsError()) {
        // A text that nests too deep is refused for that, wherever else it breaks; only a text
        // that failed can nest too deep, so only such a text is scanned for it.
        checkNesting(json);
        throw GLTFException("The JSON text does not parse, at offset " +
                            std::to_string(mark + result.Offset()));
    }

    TextBuffer written;
    const ObjectReader root(parsed, "document", written);
    Document document;
    root.property(document);
    const ObjectReader asset(root.require("asset"), "asset", written);
    asset.property(document.asset);
    asset.requiredString("version", document.asset.version);
    asset.string("minVersion", document.asset.minVersion);
    asset.string("generator", document.asset.generator);
    asset.string("copyright", document.asset.copyright);
    root.stringList("extensionsUsed", document.extensionsUsed);
    root.stringList("extensionsRequired", document.extensionsRequired);

    readList(root, "accessors", document.accessors, readAccessor);
    readList(root, "buffers", document.buffers, readBuffer);
    readList(root, "bufferViews", document.bufferViews, readBufferView);
    readList(root, "images", document.images, readImage);
    readList(root, "materials", document.materials, readMaterial);
    readList(root, "meshes", document.meshes, readMesh);
    readList(root, "nodes", document.nodes, readNode);
    readList(root, "samplers", document.samplers, readSampler);
    readList(root, "skins", document.skins, readSkin);
    readList(root, "textures", document.textures, readTexture);
    return document;
}

} // namespace Microsoft::glTF
