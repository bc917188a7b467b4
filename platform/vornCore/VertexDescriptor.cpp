/*
 * Turns lists of attributes and formats into vertex layouts, kept in one shared table whose ids
 * get() resolves.
 */
#include "VertexDescriptor.h"

#include "HandleTable.h"

namespace vornGfx {
namespace {

// Bytes per vertex, indexed by FORMATTYPE, so the two must keep the same order.
constexpr int kFormatSizes[] = {
    4,  4,  8,  8, 16, 16, 8, 16, // four elements
    12, 12, 12,                   // three
    2,  2,  4,  4, 8,  8,  4, 8,  // two
    1,  1,  2,  2, 4,  4,  2, 4,  // one
    4,  4,  16,                   // packed and integer
};

HandleTable<VertexDescriptor> descriptors;

} // namespace

int32_t VertexDescriptor::create(const tagVertexAttributeAndFormat* records, size_t count)
{
    VertexDescriptor descriptor;
    for (const auto& [attribute, format] : std::span(records, count)) {
        // The casts make a negative value huge, so one comparison rejects both ends.
        if (size_t(attribute) >= kVertexAttributeCount || size_t(format) >= std::size(kFormatSizes))
            return -1;
        // The stride so far is the next offset: Float3, PackedNormal and Half2 land at 0, 12 and
        // 16, and the stride ends at 20.
        descriptor.m_offsets[int(attribute)] = descriptor.m_stride;
        descriptor.m_formats[int(attribute)] = format;
        descriptor.m_stride += kFormatSizes[int(format)];
    }
    return descriptors.add(descriptor);
}

const VertexDescriptor* VertexDescriptor::get(int32_t id)
{
    return descriptors.find(id);
}

int VertexDescriptor::getFormatElementCount(FORMATTYPE format)
{
    // Relies on the enum's order: four elements down to one, then the packed formats and Integer4.
    if (format <= FORMATTYPE::Float4 || format >= FORMATTYPE::PackedNormal)
        return 4;
    return format <= FORMATTYPE::Float3 ? 3 : format <= FORMATTYPE::Float2 ? 2 : 1;
}

VertexArrayObject::~VertexArrayObject() = default;

} // namespace vornGfx
