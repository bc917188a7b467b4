/*
 * Checks which effect, material, model and texture bytes the runtime accepts, and which files an
 * effect asks for while it loads. Tests build well-formed bytes, damage one thing at a time, and
 * look at whether load gives an effect. Files that an effect refers to must be added to the
 * fixture's files before the load, which records the paths asked for.
 */
#include "RuntimeFixture.h"

#include <cmath>
#include <cstring>

namespace vornTest {
namespace {

using EffectFormat = RuntimeTest;

// Works on its own copy, so the caller's bytes stay good for the next case. An offset past the end
// throws.
Bytes withByte(Bytes bytes, size_t at, uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

// Copies the bytes of the float because the offset need not be aligned. There is no range check:
// four bytes must exist from the offset on.
Bytes withFloat(Bytes bytes, size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

TEST_F(EffectFormat, ReadsTheEmittersTermAndRefusesAnythingElse)
{
    // The first emitter starts its last particle at (3 - 1) * 10 = 20, and that one lives 30 more,
    // which gives the longest term of 50. The second emitter ends at its life of 20, the shortest.
    const Bytes good = effectFile({{.count = 3, .interval = 10, .life = 30}, {.life = 20}});
    const auto effect = load(good);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->calculateTerm().termMin, 20);
    EXPECT_EQ(effect->calculateTerm().termMax, 50);

    // The first emitter's fields start at byte 16: count, interval, life, speed, size, ...
    const struct {
        const char* what;
        Bytes bytes;
    } kBad[] = {
        {"nothing", {}},
        {"a header only", Bytes(good.begin(), good.begin() + 8)},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7)},
        {"another magic", withByte(good, 0, 'E')},
        {"a newer version", effectFile({{}}, 1711)},
        {"a body of another runtime", withByte(good, 8, 'X')},
        {"no emitters", effectFile({})},
        {"seventeen emitters", effectFile(std::vector<EmitterSpec>(17))},
        {"no particles", effectFile({{.count = 0}})},
        {"a life of NaN", withFloat(good, 24, std::nanf(""))},
        {"an unknown flag", effectFile({{.flags = 16}})},
        {"a colour above one", effectFile({{.color = {2, 1, 1, 1}}})},
        {"a path too long", effectFile({{.texture = std::string(1025, 'a')}})},
        {"a path of bad UTF-8", effectFile({{.texture = "\xC0\x80"}})},
        {"a cut emitter", Bytes(good.begin(), good.end() - 1)},
        {"a byte too many",
         [&] {
             // Adds to a copy, since other rows are cut from the same good file. A file has to end
             // exactly with its last emitter.
             Bytes longer = good;
             longer.push_back(0);
             return longer;
         }()},
    };
    for (const auto& [what, bytes] : kBad)
        EXPECT_FALSE(load(bytes)) << what;
}

TEST_F(EffectFormat, AsksTheLoadersForItsFilesBesideIt)
{
    // Names are joined to the effect's folder as they stand. The ".." is not resolved, so the file
    // must be added under that same spelling.
    files.add(u"fx/spark.png", pngFile(2, 2, {255, 0, 0, 255}));
    files.add(u"fx/../models/square.vpmd", squareModelFile());
    files.add(u"fx/tint.efkmat", materialFile({1, 1, 1, 1}));
    const auto effect = load(effectFile(
        {{.texture = "spark.png"},
         {.flags = kDrawsModel, .model = "../models/square.vpmd", .material = "tint.efkmat"}}));
    ASSERT_TRUE(effect);
    EXPECT_THAT(files.asked, testing::ElementsAre(u"fx/spark.png", u"fx/../models/square.vpmd",
                                                  u"fx/tint.efkmat"));
}

TEST_F(EffectFormat, MissingMaterialFailsTheEffectButMissingTextureOrModelDoesNot)
{
    // Nothing is added to files in this test, so each of the names is missing.
    const struct {
        const char* what;
        EmitterSpec emitter;
        bool made;
    } kCases[] = {
        {"texture", {.texture = "gone.png"}, true},
        {"model", {.flags = kDrawsModel, .model = "gone.vpmd"}, true},
        {"material", {.material = "gone.efkmat"}, false},
    };
    for (const auto& [what, emitter, made] : kCases)
        EXPECT_EQ(bool(load(effectFile({emitter}))), made) << what;
}

TEST_F(EffectFormat, ResourceFilesAreCheckedToo)
{
    const struct {
        const char* what;
        Bytes bytes;
    } kBadMaterials[] = {
        {"a newer material", materialFile({1, 1, 1, 1}, 1711)},
        {"the header alone", Bytes{'E', 'F', 'K', 'M', 0xAE, 0x06, 0, 0}},
        {"a colour below zero", materialFile({-1, 1, 1, 1})},
    };
    // The effect itself is well formed and its material file exists, so a refusal must come from
    // the material's content.
    for (const auto& [what, bytes] : kBadMaterials) {
        files.add(u"fx/m.efkmat", bytes);
        EXPECT_FALSE(load(effectFile({{.material = "m.efkmat"}}))) << what;
    }

    Bytes model = squareModelFile();
    model[model.size() - 4] = 4; // An index past the four vertices.
    // The loader is called directly because an effect whose model or texture fails to load is
    // still made, which would hide the refusal. The texture check below does the same.
    EXPECT_FALSE(manager->getModelLoader()->load(model.data(), int32_t(model.size())));
    const Bytes jpegLike = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
    EXPECT_FALSE(manager->getTextureLoader()->load(jpegLike.data(), int32_t(jpegLike.size()),
                                                   Effekseer::TextureType::Color, false));
}

} // namespace
} // namespace vornTest
