#pragma once

#include <vornCore/Export.h>

#include <cstdint>

// Draw commands name render states by handle. Equal states share a handle, which stays valid for
// the rest of the process; the look-ups give null for any other number. Safe on any thread.
namespace vornGfx {

// The handle of each kind's default-constructed state.
constexpr int32_t kDefaultState = 0;

enum class BlendFactor : int32_t {
    Zero,
    One,
    SourceColor,
    OneMinusSourceColor,
    DestinationColor,
    OneMinusDestinationColor,
    SourceAlpha,
    OneMinusSourceAlpha,
    DestinationAlpha,
    OneMinusDestinationAlpha
};
enum class BlendEquation : int32_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class CompareFunction : int32_t {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
enum class StencilOperation : int32_t { Keep, Replace, Increment, Decrement };
enum class CullMode : int32_t { Back, None, Front, FrontAndBack };
enum class FillMode : int32_t { Point, Line, Fill };
enum class Primitive : int32_t { Points, Lines, LineStrip, Triangles, TriangleStrip, TriangleFan };
enum class IndexType : int32_t { U8, U16, U32 };

struct VORN_CORE_API BlendInfo {
    static const BlendInfo* getBlendInfo(int32_t handle);
    int32_t getHandle() const;
    bool operator==(const BlendInfo&) const = default;

    bool enable = false;
    BlendFactor sourceColor = BlendFactor::One;
    BlendFactor destinationColor = BlendFactor::Zero;
    BlendFactor sourceAlpha = BlendFactor::One;
    BlendFactor destinationAlpha = BlendFactor::Zero;
    BlendEquation colorEquation = BlendEquation::Add;
    BlendEquation alphaEquation = BlendEquation::Add;
};

// The depth, stencil and colour-mask state.
struct VORN_CORE_API StateInfo {
    static const StateInfo* getStateInfo(int32_t handle);
    int32_t getHandle() const;
    bool operator==(const StateInfo&) const = default;

    CompareFunction depthFunction = CompareFunction::LessEqual;
    CompareFunction stencilFunction = CompareFunction::Always;
    StencilOperation stencilFail = StencilOperation::Keep;
    StencilOperation depthFail = StencilOperation::Keep;
    StencilOperation pass = StencilOperation::Keep;
    bool writeRed = true;
    bool writeGreen = true;
    bool writeBlue = true;
    bool writeAlpha = true;
    bool depthTest = true;
    bool depthWrite = true;
    bool stencilTest = false;
    int32_t stencilReference = 0;
    uint32_t stencilMask = 0xFF;
};

struct VORN_CORE_API PolygonState {
    static const PolygonState* getPolygonState(int32_t handle);
    int32_t getHandle() const;
    bool operator==(const PolygonState&) const = default;

    CullMode cullMode = CullMode::Back;
    FillMode fillMode = FillMode::Fill;
};

} // namespace vornGfx
