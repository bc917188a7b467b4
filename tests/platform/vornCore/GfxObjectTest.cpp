/*
 * Exercises the counted references of GfxObject, with the number of live memory blocks as the
 * measure. An object whose last reference goes is kept until GfxObject::sync() and destroyed there
 * if nothing has taken it up again. The tests also drop references on several threads at once,
 * make an allocation fail and record what allocations ask for.
 */
#include "support/HostTest.h"

#include <vornCore/GfxObject.h>
#include <vornCore/Memory.h>

#include <thread>

namespace vornGfx {
namespace {

// Holds a counted reference to the next link, so destroying one link can release another.
struct Link : GfxObject {
    explicit Link(Ref<Link> next = {}) : next(std::move(next)) {}
    Ref<Link> next;
};

using ObjectLifetime = vornTest::HostTest;
using vornBase::getLiveBlockCount;
using vornBase::SourceSite;

TEST_F(ObjectLifetime, SyncDestroysWhatIsStillUnreferencedAndWhatOnlyThatKeptAlive)
{
    const size_t before = getLiveBlockCount();
    Ref<Link> head = new (SourceSite{}) Link(new (SourceSite{}) Link);
    Link* pointer = head.get();

    // The count falls to zero but the block stays, so the raw pointer can still be turned back
    // into a reference before the sync.
    head = nullptr;
    EXPECT_EQ(getLiveBlockCount(), before + 2);
    head = pointer;
    GfxObject::sync();
    EXPECT_EQ(getLiveBlockCount(), before + 2);

    // This time nothing takes it up, so a single sync must free the head and then the link that
    // only the head held.
    head = nullptr;
    GfxObject::sync();
    EXPECT_EQ(getLiveBlockCount(), before);
}

TEST_F(ObjectLifetime, ThreadsDropReferencesWhileTheMainThreadSynchronises)
{
    std::vector<Ref<Link>> objects(2000);
    for (Ref<Link>& object : objects)
        object = new (SourceSite{}) Link;

    std::vector<std::jthread> threads;
    // Each thread owns its own copies, so the counts are shared but the vectors are not. The
    // threads are declared after the objects and therefore join before those are destroyed.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([copies = objects]() mutable { copies.clear(); });
    for (Ref<Link>& object : objects) {
        object = nullptr;
        GfxObject::sync();
    }
}

TEST_F(ObjectLifetime, FailedAllocationConstructsNothing)
{
    // Allocation 1 passes and allocation 2 fails.
    const vornBase::AllocationFault fault(2);
    const Ref<Link> first = new (SourceSite{}) Link;
    EXPECT_FALSE(fault.hasStruck());
    EXPECT_EQ(new (SourceSite{}) Link(first), nullptr);
    EXPECT_TRUE(fault.hasStruck());
    EXPECT_EQ(first->getRefCount(), 1);
}

TEST_F(ObjectLifetime, RecorderSeesEachRequestAsMade)
{
    const vornBase::AllocationRecorder recorder;
    const Ref<Link> object = new (SourceSite{"Link", 17}) Link;
    // A null name is recorded as empty text.
    vornFree(vornAlloc(12345, 0, nullptr, 9, 16), 0);
    EXPECT_THAT(recorder.requests(),
                testing::ElementsAre(vornBase::AllocationRequest{sizeof(Link), "Link", 17, 4},
                                     vornBase::AllocationRequest{12345, "", 9, 16}));
}

} // namespace
} // namespace vornGfx
