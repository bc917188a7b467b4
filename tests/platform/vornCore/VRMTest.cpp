/*
 * Checks the records of a VRM model: image names, ownership of the records, and their tagged
 * binary form. The serialising tests write to a memory stream, go back to its start and read
 * through the same Serializer. DeserializeLoop() is also run on hand-written tags, to fix when it
 * succeeds and when it gives up.
 */
#include "support/HostTest.h"

#include <vornCore/VRM.h>

namespace vornGfx::VRM {
namespace {

class VrmRecords : public vornTest::HostTest {};

TEST_F(VrmRecords, ImagesAreNamedWithTheirExtension)
{
    VrmInfo info;
    info.rawImages.emplace_back("left_eye", "png", std::vector<uint8_t>{1});
    // An empty extension adds no dot to the name.
    info.rawImages.emplace_back("Image1", "", std::vector<uint8_t>{});
    EXPECT_EQ(info.GetRawImage(0)->GetFileName(), "left_eye.png");
    EXPECT_EQ(info.GetRawImage(1)->GetFileName(), "Image1");
    // An index past the end or below zero gives null, so callers can test the result and need not
    // check the range.
    EXPECT_EQ(info.GetRawImage(2), nullptr);
    EXPECT_EQ(info.GetRawImage(-1), nullptr);
}

TEST_F(VrmRecords, TheModelFreesTheRecordsItHolds)
{
    const size_t before = vornBase::getLiveBlockCount();
    {
        VrmInfo info;
        // Each record is one block, so the count rises by exactly three.
        info.springBoneGroups.emplace_back(new (vornBase::SourceSite{}) SpringBoneInfo());
        info.colliderGroups.emplace_back(new (vornBase::SourceSite{}) SphereColliderGroupInfo());
        info.blendShapes.emplace_back(new (vornBase::SourceSite{}) BlendShapeInfo());
        EXPECT_EQ(vornBase::getLiveBlockCount(), before + 3);
    }
    // Nothing here deletes the records; the end of the inner scope destroys the VrmInfo, and that
    // has to free them.
    EXPECT_EQ(vornBase::getLiveBlockCount(), before);
}

TEST_F(VrmRecords, JointsAndColliderGroupsRoundTrip)
{
    // Nearly every field gets a value of its own, so fields that are skipped or read in the wrong
    // order show up below.
    VRM10SpringBoneCollider plane;
    plane.shape = ColliderShape::Plane;
    plane.offset = {1, 2, 3};
    plane.radius = 4;
    plane.tail = {5, 6, 7};
    plane.normal = {0, 1, 0};
    plane.node = 8;
    VRM10SpringBoneColliderGroup group;
    // The default collider in front checks that the second one is found after the first and that
    // the count is restored.
    group.colliders = {VRM10SpringBoneCollider{}, plane};
    VRM10SpringBoneJoint joint;
    joint.stiffness = 1;
    joint.gravityPower = 2;
    joint.gravityDir = {3, 4, 5};
    joint.dragForce = 6;
    joint.hitRadius = 7;
    joint.node = 8;

    vornIO::MemoryStream stream;
    Serializer serializer(stream);
    group.Serialize(serializer);
    joint.Serialize(serializer);
    // Reading starts where the writing started, and the records must be read in the order written:
    // the group, then the joint.
    stream.seek(0, vornIO::SeekOrigin::Start);

    VRM10SpringBoneColliderGroup readGroup;
    VRM10SpringBoneJoint readJoint;
    ASSERT_TRUE(readGroup.Deserialize(serializer, 1));
    ASSERT_TRUE(readJoint.Deserialize(serializer, 1));
    ASSERT_EQ(readGroup.colliders.size(), 2u);
    const VRM10SpringBoneCollider& read = readGroup.colliders[1];
    EXPECT_EQ(read.shape, plane.shape);
    EXPECT_EQ(read.offset, plane.offset);
    EXPECT_EQ(read.radius, plane.radius);
    EXPECT_EQ(read.tail, plane.tail);
    EXPECT_EQ(read.normal, plane.normal);
    EXPECT_EQ(read.node, plane.node);
    EXPECT_EQ(readJoint.stiffness, 1);
    EXPECT_EQ(readJoint.gravityPower, 2);
    EXPECT_EQ(readJoint.gravityDir, (vornMath::Vector3{3, 4, 5}));
    EXPECT_EQ(readJoint.dragForce, 6);
    EXPECT_EQ(readJoint.hitRadius, 7);
    EXPECT_EQ(readJoint.node, 8);
    // Each record must consume exactly what it wrote, END_ included, or something would be left
    // here.
    EXPECT_EQ(stream.getRemainingSize(), 0u);
}

TEST_F(VrmRecords, TheLoopEndsAtEndAndFailsAtAnUnknownTagOrTheStreamsEnd)
{
    // The tags fed to the loop, the result it must give and how many NODE chunks the callback must
    // see. In the first case the NODE after END_ is not counted, so the loop stops at END_. In the
    // second the callback turns NAME down. The last two run out of data before any END_, which is
    // a failure even when the stream is empty.
    const struct {
        std::vector<uint32_t> words;
        bool result;
        int chunks;
    } cases[] = {
        {{Tag::NODE, Tag::NODE, Tag::END_, Tag::NODE}, true, 2},
        {{Tag::NODE, Tag::NAME, Tag::END_}, false, 1},
        {{Tag::NODE}, false, 1},
        {{}, false, 0},
    };
    for (const auto& expected : cases) {
        vornIO::MemoryStream stream;
        for (uint32_t word : expected.words)
            stream.writeU32(word);
        stream.seek(0, vornIO::SeekOrigin::Start);
        Serializer serializer(stream);
        int chunks = 0;
        VRM10SpringBoneJoint joint;
        // For NODE the callback counts and returns true, as the raised count is never zero here.
        // For another tag it returns false without counting.
        EXPECT_EQ(joint.DeserializeLoop(serializer,
                                        [&](uint32_t tag) { return tag == Tag::NODE && ++chunks; }),
                  expected.result);
        EXPECT_EQ(chunks, expected.chunks);
    }
}

TEST_F(VrmRecords, WithoutTheLoaderSpringsAndSpheresWriteAndReadNothing)
{
    // The rest of this test holds only while no codec is installed.
    ASSERT_EQ(getSpringBoneCodec(), nullptr);
    vornIO::MemoryStream stream;
    Serializer serializer(stream);
    Vrm10InstanceSpringBone::Spring spring;
    spring.name = "hair";
    spring.Serialize(serializer);
    SphereColliderGroupInfo::SphereCollider sphere;
    sphere.Serialize(serializer);
    // Both calls return quietly and leave not even an END_ behind.
    EXPECT_TRUE(stream.getBytes().empty());

    // A lone END_ ends the loop with success elsewhere, so a false result here comes from the
    // absent codec and not from a stream that ran out.
    stream.writeU32(Tag::END_);
    stream.seek(0, vornIO::SeekOrigin::Start);
    EXPECT_FALSE(spring.Deserialize(serializer, 1));
    EXPECT_FALSE(sphere.Deserialize(serializer, 1));
}

} // namespace
} // namespace vornGfx::VRM
