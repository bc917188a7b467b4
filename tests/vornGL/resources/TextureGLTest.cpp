/*
 * Exercises TextureGL against an OpenGL context: construction, partial updates, queued stores,
 * byte counts, sampler state, framebuffer copies, error reports and loading from files. Many tests
 * take solid colours from SolidLevels, one for each level and face, pass them to construct() or
 * storeImage() and read them back through a shader probe or as pixels, so that data in the wrong
 * place shows as a wrong colour. A name equal to kNoName means that the texture has no storage.
 * The master limit and the store queue outlive a texture, so a test that changes them puts them
 * back.
 */
#include "resources/TextureGL.h"

#include "TextureProbe.h"
#include "support/GlTest.h"
#include "support/Images.h"

#include <vornCore/Platform.h>
#include <vornCore/StoreJobs.h>
#include <vornCore/Stream.h>

#include <cstring>
#include <numeric>
#include <thread>

namespace vornGfx {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using vornTest::Rgba8;

// Twelve different colours, enough for the 2 levels x 6 faces of the cube map test without a
// repeat.
constexpr Rgba8 kColours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255},   {255, 0, 255, 255},
                              {128, 64, 32, 255}, {32, 64, 128, 255},   {10, 200, 30, 255},
                              {90, 90, 90, 255},  {200, 100, 250, 255}, {5, 15, 25, 35}};

// RGBA8 level data of one colour per entry.
class SolidLevels {
public:
    // `colour` gives the entry's index into kColours, which repeat after the last.
    SolidLevels(
        const TextureLayout& layout, int (*colour)(int entry) = [](int entry) { return entry; })
    {
        // Entries run level by level, with a cube's faces inside each level, so a face is entry 6
        // * level + face. Layers and slices have no entries of their own: they are part of their
        // level's texels.
        const int faces = layout.type == TEXTURETYPE::Cube ? kCubeFaceCount : 1;
        for (int level = 0; level <= layout.highestLevel; ++level) {
            // A side halves with each level and stops at 1: a width of 4 gives 4, 2, 1, 1, 1.
            const auto side = [&](int32_t size) { return std::max(size >> level, 1); };
            // Only a volume's depth shrinks with the level; an array keeps its layer count. A 4 x
            // 2 array of 3 layers has 24, 6 and 3 texels.
            const size_t texels = size_t(side(layout.width)) * side(layout.height) *
                                  (layout.type == TEXTURETYPE::Texture3D ? side(layout.depth)
                                   : layout.type == TEXTURETYPE::Array2D ? layout.depth
                                                                         : 1);
            for (int face = 0; face < faces; ++face) {
                // The size is read before the new entry is appended, so it is that entry's own
                // number. Face 2 of level 1 of a cube is entry 8 and gets {10, 200, 30, 255}.
                const Rgba8 fill = kColours[colour(int(m_pixels.size())) % std::size(kColours)];
                auto& pixels = m_pixels.emplace_back();
                for (size_t i = 0; i < texels; ++i)
                    pixels.insert(pixels.end(), fill.begin(), fill.end());
            }
        }
        // The entries point into m_pixels. They are valid only while this object lives, and those
        // of a copy would still point at the original's pixels.
        for (auto& pixels : m_pixels)
            m_entries.push_back({uint32_t(pixels.size()), pixels.data()});
    }

    const TextureLevel* entries() const { return m_entries.data(); }

    // Copies in vornAlloc blocks, for a store to take over.
    std::vector<TextureLevel> toBlocks() const
    {
        // The blocks do not depend on this object, so it may be a temporary. Nothing here frees
        // them: the returned vector has to go to a store.
        std::vector<TextureLevel> blocks;
        for (const auto& pixels : m_pixels) {
            void* block = vornBase::allocBlock(pixels.size()).release();
            std::memcpy(block, pixels.data(), pixels.size());
            blocks.push_back({uint32_t(pixels.size()), block});
        }
        return blocks;
    }

private:
    std::vector<std::vector<uint8_t>> m_pixels;
    std::vector<TextureLevel> m_entries;
};

Ref<TextureGL> constructTexture(const TextureLayout& layout, const TextureLevel* levels)
{
    // construct() does its work at once, on the calling thread, and reads levels that remain the
    // caller's. storeImage() takes its blocks over and may put the work off.
    const Ref<TextureGL> texture = new (SourceSite{}) TextureGL;
    texture->construct(layout, levels);
    return texture;
}

GLint getParameter(const TextureGL& texture, GLenum name)
{
    // The query goes through the target of the texture's own type and leaves the texture bound
    // there. The initial -1 stands out if OpenGL refuses the query.
    const GLenum target = kTextureTargets[int(texture.getLayout().type)];
    glBindTexture(target, texture.getGlName());
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

GLint getLevelWidth(const TextureGL& texture, int level)
{
    glBindTexture(GL_TEXTURE_2D, texture.getGlName());
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

using TextureGLTest = vornTest::GlTest<>;

TEST_F(TextureGLTest, NonSquareMipChainSamplesEachLevel)
{
    // 4 x 16 down to 1 x 1: the narrow side stops at 1 while the other still halves.
    const TextureLayout layout = {.width = 4, .height = 16, .highestLevel = 4};
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = constructTexture(layout, levels.entries());
    // The probe evaluates the expression with `at` set to the four numbers given to sample(); w
    // picks the level. With solid levels neither the position nor the filter matters, and a
    // whole-numbered level mixes in nothing from its neighbours.
    vornTest::TextureProbe probe("sampler2D", "textureLod(image, at.xy, at.w)");

    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ(probe.sample(*texture, {0.5f, 0.5f, 0, float(level)}), kColours[level])
            << "level " << level;
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MAX_LEVEL), 4);
}

TEST_F(TextureGLTest, CubeMapSamplesEachFaceAndLevel)
{
    const TextureLayout layout = {
        .width = 2, .height = 2, .type = TEXTURETYPE::Cube, .highestLevel = 1};
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = constructTexture(layout, levels.entries());
    vornTest::TextureProbe probe("samplerCube", "textureLod(image, at.xyz, at.w)");

    // In OpenGL's order of faces, +X, -X, +Y, -Y, +Z, -Z, which is also the order of the entries
    // within a level.
    constexpr std::array<float, 3> kDirections[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                    {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int level = 0; level < 2; ++level) {
        for (int face = 0; face < kCubeFaceCount; ++face) {
            const auto [x, y, z] = kDirections[face];
            EXPECT_EQ(probe.sample(*texture, {x, y, z, float(level)}),
                      kColours[kCubeFaceCount * level + face])
                << "face " << face << " of level " << level;
        }
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
}

TEST_F(TextureGLTest, ArrayKeepsItsLayersOnEveryLevel)
{
    const TextureLayout layout = {
        .width = 4, .height = 2, .depth = 3, .type = TEXTURETYPE::Array2D, .highestLevel = 2};
    // A colour for each level; layers are told apart by an update of one texel column below.
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = constructTexture(layout, levels.entries());
    constexpr Rgba8 kLayerTwo = {7, 77, 177, 255};
    const std::vector<Rgba8> topOfLayerTwo(4 * 2, kLayerTwo);
    // Replaces the whole of layer 2 on level 0: a box of 4 x 2 x 1 texels that starts at x 0, y 0,
    // layer 2. The other layers and levels must keep the colour of their level.
    texture->updateSubImage3D(topOfLayerTwo.data(), TextureFormat::RGBA8, 0, 0, 2, 4, 2, 1, 0);
    vornTest::TextureProbe probe("sampler2DArray", "textureLod(image, at.xyz, at.w)");

    // The third coordinate of an array sampler is the layer's number, not a fraction, so it stays
    // the same on smaller levels.
    for (int level = 0; level <= 2; ++level) {
        for (int layer = 0; layer < 3; ++layer) {
            const Rgba8 expected = level == 0 && layer == 2 ? kLayerTwo : kColours[level];
            EXPECT_EQ(probe.sample(*texture, {0.5f, 0.5f, float(layer), float(level)}), expected)
                << "layer " << layer << " of level " << level;
        }
    }
}

TEST_F(TextureGLTest, VolumeSamplesEachSliceAndLevel)
{
    const TextureLayout layout = {
        .width = 2, .height = 2, .depth = 2, .type = TEXTURETYPE::Texture3D, .highestLevel = 1};
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = constructTexture(layout, levels.entries());
    constexpr Rgba8 kSlice = {1, 2, 3, 4};
    const std::vector<Rgba8> farSlice(4, kSlice);
    // The box starts at z 1 and is one slice deep. Level 1 is not worked out anew from the changed
    // level 0, so it still has its own colour below.
    texture->updateSubImage3D(farSlice.data(), TextureFormat::RGBA8, 0, 0, 1, 2, 2, 1, 0);
    texture->setFilter(false, false);
    texture->apply();
    vornTest::TextureProbe probe("sampler3D", "textureLod(image, at.xyz, at.w)");

    // The centres of two slices lie at (0 + 0.5) / 2 = 0.25 and (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(probe.sample(*texture, {0.5f, 0.5f, 0.25f, 0}), kColours[0]);
    EXPECT_EQ(probe.sample(*texture, {0.5f, 0.5f, 0.75f, 0}), kSlice);
    EXPECT_EQ(probe.sample(*texture, {0.5f, 0.5f, 0.75f, 1}), kColours[1]);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
}

TEST_F(TextureGLTest, CubeFaceUpdateChangesThatFaceOnly)
{
    const TextureLayout layout = {.width = 2, .height = 2, .type = TEXTURETYPE::Cube};
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = constructTexture(layout, levels.entries());
    const std::vector<Rgba8> white(4, Rgba8{255, 255, 255, 255});
    texture->updateCubeFace(white.data(), TextureFormat::RGBA8, CubeFace::NegativeY, 0, 0, 2, 2, 0);
    vornTest::TextureProbe probe("samplerCube", "textureLod(image, at.xyz, at.w)");

    // The updated face is number 3 in the order of the entries. The opposite one, number 2, must
    // still have its first colour.
    EXPECT_EQ(probe.sample(*texture, {0, -1, 0, 0}), white[0]);
    EXPECT_EQ(probe.sample(*texture, {0, 1, 0, 0}), kColours[2]);
}

TEST_F(TextureGLTest, SubImageUpdateWritesTheRectangle)
{
    const TextureLayout layout = {.width = 3, .height = 2, .format = TextureFormat::RGB8};
    const std::vector<uint8_t> zeros(3 * 3 * 2, 0);
    const TextureLevel level = {uint32_t(zeros.size()), const_cast<uint8_t*>(zeros.data())};
    const Ref<TextureGL> texture = constructTexture(layout, &level);

    constexpr uint8_t kTwoPixels[] = {1, 2, 3, 4, 5, 6};
    // Two pixels from x 1, y 1. A row is 9 bytes long, so they land at byte 9 + 3 = 12 and fill
    // the rest of the second row.
    texture->updateSubImage2D(kTwoPixels, TextureFormat::RGB8, 1, 1, 2, 1, 0);

    std::vector<uint8_t> pixels(zeros.size());
    texture->readPixels(pixels.data(), 0);
    EXPECT_THAT(pixels, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                    0, 0, 0, 1, 2, 3, 4, 5, 6));
}

struct TightUpdate {
    const char* name;
    TextureLayout layout;
    // A cube map is bound as a whole but read one face at a time, so this can differ from the
    // target that the texture is bound to.
    GLenum target; // Of the image read back.
    size_t size;
    void (*update)(TextureGL& texture, const uint8_t* pixels);
};

// Something else in the host may leave the unpack alignment at OpenGL's default of 4, which would
// read rows of three RGB texels, 9 bytes each, 12 bytes apart. The volume takes two slices at once.
TEST_F(TextureGLTest, UpdatesReadTightRowsWhateverTheUnpackAlignment)
{
    using enum TextureFormat;
    const TightUpdate updates[] = {
        {"2D",
         {.width = 3, .height = 3, .format = RGB8},
         GL_TEXTURE_2D,
         27,
         [](TextureGL& t, const uint8_t* pixels) {
             t.updateSubImage2D(pixels, RGB8, 0, 0, 3, 3, 0);
         }},
        {"cube face",
         {.width = 3, .height = 3, .format = RGB8, .type = TEXTURETYPE::Cube},
         GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
         27,
         [](TextureGL& t, const uint8_t* pixels) {
             t.updateCubeFace(pixels, RGB8, CubeFace::PositiveZ, 0, 0, 3, 3, 0);
         }},
        {"3D",
         {.width = 3, .height = 3, .depth = 2, .format = RGB8, .type = TEXTURETYPE::Texture3D},
         GL_TEXTURE_3D,
         54,
         [](TextureGL& t, const uint8_t* pixels) {
             t.updateSubImage3D(pixels, RGB8, 0, 0, 0, 3, 3, 2, 0);
         }},
    };
    // Bytes 1 to 54, none repeated. Rows read 12 bytes apart would start the second row with 13 in
    // place of 10.
    std::vector<uint8_t> pixels(54);
    std::iota(pixels.begin(), pixels.end(), uint8_t(1));
    for (const TightUpdate& row : updates) {
        const Ref<TextureGL> texture = createTextureGL(row.layout);
        // Set after the texture is made, so that nothing done during creation can change it before
        // the update under test.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        row.update(*texture, pixels.data());

        std::vector<uint8_t> readBack(row.size);
        glBindTexture(kTextureTargets[int(row.layout.type)], texture->getGlName());
        // The read-back needs tight rows too: at an alignment of 4 the third row would start at
        // byte 24 and run to 33, past the 27 bytes of a single image.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(row.target, 0, GL_RGB, GL_UNSIGNED_BYTE, readBack.data());
        EXPECT_EQ(readBack, std::vector(pixels.begin(), pixels.begin() + row.size)) << row.name;
    }
}

TEST_F(TextureGLTest, WhatTheSecondContextMakesTheMainOneReads)
{
    const TextureLayout layout = {.width = 2, .height = 2, .highestLevel = 1};
    const SolidLevels levels(layout);
    Ref<TextureGL> texture;
    onSecondContext([&] {
        texture = constructTexture(layout, levels.entries());
        constexpr Rgba8 kCorner = {9, 9, 9, 9};
        // In a 2 x 2 image x 1, y 1 is the last texel, index 3 of the pixels read below on the
        // main context.
        texture->updateSubImage2D(&kCorner, TextureFormat::RGBA8, 1, 1, 1, 1, 0);
    });

    std::array<Rgba8, 4> pixels = {};
    texture->readPixelsRGBA8(pixels.data(), 0);
    EXPECT_THAT(pixels, ElementsAre(kColours[0], kColours[0], kColours[0], Rgba8{9, 9, 9, 9}));
    Rgba8 smallest = {};
    texture->readPixelsRGBA8(&smallest, 1);
    EXPECT_EQ(smallest, kColours[1]);
}

struct Skip {
    TextureLayout layout;
    TEXTUREUSAGE usage;
    // The most top levels that a store may leave out; expectedSkip is how many it does leave out
    // for this layout and usage.
    int32_t masterLimit;
    int32_t expectedSkip;
};

// GoogleTest finds this function by its name and parameter type, and describes the parameter with
// it in its messages.
void PrintTo(const Skip& skip, std::ostream* out)
{
    *out << skip.layout.width << " x " << skip.layout.height << " of type " << int(skip.layout.type)
         << ", usage " << int(skip.usage) << ", limit " << skip.masterLimit;
}

class MasterLimit : public vornTest::GlTest<>, public testing::WithParamInterface<Skip> {};

TEST_P(MasterLimit, LeavesOutTopLevelsThatTheTextureCanSpare)
{
    const auto& [layout, usage, masterLimit, skip] = GetParam();
    // The limit is static and would carry over into later tests. It is reset right after the store
    // and before the first ASSERT, which could leave the test early.
    Texture::setMasterTextureLimit(masterLimit);
    const Ref<TextureGL> texture = new (SourceSite{}) TextureGL("", layout.type, {}, {}, usage);
    const SolidLevels levels(layout);
    // On this thread the store takes effect at once, so the results can be checked without a
    // dispatch.
    texture->storeImage(layout, levels.toBlocks());
    Texture::setMasterTextureLimit(0);

    ASSERT_NE(texture->getGlName(), TextureGL::kNoName);
    // The layout counts only the levels that were kept, yet holds the full size: 1024 x 1024 with
    // levels 0 to 10 and a skip of 2 ends with highestLevel 8, while OpenGL's level 0 is 256 wide.
    EXPECT_EQ(texture->getLayout().highestLevel, layout.highestLevel - skip);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MAX_LEVEL), layout.highestLevel - skip);
    EXPECT_EQ(texture->getLayout().width, layout.width) << "the size is that of the whole chain";
    if (layout.type != TEXTURETYPE::Texture2D && layout.type != TEXTURETYPE::Cube)
        return;
    if (layout.type == TEXTURETYPE::Texture2D) {
        EXPECT_EQ(getLevelWidth(*texture, 0), std::max(layout.width >> skip, 1));
    }
    // Each OpenGL level holds the entries of the level that it stands for.
    const bool isCube = layout.type == TEXTURETYPE::Cube;
    const int faces = isCube ? kCubeFaceCount : 1;
    glBindTexture(isCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->getGlName());
    // `level` counts in the source chain; OpenGL's own number is `level - skip`. Colours repeat
    // after 12 entries, so face 0 of level 2 of the cube, entry 12, has the first colour again.
    for (int level = skip; level <= layout.highestLevel; ++level) {
        for (int face = 0; face < faces; ++face) {
            std::vector<Rgba8> pixels(size_t(std::max(layout.width >> level, 1)) *
                                      std::max(layout.height >> level, 1));
            glGetTexImage(isCube ? kCubeFaceTargets[face] : GL_TEXTURE_2D, level - skip, GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels.data());
            EXPECT_THAT(pixels,
                        testing::Each(kColours[(faces * level + face) % std::size(kColours)]))
                << "level " << level << ", face " << face;
        }
    }
}

constexpr TextureLayout kSquare = {.width = 1024, .height = 1024, .highestLevel = 10};

// The skip depends on type and usage as well as on the limit. Interface keeps a 2D texture whole
// but not a cube map, and the volume keeps its levels while the array gives one up.
INSTANTIATE_TEST_SUITE_P(
    Stores, MasterLimit,
    testing::Values(
        Skip{kSquare, TEXTUREUSAGE::Color, 2, 2}, Skip{kSquare, TEXTUREUSAGE::Interface, 2, 0},
        Skip{kSquare, TEXTUREUSAGE::Color, 0, 0},
        // 4 >> 3 would leave no texel.
        Skip{{.width = 4, .height = 16, .highestLevel = 4}, TEXTUREUSAGE::Color, 3, 2},
        // The only level stays.
        Skip{{.width = 8, .height = 8}, TEXTUREUSAGE::Color, 2, 0},
        Skip{{.width = 4,
              .height = 4,
              .depth = 4,
              .type = TEXTURETYPE::Texture3D,
              .highestLevel = 2},
             TEXTUREUSAGE::Color,
             1,
             0},
        Skip{{.width = 4, .height = 4, .type = TEXTURETYPE::Cube, .highestLevel = 2},
             TEXTUREUSAGE::Interface,
             1,
             1},
        Skip{{.width = 4, .height = 4, .depth = 2, .type = TEXTURETYPE::Array2D, .highestLevel = 2},
             TEXTUREUSAGE::Data,
             1,
             1}));

// The skip that a store worked out stays with the texture; a host that constructs it anew with a
// chain shorter than that skip still gets the chain's last level.
TEST_F(TextureGLTest, AConstructionAfterAStoreThatSkippedLevelsKeepsALevel)
{
    const TextureLayout stored = {.width = 8, .height = 8, .highestLevel = 3};
    Texture::setMasterTextureLimit(2);
    const Ref<TextureGL> texture =
        new (SourceSite{}) TextureGL("", TEXTURETYPE::Texture2D, {}, {}, TEXTUREUSAGE::Color);
    texture->storeImage(stored, SolidLevels(stored).toBlocks());
    Texture::setMasterTextureLimit(0);
    // Levels 0 to 3 less the two left out: 2 x 2 and 1 x 1 remain.
    ASSERT_EQ(texture->getLayout().highestLevel, 1);

    texture->unload();
    // A chain of one level has none to spare, so the earlier skip of 2 must not apply: level 0
    // keeps its width of 2.
    texture->construct({.width = 2, .height = 2}, nullptr);
    ASSERT_NE(texture->getGlName(), TextureGL::kNoName);
    EXPECT_EQ(texture->getLayout().highestLevel, 0);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(getLevelWidth(*texture, 0), 2);
}

TEST_F(TextureGLTest, StoreOnAnotherThreadWaitsForTheFrame)
{
    // Opens the queue that dispatch() works through. The finalize() at the end closes it, as the
    // next test starts from a queue that is not open.
    TextureStoreJob::initialize();
    const TextureLayout layout = {.width = 2, .height = 1};
    const SolidLevels levels(layout);
    Ref<TextureGL> texture = new (SourceSite{}) TextureGL;
    TextureGL* stored = texture.get();
    // The store has returned by the time of the join, yet the texture has no name: on another
    // thread the store only queues a job.
    std::thread([&] { texture->storeImage(layout, levels.toBlocks()); }).join();
    EXPECT_EQ(stored->getGlName(), TextureGL::kNoName);

    // The job keeps the texture.
    texture = nullptr;
    GfxObject::sync();
    // The test's own reference is gone and the sync has run, so the one left is the job's. Without
    // it `stored` would dangle.
    EXPECT_EQ(stored->getRefCount(), 1);

    // Runs the queued store on this thread. The test holds no reference, so a sync before the last
    // read through `stored` could destroy the texture.
    TextureStoreJob::dispatch();
    ASSERT_NE(stored->getGlName(), TextureGL::kNoName);
    std::array<Rgba8, 2> pixels = {};
    stored->readPixelsRGBA8(pixels.data(), 0);
    EXPECT_THAT(pixels, ElementsAre(kColours[0], kColours[0]));
    TextureStoreJob::finalize();
}

TEST_F(TextureGLTest, StoreJobsWaitForTheQueueAndFreeTheirLevelsWhenDropped)
{
    const TextureLayout layout = {.width = 2, .height = 2, .highestLevel = 1};
    const SolidLevels levels(layout);
    const Ref<TextureGL> texture = new (SourceSite{}) TextureGL;
    std::thread([&] { texture->storeImage(layout, levels.toBlocks()); }).join();

    // Before the queue is opened no frame dispatches; a finalized one drops the job.
    TextureStoreJob::dispatch();
    EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
    // The job was queued before the queue opened. finalize() discards it without running it, so
    // the dispatch that follows finds nothing to do.
    TextureStoreJob::initialize();
    TextureStoreJob::finalize();
    TextureStoreJob::dispatch();
    EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
    // What remains is the test's own reference; the dropped job has given up the one it held.
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_F(TextureGLTest, ByteCountReturnsWhenTexturesGo)
{
    const uint64_t before = driver().getTextureMemoryUsage();
    const Ref<TextureGL> dxt1 =
        createTextureGL({.width = 256, .height = 256, .format = TextureFormat::DXT1});
    // 65536 texels at half a byte each.
    EXPECT_EQ(driver().getTextureMemoryUsage(), before + 32768);
    Ref<TextureGL> encoded =
        createTextureGL({.width = 256, .height = 256, .format = TextureFormat::EncodeDXT1});
    // Counted by the client data, 4 bytes a texel, and not by the compressed size: 65536 * 4 =
    // 262144.
    EXPECT_EQ(driver().getTextureMemoryUsage(), before + 32768 + 262144);
    const Ref<TextureGL> cube =
        createTextureGL({.width = 4, .height = 4, .type = TEXTURETYPE::Cube, .highestLevel = 2});
    // Six faces at 4 bytes a texel, over levels of 16, 4 and 1 texels: 504 bytes.
    EXPECT_EQ(driver().getTextureMemoryUsage(), before + 32768 + 262144 + 6 * 4 * (16 + 4 + 1));

    dxt1->release();
    // There is no storage left to give back, so the second release must not subtract the bytes
    // again.
    dxt1->release();
    cube->unload();
    EXPECT_EQ(driver().getTextureMemoryUsage(), before + 262144);
    encoded = nullptr;
    // The loss of the last reference is settled by the sync, so the count is compared only after
    // it.
    GfxObject::sync();
    EXPECT_EQ(driver().getTextureMemoryUsage(), before);
}

// The count grows level by level in single precision, as the host's budget expects: past 2^24
// each sum keeps the nearest float, so a whole 4096 x 4096 chain counts 4 bytes fewer than its
// 89,478,484.
TEST_F(TextureGLTest, ByteCountOfALargeChainGrowsInSinglePrecision)
{
    const uint64_t before = driver().getTextureMemoryUsage();
    const Ref<TextureGL> texture =
        createTextureGL({.width = 4096, .height = 4096, .highestLevel = 12});
    ASSERT_NE(texture->getGlName(), TextureGL::kNoName);
    // Floats between 2^26 and 2^27 are 8 apart. Levels 0 to 11 add up exactly, to 89,478,480. The
    // 4 bytes of the last level lie halfway to the next float, 89,478,488, and the tie rounds to
    // the even neighbour, which is the sum as it was.
    EXPECT_EQ(driver().getTextureMemoryUsage() - before, 89478480u);
}

TEST_F(TextureGLTest, PreCompressedTextureWithoutDataGetsItsStorage)
{
    // Blocks of 4 x 4 texels, at every level down to 1 x 1.
    const Ref<TextureGL> texture = createTextureGL(
        {.width = 8, .height = 4, .format = TextureFormat::DXT5, .highestLevel = 3});
    const Ref<TextureGL> array = createTextureGL({.width = 4,
                                                  .height = 4,
                                                  .depth = 3,
                                                  .format = TextureFormat::RGTC2,
                                                  .type = TEXTURETYPE::Array2D});
    for (const auto& [t, target] :
         {std::pair{texture.get(), GL_TEXTURE_2D}, std::pair{array.get(), GL_TEXTURE_2D_ARRAY}}) {
        glBindTexture(target, t->getGlName());
        GLint size = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        // Two blocks cover the 8 x 4 image, and the array has one block in each of its three
        // layers. Both formats take 16 bytes a block.
        EXPECT_EQ(size, target == GL_TEXTURE_2D ? 2 * 16 : 3 * 16);
    }
}

TEST_F(TextureGLTest, ReleasedNamesWaitForTheEndOfTheFrame)
{
    Ref<TextureGL> texture = createTextureGL({.width = 1, .height = 1});
    const GLuint name = texture->getGlName();
    texture->release();
    EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
    // The texture forgets its name at once, but the OpenGL object lives on until the queued names
    // are deleted, so a name fetched earlier still refers to a texture.
    EXPECT_TRUE(glIsTexture(name));

    deleteQueuedNames();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureGLTest, FiltersAndWrapsReachOpenGL)
{
    const Ref<TextureGL> texture = new (SourceSite{}) TextureGL;
    // Set before there is any storage, so construct() has to pass the values on. The first
    // argument is for magnification, the second for minification; with a single level the latter
    // becomes GL_LINEAR, without a mipmap mode.
    texture->setFilter(false, true);
    texture->setWrap(TextureWrap::Clamp, TextureWrap::Mirror, TextureWrap::Repeat);
    texture->construct({.width = 1, .height = 1}, nullptr);

    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_WRAP_R), GL_REPEAT);
    EXPECT_EQ(getParameter(*texture, GL_TEXTURE_COMPARE_MODE), GL_NONE);

    const Ref<TextureGL> shadow =
        createTextureGL({.width = 4, .height = 4, .format = TextureFormat::ShadowMap});
    // With this mode a shadow sampler gets the result of the comparison, reference at most stored
    // depth, in place of the depth itself.
    EXPECT_EQ(getParameter(*shadow, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(getParameter(*shadow, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    // The depth format of the same row compares nothing.
    const Ref<TextureGL> depth =
        createTextureGL({.width = 4, .height = 4, .format = TextureFormat::Depth});
    EXPECT_EQ(getParameter(*depth, GL_TEXTURE_COMPARE_MODE), GL_NONE);
}

TEST_F(TextureGLTest, AnisotropyIsCappedAndSetOnTheTexturesOwnTarget)
{
    ASSERT_TRUE(platform().hasExtension("GL_EXT_texture_filter_anisotropic"));
    GLfloat maximum = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    const Ref<TextureGL> plain = createTextureGL({.width = 2, .height = 2});
    const Ref<TextureGL> cube =
        createTextureGL({.width = 2, .height = 2, .type = TEXTURETYPE::Cube});

    EXPECT_EQ(plain->getAnisotropyPreset(), 0u);
    plain->setAnisotropy(2);
    // Four times the maximum is cut down to the maximum. The value reaches OpenGL without a call
    // to apply(), unlike the filter in the volume test.
    cube->setAnisotropy(maximum * 4);

    EXPECT_EQ(cube->getAnisotropy(), maximum);
    // The host reads all ones as a value of the texture's own.
    EXPECT_EQ(plain->getAnisotropyPreset(), 0xFFFFFFFFu);
    EXPECT_EQ(cube->getAnisotropyPreset(), 0xFFFFFFFFu);
    EXPECT_EQ(getParameter(*cube, GL_TEXTURE_MAX_ANISOTROPY_EXT), GLint(maximum));
    EXPECT_EQ(getParameter(*plain, GL_TEXTURE_MAX_ANISOTROPY_EXT), 2);
}

TEST_F(TextureGLTest, CopiesFromTheBoundFramebuffer)
{
    const Ref<TextureGL> target = createTextureGL({.width = 4, .height = 4});
    const Ref<FramebufferOGL> framebuffer = new (SourceSite{}) FramebufferOGL("copy");
    const AttachmentDesc colour = {0, target.get()};
    framebuffer->setAttachments({&colour, 1});
    // Has to stay bound for the rest of the test, since both copies below read from the
    // framebuffer bound at the time.
    framebuffer->bind();
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const Ref<TextureGL> copy = createTextureGL({.width = 8, .height = 8});
    const uint64_t bytes = driver().getTextureMemoryUsage();
    // Copies the 2 x 2 rectangle at x 1, y 1. Level 0 is defined anew at that size, so the 8 x 8
    // texture ends up 2 wide, while its byte count stays as it was.
    copy->copyFromFramebuffer(1, 1, 2, 2);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "the copy leaves no texture bound";

    EXPECT_EQ(getLevelWidth(*copy, 0), 2);
    std::array<Rgba8, 4> pixels = {};
    copy->readPixelsRGBA8(pixels.data(), 0);
    EXPECT_THAT(pixels, testing::Each(Rgba8{255, 128, 0, 255}));
    EXPECT_EQ(driver().getTextureMemoryUsage(), bytes) << "the count is that of the construction";

    // The copy keeps the texture's own internal format, not that of its client data.
    const Ref<TextureGL> srgb =
        createTextureGL({.width = 2, .height = 2, .format = TextureFormat::SRGBA8});
    srgb->copyFromFramebuffer(0, 0, 2, 2);
    glBindTexture(GL_TEXTURE_2D, srgb->getGlName());
    GLint internalFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    EXPECT_EQ(internalFormat, GL_SRGB8_ALPHA8);
}

TEST_F(TextureGLTest, CodesOutsideTheTablesAreReportedAndSkipped)
{
    // The last format code is 25, so 26 is the first one outside the table.
    const Ref<TextureGL> badFormat =
        createTextureGL({.width = 1, .height = 1, .format = TextureFormat(26)});
    const Ref<TextureGL> badType =
        createTextureGL({.width = 1, .height = 1, .type = TEXTURETYPE(4)});
    EXPECT_EQ(badFormat->getGlName(), TextureGL::kNoName);
    EXPECT_EQ(badType->getGlName(), TextureGL::kNoName);

    const Ref<TextureGL> cube =
        createTextureGL({.width = 1, .height = 1, .type = TEXTURETYPE::Cube});
    // takeErrors() empties the list, so the next check sees only what the calls after this one
    // report.
    ASSERT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_ENUM),
                                          vornTest::isGlError(GL_INVALID_ENUM)));
    const Rgba8 pixel = {};
    cube->updateCubeFace(&pixel, TextureFormat::RGBA8, CubeFace(6), 0, 0, 1, 1, 0);
    cube->setWrap(TextureWrap(3), TextureWrap::Repeat);
    // The bad wrap code gives one error over setWrap() and applyWrapS() together; the other of the
    // two expected below is that of the face number, which ends at 5.
    cube->applyWrapS();
    EXPECT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_ENUM),
                                          vornTest::isGlError(GL_INVALID_ENUM)));

    // Read-backs and copies are of 2D textures, which the caller's block is sized for. Each is
    // reported at its own site, by which logs are matched.
    Rgba8 untouched = {1, 2, 3, 4};
    cube->readPixelsRGBA8(&untouched, 0);
    cube->readPixels(&untouched, 0);
    cube->copyFromFramebuffer(0, 0, 1, 1);
    EXPECT_EQ(untouched, (Rgba8{1, 2, 3, 4}));
    // Builds the whole expected error, line included. The three below follow the order of the
    // calls above.
    const auto at = [](int line) {
        return GfxError{"OpenGL Error", "TextureGL", line, GL_INVALID_OPERATION};
    };
    EXPECT_THAT(takeErrors(), ElementsAre(at(229), at(237), at(436)));
}

// Sides and layer counts below 0, and more levels than a 32-bit side can halve into, which would
// shift a side past its bits.
TEST_F(TextureGLTest, LayoutsOutsideTheirRangesGetNoStorage)
{
    const uint64_t before = getTextureMemoryBytes();
    // The largest 32-bit side, 2^31 - 1, is down to 1 at level 30, so no chain has a use for level
    // 31.
    const TextureLayout layouts[] = {
        {.width = -1, .height = 1},
        {.width = 1, .height = 1, .depth = -1, .type = TEXTURETYPE::Array2D},
        {.width = 1, .height = 1, .highestLevel = -1},
        {.width = 1, .height = 1, .highestLevel = 31},
    };
    for (const TextureLayout& layout : layouts) {
        const Ref<TextureGL> texture = createTextureGL(layout);
        EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
        // Taken inside the loop, so that each layout has to cause exactly one error of its own.
        EXPECT_THAT(takeErrors(), ElementsAre(vornTest::isGlError(GL_INVALID_VALUE)));
    }
    EXPECT_EQ(getTextureMemoryBytes(), before);
}

TEST_F(TextureGLTest, ReloadDecodesItsFileWhileItHasNoStorage)
{
    vornTest::DefaultMemoryFS files;
    constexpr Rgba8 kPixels[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    files.add("textures/two.png", vornTest::encodePng(2, 1, 4, kPixels[0].data()));
    const Ref<TextureGL> texture = new (SourceSite{})
        TextureGL("textures/two.png", TEXTURETYPE::Texture2D, {}, {}, TEXTUREUSAGE::Color);

    // The file is decoded and the storage made before this returns; no dispatch is needed.
    texture->reload();
    ASSERT_NE(texture->getGlName(), TextureGL::kNoName);
    std::array<Rgba8, 2> pixels = {};
    texture->readPixelsRGBA8(pixels.data(), 0);
    EXPECT_THAT(pixels, ElementsAreArray(kPixels));

    const GLuint name = texture->getGlName();
    // With storage in place a reload does nothing, which the unchanged name shows.
    texture->reload();
    EXPECT_EQ(texture->getGlName(), name);

    texture->unload();
    files.remove("textures/two.png");
    // Without storage the reload tries the file again. As that is gone, the texture stays without
    // a name and the path is reported once.
    texture->reload();
    EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
    EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{GFE_TEXTURE_LOAD, "textures/two.png"}));
}

TEST_F(TextureGLTest, ConvertedAssetIsFoundByItsGuid)
{
    vornTest::DefaultMemoryFS files;
    const vornBase::Guid guid = {0xAB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
    const Ref<TextureGL> texture = new (SourceSite{})
        TextureGL("textures/one.png", TEXTURETYPE::Texture2D, guid, {}, TEXTUREUSAGE::Color);
    // The asset does not exist yet. The error gives the texture's path, although the asset is
    // looked up by its GUID.
    texture->loadInternalFormatAsset();
    EXPECT_EQ(texture->getGlName(), TextureGL::kNoName);
    EXPECT_THAT(takeFileErrors(),
                ElementsAre(GfxFileError{GFE_TEXTURE_ASSET_OPEN, "textures/one.png"}));

    // One RGBA8 texel.
    vornIO::MemoryStream asset;
    for (const int32_t value : {1, 1, 1, int32_t(TextureFormat::RGBA8), 0, 4})
        asset.writeS32(value);
    // Stored with the low byte first, so the file holds 1, 2, 3, 4, the texel's red to alpha.
    asset.writeU32(0x04030201);
    vornTest::Bytes bytes = {'V', 'T', 'E', 'X'};
    // At the end of writing tell() is the length, 6 * 4 + 4 = 28 bytes, so it has to be read
    // before the seek. With the four letters in front the asset has 32.
    bytes.resize(4 + size_t(asset.tell()));
    asset.seek(0, vornIO::SeekOrigin::Start);
    asset.read(bytes.data() + 4, 1, bytes.size() - 4);
    files.add(vornPlatform::Platform::getPathForToolExportInternalFormatAsset(
                  guid, vornPlatform::ExecutePlatform::Windows),
              bytes);

    // The earlier failure leaves nothing behind that stops the same texture from loading once the
    // asset is there.
    texture->loadInternalFormatAsset();
    ASSERT_NE(texture->getGlName(), TextureGL::kNoName);
    Rgba8 pixel = {};
    texture->readPixelsRGBA8(&pixel, 0);
    EXPECT_EQ(pixel, (Rgba8{1, 2, 3, 4}));
}

TEST_F(TextureGLTest, FactoryGivesNullWithoutMemory)
{
    // Active until the end of the test. The factory answers a failed allocation with null, so its
    // callers have to expect that.
    const vornBase::AllocationFault fault(1);
    EXPECT_EQ(createTextureGL({.width = 1, .height = 1}), nullptr);
}

} // namespace
} // namespace vornGfx
