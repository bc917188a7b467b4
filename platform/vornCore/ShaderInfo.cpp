#include <vornCore/ShaderInfo.h>

#include <bit>

namespace vornGfx {
namespace {

// 0 for what is no member of the structure.
size_t getValueSize(UniformType type)
{
    using enum UniformType;
    switch (type) {
    case Float:
    case Int:
    case Bool:
    case BoolTrigger:
    case Enum:
    case EnumTrigger:
        return 4;
    case Float2:
    case Int2:
        return 8;
    case Float3:
    case Color3:
    case Int3:
        return 12;
    case Float4:
    case Color4:
        return 16;
    case Matrix:
        return 64;
    default:
        return 0;
    }
}

size_t roundUp(size_t size, size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

} // namespace

UniformList::UniformList(std::vector<UniformInfoItem> items) : m_items(std::move(items))
{
    constexpr size_t kVectorSize = 16;
    size_t offset = 0;
    for (const UniformInfoItem& item : m_items) {
        if (item.type == UniformType::Texture)
            ++m_textureCount;
        if (const size_t size = getValueSize(item.type))
            offset = roundUp(offset, std::min(std::bit_ceil(size), kVectorSize)) + size;
    }
    m_bufferSize = roundUp(offset, kVectorSize);
}

} // namespace vornGfx
