/*
 * Checks a vertex array object against what GL itself reports: a test sets a layout and a buffer,
 * binds the object, then queries the attribute state or draws with it. Layouts become integer
 * descriptors first, and the attribute state is specified at bind, so the queries come after it.
 * Besides layouts and formats, the tests cover swapping buffers, unusable input and the delayed
 * deletion of the GL name. The last one renders a triangle and checks its pixels.
 */
#include "resources/VertexArrayObject.h"
#include "resources/BufferGL.h"
#include "resources/FramebufferOGL.h"
#include "resources/TextureGL.h"

#include "TextureProbe.h"
#include "support/GlTest.h"
#include "support/Images.h"

namespace vornGfx {
namespace {

using testing::ElementsAre;
using enum FORMATTYPE;
using enum VERTEXATTRIBTYPE;

// One attribute as GL reports it. The tests fill it by position, so the order of the members
// matters: {1, 3, GL_FLOAT, 0, 0, 48, name, 64} is an enabled, unnormalised float3 with stride 48
// at byte 64.
struct AttributeState {
    GLint enabled, size, type, normalized, integer, stride, buffer;
    uintptr_t offset;

    bool operator==(const AttributeState&) const = default;
};

// GoogleTest finds this by its name and argument type and prints both sides of a failed comparison
// with it. The switch back to std::dec keeps the fields after the type out of hexadecimal.
void PrintTo(const AttributeState& s, std::ostream* out)
{
    *out << "{enabled " << s.enabled << ", size " << s.size << ", type 0x" << std::hex << s.type
         << std::dec << ", normalized " << s.normalized << ", integer " << s.integer << ", stride "
         << s.stride << ", buffer " << s.buffer << ", offset " << s.offset << '}';
}

class VertexArrayObjectTest : public vornTest::GlTest<> {
protected:
    static Ref<VertexArrayObjectGL> createVertexArray()
    {
        return new (SourceSite{}) VertexArrayObjectGL;
    }

    // Uploads nothing, which is enough for the tests that only read attribute state.
    Ref<Buffer> createVertexBuffer(uint64_t size)
    {
        Ref<Buffer> buffer = driver().createBuffer();
        buffer->create(BufferType::Vertex, size, BufferUsage::Static);
        return buffer;
    }

    // Reads from the vertex array bound at the moment, so the object under test must be bound
    // first.
    AttributeState getAttribute(GLuint index)
    {
        AttributeState state = {};
        const std::pair<GLenum, GLint*> queries[] = {
            {GL_VERTEX_ATTRIB_ARRAY_ENABLED, &state.enabled},
            {GL_VERTEX_ATTRIB_ARRAY_SIZE, &state.size},
            {GL_VERTEX_ATTRIB_ARRAY_TYPE, &state.type},
            {GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &state.normalized},
            {GL_VERTEX_ATTRIB_ARRAY_INTEGER, &state.integer},
            {GL_VERTEX_ATTRIB_ARRAY_STRIDE, &state.stride},
            {GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &state.buffer}};
        for (const auto& [name, value] : queries)
            m_getAttribute(index, name, value);
        // GL returns the pointer through a query of its own. With a buffer attached to the
        // attribute, the value is a byte offset into that buffer and not an address.
        void* offset = nullptr;
        m_getAttributePointer(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        state.offset = reinterpret_cast<uintptr_t>(offset);
        return state;
    }

private:
    PFNGLGETVERTEXATTRIBIVPROC m_getAttribute =
        vornTest::getGlFunction<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    PFNGLGETVERTEXATTRIBPOINTERVPROC m_getAttributePointer =
        vornTest::getGlFunction<PFNGLGETVERTEXATTRIBPOINTERVPROC>("glGetVertexAttribPointerv");
};

TEST_F(VertexArrayObjectTest, AttributesFollowTheLayout)
{
    // The order here differs from that of the attribute indices on purpose of the checks below:
    // offsets follow the layout, giving 0, 12, 16, 20, 36 and 40, while the indices queried are 0,
    // 1, 5, 6, 4 and 7.
    constexpr tagVertexAttributeAndFormat kLayout[] = {{Position, Float3}, {Normal, PackedNormal},
                                                       {Color, UByte4},    {SkinIndices, Integer4},
                                                       {TexCoord1, Half2}, {SkinWeights, Short4}};
    const int32_t descriptor = VertexDescriptor::create(kLayout, std::size(kLayout));
    const Ref<Buffer> buffer = createVertexBuffer(1024);
    const GLint name = GLint(asGL(buffer.get())->getName());
    const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->setVertices(descriptor, {.buffer = buffer, .offset = 64});

    vertexArray->bind();

    // The sizes add up to 48 bytes. The buffer offset of 64 goes on top of each attribute's own,
    // so TexCoord1 is expected at 64 + 36 = 100 and SkinWeights at 64 + 40 = 104.
    constexpr GLint kStride = 12 + 4 + 4 + 16 + 4 + 8;
    // GL's initial state for an attribute, with size 4 and type GL_FLOAT. Comparing with all of it
    // shows that indices 2 and 3, which the layout lacks, were left untouched and not merely
    // disabled.
    const AttributeState kDisabled = {0, 4, GL_FLOAT, 0, 0, 0, 0, 0};
    EXPECT_EQ(getAttribute(0), (AttributeState{1, 3, GL_FLOAT, 0, 0, kStride, name, 64}));
    EXPECT_EQ(getAttribute(1),
              (AttributeState{1, 4, GL_INT_2_10_10_10_REV, 1, 0, kStride, name, 64 + 12}));
    EXPECT_EQ(getAttribute(2), kDisabled);
    EXPECT_EQ(getAttribute(3), kDisabled);
    EXPECT_EQ(getAttribute(4), (AttributeState{1, 2, GL_HALF_FLOAT, 0, 0, kStride, name, 100}));
    EXPECT_EQ(getAttribute(5),
              (AttributeState{1, 4, GL_UNSIGNED_BYTE, 1, 0, kStride, name, 64 + 16}));
    EXPECT_EQ(getAttribute(6), (AttributeState{1, 4, GL_INT, 0, 1, kStride, name, 64 + 20}));
    EXPECT_EQ(getAttribute(7), (AttributeState{1, 4, GL_SHORT, 1, 0, kStride, name, 104}));
}

TEST_F(VertexArrayObjectTest, ANewBufferCountsOnlyAfterInvalidate)
{
    constexpr tagVertexAttributeAndFormat kLayout[] = {{Position, Float3}};
    const int32_t descriptor = VertexDescriptor::create(kLayout, 1);
    const Ref<Buffer> first = createVertexBuffer(64), second = createVertexBuffer(64);
    const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->setVertexBuffer(descriptor, first.get());
    vertexArray->bind();

    // The first bind has already specified the attributes, so this change alone does not reach GL
    // and the next bind still shows the first buffer.
    vertexArray->setVertexBuffer(descriptor, second.get());
    vertexArray->bind();
    EXPECT_EQ(getAttribute(0).buffer, GLint(asGL(first.get())->getName()));

    vertexArray->invalidate();
    vertexArray->bind();
    EXPECT_EQ(getAttribute(0).buffer, GLint(asGL(second.get())->getName()));

    // From then on every bind specifies the attributes again.
    const Ref<Buffer> third = createVertexBuffer(64);
    // No invalidate comes before this bind, unlike the change to the second buffer.
    vertexArray->setVertexBuffer(descriptor, third.get());
    vertexArray->bind();
    EXPECT_EQ(getAttribute(0).buffer, GLint(asGL(third.get())->getName()));
}

// The state expected for one format. Int4 and Integer4 share size and type and differ in the last
// column: the shader sees Int4 converted to float, while Integer4 stays an integer.
struct FormatRow {
    FORMATTYPE format;
    GLint size, type, normalized, integer;
};

// The documented table, row by row.
constexpr FormatRow kFormats[] = {
    {Byte4, 4, GL_BYTE, 1, 0},
    {UByte4, 4, GL_UNSIGNED_BYTE, 1, 0},
    {Short4, 4, GL_SHORT, 1, 0},
    {UShort4, 4, GL_UNSIGNED_SHORT, 1, 0},
    {Int4, 4, GL_INT, 0, 0},
    {UInt4, 4, GL_UNSIGNED_INT, 0, 0},
    {Half4, 4, GL_HALF_FLOAT, 0, 0},
    {Float4, 4, GL_FLOAT, 0, 0},
    {Int3, 3, GL_INT, 0, 0},
    {UInt3, 3, GL_UNSIGNED_INT, 0, 0},
    {Float3, 3, GL_FLOAT, 0, 0},
    {Byte2, 2, GL_BYTE, 1, 0},
    {UByte2, 2, GL_UNSIGNED_BYTE, 1, 0},
    {Short2, 2, GL_SHORT, 1, 0},
    {UShort2, 2, GL_UNSIGNED_SHORT, 1, 0},
    {Int2, 2, GL_INT, 0, 0},
    {UInt2, 2, GL_UNSIGNED_INT, 0, 0},
    {Half2, 2, GL_HALF_FLOAT, 0, 0},
    {Float2, 2, GL_FLOAT, 0, 0},
    {Byte1, 1, GL_BYTE, 1, 0},
    {UByte1, 1, GL_UNSIGNED_BYTE, 1, 0},
    {Short1, 1, GL_SHORT, 1, 0},
    {UShort1, 1, GL_UNSIGNED_SHORT, 1, 0},
    {Int1, 1, GL_INT, 0, 0},
    {UInt1, 1, GL_UNSIGNED_INT, 0, 0},
    {Half1, 1, GL_HALF_FLOAT, 0, 0},
    {Float1, 1, GL_FLOAT, 0, 0},
    {PackedNormal, 4, GL_INT_2_10_10_10_REV, 1, 0},
    {PackedTangent, 4, GL_INT_2_10_10_10_REV, 1, 0},
    {Integer4, 4, GL_INT, 0, 1},
};
// Compares the number of rows with the value of Integer4, 29, plus one. A format inserted before
// it without a row here stops the build; a repeated row in place of a missing one would not be
// noticed.
static_assert(std::size(kFormats) == size_t(Integer4) + 1);

TEST_F(VertexArrayObjectTest, EveryFormatGivesItsTypeSizeAndNormalisation)
{
    const Ref<Buffer> buffer = createVertexBuffer(64);
    for (const FormatRow& row : kFormats) {
        // The leading Float3 puts the tested format at byte 12, so its offset is checked along
        // with its type. TexCoord0 is read back at index 3.
        const tagVertexAttributeAndFormat layout[] = {{Position, Float3}, {TexCoord0, row.format}};
        const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
        vertexArray->setVertexBuffer(VertexDescriptor::create(layout, 2), buffer.get());
        vertexArray->bind();
        const AttributeState state = getAttribute(3);
        // All six values are GLint, so they compare as one array, and the format number in the
        // message tells which row of the loop failed.
        EXPECT_EQ((std::array{state.enabled, state.size, state.type, state.normalized,
                              state.integer, GLint(state.offset)}),
                  (std::array{1, row.size, row.type, row.normalized, row.integer, 12}))
            << "format " << int(row.format);
    }
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
}

// A layout that is not known is reported, and leaves every attribute disabled.
TEST_F(VertexArrayObjectTest, AnUnknownLayoutIsReportedAndEnablesNoAttribute)
{
    const Ref<Buffer> buffer = createVertexBuffer(64);
    const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->setVertexBuffer(1 << 20, buffer.get());
    vertexArray->bind();

    // Taken before the queries, so the list holds only what came up to the bind. ElementsAre with
    // one matcher demands exactly one error.
    EXPECT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_VALUE)));
    for (GLuint index = 0; index < kVertexAttributeCount; ++index)
        EXPECT_EQ(getAttribute(index).enabled, 0) << index;
}

TEST_F(VertexArrayObjectTest, WithoutAVertexBufferNothingIsBound)
{
    const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->bind();

    EXPECT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_OPERATION)));
    // Starts at -1 so that a query that writes nothing can't pass for the expected 0.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(VertexArrayObjectTest, DestroyedNameIsDeletedAfterTheFrame)
{
    const auto isVertexArray = vornTest::getGlFunction<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    constexpr tagVertexAttributeAndFormat kLayout[] = {{Position, Float3}};
    const Ref<Buffer> buffer = createVertexBuffer(64);
    Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->setVertexBuffer(VertexDescriptor::create(kLayout, 1), buffer.get());
    // GL counts a generated name as a vertex array only once it has been bound, so the check for a
    // live name further down depends on this bind. It also lets the name be read from the binding.
    vertexArray->bind();
    GLint name = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
    glBindVertexArray(0);

    // Deletion goes in two steps. After the last reference is dropped and sync has run, the buffer
    // is back to the test's single reference, yet the GL name is still alive; it goes only when
    // the queued names are deleted.
    vertexArray = nullptr;
    GfxObject::sync();
    EXPECT_TRUE(isVertexArray(GLuint(name)));
    EXPECT_EQ(buffer->getRefCount(), 1) << "the vertex array let its buffer go";
    deleteQueuedNames();
    EXPECT_FALSE(isVertexArray(GLuint(name)));
}

TEST_F(VertexArrayObjectTest, DrawsATriangleFromItsBuffer)
{
    struct Vertex {
        float position[3];
        uint8_t colour[4];
    };
    // A triangle over the left half, red at the top and blue at the bottom.
    constexpr Vertex kVertices[] = {{{-1, -1, 0}, {0, 0, 255, 255}},
                                    {{0, -1, 0}, {0, 0, 255, 255}},
                                    {{-1, 3, 0}, {255, 0, 0, 255}}};
    constexpr tagVertexAttributeAndFormat kLayout[] = {{Position, Float3}, {Color, UByte4}};
    const Ref<Buffer> buffer = createVertexBuffer(sizeof kVertices + 32);
    // The vertices start at byte 32, the same offset that setVertices gets below. Each takes 16
    // bytes, 12 for the position and 4 for the colour, which matches the stride of the layout.
    buffer->update(kVertices, 32, sizeof kVertices);
    const Ref<VertexArrayObjectGL> vertexArray = createVertexArray();
    vertexArray->setVertices(VertexDescriptor::create(kLayout, 2),
                             {.buffer = buffer, .offset = 32});

    constexpr int kSize = 64;
    const Ref<TextureGL> target = createTextureGL({.width = kSize, .height = kSize});
    const Ref<FramebufferOGL> framebuffer = new (SourceSite{}) FramebufferOGL("triangle");
    const AttachmentDesc colour = {0, target.get()};
    framebuffer->setAttachments({&colour, 1});
    framebuffer->bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // The attribute locations are those of the layout's attributes.
    const char* vertexSource = R"(#version 330
layout(location = 0) in vec3 position;
layout(location = 5) in vec4 colour;
out vec4 vertexColour;
void main() { vertexColour = colour; gl_Position = vec4(position, 1.0); })";
    const char* fragmentSource = R"(#version 330
in vec4 vertexColour;
out vec4 fragmentColour;
void main() { fragmentColour = vertexColour; })";
    const GLuint program = glCreateProgram();
    for (const auto& [stage, source] : {std::pair{GL_VERTEX_SHADER, vertexSource},
                                        std::pair{GL_FRAGMENT_SHADER, fragmentSource}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // The shader stays attached and lives until the program is deleted, so linking after the
        // loop still works.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    glUseProgram(program);
    vertexArray->bind();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
    glDeleteProgram(program);
    // An assertion, so the pixels are not read or judged after a GL error.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<vornTest::Rgba8> pixels(kSize * kSize);
    framebuffer->readPixelsRGBA8(0, 0, 0, kSize, kSize, pixels.data());
    // Saved before the checks, so the picture is there to look at when one of them fails.
    vornTest::savePicture("triangle.png", kSize, kSize, pixels[0].data());
    // Rows run from the bottom up, so a small y is near the blue edge.
    const auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + x]; };
    EXPECT_EQ(at(48, 32), (vornTest::Rgba8{0, 0, 0, 255})) << "the right half stays clear";
    // The centre of pixel (8, 4) lies 4.5 / 32 = 0.14 above the bottom edge of a triangle 4 units
    // high. Red therefore weighs about 0.035, giving roughly 9 for red and 246 for blue, well
    // inside both limits.
    EXPECT_GT(at(8, 4)[2], 200) << "blue at the bottom";
    EXPECT_LT(at(8, 4)[0], 50);
    // The red corner lies at y = 3, beyond the target's top edge at 1, so red reaches only about
    // half strength in view. Row 56 gives about 113 against 9 in row 4, hence a comparison and not
    // a fixed limit.
    EXPECT_GT(at(4, 56)[0], at(4, 4)[0]) << "redder towards the top";
}

} // namespace
} // namespace vornGfx
