/*
 * Draws with small shaders built on the shared GLSL headers and checks the pixels, to see that the
 * shaders read the blocks as the host fills them. Blocks gives each binding a buffer with neutral
 * values, and a test overwrites the few that it is about. Canvas then draws one quad into a 16 x
 * 16 texture and returns the pixels: a movement shows in the covered columns, a value in the
 * colour. The block buffers, vertex array, vertex buffer and framebuffer stay bound from
 * construction on, and draw relies on that.
 */
#include "ShaderFixture.h"

#include <vornCore/ShaderBlocks.h>
#include <vornCore/VertexDescriptor.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vornTest {
namespace {

using namespace vornGfx;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// Fills the user structure of material 1, lights the surface, or writes the outline colour.
constexpr char kSurfaceShader[] = R"glsl(
#ifdef FLAG_VP
BEGIN_VP_MAIN
    TRANSFORM;
#ifdef _OUTLINE_PASS_COMPILE
    VOUT_VALUE(position) = vpUtilCalcOutlineVertex(VIN_VALUE(position), VIN_VALUE(normal));
#endif
END_VP_MAIN
#endif
#ifdef FLAG_FP
BEGIN_FP_MAIN
#if defined(_OUTLINE_PASS_COMPILE)
    return SVAL(outlineColor);
#elif defined(LIGHTING)
    return vec4(calcLighting(vec3(0.0), vec3(0.0, 0.0, 1.0)), 1.0);
#elif !defined(_PICKUP_PASS_COMPILE)
    return UVAL(color);
#endif
END_FP_MAIN
#endif
)glsl";

// A clip-space x falls on column (x + 1) * 8, so the quad's edges at -0.5 and 0 lie exactly on the
// borders 4 and 8, and a step of 0.5 is four columns.
constexpr int kSize = 16;
// A cleared pixel, alpha included: opaque black is 0xFF000000 and counts as covered.
constexpr uint32_t kBlack = 0;

// Where the backend's writers put an instance's values.
namespace instance {
// These offsets match the _sysmtl rows of ShaderReflection's layout table; a change to the block
// has to reach both.
constexpr size_t kOutlineColor = 208;
constexpr size_t kLightCount = 240;
constexpr size_t kPickupId = 244;
constexpr size_t kOutlineWidth = 252;
constexpr size_t kOpacity = 256;
constexpr size_t kOutlineScale = 260;
constexpr size_t kLightIndices = 272;
} // namespace instance

// Four ints in 16 bytes, the stride of _instancing. A morph of -1 stands for an instance without
// weights.
struct InstancingRecord {
    int32_t instance = 0;
    int32_t joint = 0;
    int32_t material = 0;
    int32_t morph = -1;
};

// One zero-filled buffer of 64 KiB for each binding, bound as the program's kind of block.
class Blocks {
public:
    explicit Blocks(GlslVersion version)
        : m_target(version == GlslVersion::Glsl430 ? GL_SHADER_STORAGE_BUFFER : GL_UNIFORM_BUFFER),
          m_lightIndexStride(version == GlslVersion::Glsl430 ? 4 : 16)
    {
        const std::vector<std::byte> zeros(kBlockSize);
        glGenBuffers(kBindingCount, m_names.data());
        for (int binding = 0; binding < kBindingCount; ++binding) {
            glBindBuffer(m_target, m_names[binding]);
            glBufferData(m_target, kBlockSize, zeros.data(), GL_DYNAMIC_DRAW);
            // This indexed binding lasts. The glBindBuffer in write changes the general binding
            // alone, so later writes do not disturb what the shaders read.
            glBindBufferBase(m_target, binding, m_names[binding]);
        }
        // Zeros alone would not do: a zero matrix collapses the quad to a point, a morph of 0
        // would name a block of weights, and an opacity of 0 keeps no pixel under dithering.
        write(kViewBinding, 0, ViewBlock{});
        write(kJointBinding, 0, vornMath::Matrix34::identity());
        write(kHintBinding, 0, VertexHint{});
        write(kInstancingBinding, 0, InstancingRecord{});
        write(kInstanceBinding, 0, vornMath::Matrix34::identity());
        write(kInstanceBinding, instance::kOpacity, 1.0f);
    }
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks() { glDeleteBuffers(kBindingCount, m_names.data()); }

    // T decides how many bytes are written, so a literal needs the type of the shader's member:
    // 1.0f writes 4 bytes, while 1.0 would write 8 and run into the next member.
    template <class T>
    void write(BlockBinding binding, size_t offset, const T& value)
    {
        glBindBuffer(m_target, m_names[binding]);
        glBufferSubData(m_target, GLintptr(offset), sizeof(T), &value);
    }

    // Light indices have a stride of their own in each layout.
    void writeLightIndex(int i, int32_t light)
    {
        // Index 1 goes to 272 + 4 = 276 for Glsl430 and to 272 + 16 = 288 for Glsl330.
        write(kInstanceBinding, instance::kLightIndices + i * m_lightIndexStride, light);
    }

private:
    static constexpr GLsizeiptr kBlockSize = 65536;

    GLenum m_target;
    size_t m_lightIndexStride;
    std::array<GLuint, kBindingCount> m_names{};
};

// The members follow the order and formats of the attribute list in Canvas, 56 bytes without gaps.
// The normal points along x, so growth along it shows as a shift of columns.
struct Vertex {
    float position[3];
    float normal[3] = {1, 0, 0};
    int32_t joints[4] = {0, 1, 0, 0};
    float weights[4] = {0.5f, 0.5f, 0, 0};
};

// A 16 x 16 picture, which each draw covers in its columns 4 to 7 before the shaders move it.
class Canvas {
public:
    Canvas()
    {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        glViewport(0, 0, kSize, kSize);

        constexpr Vertex kQuad[] = {{{-0.5f, -1, 0}}, {{0, -1, 0}}, {{0, 1, 0}},
                                    {{-0.5f, -1, 0}}, {{0, 1, 0}},  {{-0.5f, 1, 0}}};
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glGenBuffers(1, &m_vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        constexpr tagVertexAttributeAndFormat kLayout[] = {
            {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3},
            {VERTEXATTRIBTYPE::Normal, FORMATTYPE::Float3},
            {VERTEXATTRIBTYPE::SkinIndices, FORMATTYPE::Integer4},
            {VERTEXATTRIBTYPE::SkinWeights, FORMATTYPE::Float4},
        };
        m_layout = VertexDescriptor::create(kLayout, std::size(kLayout));
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        glDeleteBuffers(1, &m_vertices);
        glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteTextures(1, &m_texture);
    }

    // The RGBA8 pixels, red in the lowest byte, bottom row first.
    std::vector<uint32_t> draw(ShaderProgramOGL& program)
    {
        constexpr GLfloat kClear[4] = {};
        glClearBufferfv(GL_COLOR, 0, kClear);
        program.use();
        // Set at each draw, because the programs read different attributes of the same vertices.
        program.setVertexFormat(m_layout, 0);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
        std::vector<uint32_t> pixels(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_vertexArray = 0;
    GLuint m_vertices = 0;
    int32_t m_layout = -1;
};

// The columns of the middle row that a draw covered.
std::vector<int> getCoveredColumns(const std::vector<uint32_t>& pixels)
{
    std::vector<int> columns;
    for (int x = 0; x < kSize; ++x)
        if (pixels[kSize / 2 * kSize + x] != kBlack)
            columns.push_back(x);
    return columns;
}

bool isAttributeEnabled(VERTEXATTRIBTYPE attribute)
{
    static const auto getAttribute =
        getGlFunction<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    GLint enabled = 0;
    getAttribute(GLuint(attribute), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
}

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    // Without the cast, 255 << 24 would not fit the int that a uint8_t is promoted to.
    return r | g << 8 | b << 16 | uint32_t(a) << 24;
}

class SharedHeaders : public GlTest<>, public testing::WithParamInterface<GlslVersion> {
protected:
    Ref<ShaderProgramOGL> build(ShaderPass pass, uint32_t variants, const char* defines = "")
    {
        ShaderDesc desc = makeBareShader(kSurfaceShader);
        // One Float4 makes a material 16 bytes long, so material 1 starts at byte 16.
        desc.info.uniforms = {{.type = UniformType::Float4, .name = "color"}};
        m_shader = Shader::create(desc);
        auto program = buildProgram(GetParam(), *m_shader, pass, variants, defines);
        EXPECT_TRUE(program->isReady());
        return program;
    }

    // Blocks and Canvas call GL in their constructors and destructors, so they depend on the base
    // class, which is constructed before them and destroyed after them.
    Blocks m_blocks{GetParam()};
    Canvas m_canvas;
    Ref<Shader> m_shader;
};

TEST_P(SharedHeaders, AnInstanceFindsItsJointsAndMaterialThroughItsRecord)
{
    const auto program = build(ShaderPass::Main, kVariantSkinning);
    // The record's blocks start at joint 2 and material 1; what lies before them is never read.
    m_blocks.write(kInstancingBinding, 0, InstancingRecord{.joint = 2, .material = 1});
    // A wrong base shows at once: joints 0 and 1 would throw the quad out of the picture, and
    // material 0 would leave it in the cleared colour.
    m_blocks.write(kJointBinding, 0, vornMath::Matrix34::translate({-5, 0, 0}));
    m_blocks.write(kJointBinding, 48, vornMath::Matrix34::translate({-5, 0, 0}));
    m_blocks.write(kJointBinding, 2 * 48, vornMath::Matrix34::identity());
    m_blocks.write(kJointBinding, 3 * 48, vornMath::Matrix34::translate({1, 0, 0}));
    m_blocks.write(kUserMaterialBinding, 0, vornMath::Vector4(0.0f));
    m_blocks.write(kUserMaterialBinding, 16, vornMath::Vector4(1.0f, 0.5f, 0.0f, 1.0f));

    // Both joints weigh half: the quad moves by half of joint 3's step.
    const auto pixels = m_canvas.draw(*program);
    // The vertices' joints 0 and 1 become 2 and 3: 0.5 * 0 + 0.5 * 1 = 0.5, which is four columns
    // to the right.
    EXPECT_THAT(getCoveredColumns(pixels), ElementsAre(8, 9, 10, 11));
    EXPECT_EQ(pixels[kSize * 8 + 8], rgba(255, 128, 0));
    // The vertices have normals, which this program does not read.
    EXPECT_FALSE(isAttributeEnabled(VERTEXATTRIBTYPE::Normal));
    EXPECT_TRUE(isAttributeEnabled(VERTEXATTRIBTYPE::SkinIndices));
    EXPECT_THAT(takeErrors(), IsEmpty());
}

TEST_P(SharedHeaders, MorphTargetsMoveVerticesByTheirWeights)
{
    const auto program = build(ShaderPass::Main, kVariantMorph);
    m_blocks.write(kUserMaterialBinding, 0, vornMath::Vector4(1.0f));
    m_blocks.write(kHintBinding, 0, VertexHint{.vertexCount = 6, .targetCount = 2});

    // Target 0 would throw the quad away, target 1 moves it a whole step; only block 1 weighs.
    std::vector<float> offsets(kMorphTextureWidth * 3);
    // Each target has one texel for each vertex, and the targets follow one another: target 0 in
    // texels 0 to 5, target 1 in 6 to 11.
    for (int vertex = 0; vertex < 6; ++vertex) {
        offsets[vertex * 3] = -5;
        offsets[(6 + vertex) * 3] = 1;
    }
    GLuint morphTexture = 0;
    glGenTextures(1, &morphTexture);
    vornGfx::glActiveTexture(GL_TEXTURE0 + kMorphUnit);
    glBindTexture(GL_TEXTURE_2D, morphTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, kMorphTextureWidth, 1, 0, GL_RGB, GL_FLOAT,
                 offsets.data());
    // Only level 0 exists, and the default filter expects mipmaps; under it the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    program->use();
    vornGfx::glUniform1i(program->getTextureLocation(kMorphUnit), kMorphUnit);
    m_blocks.write(kMorphBinding, 0, std::array<float, 2>{1.0f, 1.0f});
    // A block of weights takes 1024 bytes, so a morph of 1 reads here: 0 * -5 + 0.5 * 1 = 0.5,
    // four columns. Block 0 would give -5 + 1 = -4 and an empty picture.
    m_blocks.write(kMorphBinding, 1024, std::array<float, 2>{0.0f, 0.5f});

    m_blocks.write(kInstancingBinding, 0, InstancingRecord{.morph = 1});
    EXPECT_THAT(getCoveredColumns(m_canvas.draw(*program)), ElementsAre(8, 9, 10, 11));
    // An instance without weights keeps its shape.
    m_blocks.write(kInstancingBinding, 0, InstancingRecord{.morph = -1});
    EXPECT_THAT(getCoveredColumns(m_canvas.draw(*program)), ElementsAre(4, 5, 6, 7));
    glDeleteTextures(1, &morphTexture);
    EXPECT_THAT(takeErrors(), IsEmpty());
}

TEST_P(SharedHeaders, DitheringKeepsTheInstancesShareOfEachTile)
{
    const auto program = build(ShaderPass::Main, kVariantDither);
    m_blocks.write(kUserMaterialBinding, 0, vornMath::Vector4(1.0f));
    // Rows 0 to 15 and columns 4 to 7: sixteen whole tiles of 4 x 4.
    for (const auto& [opacity, kept] : {std::pair{0.0f, 0}, {0.25f, 4}, {0.5f, 8}, {1.0f, 16}}) {
        m_blocks.write(kInstanceBinding, instance::kOpacity, opacity);
        const auto pixels = m_canvas.draw(*program);
        // An opacity of 0.25 has to keep 16 * 0.25 = 4 pixels. The tiles are counted one by one,
        // so that a pattern with the right total but an uneven spread fails.
        for (int tile = 0; tile < 4; ++tile) {
            int count = 0;
            for (int y = tile * 4; y < tile * 4 + 4; ++y)
                for (int x = 4; x < 8; ++x)
                    count += pixels[y * kSize + x] != kBlack;
            EXPECT_EQ(count, kept) << "opacity " << opacity << ", tile " << tile;
        }
    }
}

TEST_P(SharedHeaders, TheOutlineGrowsAlongTheNormalsByItsWidth)
{
    const auto program = build(ShaderPass::Outline, 0);
    m_blocks.write(kInstanceBinding, instance::kOutlineColor, vornMath::Vector4(0, 1, 0, 1));
    m_blocks.write(kInstanceBinding, instance::kOutlineWidth, 0.25f);
    // Width times scale is the way along the normal: 0.25 * 2 = 0.5, again four columns.
    m_blocks.write(kInstanceBinding, instance::kOutlineScale, 2.0f);

    const auto pixels = m_canvas.draw(*program);
    EXPECT_THAT(getCoveredColumns(pixels), ElementsAre(8, 9, 10, 11));
    EXPECT_EQ(pixels[kSize * 8 + 8], rgba(0, 255, 0));
}

TEST_P(SharedHeaders, ThePickupColourSpellsTheInstancesId)
{
    const auto program = build(ShaderPass::Pickup, 0);
    m_blocks.write(kInstanceBinding, instance::kPickupId, 0x11223344u);

    const auto pixels = m_canvas.draw(*program);
    // The lowest byte of the id goes to red and the highest to alpha.
    EXPECT_EQ(pixels[kSize * 8 + 5], rgba(0x44, 0x33, 0x22, 0x11));
}

TEST_P(SharedHeaders, LightingAddsTheInstancesOwnLocalLights)
{
    const auto program = build(ShaderPass::Main, 0, "#define LIGHTING\n");
    ViewBlock view;
    view.ambientColor = {0.2f, 0.2f, 0.2f};
    view.lightColor = {0.2f, 0.2f, 0.2f};
    m_blocks.write(kViewBinding, 0, view);

    // Lights 1 and 3 are the instance's; each lies one unit away and reaches two.
    constexpr float kPi = std::numbers::pi_v<float>;
    LOCALLIGHT lights[4];
    // Lights 0 and 2 keep a colour so strong that reading one of them by mistake saturates the
    // pixel.
    for (LOCALLIGHT& light : lights)
        light = {.color = {10, 10, 10}, .range = 2, .position = {0, 0, 1}};
    lights[1].color = {0.8f * kPi, 0.4f * kPi, 0};
    lights[3].color = {0, 0, 0.4f * kPi};
    m_blocks.write(kLightBinding, 0, lights);
    m_blocks.writeLightIndex(0, 1);
    m_blocks.writeLightIndex(1, 3);

    // No local light counts yet, as the light count is still zero: 0.2 ambient and 0.2 directional
    // make 0.4 * 255 = 102.
    EXPECT_EQ(m_canvas.draw(*program)[kSize * 8 + 5], rgba(102, 102, 102));
    m_blocks.write(kInstanceBinding, instance::kLightCount, 1);
    // Light 1 adds half of its colour over pi, 0.4 to red and 0.2 to green: 0.8 * 255 = 204 and
    // 0.6 * 255 = 153. With a count of 2, light 3 adds 0.2 to blue in the same way.
    EXPECT_EQ(m_canvas.draw(*program)[kSize * 8 + 5], rgba(204, 153, 102));
    m_blocks.write(kInstanceBinding, instance::kLightCount, 2);
    EXPECT_EQ(m_canvas.draw(*program)[kSize * 8 + 5], rgba(204, 153, 153));
}

INSTANTIATE_TEST_SUITE_P(, SharedHeaders, kBothGlslVersions, getGlslVersionName);

} // namespace
} // namespace vornTest
