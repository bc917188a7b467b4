// The spring records of a loaded avatar, saved and restored through the plug-in as the engine
// loads it: by name, and linked to nothing of it.
#include "ImportFixture.h"

#include <vornCore/VRM.h>

namespace {

using namespace vornGfx::VRM;

class VrmPlugin : public vornTest::ImportTest {
protected:
    // Writes the record to memory, rewinds and reads it into a fresh one through the same
    // serializer. Nothing may remain unread: a reader that takes fewer bytes than were written
    // fails here, even if the test looks at no field that it missed.
    template <class Record>
    static Record roundTrip(const Record& record)
    {
        vornIO::MemoryStream stream;
        Serializer serializer(stream);
        record.Serialize(serializer);
        stream.seek(0, vornIO::SeekOrigin::Start);
        Record read;
        EXPECT_TRUE(read.Deserialize(serializer, 1));
        EXPECT_EQ(stream.getRemainingSize(), 0u);
        return read;
    }
};

TEST_F(VrmPlugin, ASpringOfALoadedFileSurvivesARoundTrip)
{
    auto file = vornTest::GlbBuilder::vrm1();
    // The collider group names collider 0 twice, which must give two colliders, not one. File
    // nodes 0 and 1 are the head and hair added below; once loaded they are nodes 2 and 3, which
    // the checks expect for the capsule and the first joint.
    file.setExtension("VRMC_springBone", R"({
        "colliders": [{"node": 0, "shape": {"capsule": {"offset": [0, 1, 0], "tail": [0, 2, 0],
                                                        "radius": 0.25}}}],
        "colliderGroups": [{"colliders": [0, 0]}],
        "springs": [{"name": "hair", "center": 1, "colliderGroups": [0],
                     "joints": [{"node": 1, "stiffness": 0.75, "gravityDir": [0, -1, 0]},
                                {"node": 0, "dragForce": 0.5}]}]})");
    file.add("nodes", R"({"name": "head", "children": [1]})");
    file.add("nodes", R"({"name": "hair"})");
    ASSERT_TRUE(load(file.build()));
    ASSERT_EQ(m_model->m_vrmInfo->vrm10Springs.size(), 1u);
    const Vrm10InstanceSpringBone::Spring& loaded = m_model->m_vrmInfo->vrm10Springs[0];

    const Vrm10InstanceSpringBone::Spring read = roundTrip(loaded);
    EXPECT_EQ(read.name, "hair");
    EXPECT_EQ(read.center, 1);
    ASSERT_EQ(read.joints.size(), 2u);
    EXPECT_EQ(read.joints[0].node, 3);
    EXPECT_EQ(read.joints[0].stiffness, 0.75f);
    EXPECT_EQ(read.joints[0].gravityDir, (vornMath::Vector3{0, -1, 0}));
    EXPECT_EQ(read.joints[1].dragForce, 0.5f);
    ASSERT_EQ(read.colliderGroups.size(), 1u);
    ASSERT_EQ(read.colliderGroups[0].colliders.size(), 2u);
    const VRM10SpringBoneCollider& capsule = read.colliderGroups[0].colliders[1];
    EXPECT_EQ(capsule.shape, ColliderShape::Capsule);
    EXPECT_EQ(capsule.tail, (vornMath::Vector3{0, 2, 0}));
    EXPECT_EQ(capsule.radius, 0.25f);
    EXPECT_EQ(capsule.node, 2);
}

TEST_F(VrmPlugin, ASphereColliderOfALoadedFileSurvivesARoundTrip)
{
    const auto file = vornTest::GlbBuilder::vrm0(R"({"secondaryAnimation": {"boneGroups": [],
        "colliderGroups": [{"colliders": [{"offset": {"x": 0.5, "y": 1, "z": 2}, "radius": 3}]}]}})");
    ASSERT_TRUE(load(file.build()));
    ASSERT_EQ(m_model->m_vrmInfo->colliderGroups.size(), 1u);
    const auto read = roundTrip(m_model->m_vrmInfo->colliderGroups[0]->colliders.at(0));
    // Loading negates x of a VRM 0.x collider offset, so 0.5 in the file is -0.5 here, and keeps y
    // and z.
    EXPECT_EQ(read.offset, (vornMath::Vector3{-0.5f, 1, 2}));
    EXPECT_EQ(read.radius, 3);
}

TEST_F(VrmPlugin, AFailedAllocationOfAVrmRecordFailsTheLoadAndLeavesNoBlock)
{
    const vornTest::Bytes file = vornTest::GlbBuilder::vrm0(R"({
        "secondaryAnimation": {"boneGroups": [{}], "colliderGroups": [{}]},
        "blendShapeMaster": {"blendShapeGroups": [{}, {}]}})")
                                     .build();
    const size_t blocksBefore = vornBase::getLiveBlockCount();
    // Each round fails a later allocation, and the loop ends at the first round whose fault does
    // not strike: the load then makes fewer than nth allocations and must succeed.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool loaded = false;
        bool struck = false;
        {
            // The fault lasts only for this block, so that the checks and clean-up below can
            // allocate; hasStruck has to be asked inside it.
            const vornBase::AllocationFault fault(nth);
            loaded = load(file);
            struck = fault.hasStruck();
        }
        if (!struck) {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(m_model->m_vrmInfo->springBoneGroups.size(), 1u);
            EXPECT_EQ(m_model->m_vrmInfo->colliderGroups.size(), 1u);
            EXPECT_EQ(m_model->m_vrmInfo->blendShapes.size(), 2u);
            // One spring group, one collider group and two blend shapes are four records, so
            // rounds 1 to 4 must strike and the first that does not is the fifth or later.
            EXPECT_GE(nth, 5) << "each record is a block of its own";
            break;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(m_model->m_vrmInfo, nullptr);
        EXPECT_EQ(takeErrors().size(), 1u) << "the loader's error state";
        takeFileErrors();
        takeLog();
        // The failed model is replaced before the blocks are counted, as whatever it still held
        // would count as left behind.
        m_model = std::make_unique<vornGfx::ModelDescription>();
        EXPECT_EQ(vornBase::getLiveBlockCount(), blocksBefore);
        // Another thread has to try the lock, since this one might get through a lock that it
        // already holds.
        ASSERT_TRUE(vornTest::endsOnAnotherThread([] {
            vornPlugin::LoaderPluginDesc::lockLoadWorkMemPool();
            vornPlugin::LoaderPluginDesc::unlockLoadWorkMemPool();
        })) << "the load work memory is left locked";
    }
}

} // namespace
