#include "ParticleFixture.h"

#include "particles/ResourceLoaders.h"

namespace vornTest {
namespace {

using testing::ElementsAre;
using testing::Field;
using vornGfx::GfxError;
using vornGfx::particleBridge;

auto isLoaderError(const std::string& message, int line)
{
    return testing::AllOf(Field(&GfxError::message, "Effekseer Loader Error(" + message + ")"),
                          Field(&GfxError::file, "Effekseer"), Field(&GfxError::line, line),
                          Field(&GfxError::code, -1));
}

using ParticleSetUp = ParticleTest<>;

TEST_F(ParticleSetUp, LimitsOnlyGrowAboveTheDefaults)
{
    const struct {
        int32_t instances, squares, keptInstances, keptSquares;
    } kCases[] = {
        {10, -5, 131072, 524288},
        {200000, 600000, 200000, 600000},
        {131073, 1, 131073, 524288},
    };
    for (const auto& [instances, squares, keptInstances, keptSquares] : kCases) {
        driver().setParticleLimits(instances, squares);
        EXPECT_EQ(particleBridge().particleInstanceLimit, keptInstances);
        EXPECT_EQ(particleBridge().particleSquareLimit, keptSquares);
    }
    driver().setParticleLimits(0, 0);
}

TEST_F(ParticleSetUp, TeardownLeavesNothingToLoadWith)
{
    files.add("fx/a.efk", effectFile({{}}));
    EXPECT_TRUE(loadEffect("fx/a.efk"));
    driver().finalizeParticles();
    EXPECT_FALSE(loadEffect("fx/a.efk"));
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"LOAD PARTICLE fx/a.efk"}));

    // A second set-up works as the first did.
    driver().initializeParticles();
    EXPECT_TRUE(loadEffect("fx/a.efk"));
}

class FailedSetUp : public GlTest<> {
protected:
    FailedSetUp() { takeLog(); }
    ~FailedSetUp() override { driver().finalizeParticles(); }
};

TEST_F(FailedSetUp, TracesTheLineWhereItStopped)
{
    const std::string source = "vornGL/particles/Effekseer.cpp";
    {
        // The runtime's renderer cannot be made without a context.
        const HDC dc = wglGetCurrentDC();
        const HGLRC context = wglGetCurrentContext();
        wglMakeCurrent(nullptr, nullptr);
        driver().initializeParticles();
        wglMakeCurrent(dc, context);
    }
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"effekseer error trace " + source + "(298)"}));
    EXPECT_EQ(particleBridge().particleManager.get(), nullptr);

    driver().finalizeParticles();
    {
        const vornBase::AllocationFault fault(2); // The second mutex.
        driver().initializeParticles();
    }
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"effekseer error trace " + source + "(348)"}));
    EXPECT_TRUE(particleBridge().particleListMutex);
    EXPECT_FALSE(particleBridge().particleDrawMutex);
}

using EffectLoad = ParticleTest<>;

TEST_F(EffectLoad, GivesARootWithItsLengthAndReportsNothing)
{
    files.add("fx/spark.efk", effectFile({{.count = 3, .interval = 10, .life = 100}}));
    const Ref<vornGfx::EffekseerInstance> instance = instanceOf("fx/spark.efk");
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->getRoot()->getPath(), "fx/spark.efk");
    EXPECT_EQ(instance->getRoot()->getName(), "Effekseer Particle");
    EXPECT_FLOAT_EQ(instance->getLength(), 2.0f); // 120 frames.
    EXPECT_EQ(instance->getName(), "fx/spark.efk(Instance)");
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"LOAD PARTICLE fx/spark.efk"}));
}

TEST_F(EffectLoad, DescribesItselfAsTheLoaderOfEfkFiles)
{
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getPluginType(), vornPlugin::PluginType::ParticleLoader);
    EXPECT_STREQ(loader->getExtension(0), "efk");
    EXPECT_EQ(loader->getExtension(1), nullptr);
    EXPECT_EQ(*loader->getPluginGuid(),
              (vornBase::Guid{0x24, 0xf7, 0xe7, 0x66, 0x2f, 0x68, 0x27, 0x48, 0xa9, 0xdf, 0x1f,
                              0x62, 0x9d, 0x7f, 0xa3, 0x9c}));
    EXPECT_EQ(vornPlugin::PluginMgr::findLoader(vornPlugin::PluginType::ParticleLoader, "efk"),
              loader.get());
}

TEST_F(EffectLoad, EachFailedLoadIsOneReportAndNull)
{
    Bytes ours = effectFile({{}});
    Bytes notOurs = ours;
    notOurs[8] = 'X'; // The same header before another runtime's body.
    const struct {
        const char* what;
        std::optional<Bytes> file;
        const char* message;
        int line;
    } kCases[] = {
        {"missing", std::nullopt, "File Not Found", 701},
        {"empty", Bytes{}, "File Empty", 707},
        {"another magic", Bytes{'E', 'F', 'K', 'S', 0, 0, 0, 0}, "Not EFK format", 720},
        {"shorter than its header", Bytes{'S', 'K', 'F', 'E', 0xAE}, "Not EFK format", 720},
        {"version 1711", effectFile({{}}, 1711), "EFK unsupported version", 725},
        {"a body of another runtime", notOurs, "Effect Creating Error", 739},
    };
    for (const auto& [what, file, message, line] : kCases) {
        files.remove("fx/bad.efk");
        if (file)
            files.add("fx/bad.efk", *file);
        EXPECT_FALSE(loadEffect("fx/bad.efk")) << what;
        EXPECT_THAT(takeErrors(), ElementsAre(isLoaderError(message, line))) << what;
    }
    files.add("fx/good.efk", effectFile({{}}, 1710));
    EXPECT_TRUE(loadEffect("fx/good.efk"));
}

TEST_F(EffectLoad, AnyFailedAllocationFailsTheLoadCleanly)
{
    files.add("fx/spark.efk", effectFile({{.texture = "spark.png"}}));
    files.add("fx/spark.png", pngFile(2, 2, {255, 255, 255, 255}));
    const size_t blocksBefore = vornBase::getLiveBlockCount();
    for (int nth = 1;; ++nth) {
        bool struck = false;
        {
            const vornBase::AllocationFault fault(nth);
            const Ref<vornGfx::ParticleRoot> root = loadEffect("fx/spark.efk");
            const std::vector<GfxError> errors = takeErrors();
            struck = fault.hasStruck();
            if (!struck) {
                EXPECT_TRUE(root);
                EXPECT_THAT(errors, testing::IsEmpty());
            } else {
                // A missing texture does not stop an effect.
                EXPECT_FALSE(root && errors.empty()) << nth;
                EXPECT_LE(errors.size(), 2u) << nth;
            }
        }
        // Dropped objects go at the next synchronisation.
        vornGfx::GfxObject::sync();
        frame();
        EXPECT_EQ(vornBase::getLiveBlockCount(), blocksBefore) << nth;
        ASSERT_TRUE(vornTest::endsOnAnotherThread([] {
            for (vornBase::Mutex* mutex : {particleBridge().particleListMutex.get(),
                                           particleBridge().particleDrawMutex.get()}) {
                mutex->lock(__FILE__, __LINE__);
                mutex->unlock(__FILE__, __LINE__);
            }
        })) << "a lock is left held after failure "
            << nth;
        if (!struck)
            break;
    }
    takeLog();
}

using ResourceLoad = ParticleTest<>;

TEST_F(ResourceLoad, PathsResolveTheirParentsAndKeepTheirSeparators)
{
    const struct {
        const char* path;
        const char* normalized;
    } kCases[] = {
        {"fx/a/../tex/b.png", "fx/tex/b.png"},
        {"..\\x.png", "..\\x.png"},
        {"a\\..\\..\\x", "..\\x"},
        {"a/./b", "a/./b"},
        {"a/..", "a/.."},
        {"", ""},
    };
    for (const auto& [path, normalized] : kCases) {
        vornGfx::normalizeEffectPath(path);
        EXPECT_STREQ(particleBridge().effectPathBuffer, normalized) << path;
    }
}

TEST_F(ResourceLoad, EachMissingOrBadFileIsReported)
{
    Bytes badMagic = materialFile({1, 1, 1, 1});
    badMagic[0] = 'X';
    const Bytes tooLong =
        effectFile({{.texture = std::string(260, 'd') + "/" + std::string(260, 'e') + "/f.png"}});
    const struct {
        const char* what;
        EmitterSpec emitter;
        std::optional<Bytes> resource; // As fx/tex/r of the emitter's path.
        std::vector<std::pair<std::string, int>> errors;
        bool loads;
    } kCases[] = {
        {"missing texture",
         {.texture = "../fx/tex/r"},
         std::nullopt,
         {{"Texture File Not Found", 180}},
         true},
        {"missing model", {.flags = kDrawsModel, .model = "tex/r"}, std::nullopt, {}, true},
        {"missing material",
         {.material = "tex/r"},
         std::nullopt,
         {{"Material File Not Found", 119}, {"Effect Creating Error", 739}},
         false},
        {"material of seven bytes",
         {.material = "tex/r"},
         Bytes{'E', 'F', 'K', 'M', 0, 0, 0},
         {{"Material File Size Error", 126}, {"Effect Creating Error", 739}},
         false},
        {"material of another magic",
         {.material = "tex/r"},
         badMagic,
         {{"Material File Bad Format", 139}, {"Effect Creating Error", 739}},
         false},
        {"material of version 1711",
         {.material = "tex/r"},
         materialFile({1, 1, 1, 1}, 1711),
         {{"Material File Bad Version", 144}, {"Effect Creating Error", 739}},
         false},
        // Its header passes; the runtime finds no material after it.
        {"material of a header only",
         {.material = "tex/r"},
         Bytes{'E', 'F', 'K', 'M', 0xAE, 0x06, 0, 0},
         {{"Effect Creating Error", 739}},
         false},
        {"good material", {.material = "tex/r"}, materialFile({1, 1, 1, 1}), {}, true},
    };
    for (const auto& [what, emitter, resource, errors, loads] : kCases) {
        files.remove("fx/tex/r");
        if (resource)
            files.add("fx/tex/r", *resource);
        files.add("fx/e.efk", effectFile({emitter}));
        EXPECT_EQ(bool(loadEffect("fx/e.efk")), loads) << what;
        std::vector<testing::Matcher<const GfxError&>> expected;
        for (const auto& [message, line] : errors)
            expected.push_back(isLoaderError(message, line));
        EXPECT_THAT(takeErrors(), testing::ElementsAreArray(expected)) << what;
    }
    EXPECT_THAT(takeLog(), testing::Contains("Texture Not Found: fx/tex/r"));
    EXPECT_THAT(takeLog(), testing::IsEmpty());

    // A path too long for the path buffer names no file, even one that exists.
    files.add("fx/long.efk", tooLong);
    files.add("fx/" + std::string(260, 'd') + "/" + std::string(260, 'e') + "/f.png",
              pngFile(1, 1, {255, 255, 255, 255}));
    EXPECT_TRUE(loadEffect("fx/long.efk"));
    EXPECT_THAT(takeErrors(), ElementsAre(isLoaderError("Texture File Not Found", 180)));
    takeLog();
}

} // namespace
} // namespace vornTest
