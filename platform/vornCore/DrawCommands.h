#pragma once

#include <vornCore/Framebuffer.h>
#include <vornCore/Math.h>
#include <vornCore/RenderStates.h>
#include <vornCore/Shader.h>
#include <vornCore/ShaderBlocks.h>

#include <array>
#include <vector>

// What a game view draws. Commands hold no references: what they point at must live until the
// frame is submitted, and from then on the driver keeps the graphics objects alive.
namespace vornGfx {

class Buffer;
class GameView;
class GameViewDrawCommandBuffer;
class GeometryInstance;
class GpuPerformanceQuery;
class Material;
struct LightView;

enum class DrawCommandType : int32_t {
    SetGameView = 1,
    LightList,
    ViewBlock,
    SetFramebufferClear,
    SetFramebuffer,
    Viewport,
    GeometryList,
    ScreenShader,
    ScreenMaterial,
    PolygonState,
    DepthStencilState,
    BeginSampleQuery,
    EndSampleQuery,
    Function,
    DrawArrays,
    DrawIndexed,
    CopyToTexture,
    Clear,
    BeginGpuTime,
    EndGpuTime,
    ShaderBlock,
    // 22 and 23 are for other backends.
    SubBuffer = 24,
    PushFramebuffer,
    PopFramebuffer,
    RestoreFramebuffer,
};

// `new` gives null without memory.
class VORN_CORE_API GameViewDrawCommand {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    explicit GameViewDrawCommand(DrawCommandType type) : m_type(type) {}
    virtual ~GameViewDrawCommand();

    DrawCommandType getType() const { return m_type; }

private:
    DrawCommandType m_type;
};

// A command that is the fields of its payload.
template <DrawCommandType type, class Fields>
struct DrawCommand final : GameViewDrawCommand, Fields {
    using Payload = Fields;
    explicit DrawCommand(Payload payload = {})
        : GameViewDrawCommand(type), Payload(std::move(payload))
    {}
};

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const Rect&) const = default;
};

// Depth is cleared to 1 and stencil to 0.
struct ClearValues {
    bool color = true;
    bool depth = true;
    bool stencil = true;
    std::array<Color, kColorAttachmentCount> colors = {};
};

// Runs on the thread that renders, and must leave the OpenGL state as it found it.
using DrawCallback = void (*)(void* userData, const Rect* viewport, void* alwaysNull);

// What the two draws from a vertex buffer have in common.
struct ImmediateDraw {
    ShaderProgram* program = nullptr;
    Buffer* vertexBuffer = nullptr;
    uint64_t vertexOffset = 0;
    int32_t descriptorId = 0;
    int32_t depthStencil = kDefaultState;
    vornMath::Matrix34 transform;
    Primitive primitive = Primitive::Triangles;
    uint64_t userDataSize = 0;
    std::array<std::byte, 512> userData = {};
    float lineWidth = 1;
};

namespace payload {

struct None {};

struct View {
    GameView* view;
};

struct Lights {
    const LightView* view;
};

template <class Data>
struct Block {
    Data block;
};

struct ClearedTarget {
    Framebuffer* framebuffer; // Null for the window.
    Rect viewport;
    ClearValues clear;
};

struct Target {
    Framebuffer* framebuffer; // Null for the window.
};

// All instances are drawn with the geometry of the first.
struct GeometryList {
    Material* material = nullptr;
    ShaderPass pass = ShaderPass::Main;
    uint32_t variantFlags = 0;
    std::vector<GeometryInstance*> instances;
    int32_t polygonState = kDefaultState;
    int32_t depthStencil = kDefaultState;
};

struct ScreenShader {
    ShaderProgram* program = nullptr;
    std::array<Texture*, kShaderTextureCount> textures = {};
    std::vector<std::byte> userData;
};

struct ScreenMaterial {
    Material* material = nullptr;
    ShaderPass pass = ShaderPass::Main;
};

struct State {
    int32_t handle;
};

struct SampleQuery {
    uint32_t query;
};

struct Function {
    DrawCallback function;
    void* userData;
};

struct Arrays {
    ImmediateDraw draw;
    uint32_t vertexCount = 0;
    Texture* texture = nullptr;
    int32_t polygonState = kDefaultState;
};

// The indices have 16 bits.
struct Indexed {
    ImmediateDraw draw;
    Buffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;
    std::array<Texture*, 2> textures = {};
};

struct TextureCopy {
    Texture* texture;
    Rect area;
};

// The query must live until the frame has been drawn.
struct GpuTimeBlock {
    GpuPerformanceQuery* query;
    int32_t block;
};

struct SubBuffer {
    const GameViewDrawCommandBuffer* buffer;
};

} // namespace payload

// clang-format off
using SetGameViewCommand         = DrawCommand<DrawCommandType::SetGameView,         payload::View>;
using LightListCommand           = DrawCommand<DrawCommandType::LightList,           payload::Lights>;
using ViewBlockCommand           = DrawCommand<DrawCommandType::ViewBlock,           payload::Block<ViewBlock>>;
using SetFramebufferClearCommand = DrawCommand<DrawCommandType::SetFramebufferClear, payload::ClearedTarget>;
using SetFramebufferCommand      = DrawCommand<DrawCommandType::SetFramebuffer,      payload::Target>;
using ViewportCommand            = DrawCommand<DrawCommandType::Viewport,            Rect>;
using GeometryListCommand        = DrawCommand<DrawCommandType::GeometryList,        payload::GeometryList>;
using ScreenShaderCommand        = DrawCommand<DrawCommandType::ScreenShader,        payload::ScreenShader>;
using ScreenMaterialCommand      = DrawCommand<DrawCommandType::ScreenMaterial,      payload::ScreenMaterial>;
using PolygonStateCommand        = DrawCommand<DrawCommandType::PolygonState,        payload::State>;
using DepthStencilStateCommand   = DrawCommand<DrawCommandType::DepthStencilState,   payload::State>;
using BeginSampleQueryCommand    = DrawCommand<DrawCommandType::BeginSampleQuery,    payload::SampleQuery>;
using EndSampleQueryCommand      = DrawCommand<DrawCommandType::EndSampleQuery,      payload::None>;
using FunctionCommand            = DrawCommand<DrawCommandType::Function,            payload::Function>;
using DrawArraysCommand          = DrawCommand<DrawCommandType::DrawArrays,          payload::Arrays>;
using DrawIndexedCommand         = DrawCommand<DrawCommandType::DrawIndexed,         payload::Indexed>;
using CopyToTextureCommand       = DrawCommand<DrawCommandType::CopyToTexture,       payload::TextureCopy>;
using ClearCommand               = DrawCommand<DrawCommandType::Clear,               ClearValues>;
using BeginGpuTimeCommand        = DrawCommand<DrawCommandType::BeginGpuTime,        payload::GpuTimeBlock>;
using EndGpuTimeCommand          = DrawCommand<DrawCommandType::EndGpuTime,          payload::None>;
using ShaderBlockCommand         = DrawCommand<DrawCommandType::ShaderBlock,         payload::Block<std::array<std::byte, 64>>>;
using SubBufferCommand           = DrawCommand<DrawCommandType::SubBuffer,           payload::SubBuffer>;
using PushFramebufferCommand     = DrawCommand<DrawCommandType::PushFramebuffer,     payload::None>;
using PopFramebufferCommand      = DrawCommand<DrawCommandType::PopFramebuffer,      payload::None>;
using RestoreFramebufferCommand  = DrawCommand<DrawCommandType::RestoreFramebuffer,  payload::None>;
// clang-format on

// Commands in drawing order. A buffer can be submitted any number of times.
class VORN_CORE_API GameViewDrawCommandBuffer {
public:
    GameViewDrawCommandBuffer() = default;
    GameViewDrawCommandBuffer(GameViewDrawCommandBuffer&&) = default;
    GameViewDrawCommandBuffer& operator=(GameViewDrawCommandBuffer&&) = default;

    // Takes the command over; null is ignored.
    void addCommand(GameViewDrawCommand* command);

    template <class Command>
    void add(typename Command::Payload payload = {})
    {
        addCommand(new Command(std::move(payload)));
    }

    void clear() { m_commands.clear(); }
    auto begin() const { return m_commands.begin(); }
    auto end() const { return m_commands.end(); }

    // Has the driver write the blocks of the listed instances anew the next time it meets them.
    void resetBlockIndices() const;

private:
    std::vector<std::unique_ptr<GameViewDrawCommand>> m_commands;
};

} // namespace vornGfx
