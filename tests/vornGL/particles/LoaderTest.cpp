#include "ParticleFixture.h"

#include "particles/ResourceLoaders.h"

#include <filesystem>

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

// The manager goes before the mutexes: the removals that it reports as it goes reach the instances
// under their lock, so that the held one is idle and the released one is freed.
TEST_F(ParticleSetUp, TeardownEndsEveryEffectAndFreesWhatOnlyAnEffectKept)
{
    files.add("fx/a.efk", effectFile({{.life = 600}}));
    const size_t blocksBefore = vornBase::getLiveBlockCount();
    Ref<vornGfx::EffekseerInstance> held = instanceOf("fx/a.efk");
    Ref<vornGfx::EffekseerInstance> released = instanceOf("fx/a.efk");
    held->play(at(0, 0, 0), 0);
    released->play(at(1, 0, 0), 0);
    frame();
    ASSERT_NE(held->kitHandle, -1);
    released = nullptr;
    vornGfx::GfxObject::sync();

    driver().finalizeParticles();
    EXPECT_EQ(held->kitHandle, -1);
    held = nullptr;
    vornGfx::GfxObject::sync();
    driver().initializeParticles(); // Its mutexes were counted before.
    EXPECT_EQ(vornBase::getLiveBlockCount(), blocksBefore);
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

    // The first and the second mutex.
    for (const auto& [nth, line] : {std::pair{1, 346}, {2, 348}}) {
        driver().finalizeParticles();
        {
            const vornBase::AllocationFault fault(nth);
            driver().initializeParticles();
        }
        EXPECT_EQ(takeLog(), (std::vector<std::string>{"effekseer error trace " + source + "(" +
                                                       std::to_string(line) + ")"}));
        EXPECT_EQ(bool(particleBridge().particleListMutex), nth == 2);
        EXPECT_FALSE(particleBridge().particleDrawMutex);
    }
}

// A set-up that stopped before its mutexes has a manager, but nothing may use it unguarded: loads
// and instance operations do nothing, as before any set-up.
TEST_F(FailedSetUp, WithoutItsMutexesNothingLoadsOrPlays)
{
    DefaultMemoryFS files;
    files.add("fx/a.efk", effectFile({{}}));
    driver().initializeParticles();
    const std::unique_ptr<vornPlugin::ParticleLoaderDesc> loader(driver().createParticleLoader());
    const Ref<vornGfx::ParticleRoot> root = loader->loadParticle(&files, "fx/a.efk");
    ASSERT_TRUE(root);
    const Ref<vornGfx::ParticleAsset> asset =
        new (vornBase::SourceSite{}) vornGfx::ParticleAsset(root.get());
    const Ref<vornGfx::ParticleInstance> instance = asset->createInstance();
    driver().finalizeParticles();
    {
        const vornBase::AllocationFault fault(1); // The first mutex.
        driver().initializeParticles();
    }
    ASSERT_TRUE(particleBridge().particleManager);
    ASSERT_FALSE(particleBridge().particleListMutex);
    takeLog();

    EXPECT_EQ(loader->loadParticle(&files, "fx/a.efk"), nullptr);
    EXPECT_EQ(asset->createInstance(), nullptr);
    instance->play(vornMath::Matrix34::translate({1, 2, 3}), 0);
    EXPECT_FALSE(instance->isPlaying());
    driver().syncParticles();
    EXPECT_FALSE(instance->isPlaying());
    EXPECT_EQ(driver().getParticleInstanceCount(), 0u);
    EXPECT_THAT(takeLog(), testing::IsEmpty()) << "not even the load's first line";
    EXPECT_THAT(takeErrors(), testing::IsEmpty());

    // Nor was the play kept for a later set-up.
    driver().finalizeParticles();
    driver().initializeParticles();
    driver().syncParticles();
    EXPECT_FALSE(instance->isPlaying());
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

// An effect lasts as long as its longest emitter: 30 frames, and 120 of the second.
TEST_F(EffectLoad, LengthIsThatOfTheLongestEmitter)
{
    files.add("fx/two.efk", effectFile({{.life = 30}, {.count = 3, .interval = 10, .life = 100}}));
    const Ref<vornGfx::EffekseerInstance> instance = instanceOf("fx/two.efk");
    ASSERT_TRUE(instance);
    EXPECT_FLOAT_EQ(instance->getLength(), 2.0f);
    takeLog();
}

// A root tells the debug console of each change of its references, with the count after it.
TEST_F(EffectLoad, RootTellsTheDebugConsoleOfItsReferences)
{
    files.add("fx/a.efk", effectFile({{}}));
    takeLog(vornBase::LogChannel::DebugConsole);
    {
        const Ref<vornGfx::ParticleRoot> root = loadEffect("fx/a.efk");
        ASSERT_TRUE(root);
        const Ref<vornGfx::ParticleAsset> asset =
            new (vornBase::SourceSite{}) vornGfx::ParticleAsset(root.get());
    }
    vornGfx::GfxObject::sync();
    EXPECT_EQ(takeLog(vornBase::LogChannel::DebugConsole),
              (std::vector<std::string>{
                  "effekseer effect addref 1\n", "effekseer effect addref 2\n",
                  "effekseer effect removeref 1\n", "effekseer effect removeref 0\n"}));
    takeLog();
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

// A file that exists but cannot be read is as good as missing.
TEST_F(EffectLoad, FileThatCannotBeReadIsNotFound)
{
    struct Unreadable : MemoryFS {
        bool readFile(const char*, std::span<std::byte>) override { return false; }
    } unreadable;
    unreadable.add("fx/a.efk", effectFile({{}}));
    EXPECT_EQ(loader->loadParticle(&unreadable, "fx/a.efk"), nullptr);
    EXPECT_THAT(takeErrors(), ElementsAre(isLoaderError("File Not Found", 701)));
    takeLog();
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

// Each allocation of a load that has a report of its own gives that report when it fails, and
// nothing else; a texture whose bytes cannot be held is a missing texture, which the effect
// survives.
TEST_F(EffectLoad, EachFailedAllocationGivesItsOwnReport)
{
    files.add("fx/spark.efk", effectFile({{.texture = "spark.png", .material = "spark.mat"}}));
    files.add("fx/spark.png", pngFile(2, 2, {255, 255, 255, 255}));
    files.add("fx/spark.mat", materialFile({1, 1, 1, 1}));
    std::vector<vornBase::AllocationRequest> requests;
    {
        const vornBase::AllocationRecorder recorder;
        ASSERT_TRUE(loadEffect("fx/spark.efk"));
        requests = recorder.requests();
    }
    vornGfx::GfxObject::sync();
    const struct {
        int site;
        std::vector<std::pair<std::string, int>> errors;
        bool loads;
    } kCases[] = {
        {711, {{"Mem Alloc Fail", 713}}, false},
        {744, {{"Manage Item Construct Fail", 746}}, false},
        {87, {{"Texture File Not Found", 180}}, true},
        {130, {{"Memory Alloc Error", 132}, {"Effect Creating Error", 739}}, false},
    };
    for (const auto& [site, errors, loads] : kCases) {
        const auto found = std::find_if(requests.begin(), requests.end(), [site](const auto& r) {
            return r.file == "Effekseer" && r.line == site;
        });
        ASSERT_NE(found, requests.end()) << site;
        {
            const vornBase::AllocationFault fault(int(found - requests.begin()) + 1);
            EXPECT_EQ(bool(loadEffect("fx/spark.efk")), loads) << site;
            EXPECT_TRUE(fault.hasStruck()) << site;
        }
        std::vector<testing::Matcher<const GfxError&>> expected;
        for (const auto& [message, line] : errors)
            expected.push_back(isLoaderError(message, line));
        EXPECT_THAT(takeErrors(), testing::ElementsAreArray(expected)) << site;
        vornGfx::GfxObject::sync();
    }
    takeLog();
}

using ResourceLoad = ParticleTest<>;

// Colour textures hold sRGB texels, so that the particles sample them as linear colours.
TEST_F(ResourceLoad, ColourTexturesAreStoredAsSrgb)
{
    files.add("fx/t.png", pngFile(1, 1, {128, 128, 128, 255}));
    const Effekseer::RefPtr<Effekseer::Texture> texture =
        particleBridge().particleTextureLoader->load(u"fx/t.png", Effekseer::TextureType::Color);
    ASSERT_TRUE(texture);
    glBindTexture(GL_TEXTURE_2D, texture->getGlName());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_SRGB8_ALPHA8);
}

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
        // A ".." keeps another "..", and takes the "." and empty names after a name with it.
        {"../../fx/t.png", "../../fx/t.png"},
        {"a/../../b/../x", "../x"},
        {"fx/./../x", "x"},
        {"fx\\.\\\\..\\x", "x"},
        {"/../x", "/../x"},
        {"/a/../x", "/x"},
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
        // The files that are missing are named; nothing else is said.
        std::vector<std::string> messages = {"LOAD PARTICLE fx/e.efk"};
        if (!resource && !emitter.texture.empty())
            messages.push_back("Texture Not Found: fx/tex/r");
        if (!resource && !emitter.material.empty())
            messages.push_back("Material : fx/tex/r");
        EXPECT_EQ(takeLog(), messages) << what;
    }

    // A path too long for the path buffer names no file, even one that exists.
    files.add("fx/long.efk", tooLong);
    files.add("fx/" + std::string(260, 'd') + "/" + std::string(260, 'e') + "/f.png",
              pngFile(1, 1, {255, 255, 255, 255}));
    EXPECT_TRUE(loadEffect("fx/long.efk"));
    EXPECT_THAT(takeErrors(), ElementsAre(isLoaderError("Texture File Not Found", 180)));
    takeLog();
}

// The buffer holds a path of 511 bytes and the zero that ends it, and no longer one: not even as
// the file that its first 511 bytes name.
TEST_F(ResourceLoad, PathOfFiveHundredAndElevenBytesIsTheLongestRead)
{
    for (const auto& [length, found] : {std::pair{511u, true}, {512u, false}}) {
        const std::string path = "fx/" + std::string(length - 7, 'd') + ".png";
        ASSERT_EQ(path.size(), length);
        files.add(path, pngFile(1, 1, {255, 255, 255, 255}));
        files.add(path.substr(0, 511), pngFile(1, 1, {255, 255, 255, 255}));
        files.add("fx/e.efk", effectFile({{.texture = path.substr(3)}}));
        EXPECT_TRUE(loadEffect("fx/e.efk")) << length;
        EXPECT_EQ(takeErrors().empty(), found) << length;
        takeLog();
    }
}

// Textures that an effect names get no mipmaps; one loaded from memory gets what was asked for, and
// one that cannot be decoded is reported with the line of that load.
TEST_F(ResourceLoad, TexturesByPathHaveOneLevelAndFromMemoryWhatIsAskedFor)
{
    const Bytes png = pngFile(4, 4, {10, 20, 30, 255});
    files.add("fx/t.png", png);
    vornGfx::TextureLoader& loader = *particleBridge().particleTextureLoader;
    const auto levels = [](const Effekseer::RefPtr<Effekseer::Texture>& texture) {
        EXPECT_TRUE(texture);
        if (!texture)
            return 0;
        glBindTexture(GL_TEXTURE_2D, texture->getGlName());
        int count = 0;
        for (GLint width = 1; count < 4 && width > 0; ++count)
            glGetTexLevelParameteriv(GL_TEXTURE_2D, count, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        return count - 1;
    };
    EXPECT_EQ(levels(loader.load(u"fx/t.png", Effekseer::TextureType::Color)), 1);
    EXPECT_EQ(
        levels(loader.load(png.data(), int32_t(png.size()), Effekseer::TextureType::Color, true)),
        3);
    EXPECT_EQ(
        levels(loader.load(png.data(), int32_t(png.size()), Effekseer::TextureType::Color, false)),
        1);
    EXPECT_THAT(takeErrors(), testing::IsEmpty());

    EXPECT_FALSE(loader.load(png.data(), 8, Effekseer::TextureType::Color, false));
    EXPECT_THAT(takeErrors(), ElementsAre(isLoaderError("Texture File Not Found", 192)));
}

// The kinds of resource, each with the emitter that names it and what a host sees when the file is
// missing.
struct ResourceKind {
    const char* what;
    EmitterSpec (*emitter)(const std::string& name);
    Bytes (*file)();
    std::vector<std::pair<std::string, int>> missingErrors;
    const char* missingMessage; // Followed by the path; null for none.
    bool loadsWhenMissing;
};

const ResourceKind kResourceKinds[] = {
    {"texture",
     [](const std::string& name) { return EmitterSpec{.texture = name}; },
     [] {
         return pngFile(1, 1, {255, 0, 0, 255});
     },
     {{"Texture File Not Found", 180}},
     "Texture Not Found: ",
     true},
    {"model",
     [](const std::string& name) { return EmitterSpec{.flags = kDrawsModel, .model = name}; },
     squareModelFile,
     {},
     nullptr,
     true},
    {"material",
     [](const std::string& name) { return EmitterSpec{.material = name}; },
     [] {
         return materialFile({1, 0, 0, 1});
     },
     {{"Material File Not Found", 119}, {"Effect Creating Error", 739}},
     "Material : ",
     false},
};

// An effect, the name that it gives a resource, the file that the name leads to (as it is opened
// and reported), and whether that lies inside the effect's folder.
struct ContainmentCase {
    const char* effect;
    const char* name;
    const char* target;
    bool inside;
};

const ContainmentCase kContainmentCases[] = {
    {"game/fx/e.efk", "../secret", "game/secret", false},
    {"game/fx/e.efk", "..\\secret", "game/secret", false},
    {"game/fx/e.efk", "sub/../../secret", "game/secret", false},
    {"game/fx/e.efk", "a\\..\\..\\secret", "game/secret", false},
    {"game/fx/e.efk", "sub/./../../secret", "game/secret", false},
    {"fx/e.efk", "..//abs/secret", "/abs/secret", false},
    {"fx/e.efk", "../../../../../etc/secret", "../../../../etc/secret", false},
    {"e.efk", "/abs/secret", "/abs/secret", false},
    {"e.efk", "C:/secret", "C:/secret", false},
    {"e.efk", "C:secret", "C:secret", false},
    {"e.efk", "//server/share/secret", "//server/share/secret", false},
    {"e.efk", "\\\\server\\share\\secret", "\\\\server\\share\\secret", false},
    // Windows drops the dots and spaces that end a name, so ".. " climbs and ". " stays in place.
    {"game/fx/e.efk", ".. /secret", "game/fx/.. /secret", false},
    {"game/fx/e.efk", "sub/. /../r", "game/fx/sub/r", false},
    {"../fx/e.efk", "../secret", "../secret", false},
    {"game/fx/e.efk", "tex/r", "game/fx/tex/r", true},
    {"game/fx/e.efk", "./tex//r", "game/fx/./tex//r", true},
    // A ".." takes away the name before it, not the "." or empty names that follow that name.
    {"game/fx/e.efk", "sub/./../r", "game/fx/r", true},
    {"game/fx/e.efk", "sub//../r", "game/fx/r", true},
    {"game/fx/e.efk", "..\\fx\\r", "game/fx\\r", true},
    {"game/./fx/e.efk", "r", "game/./fx/r", true},
    {"../fx/e.efk", "r", "../fx/r", true},
    // A ".." keeps another "..": the folder stays the one that the host named.
    {"../../fx/e.efk", "r", "../../fx/r", true},
    // A ".." takes away a name that only begins with two dots like any other.
    {"..fx/../game/e.efk", "r", "game/r", true},
    {"/abs/fx/e.efk", "r", "/abs/fx/r", true},
    {"e.efk", "r", "r", true},
};

// A case the disk can hold below a scratch folder: no absolute path, drive or server, and no name
// that Windows would change.
bool fitsOnDisk(const ContainmentCase& c)
{
    for (const std::string_view path : {c.effect, c.target})
        if (path.starts_with('/') || path.starts_with('\\') || path.find(':') != path.npos ||
            path.find(" /") != path.npos)
            return false;
    return true;
}

// The resource cases, on the memory file system and on a real folder, which is the working folder
// while a test runs: the loaders read through the default file system, whichever it is.
class ResourceFolderTest : public ParticleTest<> {
protected:
    explicit ResourceFolderTest(bool disk) : onDisk(disk)
    {
        if (!onDisk)
            return;
        vornIO::FS::setDefaultFactory({});
        diskFiles.reset(vornIO::FS::newFS(0, nullptr));
        folder.emplace();
        previous = std::filesystem::current_path();
        // Deep enough for the cases that climb, which stay inside the folder.
        std::filesystem::create_directories(*folder / "w/w/w/w");
        std::filesystem::current_path(*folder / "w/w/w/w");
    }

    ~ResourceFolderTest() override
    {
        if (onDisk)
            std::filesystem::current_path(previous);
    }

    vornIO::FS& effects() { return onDisk ? *diskFiles : files; }

    void put(const std::string& path, const Bytes& bytes)
    {
        if (!onDisk)
            return files.add(path, bytes);
        const std::filesystem::path place = onDiskPath(path);
        if (place.has_parent_path())
            std::filesystem::create_directories(place.parent_path());
        EXPECT_TRUE(diskFiles->writeFile(place.string().c_str(), bytes)) << path;
    }

    void drop(const std::string& path)
    {
        if (!onDisk)
            return files.remove(path);
        std::error_code ignored;
        std::filesystem::remove(onDiskPath(path), ignored);
    }

    // Either separator names a folder on the disk.
    static std::filesystem::path onDiskPath(std::string path)
    {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }

    const bool onDisk;
    std::unique_ptr<vornIO::FS> diskFiles;
    std::optional<TemporaryFolder> folder;
    std::filesystem::path previous;
};

class ResourceFolder : public ResourceFolderTest, public testing::WithParamInterface<bool> {
protected:
    ResourceFolder() : ResourceFolderTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(FileSystems, ResourceFolder, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

// A resource of an effect is read only inside the effect's folder. Every name that leads out of it,
// to a file that exists, is handled as a missing file of its kind, and the memory file system shows
// that it is never asked for.
TEST_P(ResourceFolder, NamesThatLeaveTheEffectsFolderAreMissingFilesNeverAskedFor)
{
    for (const ResourceKind& kind : kResourceKinds) {
        for (const ContainmentCase& c : kContainmentCases) {
            if (onDisk && !fitsOnDisk(c))
                continue;
            SCOPED_TRACE(std::string(kind.what) + " " + c.name + " of " + c.effect);
            put(c.effect, effectFile({kind.emitter(c.name)}));
            put(c.target, kind.file());
            files.takeAskedPaths();
            takeLog();

            EXPECT_EQ(bool(Ref<vornGfx::ParticleRoot>(loader->loadParticle(&effects(), c.effect))),
                      c.inside || kind.loadsWhenMissing);
            std::vector<testing::Matcher<const GfxError&>> errors;
            std::vector<std::string> messages = {std::string("LOAD PARTICLE ") + c.effect};
            if (!c.inside) {
                for (const auto& [message, line] : kind.missingErrors)
                    errors.push_back(isLoaderError(message, line));
                if (kind.missingMessage)
                    messages.push_back(kind.missingMessage + std::string(c.target));
            }
            EXPECT_THAT(takeErrors(), testing::ElementsAreArray(errors));
            EXPECT_EQ(takeLog(), messages);
            if (!onDisk) {
                const std::vector<std::string> asked = files.takeAskedPaths();
                if (c.inside)
                    EXPECT_THAT(asked, testing::Contains(c.target));
                else
                    EXPECT_THAT(asked, ElementsAre(c.effect)) << "the resource is never asked for";
            }
            drop(c.target);
            vornGfx::GfxObject::sync();
        }
    }
}

#ifndef _WIN32
// The folder of a path, with its last separator.
std::string folderOf(std::string_view path)
{
    return std::string(path.substr(0, path.rfind('/') + 1));
}

class DiskResourceFolder : public ResourceFolderTest {
protected:
    DiskResourceFolder() : ResourceFolderTest(true) {}
};

// A link inside the effect's folder is followed to where it leads: a file or a folder linked out of
// the folder is a missing file, one linked within it is read, and so is a folder reached through a
// linked one. (Wine reports the links that it is asked to make as made, and makes none.)
TEST_F(DiskResourceFolder, LinksAreFollowedToWhereTheyLead)
{
    const struct {
        const char* what;
        const char* effect;
        const char* name;
        const char* link;
        const char* leadsTo; // From the link's folder.
        const char* target;  // Where the file lies.
        bool inside;
    } kCases[] = {
        {"a file linked out", "game/fx/e.efk", "link.png", "game/fx/link.png", "../outside/secret",
         "game/outside/secret", false},
        {"a folder linked out", "game/fx/e.efk", "dir/secret", "game/fx/dir", "../../outside",
         "outside/secret", false},
        {"a file linked within", "game/fx/e.efk", "alias.png", "game/fx/alias.png", "tex/r",
         "game/fx/tex/r", true},
        {"a folder linked within", "game/fx/e.efk", "alias/r", "game/fx/alias", "tex",
         "game/fx/tex/r", true},
        {"the effect's folder linked", "game/linked/e.efk", "r", "game/linked", "fx", "game/fx/r",
         true},
    };
    for (const ResourceKind& kind : kResourceKinds) {
        for (const auto& [what, effect, name, link, leadsTo, target, inside] : kCases) {
            SCOPED_TRACE(std::string(kind.what) + ", " + what);
            put(target, kind.file());
            std::filesystem::create_directories(std::filesystem::path(link).parent_path());
            std::error_code error;
            std::filesystem::create_symlink(leadsTo, link, error);
            ASSERT_FALSE(error) << error.message();
            put(effect, effectFile({kind.emitter(name)}));
            takeLog();

            EXPECT_EQ(
                bool(Ref<vornGfx::ParticleRoot>(loader->loadParticle(diskFiles.get(), effect))),
                inside || kind.loadsWhenMissing);
            std::vector<testing::Matcher<const GfxError&>> errors;
            std::vector<std::string> messages = {std::string("LOAD PARTICLE ") + effect};
            if (!inside) {
                for (const auto& [message, line] : kind.missingErrors)
                    errors.push_back(isLoaderError(message, line));
                if (kind.missingMessage)
                    messages.push_back(kind.missingMessage + folderOf(effect) + name);
            }
            EXPECT_THAT(takeErrors(), testing::ElementsAreArray(errors));
            EXPECT_EQ(takeLog(), messages);
            std::filesystem::remove_all("game");
            std::filesystem::remove_all("outside");
            vornGfx::GfxObject::sync();
        }
    }
}
#endif

} // namespace
} // namespace vornTest
