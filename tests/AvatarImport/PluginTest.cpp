/*
 * Exercises the loader plugin as its host sees it: lookup by extension, the reports a failed load
 * leaves, and the order in which a load takes and gives up its lock, context and file stream.
 * Loads run directly or by way of the fixture, and their effects are read back from the host's
 * records. The take functions empty what they return, so a report taken once is absent from the
 * next check. Recorders and injected faults are scoped objects that must exist before the load
 * they observe.
 */
#include "ImportFixture.h"

#include <vornCore/HostCalls.h>
#include <vornCore/Memory.h>

#include <algorithm>

#include <functional>
#include <future>
#include <thread>

namespace vornTest {
namespace {

class Plugin : public ImportTest {};

using vornPlugin::LoaderPluginDesc;
using vornPlugin::ModelLoaderDesc;
using vornPlugin::PluginType;

TEST_F(Plugin, RegistersOneModelLoaderForVrm)
{
    auto* loader = static_cast<ModelLoaderDesc*>(
        vornPlugin::PluginMgr::findLoader(PluginType::ModelLoader, "vrm"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->getPluginType(), PluginType::ModelLoader);
    EXPECT_TRUE(loader->isLoaderPlugin());
    EXPECT_STREQ(loader->getExtension(0), "vrm");
    EXPECT_EQ(loader->getExtension(1), nullptr);
    // Indexes past the end and below zero both give null, so a caller can walk the extensions
    // until null.
    EXPECT_EQ(loader->getExtension(-1), nullptr);
    EXPECT_FALSE(loader->queryOptionFlag());

    const vornBase::Guid expected = {0x98, 0x36, 0x67, 0xD5, 0xF1, 0x70, 0x14, 0x10,
                                     0xAA, 0xA2, 0x3C, 0xC1, 0x4B, 0xBC, 0xB7, 0x90};
    EXPECT_EQ(*loader->getPluginGuid(), expected);
    // Compares addresses, not contents: repeated calls hand out the same Guid object.
    EXPECT_EQ(loader->getPluginGuid(), loader->getPluginGuid());

    // Registering again changes nothing.
    ASSERT_TRUE(vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"));
    EXPECT_EQ(vornPlugin::PluginMgr::findLoader(PluginType::ModelLoader, "vrm"), loader);
}

TEST_F(Plugin, MissingFileFailsAndKeepsTheModelsVrmInfo)
{
    // Put in place beforehand as a marker: had the failed load replaced or cleared it, the pointer
    // check at the end would fail.
    m_model->m_vrmInfo = std::make_unique<vornGfx::VRM::VrmInfo>();
    const vornGfx::VRM::VrmInfo* kept = m_model->m_vrmInfo.get();
    EXPECT_FALSE(ModelLoaderDesc::load(m_model.get(), &m_fs, "nowhere/model.vrm"));

    EXPECT_THAT(takeFileErrors(),
                testing::ElementsAre(vornGfx::GfxFileError{23, "nowhere/model.vrm"}));
    EXPECT_THAT(takeLog(), testing::ElementsAre("exception! AvatarImport(293) : vrm not found "));
    EXPECT_THAT(takeErrors(),
                testing::ElementsAre(vornGfx::GfxError{"VRM Loader Error", "main", 55, -1}));
    EXPECT_EQ(m_model->m_vrmInfo.get(), kept);
}

TEST_F(Plugin, SuccessfulLoadReportsNothing)
{
    EXPECT_TRUE(load(GlbBuilder::vrm1().build()));
    EXPECT_THAT(takeLog(), testing::IsEmpty());
}

// A MemoryFS whose streams call `onRelease` when they are released.
class WatchedFS : public MemoryFS {
public:
    std::function<void()> onRelease;

    // Wraps the opened stream and passes null through, so a missing file still looks missing.
    // onRelease is copied into the stream here, so it has to be set before the file is opened.
    vornIO::StreamBase* open(const char* path, vornIO::OpenMode mode) override
    {
        vornIO::StreamBase* stream = MemoryFS::open(path, mode);
        return stream ? new (vornBase::SourceSite{}) Watched(stream, onRelease) : nullptr;
    }

private:
    struct Watched final : vornIO::StreamBase, vornBase::HostAllocated {
        Watched(vornIO::StreamBase* inner, std::function<void()> onRelease)
            : inner(inner), onRelease(std::move(onRelease))
        {}
        // The callback runs first, before the inner stream is given up. The inner stream must be
        // released before the delete, which ends the life of the pointer to it; nothing may use
        // this object afterwards.
        void release() override
        {
            if (onRelease)
                onRelease();
            inner->release();
            delete this;
        }
        int seek(int64_t offset, vornIO::SeekOrigin origin) override
        {
            return inner->seek(offset, origin);
        }
        int64_t tell() override { return inner->tell(); }
        size_t read(void* destination, size_t elementSize, size_t count) override
        {
            return inner->read(destination, elementSize, count);
        }
        size_t write(const void*, size_t, size_t) override { return 0; }

        vornIO::StreamBase* inner;
        std::function<void()> onRelease;
    };
};

// The context, which holds the file's stream, is allocated at its site and freed only after the
// error state is set.
TEST_F(Plugin, ContextStandsUntilTheErrorStateIsSet)
{
    WatchedFS fs;
    GlbBuilder file;
    // With this extension alone the file has no VRM data, so the load fails after the stream was
    // opened.
    file.setExtension("KHR_materials_unlit", "{}");
    fs.add("avatars/model.vrm", file.build());
    std::vector<vornGfx::GfxError> errorsAtRelease;
    int releases = 0;
    // Taking the errors inside the callback splits them by time: what was set before the release
    // lands in errorsAtRelease, and anything set later would break the emptiness check below.
    fs.onRelease = [&] {
        ++releases;
        errorsAtRelease = takeErrors();
    };
    const vornBase::AllocationRecorder recorder;
    EXPECT_FALSE(ModelLoaderDesc::load(m_model.get(), &fs, "avatars/model.vrm"));

    EXPECT_EQ(releases, 1);
    EXPECT_THAT(errorsAtRelease,
                testing::ElementsAre(vornGfx::GfxError{"VRM Loader Error", "main", 55, -1}));
    EXPECT_THAT(takeErrors(), testing::IsEmpty());
    EXPECT_THAT(takeFileErrors(),
                testing::ElementsAre(vornGfx::GfxFileError{23, "avatars/model.vrm"}));
    EXPECT_THAT(takeLog(),
                testing::ElementsAre("exception! AvatarImport(444) : VRM:missing vrm extensions ",
                                     "exception! AvatarImport(302) : vrm load failed "));
    const std::vector<vornBase::AllocationRequest> requests = recorder.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].file, "main");
    EXPECT_EQ(requests[0].line, 50);
    EXPECT_EQ(requests[0].alignment, 4);
}

TEST_F(Plugin, LockIsFreeAfterAFailedLoad)
{
    EXPECT_FALSE(load(makeGlb("not json", nullptr)));
    expectRefused();

    // Another thread can take the lock, and so load.
    m_fs.add("avatars/second.vrm", GlbBuilder::vrm0().build());
    // launch::async forces a separate thread. A deferred task would run inside get() on this
    // thread, and a lock still held by its own thread might then go unnoticed.
    auto other = std::async(std::launch::async, [this] {
        LoaderPluginDesc::lockLoadWorkMemPool();
        LoaderPluginDesc::unlockLoadWorkMemPool();
        vornGfx::ModelDescription model;
        return ModelLoaderDesc::load(&model, &m_fs, "avatars/second.vrm");
    });
    EXPECT_TRUE(other.get());
}

// The host's load work memory is held from the first action of a load to its last: the context is
// allocated after the lock, and the error state and the context's freeing come before the unlock,
// on success and on failure alike.
TEST_F(Plugin, TheLoadWorkMemoryLockEnclosesTheWholeLoad)
{
    using Kind = vornBase::HostCall::Kind;
    GlbBuilder broken;
    broken.setExtension("KHR_materials_unlit", "{}");
    // Empty bytes mark the case in which no file is added and the path leads nowhere.
    const struct {
        const char* name;
        Bytes file;
        bool loads;
    } cases[] = {
        {"a file that loads", GlbBuilder::vrm0().build(), true},
        {"a file without a VRM extension", broken.build(), false},
        {"a file that does not exist", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model = std::make_unique<vornGfx::ModelDescription>();
        std::vector<vornBase::HostCall> calls;
        {
            // The recorder covers one load. Its calls are copied out before it goes, and the
            // reports are drained afterwards so that the next case starts empty.
            const vornBase::HostCallRecorder recorder;
            if (c.file.empty())
                EXPECT_FALSE(ModelLoaderDesc::load(m_model.get(), &m_fs, "avatars/none.vrm"));
            else
                EXPECT_EQ(load(c.file), c.loads);
            calls = recorder.calls();
        }
        takeErrors();
        takeFileErrors();
        takeLog();

        // Lock, allocation, free and unlock are the least a load makes. The assertion also guards
        // the indexing from both ends below.
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls.front().kind, Kind::LockLoadWorkMem);
        // The context, at its site, is the first thing that the lock covers.
        EXPECT_EQ(calls[1].kind, Kind::Alloc);
        EXPECT_EQ(calls[1].text, "main");
        // Its freeing is the last, after any error state.
        EXPECT_EQ(calls[calls.size() - 2], (vornBase::HostCall{Kind::Free, calls[1].block, ""}));
        EXPECT_EQ(calls.back().kind, Kind::UnlockLoadWorkMem);
        const auto count = [&](Kind kind) {
            return std::count_if(
                calls.begin(), calls.end(),
                [kind](const vornBase::HostCall& call) { return call.kind == kind; });
        };
        EXPECT_EQ(count(Kind::LockLoadWorkMem), 1);
        EXPECT_EQ(count(Kind::UnlockLoadWorkMem), 1);
        const auto error =
            std::find_if(calls.begin(), calls.end(), [](const vornBase::HostCall& call) {
                return call.kind == Kind::ErrorState;
            });
        EXPECT_EQ(error != calls.end(), !c.loads);
        if (error != calls.end()) {
            EXPECT_EQ(error->text, "VRM Loader Error");
            // The last two calls are the free and the unlock, so the error must lie before index
            // size - 2: with 10 calls, at 7 or lower.
            EXPECT_LT(error - calls.begin(), ptrdiff_t(calls.size()) - 2);
        }
    }
}

// Whichever allocation fails, the load ends in true or false with its reports, leaks nothing and
// frees the lock. Only the morph block may fail in a successful load.
TEST_F(Plugin, EveryFailedAllocationEndsTheLoadCleanly)
{
    // A mesh with a morph target, a material and a node make the load build each of these, so
    // failures can strike there too.
    GlbBuilder file = GlbBuilder::vrm0();
    const int target = file.addAccessor(std::vector<float>{0, 0, 1, 0, 1, 0, 1, 0, 0}, "VEC3");
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                 R"("targets":[{"POSITION":)" + std::to_string(target) +
                     R"(}],"extras":{"targetNames":["smile"]})");
    file.add("materials", R"({"name":"skin"})");
    file.add("nodes", R"({"name":"body","mesh":0})");
    m_fs.add("avatars/model.vrm", file.build());

    int failedLoads = 0;
    // Each pass fails the nth allocation. The loop ends at the first nth that the load does not
    // reach: if it made 20 allocations, pass 21 would run undisturbed.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        auto model = std::make_unique<vornGfx::ModelDescription>();
        bool loaded = false;
        bool struck = false;
        {
            const vornBase::AllocationFault fault(nth);
            loaded = ModelLoaderDesc::load(model.get(), &m_fs, "avatars/model.vrm");
            struck = fault.hasStruck();
        }
        // The undisturbed pass proves that the file does yield a morph block, without which the
        // null check below would mean little.
        if (!struck) {
            EXPECT_TRUE(loaded);
            ASSERT_EQ(model->m_geomInfos.size(), 1u);
            EXPECT_NE(model->m_geomInfos[0]->m_morphPosition, nullptr);
            break;
        }
        if (loaded) {
            // The morph block: the geometry stays without it and without a draw array.
            ASSERT_EQ(model->m_geomInfos.size(), 1u);
            EXPECT_EQ(model->m_geomInfos[0]->m_morphPosition, nullptr);
            EXPECT_TRUE(model->m_geomInfos[0]->m_drawArray.empty());
            EXPECT_THAT(model->m_geomInfos[0]->m_morphTargetNames, testing::ElementsAre("smile"));
        } else {
            ++failedLoads;
            EXPECT_THAT(takeErrors(), testing::ElementsAre(
                                          vornGfx::GfxError{"VRM Loader Error", "main", 55, -1}));
            // What these hold can depend on the step that failed, so they are emptied without a
            // comparison.
            takeFileErrors();
            takeLog();
        }
    }
    // Guards against a hollow pass: a fault that struck nothing, or just the morph block, would
    // otherwise satisfy the loop.
    EXPECT_GT(failedLoads, 3);
}

} // namespace
} // namespace vornTest
