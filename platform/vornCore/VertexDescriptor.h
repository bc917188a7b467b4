#pragma once

#include <vornCore/Buffer.h>

#include <array>

namespace vornGfx {

enum class VERTEXATTRIBTYPE : int32_t {
    Position,
    Normal,
    Tangent,
    TexCoord0,
    TexCoord1,
    Color,
    SkinIndices,
    SkinWeights
};

constexpr int kVertexAttributeCount = 8;

// A shader reads all of these as floats, bytes and shorts normalised, but for the last.
// clang-format off
enum class FORMATTYPE : int32_t {
    Byte4, UByte4, Short4, UShort4, Int4, UInt4, Half4, Float4,
    Int3, UInt3, Float3,
    Byte2, UByte2, Short2, UShort2, Int2, UInt2, Half2, Float2,
    Byte1, UByte1, Short1, UShort1, Int1, UInt1, Half1, Float1,
    PackedNormal, PackedTangent,
    Integer4,
};
// clang-format on

struct tagVertexAttributeAndFormat {
    VERTEXATTRIBTYPE attribute;
    FORMATTYPE format;
};

// The layout of an interleaved vertex, known by its id. Safe on any thread.
class VORN_CORE_API VertexDescriptor {
public:
    // The attributes lie back to back in the order given. Equal layouts share an id; a list with
    // an unknown attribute or format gets -1.
    static int32_t create(const tagVertexAttributeAndFormat* records, size_t count);
    // Null for an unknown id.
    static const VertexDescriptor* get(int32_t id);

    static int getFormatElementCount(FORMATTYPE format);

    int32_t getStride() const { return m_stride; }
    // -1 for an attribute that the vertex lacks.
    int32_t getByteOffset(VERTEXATTRIBTYPE attribute) const { return m_offsets[int(attribute)]; }
    FORMATTYPE getFormat(VERTEXATTRIBTYPE attribute) const { return m_formats[int(attribute)]; }

    bool operator==(const VertexDescriptor&) const = default;

private:
    int32_t m_stride = 0;
    std::array<int32_t, kVertexAttributeCount> m_offsets = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<FORMATTYPE, kVertexAttributeCount> m_formats = {};
};

// A vertex buffer with its layout. OpenGL does not share vertex arrays between contexts, so each
// is drawn on one thread only.
class VORN_CORE_API VertexArrayObject : public GfxObject {
public:
    // After the first draw, a new buffer takes effect only with invalidate().
    virtual void setVertexBuffer(int32_t descriptorId, Buffer* buffer) = 0;
    virtual void invalidate() = 0;

protected:
    ~VertexArrayObject() override;
};

} // namespace vornGfx
