/*
 * Builds the GLSL programs, geometry, targets and draw payloads that the frame tests submit, and
 * the matchers and pictures with which they judge the pixels. A test creates a TestProgram for the
 * driver's uniform storage type, passes it with a quad to coloredQuad, and adds the payload to a
 * command buffer. The driver then calls back into the program to use it and set its vertex format.
 * Programs and textures are OpenGL objects, so these helpers need a current context.
 */
#include "FrameFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace vornTest {
namespace {

// Both blocks are arrays, and the shader reads instancing record 0, so the binding has to begin at
// the draw's own record. A joint is three rows of a 3x4 matrix: a y of 2 starts at joints[6] and
// takes rows 6 to 8. The z of the record selects the colour in the fragment stage.
constexpr char kStorageVertex[] = R"(#version 430
layout(location = 0) in vec3 position;
layout(std430, binding = 1) readonly buffer Joints { vec4 joints[]; };
layout(std430, binding = 6) readonly buffer Instancing { ivec4 instancing[]; };
flat out int materialIndex;
void main()
{
    int joint = instancing[0].y * 3;
    vec4 p = vec4(position, 1.0);
    gl_Position = vec4(dot(joints[joint], p), dot(joints[joint + 1], p),
                       dot(joints[joint + 2], p), 1.0);
    materialIndex = instancing[0].z;
}
)";

// The index is flat because GLSL does not interpolate integers between vertices.
constexpr char kStorageFragment[] = R"(#version 430
layout(std430, binding = 2) readonly buffer User { vec4 colors[]; };
flat in int materialIndex;
out vec4 color;
void main() { color = colors[materialIndex]; }
)";

// Here the block is the draw's one joint, without an index. Under std140 its three rows lie 16
// bytes apart, 48 bytes in all.
constexpr char kUniformVertex[] = R"(#version 430
layout(location = 0) in vec3 position;
layout(std140, binding = 1) uniform Joint { vec4 joint[3]; };
void main()
{
    vec4 p = vec4(position, 1.0);
    gl_Position = vec4(dot(joint[0], p), dot(joint[1], p), dot(joint[2], p), 1.0);
}
)";

constexpr char kUniformFragment[] = R"(#version 430
layout(std140, binding = 2) uniform User { vec4 userColor; };
out vec4 color;
void main() { color = userColor; }
)";

// Takes positions as clip space without a transform, so it declares no blocks.
constexpr char kScreenVertex[] = R"(#version 430
layout(location = 0) in vec3 position;
layout(location = 3) in vec2 texCoord;
out vec2 uv;
void main() { gl_Position = vec4(position, 1.0); uv = texCoord; }
)";

constexpr char kScreenFragment[] = R"(#version 430
layout(binding = 0) uniform sampler2D image;
in vec2 uv;
out vec4 color;
void main() { color = texture(image, uv); }
)";

// Fails the test with the info log when the step did not succeed.
template <class GetValue, class GetLog>
bool succeeded(GLuint object, GLenum status, GetValue& getValue, GetLog& getLog)
{
    // Starts as false, so a query that writes nothing counts as a failed step.
    GLint ok = GL_FALSE;
    getValue(object, status, &ok);
    if (!ok) {
        char log[1024] = {};
        getLog(object, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    return ok;
}

GLuint compile(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    succeeded(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog);
    return shader;
}

GLuint link(const char* vertexText, const char* fragmentText)
{
    GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A deleted shader that is still attached lives on until its program goes, so the program owns
    // both stages from here on.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // A failed link gives back 0, the same name as an unbuilt program has, and setup and isReady
    // then report false.
    if (!succeeded(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog))
        glDeleteProgram(std::exchange(program, 0));
    return program;
}

ShaderDesc describe(TestProgram::Kind kind)
{
    ShaderDesc desc;
    desc.fileName = kind == TestProgram::Kind::Screen ? "screen" : "colored";
    if (kind == TestProgram::Kind::Colored) {
        desc.info.uniforms = {{UniformType::Color4, "color"}};
        desc.type = ShaderType::UI;
    } else {
        desc.info.uniforms = {{UniformType::Texture, "image"}};
        desc.type = ShaderType::Screen;
    }
    return desc;
}

} // namespace

// The constructor and destructor are private, so programs are made here and held through Ref.
Ref<TestProgram> TestProgram::create(UniformStorageType storage, Kind kind,
                                     std::optional<ShaderDesc> desc)
{
    const Ref<Shader> shader = Shader::create(desc ? std::move(*desc) : describe(kind));
    return new (vornBase::SourceSite{}) TestProgram(*shader, storage, kind);
}

TestProgram::TestProgram(Shader& shader, UniformStorageType storage, Kind kind)
    : ShaderProgram(shader)
{
    if (kind == Kind::Screen) {
        m_name = link(kScreenVertex, kScreenFragment);
        return;
    }
    // The name stays 0, which is what keeps the program from being ready.
    if (kind == Kind::Unbuilt)
        return;
    const bool isStorage = storage == UniformStorageType::StorageBuffer;
    m_name =
        isStorage ? link(kStorageVertex, kStorageFragment) : link(kUniformVertex, kUniformFragment);
    // These marks have to match the blocks that the GLSL above declares. The instancing block
    // exists in the storage form alone, and the screen form has returned before this point.
    markBlockUsed(kJointBinding);
    markBlockUsed(kUserMaterialBinding);
    if (isStorage)
        markBlockUsed(kInstancingBinding);
}

TestProgram::~TestProgram()
{
    // OpenGL ignores the name 0, so an unbuilt program needs no check.
    glDeleteProgram(m_name);
}

void TestProgram::use()
{
    // Counts calls, not changes of program, so a test can tell whether a repeated use was left
    // out.
    ++useCount;
    glUseProgram(m_name);
}

void TestProgram::setVertexFormat(int32_t descriptorId, uint64_t byteOffset)
{
    ++vertexFormatCount;
    specifyVertexAttributes(descriptorId, byteOffset);
}

void TestProgram::bindTexture(int32_t unit, Texture* texture)
{
    // Unit 0 is made active again afterwards, because code that calls glBindTexture without
    // choosing a unit would otherwise change this one. A null texture unbinds the unit.
    vornGfx::glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture ? asGL(texture)->getGlName() : 0);
    vornGfx::glActiveTexture(GL_TEXTURE0);
}

int32_t positionLayout()
{
    constexpr tagVertexAttributeAndFormat kLayout[] = {
        {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3}};
    return VertexDescriptor::create(kLayout, 1);
}

Ref<Buffer> createQuad(GfxDriver& driver)
{
    // Six corners of three floats, 72 bytes, in the layout of positionLayout. Both triangles run
    // counter-clockwise and share the diagonal from (-1, -1) to (1, 1).
    constexpr float kCorners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    Ref<Buffer> quad = driver.createBuffer();
    quad->create(BufferType::Vertex, sizeof kCorners, BufferUsage::Static);
    quad->update(kCorners, 0, sizeof kCorners);
    return quad;
}

Ref<Texture> createColorTexture(GfxDriver& driver, int size)
{
    return driver.createTexture({.width = size, .height = size});
}

Ref<Framebuffer> createTarget(GfxDriver& driver, Texture& color, Texture* depthStencil)
{
    Ref<Framebuffer> target = driver.createFramebuffer("target");
    // Without a depth-stencil texture the span stops after the colour entry, so no null attachment
    // is passed on.
    const AttachmentDesc attachments[] = {{0, &color}, {kDepthAttachment, depthStencil}};
    target->setAttachments(std::span(attachments, depthStencil ? 2 : 1));
    return target;
}

vornMath::Matrix34 placeAt(float x0, float y0, float x1, float y1, float z)
{
    // Scales by half the box's size and moves to its centre. For placeAt(-1, -1, 0, 0) both are
    // 0.5 and -0.5, so -1 stays at -1 and 1 goes to 0: a quarter of the target, 32 x 32 pixels of
    // 64 x 64. The quad lies at depth 0, so the offset alone sets its depth.
    vornMath::Matrix34 transform;
    transform.m[0][0] = (x1 - x0) / 2;
    transform.m[0][3] = (x1 + x0) / 2;
    transform.m[1][1] = (y1 - y0) / 2;
    transform.m[1][3] = (y1 + y0) / 2;
    transform.m[2][3] = z;
    return transform;
}

DrawArraysCommand::Payload coloredQuad(ShaderProgram& program, Buffer& quad, const Color& color,
                                       const vornMath::Matrix34& transform, int32_t depthStencil)
{
    DrawArraysCommand::Payload draw;
    draw.draw.program = &program;
    draw.draw.vertexBuffer = &quad;
    draw.draw.descriptorId = positionLayout();
    draw.draw.depthStencil = depthStencil;
    draw.draw.transform = transform;
    draw.draw.userDataSize = sizeof color;
    // The colour travels as raw bytes, which the fragment stage reads as one vec4.
    std::memcpy(draw.draw.userData.data(), &color, sizeof color);
    // Matches the six vertices of createQuad; another buffer has to hold at least as many. Culling
    // is off, so a transform that mirrors the quad still draws it.
    draw.vertexCount = 6;
    draw.polygonState = PolygonState{.cullMode = CullMode::None}.getHandle();
    return draw;
}

std::vector<InternalCommandType> recordTypes(const InternalCommandList& list)
{
    std::vector<InternalCommandType> types;
    for (const CommandRecord* record : list.records)
        types.push_back(record->type);
    return types;
}

void PrintTo(const Pixel& pixel, std::ostream* out)
{
    *out << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", "
         << int(pixel.a) << ")";
}

testing::Matcher<Pixel> isNear(const Color& color)
{
    // Compares as int, so the bounds may pass 0 and 255 without wrapping. A value of 0.5 rounds to
    // 128 and accepts 126 to 130.
    const auto roughly = [](float value) {
        return testing::AllOf(testing::Ge(int(std::lround(value * 255)) - 2),
                              testing::Le(int(std::lround(value * 255)) + 2));
    };
    using testing::Field;
    using testing::ResultOf;
    return testing::AllOf(ResultOf([](const Pixel& p) { return int(p.r); }, roughly(color.r)),
                          ResultOf([](const Pixel& p) { return int(p.g); }, roughly(color.g)),
                          ResultOf([](const Pixel& p) { return int(p.b); }, roughly(color.b)),
                          ResultOf([](const Pixel& p) { return int(p.a); }, roughly(color.a)));
}

std::string frameModeName(const testing::TestParamInfo<FrameMode>& mode)
{
    // GoogleTest allows letters, digits and underscores in these names, so the phrases with spaces
    // are left to PrintTo.
    return mode.param == FrameMode::OnRenderThread ? "OnRenderThread" : "AtOnce";
}

void PrintTo(FrameMode mode, std::ostream* out)
{
    *out << (mode == FrameMode::OnRenderThread ? "on the render thread" : "at once");
}

void writePicture(int width, int height, const std::vector<Pixel>& pixels)
{
    // A frame whose screenshot never arrived leaves the vector empty, and savePicture would read
    // past its end. The product is taken in size_t so that it cannot overflow an int.
    if (pixels.size() != size_t(width) * size_t(height))
        return;
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    // Names of parameterised and typed tests contain slashes, which would be taken for folders:
    // Modes/Suite.Test/AtOnce becomes Modes.Suite.Test.AtOnce.png.
    std::replace(name.begin(), name.end(), '/', '.');
    savePicture(name + ".png", width, height, reinterpret_cast<const uint8_t*>(pixels.data()));
}

} // namespace vornTest
