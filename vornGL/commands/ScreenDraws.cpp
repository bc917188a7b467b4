/*
 * Appends the records that bind a material's program with its textures, and those that draw one
 * triangle over the whole viewport. createFullScreenTriangle makes the shared buffer and a vertex
 * array for each DrawingThread value, and they stay until releaseFullScreenTriangle. A draw takes
 * the vertex array of the thread that its list will run on. The triangle draw sets neither program
 * nor data blocks, so the caller appends those first.
 */
#include "ScreenDraws.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Lights.h>

#include <cstring>

namespace vornGfx {
namespace {

struct TriangleVertex {
    float x, y, z, u, v;
};

// Its one triangle covers clip space [-1, 1] x [-1, 1] with texture coordinates 0 to 1 there.
constexpr TriangleVertex kFullScreenTriangle[] = {
    {-1, -1, 1, 0, 0}, {3, -1, 1, 2, 0}, {-1, 3, 1, 0, 2}};
// Three vertices of five 4-byte floats make 3 * 20 = 60 bytes; padding would break the match with
// the layout below.
static_assert(sizeof kFullScreenTriangle == 60);

constexpr tagVertexAttributeAndFormat kTriangleLayout[] = {
    {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3},
    {VERTEXATTRIBTYPE::TexCoord0, FORMATTYPE::Float2}};

} // namespace

void createFullScreenTriangle()
{
    GfxDriver& driver = *GfxDriver::getInstance();
    fullScreenTriangleBuffer = driver.createBuffer();
    if (!fullScreenTriangleBuffer)
        return;
    fullScreenTriangleBuffer->create(BufferType::Vertex, sizeof kFullScreenTriangle,
                                     BufferUsage::Static);
    const int32_t layout = VertexDescriptor::create(kTriangleLayout, std::size(kTriangleLayout));
    if (void* vertices = fullScreenTriangleBuffer->map(BufferAccess::Write)) {
        std::memcpy(vertices, kFullScreenTriangle, sizeof kFullScreenTriangle);
        fullScreenTriangleBuffer->unmap();
    }
    for (Ref<VertexArrayObject>& vertexArray : fullScreenTriangleVaos) {
        vertexArray = driver.createVertexArrayObject();
        if (vertexArray)
            vertexArray->setVertexBuffer(layout, fullScreenTriangleBuffer.get());
    }
}

void releaseFullScreenTriangle()
{
    // The vertex arrays were set up with the buffer, so they are dropped before it.
    for (Ref<VertexArrayObject>& vertexArray : fullScreenTriangleVaos)
        vertexArray = nullptr;
    fullScreenTriangleBuffer = nullptr;
}

bool emitMaterialProgramSetup(Material& material, InternalCommandList& list, ShaderPass pass,
                              uint32_t variantFlags, GameView* view)
{
    ShaderProgram* program = material.getShaderProgram(pass, variantFlags);
    if (!program)
        return false;
    emitProgramCommand(list, program);

    const Shader& shader = program->getShader();
    // Capped so that a shader with more textures cannot reach past the units set aside for
    // materials.
    const int textureCount = std::min(shader.getInfo().getAllTextureCount(), kShaderTextureCount);
    for (int slot = 0; slot < textureCount; ++slot) {
        Texture* texture = material.getTextures()[slot].get();
        emitBindTextureCommand(list, slot, texture ? texture : shader.getDefaultTexture(slot));
    }
    // Tested after the program and texture records were appended, so this false leaves them in the
    // list, while a missing program leaves the list untouched.
    if (!program->isReady())
        return false;

    emitBindTextureCommand(list, kShadowMapUnit, CascadeShadowMap::getTexture());
    if (view)
        emitBindTextureCommand(list, kReflectionUnit, view->getReflectionTexture());
    emitBindTextureCommand(list, kBrdfUnit,
                           GameViewStatics::getInstance()->resources.brdfTexture.get());
    return true;
}

void emitFullScreenTriangleDraw(InternalCommandList& list, DrawingThread thread)
{
    emitRasterizerStateCommand(list, CullMode::Back, FillMode::Fill);
    // The thread's value is the array index: Calling is 0 and Render is 1.
    if (auto* record = appendRecord<BindVertexArrayRecord>(list))
        record->vertexArray = holdRef(asGL(fullScreenTriangleVaos[int(thread)].get()));
    if (auto* record = appendRecord<DrawArraysRecord>(list)) {
        record->primitive = Primitive::Triangles;
        record->vertexCount = 3;
        record->instanceCount = 1;
    }
    appendRecord<BindVertexArrayRecord>(list);
}

} // namespace vornGfx
