/*
 * Checks the reading of glTF: Deserialize turns JSON text into a Document, GetConfinedPath and
 * DecodeDataUri handle URIs, and GLBResourceReader takes a binary container apart and serves the
 * bytes of buffer views. The inputs are built in the tests: document wraps members into a minimal
 * valid JSON text, makeGlb packs JSON and binary into a container, and readGlb opens it with no
 * other files at hand. Where failure is used, the whole message is compared, so rewording one in
 * the reader breaks tests here.
 */
#include <gltf/GLBResourceReader.h>
#include <gltf/GLTF.h>
#include <gltf/Json.h>

#include "support/GlbBuilder.h"
#include "support/HostTest.h"

#include <map>
#include <sstream>

namespace {

using namespace Microsoft::glTF;
using vornTest::Bytes;

class GltfDocument : public vornTest::HostTest {};
class GltfJson : public vornTest::HostTest {};
class GltfUri : public vornTest::HostTest {};
class GlbContainer : public vornTest::HostTest {};

// Turns what run throws into its message, so that a test can compare the text. When nothing is
// thrown, the text returned matches no expected message and the test fails with it. Exceptions not
// derived from std::exception pass through.
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "nothing thrown";
}

// The members follow the asset, so they must start with a comma or be empty. The text before them
// is 26 bytes long and document("") is 27, which the offsets in the expected failures rest on.
std::string document(std::string_view members)
{
    return R"({"asset":{"version":"2.0"})" + std::string(members) + "}";
}

TEST_F(GltfDocument, AcceptsWhatRealExportersWrite)
{
    // None of these oddities is an error: empty arrays, a stride of 0, a component type outside
    // the format's list, an unknown alpha mode and a foreign image type.
    const Document read = Deserialize(document(
        R"(,"nodes":[],"meshes":[],"bufferViews":[{"buffer":0,"byteLength":8,"byteStride":0}],)"
        R"("accessors":[{"componentType":5124,"count":1,"type":"SCALAR"}],)"
        R"("materials":[{"alphaMode":"GLASS","extensions":{"X":{"a":[1,{"b":null}]}}}],)"
        R"("images":[{"mimeType":"image/webp","uri":"a.webp"}],"extras":{"k":"v"})"));
    EXPECT_EQ(read.nodes.Size(), 0u);
    EXPECT_EQ(read.bufferViews[0].byteStride, std::optional<size_t>(0));
    EXPECT_EQ(read.accessors[0].componentType, ComponentType(5124));
    EXPECT_EQ(read.materials[0].alphaMode, ALPHA_UNKNOWN);
    EXPECT_EQ(read.materials[0].extensions.at("X"), R"({"a":[1,{"b":null}]})");
    EXPECT_EQ(read.images[0].mimeType, "image/webp");
    EXPECT_EQ(read.extras, R"({"k":"v"})");
}

// The text is parsed in place: escapes shorten their texts where they stand, and a byte order mark
// is skipped but still counts in the offset of a failure.
TEST_F(GltfDocument, ReadsTextsInPlaceAndSkipsAByteOrderMark)
{
    const std::string bom = "\xEF\xBB\xBF";
    const Document read = Deserialize(
        bom + document(R"(,"nodes":[{"name":"a\"b\u00e9\\","extensions":{"X":{"k":"\u0041\n"}}},)"
                       R"({"name":"c"}])"));
    EXPECT_EQ(read.asset.version, "2.0");
    EXPECT_EQ(read.nodes[0].name, "a\"b\xC3\xA9\\");
    EXPECT_EQ(read.nodes[0].extensions.at("X"), R"({"k":"A\n"})");
    EXPECT_EQ(read.nodes[1].name, "c");
    EXPECT_EQ(failure([&] { Deserialize(bom + document("") + " trailing"); }),
              "The JSON text does not parse, at offset 31");
}

// Extensions and extras are written out compact: the escapes that a text needs, with upper-case
// hexadecimal digits; integers as written, and other numbers in the fewest digits that read back
// the same, a whole one with ".0".
TEST_F(GltfDocument, WritesExtrasOutCompactly)
{
    // The large integers lie just past the 32-bit ranges and at the top of the unsigned 64-bit
    // one; 5e-324 is the smallest double above zero.
    const Document read = Deserialize(document(
        R"(,"extras":{"t" : "\u0001\u001f\b\t\n\f\r\"\\\/\u00e9\u007f", "n": [ -0, -1, 4294967296,)"
        R"( -2147483649, 18446744073709551615, 0.1, 1E2, -1.5e-7, 5e-324, 3.0],)"
        R"( "o": {"k": [true, false, null, {}, []]}})"));
    EXPECT_EQ(read.extras, R"({"t":"\u0001\u001F\b\t\n\f\r\"\\/)"
                           "\xC3\xA9\x7F" // e with an acute accent, and the delete character
                           R"(","n":[0,-1,4294967296,-2147483649,18446744073709551615,0.1,100.0,)"
                           R"(-1.5e-7,5e-324,3.0],"o":{"k":[true,false,null,{},[]]}})");
}

TEST_F(GltfDocument, ReadsNodesWithTheirDefaults)
{
    const Document read = Deserialize(
        document(R"(,"nodes":[{"name":"a","children":[1],"mesh":0,"translation":[1,2,3]},{}])"));
    const Node& a = read.nodes[0];
    EXPECT_EQ(a.name, "a");
    // References are held as strings: index 1 becomes "1", and a missing one is an empty string. A
    // node's own id is its index in the same form.
    EXPECT_EQ(a.children, std::vector<std::string>{"1"});
    EXPECT_EQ(a.meshId, "0");
    EXPECT_EQ(a.skinId, "");
    EXPECT_EQ(a.translation.z, 3);
    EXPECT_EQ(a.rotation.w, 1);
    EXPECT_EQ(a.scale.x, 1);
    EXPECT_EQ(a.matrix, Matrix4::IDENTITY);
    EXPECT_EQ(read.nodes[1].id, "1");
}

TEST_F(GltfDocument, TheFirstMemberOfANameCounts)
{
    // A name that is a number would be refused if it were read, so later members are passed over
    // without a type check. Mesh 1 is taken although the document has no meshes: reading does not
    // look the reference up.
    const Document read =
        Deserialize(document(R"(,"nodes":[{"name":"a","mesh":1,"name":7,"extras":1,"extras":2}])"));
    EXPECT_EQ(read.nodes[0].name, "a");
    EXPECT_EQ(read.nodes[0].meshId, "1");
    EXPECT_EQ(read.nodes[0].extras, "1");
}

// A failure names the member from the document down, since the load's log passes it on.
TEST_F(GltfDocument, RefusesWhatBreaksTheFormat)
{
    struct Case {
        std::string json;
        const char* failure;
    };
    // Paths carry array indices, so three rows put the broken member into a second entry, where
    // index 0 would be wrong. For children the array is named and not the entry, and the path of a
    // missing version starts at asset.
    const Case cases[] = {
        {R"({})", "document.asset is missing"},
        {R"({"asset":{}})", "asset.version is missing"},
        {R"([])", "document is not an object"},
        {document(R"(,"nodes":{})"), "document.nodes is not an array"},
        {document(R"(,"nodes":[5])"), "document.nodes[0] is not an object"},
        {document(R"(,"nodes":[{"mesh":-1}])"),
         "document.nodes[0].mesh is not a non-negative integer"},
        {document(R"(,"nodes":[{"mesh":1.5}])"),
         "document.nodes[0].mesh is not a non-negative integer"},
        {document(R"(,"nodes":[{"name":7}])"), "document.nodes[0].name is not a string"},
        {document(R"(,"nodes":[{"children":[-1]}])"),
         "document.nodes[0].children holds an entry that is not a non-negative integer"},
        {document(R"(,"nodes":[{"translation":[1,2]}])"),
         "document.nodes[0].translation is not an array of 3 numbers"},
        {document(R"(,"accessors":[{"count":1,"type":"SCALAR"}])"),
         "document.accessors[0].componentType is missing"},
        {document(R"(,"bufferViews":[{"buffer":0}])"),
         "document.bufferViews[0].byteLength is missing"},
        {document(R"(,"meshes":[{"primitives":[{}]}])"),
         "document.meshes[0].primitives[0].attributes is missing"},
        {document(R"(,"skins":[{}])"), "document.skins[0].joints is missing"},
        {document(R"(,"materials":[{"normalTexture":{}}])"),
         "document.materials[0].normalTexture.index is missing"},
        {document(R"(,"extensions":[])"), "document.extensions is not an object"},
        {document("") + " trailing", "The JSON text does not parse, at offset 28"},
        {document(
             R"(,"meshes":[{"primitives":[{"attributes":{}},{"attributes":{"POSITION":-2}}]}])"),
         "document.meshes[0].primitives[1].attributes.POSITION is not a non-negative integer"},
        {document(
             R"(,"meshes":[{"primitives":[{"attributes":{},"targets":[{},{"NORMAL":"a"}]}]}])"),
         "document.meshes[0].primitives[0].targets[1].NORMAL is not a non-negative integer"},
        {document(
             R"(,"accessors":[{"componentType":5126,"count":1,"type":"SCALAR",)"
             R"("sparse":{"count":1,"indices":{"bufferView":0,"componentType":5125},"values":7}}])"),
         "document.accessors[0].sparse.values is not an object"},
        {document(
             R"(,"materials":[{},{"pbrMetallicRoughness":{"baseColorTexture":{"index":"x"}}}])"),
         "document.materials[1].pbrMetallicRoughness.baseColorTexture.index is not a non-negative "
         "integer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { Deserialize(c.json); }), c.failure) << c.json;
}

TEST_F(GltfDocument, DeepNestingIsRefusedWithoutRecursion)
{
    // A parser that called itself for each level could run out of stack here; the nesting has to
    // be refused with a message instead.
    const std::string deep =
        document(R"(,"extras":)" + std::string(200000, '[') + std::string(200000, ']'));
    EXPECT_EQ(failure([&] { Deserialize(deep); }), "JSON nests deeper than 128 levels");
    // Brackets inside texts do not count, and a text ends at its first quote that no odd run of
    // backslashes escapes.
    const std::string brackets(200, '[');
    const std::string closed(200, ']');
    EXPECT_NO_THROW(Deserialize(document(R"(,"extras":")" + std::string(1000, '[') + "\"")));
    // One backslash and then three stand before the quotes inside this text, so both are escaped
    // and the brackets after them are still text.
    EXPECT_NO_THROW(Deserialize(document(R"(,"extras":"\"\\\")" + brackets + "\"")));
    // Two backslashes are one escaped backslash, so the quote after them ends the text and the 200
    // brackets count as nesting. Four in the next case do the same.
    EXPECT_EQ(
        failure([&] { Deserialize(document(R"(,"extras":["\\",)" + brackets + closed + "]")); }),
        "JSON nests deeper than 128 levels");
    EXPECT_EQ(
        failure([&] { Deserialize(document(R"(,"extras":["a\\\\",)" + brackets + closed + "]")); }),
        "JSON nests deeper than 128 levels");
}

// The parse itself stops below 128 levels, the document's object counted; a text that breaks is
// refused for its nesting when it also nests too deep, wherever it breaks first.
TEST_F(GltfDocument, TheParseStopsBelowTheDeepestLevel)
{
    const auto nested = [](size_t levels) {
        return R"(,"extras":)" + std::string(levels, '[') + std::string(levels, ']');
    };
    // With the document's object, 127 arrays make 128 levels, the most that is accepted; 128 make
    // 129.
    EXPECT_NO_THROW(Deserialize(document(nested(127))));
    EXPECT_EQ(failure([&] { Deserialize(document(nested(128))); }),
              "JSON nests deeper than 128 levels");
    // The text already breaks at the second 1, yet the nesting after it decides the message.
    EXPECT_EQ(failure([&] { Deserialize(document(R"(,"a":1 1)" + nested(128))); }),
              "JSON nests deeper than 128 levels");
    // Within the limit the syntax is reported: 26 bytes before the members and 7 more up to the
    // second 1 give 33.
    EXPECT_EQ(failure([&] { Deserialize(document(R"(,"a":1 1)" + nested(127))); }),
              "The JSON text does not parse, at offset 33");
}

TEST_F(GltfJson, ChecksThrowTheirExpression)
{
    rapidjson::Document json;
    json.Parse("[1]");
    // A failed RapidJSON check throws here, with the checked expression as its message, so a wrong
    // access can be caught as an exception.
    EXPECT_EQ(failure([&] { json.HasMember("x"); }), "IsObject()");
    EXPECT_EQ(failure([&] { json[0].GetString(); }), "IsString()");
}

TEST_F(GltfDocument, TypeCountsAreTheComponentsOfAnElement)
{
    EXPECT_EQ(Accessor::GetTypeCount(TYPE_SCALAR), 1);
    EXPECT_EQ(Accessor::GetTypeCount(TYPE_MAT3), 9);
    EXPECT_EQ(Accessor::GetTypeCount(TYPE_MAT4), 16);
    EXPECT_EQ(failure([] { Accessor::GetTypeCount(TYPE_UNKNOWN); }), "Unknown type 0");
}

TEST_F(GltfUri, OnlyNamesInsideTheFolderAreConfined)
{
    // Both separators split the path, "." is dropped and ".." takes back the part before it:
    // tex\..\d.png becomes d.png.
    EXPECT_EQ(GetConfinedPath("a.png"), "a.png");
    EXPECT_EQ(GetConfinedPath("tex/./b%20c.png"), "tex/b c.png");
    EXPECT_EQ(GetConfinedPath("tex\\..\\d.png"), "d.png");
    // Escapes are decoded before the check, so %2E%2E counts as ".." and %2F as a separator. A
    // path may go back through its own folders but not above the start: tex/../../a.png goes back
    // twice after one step in. Drives, schemes, empty results, broken escapes and an escaped zero
    // byte are refused too.
    for (const char* uri : {"../a.png", "tex/../../a.png", "%2E%2E/a.png", "..%2fa.png", "/a.png",
                            "%2Fa.png", "\\\\server\\a.png", "C:a.png", "c%3A/a.png",
                            "file:///a.png", "http://a/b.png", "", ".", "a%2", "a%zz", "a%00.png"})
        EXPECT_THROW(GetConfinedPath(uri), GLTFException) << uri;
}

TEST_F(GltfUri, DataUrisDecodeBase64)
{
    EXPECT_EQ(DecodeDataUri("data:application/octet-stream;base64,AAECAw=="), (Bytes{0, 1, 2, 3}));
    // The scheme's case does not matter, and the media type and the padding may be absent: / is 63
    // and w is 48, whose first 8 bits together are all ones.
    EXPECT_EQ(DecodeDataUri("DATA:;base64,/w"), Bytes{255});
    EXPECT_EQ(DecodeDataUri("data:;base64,"), Bytes{});
    // In turn: no base64 marker, a lone character that holds just 6 bits, padding in the middle,
    // too much padding, a character outside the alphabet, and another scheme.
    for (const char* uri : {"data:text/plain,abc", "data:;base64,A", "data:;base64,AA=A",
                            "data:;base64,AAA===", "data:;base64,A*==", "dat:;base64,AA=="})
        EXPECT_THROW(DecodeDataUri(uri), GLTFException) << uri;
}

class NoFiles : public IStreamReader {
public:
    std::shared_ptr<std::istream> GetInputStream(const std::string&) const override
    {
        throw GLTFException("no files here");
    }
};

std::shared_ptr<GLBResourceReader> readGlb(const Bytes& file)
{
    auto stream = std::make_shared<std::istringstream>(std::string(file.begin(), file.end()));
    return std::make_shared<GLBResourceReader>(std::make_shared<NoFiles>(), stream);
}

TEST_F(GlbContainer, ReadsUnpaddedChunksAndSkipsUnknownOnes)
{
    const std::string json = document(R"(,"buffers":[{"byteLength":5}])") + "  ";
    const Bytes binary = {1, 2, 3, 4, 5};
    Bytes file = vornTest::makeGlb(json, &binary);
    // An unknown chunk between the two.
    const Bytes unknown = {3, 0, 0, 0, 'X', 'Y', 'Z', 0, 9, 9, 9};
    // 20 is the 12 bytes of the file header and the 8 of the first chunk's header. The inserted
    // chunk is a length of 3, a type and three bytes.
    file.insert(file.begin() + 20 + ptrdiff_t(json.size()), unknown.begin(), unknown.end());
    // The total length at offset 8 has to cover the insertion. The file stays below 256 bytes, so
    // setting its lowest byte is enough.
    file[8] = uint8_t(file.size());

    const auto reader = readGlb(file);
    EXPECT_EQ(reader->GetJson(), json);
    const Document read = Deserialize(reader->GetJson());
    BufferView view;
    view.bufferId = "0";
    view.byteOffset = 1;
    view.byteLength = 3;
    EXPECT_EQ(reader->ReadBinaryData<uint8_t>(read, view), (std::vector<uint8_t>{2, 3, 4}));
    // Part of a view: the values from the first asked for, all of them inside the view.
    EXPECT_EQ(reader->ReadBinaryData<uint8_t>(read, view, 1, 2), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(reader->ReadBinaryData<uint8_t>(read, view, 3, 0), (std::vector<uint8_t>{}));
    // 2 + 2 passes the 3 values, 4 starts past the end even for none, and 1 + SIZE_MAX would wrap
    // round to 0 if it were added up.
    for (const auto& [first, count] : {std::pair<size_t, size_t>{2, 2}, {4, 0}, {1, SIZE_MAX}})
        EXPECT_EQ(failure([&] { reader->ReadBinaryData<uint8_t>(read, view, first, count); }),
                  "BufferView  holds fewer values than are asked for")
            << first << " " << count;
    view.byteLength = 5;
    EXPECT_EQ(failure([&] { reader->ReadBinaryData<uint8_t>(read, view); }),
              "BufferView  offset + length (6) is beyond the buffer's length (5)");
    // A view longer than the whole buffer gets a message of its own, ahead of the one for offset +
    // length.
    view.byteLength = 6;
    EXPECT_EQ(failure([&] { reader->ReadBinaryData<uint8_t>(read, view); }),
              "Buffer view size too large");
    view.byteOffset = 0;
    view.byteLength = 3;
    EXPECT_EQ(failure([&] { reader->ReadBinaryData<uint16_t>(read, view); }),
              "GLTFResourceReader(121): bufferView.byteLength % sizeof(T) == 0");
}

TEST_F(GlbContainer, BuffersNeedTheBytesBehindThem)
{
    const std::string json = document(R"(,"buffers":[{"byteLength":100}])");
    const Bytes binary = {1, 2, 3, 4};
    const Document read = Deserialize(json);
    BufferView view;
    view.bufferId = "0";
    view.byteLength = 4;
    // The view's 4 bytes are there, but the buffer declares 100, and that alone is refused. The
    // second container has no binary chunk at all.
    EXPECT_THROW(readGlb(vornTest::makeGlb(json, &binary))->ReadBinaryData<uint8_t>(read, view),
                 GLTFException);
    EXPECT_THROW(readGlb(vornTest::makeGlb(json, nullptr))->ReadBinaryData<uint8_t>(read, view),
                 GLTFException);
}

// Files by name, each open counted.
class CountedFiles : public IStreamReader {
public:
    std::shared_ptr<std::istream> GetInputStream(const std::string& name) const override
    {
        // Counted before the lookup, so a failed open counts too.
        ++opens[name];
        const auto found = files.find(name);
        if (found == files.end())
            throw GLTFException("no file " + name);
        return std::make_shared<std::istringstream>(
            std::string(found->second.begin(), found->second.end()));
    }

    std::map<std::string, Bytes> files;
    mutable std::map<std::string, int> opens;
};

// However the buffers spell a file, it is read once and kept once; a data URI is its buffer's own.
TEST_F(GlbContainer, BuffersNamingOneFileShareOneRead)
{
    const std::string json = document(
        R"(,"buffers":[{"byteLength":4,"uri":"big.bin"},{"byteLength":4,"uri":"./big.bin"},)"
        R"({"byteLength":4,"uri":"big%2ebin"},{"byteLength":2,"uri":"sub/.././big.bin"},)"
        R"({"byteLength":2,"uri":"data:;base64,CQg="},{"byteLength":2,"uri":"data:;base64,BwY="},)"
        R"({"byteLength":5,"uri":".\\big.bin"}])");
    auto files = std::make_shared<CountedFiles>();
    files->files["big.bin"] = {1, 2, 3, 4};
    const GLBResourceReader reader(files, std::make_shared<std::istringstream>([&] {
                                       const Bytes glb = vornTest::makeGlb(json, nullptr);
                                       return std::string(glb.begin(), glb.end());
                                   }()));
    const Document read = Deserialize(reader.GetJson());
    const auto viewOf = [](int buffer, size_t offset, size_t length) {
        BufferView view;
        view.bufferId = std::to_string(buffer);
        view.byteOffset = offset;
        view.byteLength = length;
        return view;
    };
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(0, 0, 4)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(1, 1, 3)), (Bytes{2, 3, 4}));
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(2, 2, 2)), (Bytes{3, 4}));
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(3, 0, 2)), (Bytes{1, 2}));
    // CQg= decodes to 9, 8 and BwY= to 7, 6: two data URIs must not share one entry.
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(4, 0, 2)), (Bytes{9, 8}));
    EXPECT_EQ(reader.ReadBinaryData<uint8_t>(read, viewOf(5, 0, 2)), (Bytes{7, 6}));
    // Each buffer's length still holds against the one file.
    EXPECT_EQ(failure([&] { reader.ReadBinaryData<uint8_t>(read, viewOf(6, 0, 1)); }),
              "Buffer 6 is longer than its data");
    // The one key is the confined name, whichever spelling the buffers use.
    EXPECT_EQ(files->opens, (std::map<std::string, int>{{"big.bin", 1}}));
}

TEST_F(GlbContainer, RefusesMalformedContainers)
{
    const std::string json = document("");
    const Bytes valid = vornTest::makeGlb(json, nullptr);
    // Changes one byte of a valid container. The JSON is 27 bytes long, so the lengths changed
    // below fit in their lowest byte.
    const auto changed = [&](size_t at, uint8_t value) {
        Bytes file = valid;
        file[at] = value;
        return file;
    };
    // 19 bytes are one short of the file header and the first chunk's header, 12 + 8.
    const Bytes cases[] = {
        {},
        Bytes(valid.begin(), valid.begin() + 19),
        changed(0, 'G'),                       // magic
        changed(4, 1),                         // version
        changed(8, uint8_t(valid.size() + 1)), // longer than the file
        changed(12, uint8_t(json.size() + 1)), // JSON chunk past the end
        changed(16, 'B'),                      // first chunk not JSON
    };
    for (const Bytes& file : cases)
        EXPECT_THROW(readGlb(file), GLTFException) << file.size();
}

} // namespace
