/*
 * Checks how vertex layouts are built, shared and looked up. VertexDescriptor::create() turns a
 * list of attributes and formats into an id, and get() turns the id into the layout with its
 * stride and offsets. A negative id and a null layout are the signs of failure.
 */
#include <vornCore/VertexDescriptor.h>

#include "support/HostTest.h"

namespace vornGfx {
namespace {

using enum FORMATTYPE;
using enum VERTEXATTRIBTYPE;

using VertexDescriptorTest = vornTest::HostTest;

TEST_F(VertexDescriptorTest, AttributesLieBackToBackInTheOrderGiven)
{
    // Normal comes before Position on purpose: the offsets must follow this list and not some
    // fixed order of attributes.
    constexpr tagVertexAttributeAndFormat kLayout[] = {
        {Normal, PackedNormal}, {Position, Float3}, {TexCoord0, Half2}, {SkinIndices, Integer4}};
    const VertexDescriptor* layout =
        VertexDescriptor::get(VertexDescriptor::create(kLayout, std::size(kLayout)));

    ASSERT_NE(layout, nullptr);
    // Sizes of 4, 12, 4 and 16 bytes give a stride of 36, and each offset is the sum of the sizes
    // before it: 0, 4, 16 and 20.
    EXPECT_EQ(layout->getStride(), 4 + 12 + 4 + 16);
    EXPECT_EQ(layout->getByteOffset(Normal), 0);
    EXPECT_EQ(layout->getByteOffset(Position), 4);
    EXPECT_EQ(layout->getByteOffset(TexCoord0), 16);
    EXPECT_EQ(layout->getByteOffset(SkinIndices), 20);
    // An absent attribute gives -1, because 0 is the valid offset of the first one.
    EXPECT_EQ(layout->getByteOffset(Color), -1);
    EXPECT_EQ(layout->getFormat(TexCoord0), Half2);
}

TEST_F(VertexDescriptorTest, EqualLayoutsShareAnId)
{
    constexpr tagVertexAttributeAndFormat kFirst[] = {{Position, Float3}, {Color, UByte4}};
    // Differs from the first only in the format of Color, so formats must count when layouts are
    // compared.
    constexpr tagVertexAttributeAndFormat kSecond[] = {{Position, Float3}, {Color, Float4}};
    const int32_t first = VertexDescriptor::create(kFirst, 2);

    // Asking again for the same list must return the existing id.
    EXPECT_EQ(VertexDescriptor::create(kFirst, 2), first);
    EXPECT_NE(VertexDescriptor::create(kSecond, 2), first);
    EXPECT_GE(first, 0);
}

TEST_F(VertexDescriptorTest, UnknownCodesGiveNoLayout)
{
    // The casts make values that create() must refuse, once as an attribute and once as a format.
    constexpr tagVertexAttributeAndFormat kBadAttribute[] = {{VERTEXATTRIBTYPE(8), Float3}};
    constexpr tagVertexAttributeAndFormat kBadFormat[] = {{Position, FORMATTYPE(30)}};
    EXPECT_EQ(VertexDescriptor::create(kBadAttribute, 1), -1);
    EXPECT_EQ(VertexDescriptor::create(kBadFormat, 1), -1);
    // A failed create() returns -1, and get() answers that with null, as it does for an id that
    // was not handed out.
    EXPECT_EQ(VertexDescriptor::get(-1), nullptr);
    EXPECT_EQ(VertexDescriptor::get(1000), nullptr);
}

TEST_F(VertexDescriptorTest, ElementCountsFollowTheFormatGroups)
{
    // The counts are components and not bytes: PackedNormal has 4 in 4 bytes, Integer4 has 4 in
    // 16.
    const std::pair<FORMATTYPE, int> kCounts[] = {
        {Byte4, 4}, {Float4, 4}, {Int3, 3},         {Float3, 3},        {Byte2, 2},   {Float2, 2},
        {Byte1, 1}, {Float1, 1}, {PackedNormal, 4}, {PackedTangent, 4}, {Integer4, 4}};
    for (const auto& [format, count] : kCounts)
        EXPECT_EQ(VertexDescriptor::getFormatElementCount(format), count) << int(format);
}

} // namespace
} // namespace vornGfx
