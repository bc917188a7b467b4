/*
 * Checks how ImportContext turns glTF accessors and images into numbers and bytes, and what that
 * costs in memory. A typical test writes a small binary file with GlbBuilder, whose indices become
 * the ids to read by, and opens it through the fixture, which fills in the context's reader and
 * document. The results are compared with values, error texts, the recorded host reads or the
 * budget, which adds up over the life of a context. The context works on a parsed copy, so an
 * accessor added after opening is seen only once the document is parsed again.
 */
#include "AvatarImport.h"
#include "RecordingStream.h"
#include "VRMStream.h"

#include "support/GlbBuilder.h"
#include "support/HostTest.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

namespace vornTest {
namespace {

class Accessors : public HostTest {
protected:
    // A context over the file, as far as the accessor readers need it; with `reads`, its host
    // stream records each read there.
    ImportContext& open(const GlbBuilder& file,
                        std::vector<std::pair<int64_t, size_t>>* reads = nullptr)
    {
        m_fs.add("model.vrm", file.build());
        auto reader = std::make_shared<VRM::StreamReader>(&m_fs, "");
        // The stream has to be made before the next statement moves the reader away. The recording
        // stream bypasses the reader for the main file only; files that a URI names are still
        // opened through it.
        std::shared_ptr<std::istream> stream =
            reads ? std::make_shared<VRMStream>(new RecordingStream(file.build(), *reads))
                  : reader->GetInputStream("model.vrm");
        m_context.mGlbReader =
            std::make_shared<Microsoft::glTF::GLBResourceReader>(std::move(reader), stream);
        // Only the JSON is parsed here and no other step of the import has run, so a test that
        // needs a flag such as mIsVrm0 has to set it.
        m_context.mDocument = std::make_shared<Microsoft::glTF::Document>(
            Microsoft::glTF::Deserialize(m_context.mGlbReader->GetJson()));
        return m_context;
    }

    static std::string id(int index) { return std::to_string(index); }

    // The text of what `read` throws.
    template <class Read>
    static std::string failure(Read read)
    {
        // A run without an exception gives a fixed text, so a test can compare one string whether
        // or not it expects an error.
        try {
            read();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "nothing thrown";
    }

    // Declared before the context, whose reader holds a pointer to it: members are destroyed in
    // reverse order, so the file system outlives the reader.
    MemoryFS m_fs;
    ImportContext m_context;
};

TEST_F(Accessors, NormalizedIntegersAreDividedOnlyWhenReadAsFloats)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int bytes =
        file.addAccessor(std::vector<uint8_t>{255, 128, 0, 1}, "VEC4", R"("normalized":true)");
    const int signedBytes =
        file.addAccessor(std::vector<int8_t>{-128, 127, -1, 0}, "VEC4", R"("normalized":true)");
    const int big =
        file.addAccessor(std::vector<uint32_t>{2147483648u}, "SCALAR", R"("normalized":true)");
    ImportContext& context = open(file);

    EXPECT_THAT(context.ReadAccessorFloat(id(bytes)),
                testing::ElementsAre(1.0f, float(128 / 255.0), 0.0f, float(1 / 255.0)));
    EXPECT_THAT(context.ReadAccessorU32(id(bytes)), testing::ElementsAre(255, 128, 0, 1));
    EXPECT_THAT(context.ReadAccessorFloat(id(signedBytes)),
                testing::ElementsAre(float(-128 / 127.0), 1.0f, float(-1 / 127.0), 0.0f));
    // Negative values wrap modulo 2^32: -128 becomes 4294967296 - 128 = 4294967168.
    EXPECT_THAT(context.ReadAccessorU32(id(signedBytes)),
                testing::ElementsAre(4294967168u, 127, 4294967295u, 0));
    EXPECT_THAT(context.ReadAccessorFloat(id(big)), testing::ElementsAre(0.5f));
}

// Each component type, plain and normalised, at its extremes and in between, read both ways.
TEST_F(Accessors, EveryComponentTypeReadsItsOwnValues)
{
    struct Case {
        int componentType;
        std::vector<float> asFloats, normalized;
        std::vector<uint32_t> asU32;
    };
    GlbBuilder file = GlbBuilder::vrm1();
    std::vector<Case> cases;
    // Adds the same values twice, so that case i has its plain accessor at index 2i and its
    // normalised one at 2i + 1. The loop below relies on this, hence no other accessor may be
    // added to this file.
    const auto add = [&](const auto& values, std::vector<float> asFloats,
                         std::vector<float> normalized, std::vector<uint32_t> asU32) {
        using T = typename std::remove_cvref_t<decltype(values)>::value_type;
        file.addAccessor(values, "VEC4");
        file.addAccessor(values, "VEC4", R"("normalized":true)");
        cases.push_back({GlbBuilder::componentTypeOf<T>(), asFloats, normalized, asU32});
    };
    add(std::vector<int8_t>{-128, 127, -1, 5}, {-128, 127, -1, 5},
        {float(-128 / 127.0), 1, float(-1 / 127.0), float(5 / 127.0)},
        {4294967168u, 127, 4294967295u, 5});
    add(std::vector<uint8_t>{255, 128, 0, 7}, {255, 128, 0, 7},
        {1, float(128 / 255.0), 0, float(7 / 255.0)}, {255, 128, 0, 7});
    add(std::vector<int16_t>{-32768, 32767, -2, 300}, {-32768, 32767, -2, 300},
        {float(-32768 / 32767.0), 1, float(-2 / 32767.0), float(300 / 32767.0)},
        {4294934528u, 32767, 4294967294u, 300});
    add(std::vector<uint16_t>{65535, 32768, 1, 40000}, {65535, 32768, 1, 40000},
        {1, float(32768 / 65535.0), float(1 / 65535.0), float(40000 / 65535.0)},
        {65535, 32768, 1, 40000});
    // 16777217 is 2^24 + 1, the first whole number that a float cannot hold. It reads as 16777216
    // as a float but stays exact as an integer, so the integer read must not pass through float.
    // Normalised values of this type are divided by 2^32, which makes 2147483648 give 0.5.
    add(std::vector<uint32_t>{4294967295u, 2147483648u, 3, 16777217},
        {4294967296.0f, 2147483648.0f, 3, 16777216.0f},
        {1, 0.5f, float(3 / 4294967296.0), float(16777217 / 4294967296.0)},
        {4294967295u, 2147483648u, 3, 16777217});
    // The normalised flag does nothing to floats. As integers they lose their fraction: -2.25
    // becomes -2, hence 4294967294, and 0.001 becomes 0.
    add(std::vector<float>{1.5f, -2.25f, 3.7f, 1e-3f}, {1.5f, -2.25f, 3.7f, 1e-3f},
        {1.5f, -2.25f, 3.7f, 1e-3f}, {1, 4294967294u, 3, 0});
    ImportContext& context = open(file);

    // Written out rather than taken from componentTypeOf, so that a wrong code from the builder
    // would show. The order is that of the add calls.
    const int expectedTypes[] = {5120, 5121, 5122, 5123, 5125, 5126};
    ASSERT_EQ(cases.size(), std::size(expectedTypes));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.componentType);
        EXPECT_EQ(c.componentType, expectedTypes[i]);
        EXPECT_EQ(context.ReadAccessorFloat(id(int(2 * i))), c.asFloats);
        EXPECT_EQ(context.ReadAccessorFloat(id(int(2 * i + 1))), c.normalized);
        EXPECT_EQ(context.ReadAccessorU32(id(int(2 * i))), c.asU32);
        EXPECT_EQ(context.ReadAccessorU32(id(int(2 * i + 1))), c.asU32) << "never divided";
    }
}

TEST_F(Accessors, FloatsBecomeIntegersTowardZero)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int floats =
        file.addAccessor(std::vector<float>{3.7f, -1.0f, -2.5f, nan, 1e30f}, "SCALAR");
    // The fraction is cut off, so -2.5 gives -2, which wraps to 4294967294. Not-a-number gives 0,
    // and 1e30, beyond the range, gives the largest value instead of wrapping.
    EXPECT_THAT(open(file).ReadAccessorU32(id(floats)),
                testing::ElementsAre(3, 4294967295u, 4294967294u, 0, 4294967295u));
}

TEST_F(Accessors, UnreadComponentTypesGiveNothing)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int view = file.addView(std::vector<int32_t>{1, 2});
    // None of the three is among the types that the test above reads. The view is long enough for
    // the two elements, so it is the type alone that makes the result empty, and it raises no
    // error.
    for (const int type : {5124, 5130, 0})
        file.add("accessors", R"({"bufferView":)" + id(view) + R"(,"componentType":)" + id(type) +
                                  R"(,"count":2,"type":"SCALAR"})");
    ImportContext& context = open(file);
    for (int accessor = 0; accessor < 3; ++accessor) {
        EXPECT_THAT(context.ReadAccessorU32(id(accessor)), testing::IsEmpty());
        EXPECT_THAT(context.ReadAccessorFloat(id(accessor)), testing::IsEmpty());
    }
}

TEST_F(Accessors, SparseValuesReplaceOrFillIn)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int indices = file.addView(std::vector<uint8_t>{1, 3});
    const int values = file.addView(std::vector<float>{7, 9});
    // One entry list for two accessors: element 1 becomes 7 and element 3 becomes 9. The first
    // accessor has no view, so its other elements are zeros; the second has one and keeps its 1
    // and 3.
    const std::string sparse = R"("sparse":{"count":2,"indices":{"bufferView":)" + id(indices) +
                               R"(,"componentType":5121},"values":{"bufferView":)" + id(values) +
                               "}}";
    const int base = file.addView(std::vector<float>{1, 2, 3, 4});
    file.add("accessors", R"({"componentType":5126,"count":4,"type":"SCALAR",)" + sparse + "}");
    file.add("accessors", R"({"bufferView":)" + id(base) +
                              R"(,"componentType":5126,"count":4,"type":"SCALAR",)" + sparse + "}");
    file.add("accessors", R"({"componentType":5126,"count":4,"type":"SCALAR"})");
    ImportContext& context = open(file);

    EXPECT_THAT(context.ReadAccessorFloat("0"), testing::ElementsAre(0, 7, 0, 9));
    EXPECT_THAT(context.ReadAccessorFloat("1"), testing::ElementsAre(1, 7, 3, 9));
    EXPECT_THAT(context.ReadAccessorFloat("2"), testing::IsEmpty()) << "no view and no values";
    // The buffer holds 28 bytes, and the two accessors read 36 of it between them.
    EXPECT_EQ(context.mBudget.GetUsed(), 16u + 8u)
        << "the zeros count against the budget, and so do the bytes read a second time";
}

// Each sparse entry replaces a whole element; the indices and the values each start at their own
// byte offset. Indices of a signed type are no indices: the accessor keeps its own values.
TEST_F(Accessors, SparseEntriesReplaceWholeElements)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int base = file.addView(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The byte offset of 12 passes over the three -1 values, and that of 2 over the index 7, which
    // no element has. What is left puts 10, 11, 12 into element 2 and 13, 14, 15 into element 0.
    const int values = file.addView(std::vector<float>{-1, -1, -1, 10, 11, 12, 13, 14, 15});
    const int indices = file.addView(std::vector<uint16_t>{7, 2, 0});
    for (const int indexType : {5123, 5122})
        file.add("accessors", R"({"bufferView":)" + id(base) +
                                  R"(,"componentType":5126,"count":3,"type":"VEC3",)"
                                  R"("sparse":{"count":2,"indices":{"bufferView":)" +
                                  id(indices) + R"(,"byteOffset":2,"componentType":)" +
                                  id(indexType) + R"(},"values":{"bufferView":)" + id(values) +
                                  R"(,"byteOffset":12}}})");
    ImportContext& context = open(file);

    EXPECT_THAT(context.ReadAccessorFloat("0"),
                testing::ElementsAre(13, 14, 15, 4, 5, 6, 10, 11, 12));
    EXPECT_THAT(context.ReadAccessorFloat("1"), testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST_F(Accessors, StridesAndOffsetsSelectTheElements)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // Two vertices of position and normal, interleaved: a stride of 24 and a length of exactly 48.
    const int interleaved =
        file.addView(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 24);
    file.add("accessors", R"({"bufferView":)" + id(interleaved) +
                              R"(,"componentType":5126,"count":2,"type":"VEC3"})");
    // The last element starts at 12 + 24 = 36 and ends at 48, the end of the view. A bounds check
    // that wanted a whole stride for it would ask for 60 bytes and refuse this layout.
    file.add("accessors", R"({"bufferView":)" + id(interleaved) +
                              R"(,"byteOffset":12,"componentType":5126,"count":2,"type":"VEC3"})");
    const int packed = file.addView(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    file.add("accessors", R"({"bufferView":)" + id(packed) +
                              R"(,"componentType":5126,"count":3,"type":"VEC3"})");
    // A float one byte past a multiple of 4: nothing of the file need be aligned. The views
    // before take 48 and 40 bytes.
    file.addView(Bytes{0xAA, 0x00, 0x00, 0xC0, 0x3F});
    // The views before end at 48 + 40 = 88, and one filler byte puts the float at 89. The view is
    // written by hand because it has to start inside the one just added.
    const int odd = file.add("bufferViews", R"({"buffer":0,"byteOffset":89,"byteLength":4})");
    file.add("accessors",
             R"({"bufferView":)" + id(odd) + R"(,"componentType":5126,"count":1,"type":"SCALAR"})");
    // A stride of exactly one element is the packed layout.
    const int exact = file.addView(std::vector<float>{1, 2, 3, 4, 5, 6}, 12);
    file.add("accessors",
             R"({"bufferView":)" + id(exact) + R"(,"componentType":5126,"count":2,"type":"VEC3"})");
    ImportContext& context = open(file);

    EXPECT_THAT(context.ReadAccessorFloat("0"), testing::ElementsAre(1, 2, 3, 7, 8, 9));
    EXPECT_THAT(context.ReadAccessorFloat("1"), testing::ElementsAre(4, 5, 6, 10, 11, 12));
    EXPECT_THAT(context.ReadAccessorFloat("2"), testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_THAT(context.ReadAccessorFloat("3"), testing::ElementsAre(1.5f));
    EXPECT_THAT(context.ReadAccessorFloat("4"), testing::ElementsAre(1, 2, 3, 4, 5, 6));
}

// Accessors may share one large view; each asks the host only for the bytes of its own elements,
// through one read of the stream's read-ahead, and not for the view around them.
TEST_F(Accessors, AnAccessorReadsOnlyTheBytesOfItsElements)
{
    GlbBuilder file = GlbBuilder::vrm1();
    std::vector<float> values(65536);
    // Each float equals its own index, so an expected value tells where it was read: byte 200000
    // is float 50000, byte 64000 is float 16000, and a stride of 32 bytes is a step of 8 floats.
    std::iota(values.begin(), values.end(), 0.0f);
    const int packed = file.addView(values);
    const int strided = file.addView(values, 32);
    const int far = file.add("accessors", R"({"bufferView":)" + id(packed) +
                                              R"(,"byteOffset":200000,"componentType":5126,)"
                                              R"("count":2,"type":"VEC3"})");
    const int apart = file.add("accessors", R"({"bufferView":)" + id(strided) +
                                                R"(,"byteOffset":64000,"componentType":5126,)"
                                                R"("count":3,"type":"VEC3"})");
    const Bytes bytes = file.build();
    // The binary chunk follows the 12-byte header, the JSON chunk and its own 8-byte header.
    uint32_t jsonLength = 0;
    // The JSON chunk's length is the first field after the 12-byte header. It is copied out, since
    // a byte array promises no alignment for a uint32_t.
    std::memcpy(&jsonLength, &bytes[12], 4);
    const int64_t binary = 12 + 8 + int64_t(jsonLength) + 8;

    std::vector<std::pair<int64_t, size_t>> reads;
    ImportContext& context = open(file, &reads);
    const auto viewStart = [&](int view) {
        return binary + int64_t(context.mDocument->bufferViews.Get(size_t(view)).byteOffset);
    };

    // Opening the file has already read its header and JSON, and those reads do not belong to this
    // check.
    reads.clear();
    EXPECT_THAT(context.ReadAccessorFloat(id(far)),
                testing::ElementsAre(50000, 50001, 50002, 50003, 50004, 50005));
    EXPECT_THAT(reads, testing::ElementsAre(testing::Pair(viewStart(packed) + 200000, 8192)));

    reads.clear();
    EXPECT_THAT(
        context.ReadAccessorFloat(id(apart)),
        testing::ElementsAre(16000, 16001, 16002, 16008, 16009, 16010, 16016, 16017, 16018));
    // The three elements span 2 * 32 + 12 = 76 bytes, so one read-ahead covers them and the gaps
    // between.
    EXPECT_THAT(reads, testing::ElementsAre(testing::Pair(viewStart(strided) + 64000, 8192)));

    // No element, no read.
    const int none = file.add("accessors", R"({"bufferView":)" + id(packed) +
                                               R"(,"componentType":5126,"count":0,"type":"VEC3"})");
    // The accessor was added after the file was opened, so the document is parsed anew. The reader
    // can stay, since no binary data was added.
    context.mDocument =
        std::make_shared<Microsoft::glTF::Document>(Microsoft::glTF::Deserialize(file.json()));
    reads.clear();
    EXPECT_THAT(context.ReadAccessorFloat(id(none)), testing::IsEmpty());
    EXPECT_THAT(reads, testing::IsEmpty());
}

// Each read keeps a copy of its own. Up to the length of the buffer or file read from, the copies
// are the file's; every byte read after that counts against the budget, whichever bytes it was.
TEST_F(Accessors, BytesReadAgainCountAgainstTheBudget)
{
    GlbBuilder file = GlbBuilder::vrm1();
    const int floats = file.addView(std::vector<float>(16, 0.5f));
    const int whole =
        file.add("accessors", R"({"bufferView":)" + id(floats) +
                                  R"(,"componentType":5126,"count":16,"type":"SCALAR"})");
    const int half =
        file.add("accessors", R"({"bufferView":)" + id(floats) +
                                  R"(,"componentType":5126,"count":8,"type":"SCALAR"})");
    const int picture = file.addView(Bytes{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8});
    for (int i = 0; i < 2; ++i)
        file.add("images", R"({"mimeType":"image/png","bufferView":)" + id(picture) + "}");
    for (int i = 0; i < 2; ++i) {
        file.add("images", R"({"uri":"skin.png"})");
        file.add("images", R"({"uri":"data:image/png;base64,AAECAw=="})");
    }
    m_fs.add("skin.png", Bytes(40, 7));
    ImportContext& context = open(file);
    // The buffer's 76 bytes: 64 of floats, then 12 of the picture.
    ASSERT_EQ(context.mDocument->buffers.Get(0).byteLength, 76u);

    // The amounts add up, so the order of the steps matters. Of the buffer's 76 bytes the first
    // read takes 64 and leaves 12; the second therefore counts 32 - 12 = 20, and the third its
    // full 64, 84 in all.
    const std::pair<std::function<void()>, uint64_t> steps[] = {
        {[&] { context.ReadAccessorFloat(id(whole)); }, 0},
        {[&] { context.ReadAccessorFloat(id(half)); }, 32 - 12},
        {[&] { context.ReadAccessorFloat(id(whole)); }, 20 + 64},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].first();
        EXPECT_EQ(context.mBudget.GetUsed(), steps[i].second) << "step " << i;
    }
    auto info = std::make_unique<vornGfx::VRM::VrmInfo>();
    context.ReadImages(info);
    ASSERT_EQ(info->rawImages.size(), 6u);
    // The two pictures come first, then file and data URI in turn, so index 4 is the second copy
    // of skin.png.
    EXPECT_EQ(info->rawImages[4].bytes.size(), 40u);
    // Both pictures count, since the floats have used up the buffer's length; so does the second
    // copy of the file, and neither copy of the data URI, whose text is the file's own each time.
    EXPECT_EQ(context.mBudget.GetUsed(), 84u + 2 * 12 + 40);
}

// One file is one source of bytes whatever a URI calls it, through images and buffers alike: only
// its length of the copies is the file's.
TEST_F(Accessors, EverySpellingOfAFileSharesItsBudget)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // The C++ literal and the JSON string each halve the backslashes, so the import sees a single
    // one. The spelling through sub must work although the file system holds no such folder.
    for (const char* uri : {"skin.png", "./skin.png", "skin%2epng", "././skin.png",
                            "sub/../skin.png", ".\\\\skin.png", "%73kin.png"})
        file.add("images", R"({"uri":")" + std::string(uri) + "\"}");
    // Two buffers over one file of 64 bytes, and an image of that file too.
    const int buffers[] = {file.add("buffers", R"({"byteLength":64,"uri":"floats.bin"})"),
                           file.add("buffers", R"({"byteLength":64,"uri":"./floats.bin"})")};
    for (const int buffer : buffers) {
        const int view =
            file.add("bufferViews", R"({"buffer":)" + id(buffer) + R"(,"byteLength":64})");
        file.add("accessors", R"({"bufferView":)" + id(view) +
                                  R"(,"componentType":5126,"count":16,"type":"SCALAR"})");
    }
    file.add("images", R"({"uri":"floats%2Ebin"})");
    m_fs.add("skin.png", Bytes(40, 7));
    m_fs.add("floats.bin", Bytes(64, 0));
    ImportContext& context = open(file);

    context.ReadAccessorFloat("0");
    EXPECT_EQ(context.mBudget.GetUsed(), 0u);
    context.ReadAccessorFloat("1");
    EXPECT_EQ(context.mBudget.GetUsed(), 64u) << "the second buffer's read is a copy";
    auto info = std::make_unique<vornGfx::VRM::VrmInfo>();
    context.ReadImages(info);
    ASSERT_EQ(info->rawImages.size(), 8u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(info->rawImages[i].bytes, Bytes(40, 7)) << i;
    // The first copy of skin.png is free and the other six count 40 each. The image of floats.bin
    // counts its full 64, as the first accessor has used up that file's length: 64 + 240 + 64 =
    // 368.
    EXPECT_EQ(context.mBudget.GetUsed(), 64u + 6 * 40 + 64);
}

// A load may ask for 2 GiB that no byte of the file backs, and no byte more; a count times a size
// that does not fit in 64 bits is beyond it, not the small number that it wraps to.
TEST_F(Accessors, TheBudgetHoldsTwoGibibytes)
{
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    // The products lie at the limit, just over it and far beyond. 2^62 times 4 is 2^64, which
    // wraps to 0 in 64 bits and would pass if only the product were checked.
    const struct {
        uint64_t count, size;
        bool fits;
    } cases[] = {{2 * kGiB, 1, true},      {kGiB / 2, 4, true},           {2 * kGiB + 1, 1, false},
                 {kGiB / 2 + 1, 4, false}, {uint64_t{1} << 62, 4, false}, {uint64_t(-1), 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " times " << c.size);
        UnbackedMemoryBudget budget;
        EXPECT_EQ(failure([&] { budget.Charge(c.count, c.size, "test"); }) == "nothing thrown",
                  c.fits);
        EXPECT_EQ(budget.GetUsed(), c.fits ? c.count * c.size : 0);
    }
    UnbackedMemoryBudget budget;
    budget.Charge(2 * kGiB - 1, "most");
    // With one byte left, a charge of 2 is refused whole and takes nothing, so the single byte
    // after it still fits.
    EXPECT_EQ(failure([&] { budget.Charge(2, "the rest"); }),
              "the file asks for more memory than it holds: the rest");
    budget.Charge(1, "the last byte");
    EXPECT_EQ(budget.GetUsed(), 2 * kGiB);
}

TEST_F(Accessors, Vec3sTurnAboutYForVrm0)
{
    GlbBuilder file = GlbBuilder::vrm0();
    file.addAccessor(std::vector<float>{1, 2, 3}, "VEC3");
    ImportContext& context = open(file);
    EXPECT_THAT(context.ReadVec3Accessor("0"), testing::ElementsAre(vornMath::Vector3{1, 2, 3}));
    // The turn depends on this flag and not on the file, which is the same for both reads. Half a
    // turn about Y negates x and z and keeps y.
    context.mIsVrm0 = true;
    EXPECT_THAT(context.ReadVec3Accessor("0"), testing::ElementsAre(vornMath::Vector3{-1, 2, -3}));
}

TEST_F(Accessors, BadAccessorsFailWithTheirCheck)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // Accessor 0 has a stride of 6, no multiple of a float's 4 bytes. Accessor 1 can be read, but
    // its four floats do not divide into threes. Accessor 2 wants 3 * 2 = 6 floats from a view of
    // 4. Accessor 3 names an unknown type, which gets past the parsing of the document and fails
    // only when read.
    const int floats = file.addView(std::vector<float>{1, 2, 3, 4, 5, 6}, 6);
    file.add("accessors", R"({"bufferView":)" + id(floats) +
                              R"(,"componentType":5126,"count":1,"type":"SCALAR"})");
    file.addAccessor(std::vector<float>{1, 2, 3, 4}, "VEC2");
    file.add("accessors", R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"})");
    file.add("accessors", R"({"bufferView":1,"componentType":5126,"count":1,"type":"MAT3X"})");
    ImportContext& context = open(file);

    struct Case {
        std::function<void()> read;
        std::string failure;
    };
    // The texts are compared in full, the number in parentheses included. An id is parsed before
    // its range is checked: -1 and 4, one past the last accessor, parse and then fail the range
    // check, while an empty or too large one fails in the parsing. ReadVec3Accessor turns down an
    // empty id itself.
    const Case cases[] = {
        {[&] { context.ReadAccessorFloat("0"); }, "AvatarImport(574): byteStride % size == 0"},
        {[&] { context.ReadVec3Accessor("1"); }, "AvatarImport(877): data.size() % 3 == 0"},
        {[&] { context.ReadAccessorFloat("2"); },
         "AvatarImport(629): offset + stride * (count - 1) + components <= view size"},
        {[&] { context.ReadAccessorFloat("3"); }, "Unknown type 0"},
        {[&] { context.ReadAccessorFloat("-1"); },
         "AvatarImport(542): id >= 0 && id < mDocument->accessors.Size()"},
        {[&] { context.ReadAccessorFloat("4"); },
         "AvatarImport(542): id >= 0 && id < mDocument->accessors.Size()"},
        {[&] { context.ReadVec3Accessor(""); }, "AvatarImport(875): accessorId != \"\""},
        {[&] { context.ReadAccessorFloat(""); }, "invalid stoi argument"},
        {[&] { context.ReadAccessorFloat("99999999999"); }, "stoi argument out of range"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.read), c.failure);
}

TEST_F(Accessors, ParseIntReadsLikeTheStandardConversion)
{
    // Leading spaces and a plus sign are accepted, and reading stops at the first character that
    // is no digit.
    EXPECT_EQ(ParseInt("  +12abc"), 12);
    EXPECT_EQ(ParseInt("-2147483648"), -2147483648);
    EXPECT_EQ(ParseInt("2147483647"), 2147483647);
    // One past the largest int is an error and does not wrap; a sign without digits is reported as
    // no number at all.
    EXPECT_EQ(failure([] { ParseInt("2147483648"); }), "stoi argument out of range");
    EXPECT_EQ(failure([] { ParseInt("-"); }), "invalid stoi argument");
}

} // namespace
} // namespace vornTest
