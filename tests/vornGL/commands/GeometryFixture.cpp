/*
 * Supplies what geometry tests draw with and look at: squares as vertices, a lit shader with its
 * program, a frame as a command buffer, and the pixels that the frame leaves. SetUp makes a
 * framebuffer of a colour and a depth texture; makeFrame clears and draws into it, and render has
 * it read back as a screenshot. A test gives a material its program with addProgram, then calls
 * createGeometry, makeFrame and render in that order. TearDown releases the target before the
 * driver's own teardown.
 */
#include "GeometryFixture.h"

#include "support/Images.h"

#include <vornCore/VertexDescriptor.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace vornTest {

// The vertex part hands the world position on in texCoord0, since the fragment part computes the
// light there. Both parts read only names that createLitShader declares.
constexpr char kLitShader[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vec3 world = calcWorldPosition(calcMorphedPosition(vin.position));
    vout.position = calcScreenPosition(world);
    vout.normal = calcWorldNormal(vin.normal);
    vout.texCoord0 = vec4(world, 1.0);
    return vout;
}
#endif
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    vec3 light = calcLighting(fin.texCoord0.xyz, normalize(fin.normal));
    return vec4(UVAL(color).rgb * SVAL(overrideColor).rgb * light, 1.0);
}
#endif
)glsl";

int32_t vertexLayout()
{
    // The descriptor is told types and formats but no offsets, so the entries must follow the
    // order of Vertex's members.
    constexpr tagVertexAttributeAndFormat kLayout[] = {
        {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3},
        {VERTEXATTRIBTYPE::Normal, FORMATTYPE::Float3},
        {VERTEXATTRIBTYPE::SkinIndices, FORMATTYPE::Integer4},
        {VERTEXATTRIBTYPE::SkinWeights, FORMATTYPE::Float4}};
    // Two Float3 of 12 bytes and two four-component attributes of 16 make 56, so the assertion
    // fails if padding or a new member moves an attribute.
    static_assert(sizeof(Vertex) == 56);
    return VertexDescriptor::create(kLayout, std::size(kLayout));
}

std::vector<Vertex> makeSquares(std::initializer_list<Square> squares)
{
    std::vector<Vertex> vertices;
    for (const Square& square : squares) {
        const auto corner = [&](float dx, float dy) {
            Vertex vertex;
            vertex.position = {square.x + dx * square.halfSize, square.y + dy * square.halfSize, 0};
            vertex.joints[0] = square.joints[0];
            vertex.joints[1] = square.joints[1];
            vertex.weights[0] = square.weights[0];
            vertex.weights[1] = square.weights[1];
            vertices.push_back(vertex);
        };
        // Two triangles share the diagonal from (-1, -1) to (1, 1), both counterclockwise seen
        // from +z. A square {0, 0, 0.1f} starts at (-0.1, -0.1, 0) and gives six vertices.
        for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}})
            corner(float(dx), float(dy));
    }
    return vertices;
}

template <class Driver, bool onRenderThread>
void GeometryTest<Driver, onRenderThread>::SetUp()
{
    StartedDriverTest<Driver>::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
    // here before the driver is used.
    if (this->HasFatalFailure())
        return;
    this->start(onRenderThread);

    colorTexture = this->driver().createTexture({.width = kSize, .height = kSize});
    depthTexture = this->driver().createTexture(
        {.width = kSize, .height = kSize, .format = TextureFormat::DepthStencil});
    target = this->driver().createFramebuffer("geometry");
    const AttachmentDesc attachments[] = {{0, colorTexture.get()},
                                          {kDepthAttachment, depthTexture.get()}};
    target->setAttachments(attachments);
}

template <class Driver, bool onRenderThread>
void GeometryTest<Driver, onRenderThread>::TearDown()
{
    // The members would otherwise be released by the fixture's destructor, which runs after the
    // base TearDown.
    target = nullptr;
    colorTexture = depthTexture = nullptr;
    StartedDriverTest<Driver>::TearDown();
}

template <class Driver, bool onRenderThread>
Ref<Shader> GeometryTest<Driver, onRenderThread>::createLitShader()
{
    ShaderDesc desc;
    desc.fileName = "lit.shader";
    desc.text = kLitShader;
    // The name must match UVAL(color) in the shader text, and the colour is the one value a
    // material instance has to store.
    desc.info.uniforms = {{UniformType::Color4, "color"}};
    desc.info.vertexInputs = {.normal = true};
    desc.info.vertexOutputs = {.normal = true, .texCoord0 = true};
    desc.version = 3;
    return Shader::create(std::move(desc));
}

template <class Driver, bool onRenderThread>
void GeometryTest<Driver, onRenderThread>::addProgram(Material& material, uint32_t variantFlags)
{
    const Ref<ShaderProgram> program = this->driver().createShaderProgram(material.getShader());
    // A fatal assertion returns from here, so the material gets no program unless creation and
    // setup both succeed.
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->setup(variantFlags, ShaderPass::Main, {}));
    material.setShaderProgram(ShaderPass::Main, variantFlags, program.get());
}

template <class Driver, bool onRenderThread>
std::unique_ptr<Geometry>
GeometryTest<Driver, onRenderThread>::createGeometry(const std::vector<Vertex>& vertices)
{
    auto geometry = std::make_unique<Geometry>();
    const Ref<Buffer> buffer = this->driver().createBuffer();
    buffer->create(BufferType::Vertex, vertices.size() * sizeof(Vertex), BufferUsage::Static);
    // One square is 6 vertices of 56 bytes, so 336 bytes are reserved and filled.
    buffer->update(vertices.data(), 0, vertices.size() * sizeof(Vertex));
    geometry->vertexData.vertices.buffer = buffer;
    geometry->vertexData.descriptorId = vertexLayout();
    geometry->elementCount = int32_t(vertices.size());
    geometry->boundingRadius = 2;
    return geometry;
}

template <class Driver, bool onRenderThread>
GameViewDrawCommandBuffer GeometryTest<Driver, onRenderThread>::makeFrame(
    Material& material, std::vector<GeometryInstance*> instances, uint32_t variantFlags,
    Color ambient, const LightView* lights)
{
    ViewBlock viewBlock;
    viewBlock.ambientColor = ambient;
    // With the directional light black, only the ambient colour and the lights passed in reach a
    // surface.
    viewBlock.lightColor = {0, 0, 0};

    GameViewDrawCommandBuffer commands;
    commands.add<SetFramebufferClearCommand>({target.get(), {0, 0, kSize, kSize}, {}});
    commands.add<ViewBlockCommand>({viewBlock});
    if (lights)
        commands.add<LightListCommand>({lights});
    GeometryListCommand::Payload list;
    list.material = &material;
    list.variantFlags = variantFlags;
    list.instances = std::move(instances);
    // Without culling, the winding of a geometry's triangles does not decide whether it is seen.
    list.polygonState = PolygonState{.cullMode = CullMode::None}.getHandle();
    commands.add<GeometryListCommand>(std::move(list));
    return commands;
}

template <class Driver, bool onRenderThread>
std::vector<Pixel>
GeometryTest<Driver, onRenderThread>::render(const GameViewDrawCommandBuffer& commands)
{
    GameViewStatics::getInstance()->resources.screenshotFramebuffer = target;
    std::vector<Pixel> pixels;
    // The callback writes to a local by reference, so it has to run before this function returns.
    this->view.requestScreenshot(
        "geometry", [&](int32_t width, int32_t height, vornBase::Block block, const std::string&) {
            const auto* begin = reinterpret_cast<const Pixel*>(block.get());
            pixels.assign(begin, begin + width * height);
        });
    this->view.submitFrame(commands);
    drawCount = this->driver().getDrawCount();
    // The render thread has run the frame's body once the next frame has been handed over.
    if (onRenderThread)
        this->view.submitFrame({});
    // A fatal assertion cannot be used in a function that returns a value, so the check goes on
    // and the size is put right below.
    EXPECT_EQ(pixels.size(), size_t(kSize * kSize)) << "the frame was not drawn";
    // After a failed read, the padding keeps lookups through at() within the vector instead of
    // throwing.
    pixels.resize(size_t(kSize * kSize));
    return pixels;
}

template <class Driver, bool onRenderThread>
void GeometryTest<Driver, onRenderThread>::keep(const std::vector<Pixel>& pixels,
                                                const std::string& suffix)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
    // Typed suites have a slash in their names, which a file name cannot hold: "Suite/0.Draws"
    // becomes "Suite_0.Draws".
    for (char& c : name)
        if (c == '/')
            c = '_';
    savePicture(name + ".png", kSize, kSize, reinterpret_cast<const uint8_t*>(pixels.data()));
}

// The member functions are defined in this source file, so each pair of driver and thread mode
// that a test uses must be instantiated here to link.
template class GeometryTest<GfxDriver_OGL44, false>;
template class GeometryTest<GfxDriver_OGL44, true>;
template class GeometryTest<GfxDriver_OGL33, false>;
template class GeometryTest<GfxDriver_OGL33, true>;

} // namespace vornTest
