/*
 * Checks the binary form in which SphereCollider and Spring are stored: a run of chunks, each a
 * 32-bit tag followed by its data, closed by END_. The helpers write a record into a memory stream
 * and read one back from bytes, and Hair() supplies the sample spring. Reading changes a record in
 * place: a field whose chunk is absent keeps its value, and an unknown tag, a missing end or a
 * count too large for the data makes Deserialize return false. Some tests spell out tags and bytes
 * as literals, so that a change to the stored form does not go unnoticed.
 */
#include "support/HostTest.h"

#include <vornCore/Stream.h>
#include <vornCore/VRM.h>

#include <bit>
#include <cstring>

namespace vornGfx::VRM {
namespace {

using SphereCollider = SphereColliderGroupInfo::SphereCollider;
using Spring = Vrm10InstanceSpringBone::Spring;

// Takes the bytes in the host's order, so the numbers expected from it hold on a little-endian
// machine. Up to three bytes left over at the end are dropped, which is why the caller checks the
// size first.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

template <class Record>
std::vector<uint8_t> Serialized(const Record& record)
{
    vornIO::MemoryStream stream;
    Serializer serializer(stream);
    record.Serialize(serializer);
    return stream.getBytes();
}

// The record is not reset first, so a caller can pass one that is already filled to see which
// fields a read leaves alone.
template <class Record>
bool Deserialize(Record& record, std::vector<uint8_t> bytes)
{
    vornIO::MemoryStream stream(std::move(bytes));
    Serializer serializer(stream);
    return record.Deserialize(serializer, 1);
}

// Holds both plain and nested lists: one joint with values and one with defaults, then an empty
// collider group before one with two colliders, so that a group count of 0 in the middle is
// covered too.
Spring Hair()
{
    Spring spring;
    spring.name = "hair";
    spring.center = 12;
    VRM10SpringBoneJoint joint;
    joint.stiffness = 0.5f;
    joint.gravityDir = {0, -1, 0};
    joint.node = 4;
    spring.joints = {joint, VRM10SpringBoneJoint{}};
    VRM10SpringBoneCollider capsule;
    capsule.shape = ColliderShape::Capsule;
    capsule.tail = {0, 0.2f, 0};
    capsule.node = 7;
    spring.colliderGroups.resize(2);
    spring.colliderGroups[1].colliders = {capsule, capsule};
    return spring;
}

// Compares the fields that Hair() sets; one that is added there needs a line here as well. The
// sizes are asserted because the loops index both springs, and a failed assertion leaves only this
// function, not the test that called it.
void ExpectSame(const Spring& read, const Spring& written)
{
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.center, written.center);
    ASSERT_EQ(read.joints.size(), written.joints.size());
    for (size_t i = 0; i < read.joints.size(); ++i) {
        EXPECT_EQ(read.joints[i].stiffness, written.joints[i].stiffness);
        EXPECT_EQ(read.joints[i].gravityDir, written.joints[i].gravityDir);
        EXPECT_EQ(read.joints[i].node, written.joints[i].node);
    }
    ASSERT_EQ(read.colliderGroups.size(), written.colliderGroups.size());
    for (size_t i = 0; i < read.colliderGroups.size(); ++i) {
        const auto& colliders = read.colliderGroups[i].colliders;
        ASSERT_EQ(colliders.size(), written.colliderGroups[i].colliders.size());
        for (size_t k = 0; k < colliders.size(); ++k) {
            EXPECT_EQ(colliders[k].shape, written.colliderGroups[i].colliders[k].shape);
            EXPECT_EQ(colliders[k].tail, written.colliderGroups[i].colliders[k].tail);
            EXPECT_EQ(colliders[k].node, written.colliderGroups[i].colliders[k].node);
        }
    }
}

class SpringSerialization : public vornTest::HostTest {};

TEST_F(SpringSerialization, SphereColliderWritesSevenWords)
{
    SphereCollider collider;
    collider.offset = {0.1f, 0.2f, 0.3f};
    collider.radius = 0.05f;
    const std::vector<uint8_t> bytes = Serialized(collider);
    ASSERT_EQ(bytes.size(), 28u);
    // One tag and three floats for the offset, one tag and one float for the radius, then the end
    // tag: 4 + 2 + 1 = 7 words. The floats are compared as bits, so nothing is lost to rounding.
    EXPECT_THAT(Words(bytes),
                testing::ElementsAre(0x4F465354, std::bit_cast<uint32_t>(0.1f),
                                     std::bit_cast<uint32_t>(0.2f), std::bit_cast<uint32_t>(0.3f),
                                     0x5241445F, std::bit_cast<uint32_t>(0.05f), 0x454E445F));
    // 0x54 is the lowest byte of the first tag, 0x4F465354.
    EXPECT_EQ(bytes[0], 0x54) << "little-endian";

    SphereCollider read;
    EXPECT_TRUE(Deserialize(read, bytes));
    EXPECT_EQ(read.offset, collider.offset);
    EXPECT_EQ(read.radius, collider.radius);
}

TEST_F(SpringSerialization, SphereColliderRefusesChunksItDoesNotKnow)
{
    vornIO::MemoryStream stream;
    stream.writeU32(Tag::RAD_);
    stream.writeF32(2);
    stream.writeU32(Tag::NAME);
    stream.writeStr("x");
    stream.writeU32(Tag::END_);
    SphereCollider read;
    EXPECT_FALSE(Deserialize(read, stream.getBytes()));
    // The radius came before the unknown chunk and stays: a read that fails does not undo what it
    // has already stored.
    EXPECT_EQ(read.radius, 2);
}

// A tag that the record does not know, then one of its own chunks of one word, then the end.
std::vector<uint8_t> ForeignTagThen(uint32_t foreign, uint32_t tag, uint32_t word)
{
    vornIO::MemoryStream stream;
    stream.writeU32(foreign);
    stream.writeU32(tag);
    stream.writeU32(word);
    stream.writeU32(Tag::END_);
    return stream.getBytes();
}

// Each record stops at the other's tag: read on, the chunk behind it would be taken as its own.
TEST_F(SpringSerialization, EachRecordStopsAtTheOthersTag)
{
    SphereCollider sphere;
    EXPECT_FALSE(
        Deserialize(sphere, ForeignTagThen(Tag::CIDX, Tag::RAD_, std::bit_cast<uint32_t>(3.0f))));
    // Still the default; a 3 would mean that the reader had skipped the foreign tag and gone on to
    // the radius behind it.
    EXPECT_EQ(sphere.radius, 0);

    Spring spring;
    EXPECT_FALSE(Deserialize(spring, ForeignTagThen(Tag::RAD_, Tag::CIDX, 7)));
    EXPECT_EQ(spring.center, -1);
}

// Records saved before must read the same: the tags are compared with their bytes as stored.
TEST_F(SpringSerialization, SpringWritesItsChunksInOrder)
{
    Spring hair = Hair();
    // Without groups their chunk is just a tag, 1 and 0, so the joints start at a fixed place and
    // the head can be written out byte by byte.
    hair.colliderGroups.clear();
    const std::vector<uint8_t> bytes = Serialized(hair);
    // NAME, "hair", SBCG 1 0, SBJ_ 1 2, two joints, CIDX 12, END_; numbers little-endian.
    const std::vector<uint8_t> head = {
        'E', 'M', 'A', 'N', 4, 0, 0, 0, 'h', 'a', 'i', 'r',                     // NAME, the text
        'G', 'C', 'B', 'S', 1, 0, 0, 0, 0,   0,   0,   0,                       // SBCG 1 0
        '_', 'J', 'B', 'S', 1, 0, 0, 0, 2,   0,   0,   0,   'F', 'I', 'T', 'S', // SBJ_ 1 2, STIF
    };
    // Tags are written as numbers with the low byte first, so their letters appear in reverse.
    const std::vector<uint8_t> tail = {'X', 'D', 'I', 'C', 12, 0, 0, 0, '_', 'D', 'N', 'E'};
    // Keeps the iterators below within the bytes. What lies between head and tail, the rest of the
    // joints, is not compared here.
    ASSERT_GE(bytes.size(), head.size() + tail.size());
    EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + ptrdiff_t(head.size())), head)
        << "the first joint follows its count";
    EXPECT_EQ(std::vector(bytes.end() - ptrdiff_t(tail.size()), bytes.end()), tail);
}

TEST_F(SpringSerialization, SpringSurvivesARoundTripInAnyChunkOrder)
{
    const Spring hair = Hair();
    Spring read;
    ASSERT_TRUE(Deserialize(read, Serialized(hair)));
    ExpectSame(read, hair);

    // The tags as numbers: CIDX, NAME, SBJ_, END_, then SBCG.
    vornIO::MemoryStream stream;
    // Plain numbers instead of the Tag constants: a round trip would still pass if a constant
    // changed, but records already stored would no longer be read.
    stream.writeU32(0x43494458);
    stream.writeS32(3);
    stream.writeU32(0x4E414D45);
    stream.writeStr("tail");
    stream.writeU32(0x53424A5F);
    stream.writeS32(1);
    stream.writeU32(0);
    stream.writeU32(0x454E445F);
    // Starts from a filled spring, so that a field that is replaced, one that is emptied and one
    // that is left alone can be told apart.
    Spring reordered = Hair();
    ASSERT_TRUE(Deserialize(reordered, stream.getBytes()));
    EXPECT_EQ(reordered.center, 3);
    EXPECT_EQ(reordered.name, "tail");
    EXPECT_TRUE(reordered.joints.empty()) << "a count of 0 empties the joints";
    EXPECT_EQ(reordered.colliderGroups.size(), 2u) << "a field without a chunk stays";

    vornIO::MemoryStream groups;
    groups.writeU32(0x53424347);
    groups.writeS32(1);
    groups.writeU32(0);
    groups.writeU32(0x454E445F);
    // Reads into the same spring again: a count of 0 now empties the groups, while the name from
    // the read before stays.
    ASSERT_TRUE(Deserialize(reordered, groups.getBytes()));
    EXPECT_TRUE(reordered.colliderGroups.empty());
    EXPECT_EQ(reordered.name, "tail");
}

TEST_F(SpringSerialization, TruncatedOrOversizedRecordsFail)
{
    const std::vector<uint8_t> bytes = Serialized(Hair());
    // Steps of 3 make the cuts fall at each of the four positions within a word, so they split
    // tags and numbers as well as parting them. Size 0 counts too: a record with no bytes has no
    // end tag and fails.
    for (size_t size = 0; size < bytes.size(); size += 3) {
        Spring read;
        EXPECT_FALSE(Deserialize(read, std::vector(bytes.begin(), bytes.begin() + size))) << size;
    }

    vornIO::MemoryStream stream;
    stream.writeU32(Tag::SBJ_);
    stream.writeS32(1);
    // Claims 4294967295 joints with a single word left to read.
    stream.writeU32(0xFFFFFFFF);
    stream.writeU32(Tag::END_);
    Spring oversized = Hair();
    EXPECT_FALSE(Deserialize(oversized, stream.getBytes()));
    // The two joints of Hair() are still there, so the count is refused before the list is resized
    // or cleared.
    EXPECT_EQ(oversized.joints.size(), 2u);

    vornIO::MemoryStream name;
    name.writeU32(Tag::NAME);
    // A text length of 1000000 with only four bytes behind it.
    name.writeU32(1000000);
    name.writeU32(Tag::END_);
    EXPECT_FALSE(Deserialize(oversized, name.getBytes()));
}

TEST_F(SpringSerialization, MovingASpringLeavesTheSourceEmpty)
{
    Spring source = Hair();
    const Spring moved(std::move(source));
    EXPECT_EQ(moved.name, "hair");
    EXPECT_EQ(moved.center, 12);
    // The standard leaves the content of a moved-from string open, so an empty name is a demand of
    // its own here. The source's center is not checked.
    EXPECT_TRUE(source.name.empty());
    EXPECT_TRUE(source.joints.empty());
    EXPECT_TRUE(source.colliderGroups.empty());
}

} // namespace
} // namespace vornGfx::VRM
