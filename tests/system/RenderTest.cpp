#include "Vornhost.h"

#include "support/EffectFiles.h"
#include "support/GlbBuilder.h"
#include "support/Images.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vornTest {
namespace {

using testing::HasSubstr;

// A picture as vornhost wrote it, row by row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<uint8_t, 4>> pixels;

    const std::array<uint8_t, 4>& at(int x, int y) const
    {
        return pixels.at(size_t(y * width + x));
    }
};

Picture readPicture(const std::string& path)
{
    Picture picture;
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    EXPECT_NE(data, nullptr) << path;
    if (data) {
        picture.pixels.resize(size_t(picture.width * picture.height));
        std::memcpy(picture.pixels.data(), data, picture.pixels.size() * 4);
        stbi_image_free(data);
    }
    return picture;
}

bool isBackground(const std::array<uint8_t, 4>& pixel, const std::array<uint8_t, 4>& background)
{
    return std::equal(pixel.begin(), pixel.begin() + 3, background.begin(),
                      [](uint8_t a, uint8_t b) { return std::abs(a - b) <= 2; });
}

// The sparks add orange to what lies behind them; nothing of the figure is that colour.
bool isSpark(const std::array<uint8_t, 4>& pixel)
{
    return pixel[0] > 200 && pixel[1] > 120 && pixel[2] < 150;
}

// The leftmost pixel of a row that is not background, or -1.
int leftEdge(const Picture& picture, int y)
{
    for (int x = 0; x < picture.width; ++x)
        if (!isBackground(picture.at(x, y), picture.at(0, 0)))
            return x;
    return -1;
}

class Render : public HostTest {
protected:
    HostRun render(std::vector<std::string> arguments, const std::string& out,
                   const std::vector<std::string>& environment = {})
    {
        arguments.insert(arguments.begin(), "render");
        arguments.insert(arguments.end(), {"--out", out});
        return runVornhost(arguments, environment);
    }

    // Where a picture goes: the folder of kept pictures, or else the test's own.
    std::string keptOr(const std::string& name) const
    {
        const std::string kept = keptPicturePath(name);
        return kept.empty() ? folder / name : kept;
    }

    TemporaryFolder folder;
};

struct Mode {
    const char* name;
    bool compatibility;
    bool sync;
};

// The older Intel GPUs get the compatibility driver; Mesa names its renderer so on request. Under
// Wine, Mesa reads only the environment that Wine itself started with, so there the compatibility
// driver is reached by a second run of this test that CTest starts with the setting.
constexpr char kOldIntelGpu[] = "force_gl_renderer=Intel(R) HD Graphics 4600";
#ifdef _WIN32
constexpr bool kSettingReachesChildren = false;
#else
constexpr bool kSettingReachesChildren = true;
#endif

TEST_F(Render, DefaultSceneShowsFigureAndEffectAlikeWithBothDriversInBothModes)
{
    constexpr Mode kModes[] = {{"OpenGL 4.4", false, false},
                               {"OpenGL 4.4", false, true},
                               {"OpenGL 3.3 compatibility", true, false},
                               {"OpenGL 3.3 compatibility", true, true}};
    const bool isOldGpu = std::getenv("force_gl_renderer") != nullptr;
    std::vector<Picture> pictures;
    for (const Mode& mode : kModes) {
        if (mode.compatibility && !isOldGpu && !kSettingReachesChildren)
            continue;
        const char* driver = isOldGpu ? kModes[2].name : mode.name;
        SCOPED_TRACE(std::string(driver) + (mode.sync ? ", at once" : ", on the render thread"));
        const std::string out = folder / ("scene" + std::to_string(pictures.size()) + ".png");
        std::vector<std::string> arguments = {"--size", "160x120"};
        if (mode.sync)
            arguments.push_back("--sync");
        const HostRun run =
            render(arguments, out,
                   mode.compatibility && !isOldGpu ? std::vector<std::string>{kOldIntelGpu}
                                                   : std::vector<std::string>{});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(std::string("driver: ") + driver + "\n"));
        EXPECT_THAT(run.out, HasSubstr("renderer: "));
        EXPECT_THAT(run.out, HasSubstr("draws: "));
        EXPECT_THAT(run.out, HasSubstr("written: " + out + "\n"));
        pictures.push_back(readPicture(out));
        const Picture& picture = pictures.back();
        ASSERT_EQ(picture.width, 160);
        ASSERT_EQ(picture.height, 120);

        // A plain background around a figure that stands in the middle and fills the height.
        const std::array<uint8_t, 4> background = picture.at(0, 0);
        for (const auto& [x, y] : {std::pair{159, 0}, {0, 119}, {159, 119}})
            EXPECT_TRUE(isBackground(picture.at(x, y), background)) << x << ", " << y;
        EXPECT_FALSE(isBackground(picture.at(80, 12), background)) << "the head";
        EXPECT_FALSE(isBackground(picture.at(80, 50), background)) << "the body";
        EXPECT_FALSE(isBackground(picture.at(70, 110), background)) << "a leg";
        EXPECT_TRUE(isBackground(picture.at(80, 110), background)) << "between the legs";
        EXPECT_GT(std::ranges::count_if(picture.pixels, isSpark), 20) << "the effect";
    }
    for (size_t i = 1; i < pictures.size(); ++i) {
        const auto differs = [](const auto& a, const auto& b) {
            return std::abs(a[0] - b[0]) > 3 || std::abs(a[1] - b[1]) > 3 ||
                   std::abs(a[2] - b[2]) > 3;
        };
        size_t different = 0;
        for (size_t p = 0; p < pictures[0].pixels.size(); ++p)
            different += differs(pictures[0].pixels[p], pictures[i].pixels[p]);
        EXPECT_LE(different, pictures[0].pixels.size() / 200) << "picture " << i;
    }
}

// The figure and the effect that a run without files draws are the files that write-scene writes.
TEST_F(Render, TheWrittenSceneDrawsAsTheSceneWithoutFiles)
{
    const std::string scene = folder / "scene/of/the/figure";
    const HostRun written = runVornhost({"write-scene", scene});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out,
              "written: " + scene + "/figure.vrm\nwritten: " + scene + "/sparks.efk\n");
    const std::string plain = folder / "plain.png", fromFiles = folder / "files.png";
    ASSERT_EQ(render({"--size", "64x48", "--sync"}, plain).status, 0);
    const HostRun run = render(
        {scene + "/figure.vrm", "--effect", scene + "/sparks.efk", "--size", "64x48", "--sync"},
        fromFiles);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPicture(fromFiles).pixels, readPicture(plain).pixels);
}

TEST_F(Render, MorphWeightWidensTheFiguresHead)
{
    const std::string plain = folder / "plain.png", wide = folder / "wide.png";
    ASSERT_EQ(render({"--size", "160x120", "--sync"}, plain).status, 0);
    const HostRun run = render({"--size", "160x120", "--sync", "--morph", "wide=1"}, wide);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, testing::Not(HasSubstr("no geometry has")));

    const Picture before = readPicture(plain), after = readPicture(wide);
    const int head = 12, hips = 60;
    EXPECT_LT(leftEdge(after, head), leftEdge(before, head) - 2);
    EXPECT_EQ(leftEdge(after, hips), leftEdge(before, hips)) << "only the head widens";

    const HostRun unknown = render({"--size", "32x32", "--morph", "tall=1"}, folder / "tall.png");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_THAT(unknown.err,
                HasSubstr("vornhost: no geometry has the morph target tall; its morph targets are "
                          "wide\n"));
}

// An effect reads its texture only from inside its folder: one that names the texture beside its
// folder draws its sprite untextured, white, and says that the texture was not found, while the
// same texture inside the folder tints the sprite green.
TEST_F(Render, EffectDrawsOnlyATextureFromInsideItsFolder)
{
    const auto write = [](const std::string& path, const Bytes& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const Bytes green = pngFile(2, 2, {0, 255, 0, 255});
    write(folder / "texture.png", green);
    write(folder / "inside/texture.png", green);
    const auto sprite = [](const std::string& texture) {
        return effectFile({{.life = 600, .size = 0.3f, .texture = texture}});
    };
    write(folder / "inside/e.efk", sprite("texture.png"));
    write(folder / "outside/e.efk", sprite("../texture.png"));

    const auto isWhite = [](const std::array<uint8_t, 4>& p) {
        return p[0] > 240 && p[1] > 240 && p[2] > 240;
    };
    const auto isGreen = [](const std::array<uint8_t, 4>& p) {
        return p[1] > 240 && p[0] < 40 && p[2] < 40;
    };
    for (const std::string name : {"inside", "outside"}) {
        SCOPED_TRACE(name);
        const bool inside = name == "inside";
        const std::string out = keptOr("effect-" + name + ".png");
        const HostRun run =
            render({"--effect", folder / (name + "/e.efk"), "--size", "160x120", "--sync"}, out);
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture picture = readPicture(out);
        const auto whites = std::ranges::count_if(picture.pixels, isWhite);
        const auto greens = std::ranges::count_if(picture.pixels, isGreen);
        if (inside) {
            EXPECT_THAT(run.err, testing::Not(HasSubstr("Texture Not Found")));
            EXPECT_GT(greens, 20);
            EXPECT_EQ(whites, 0);
        } else {
            EXPECT_THAT(run.err, HasSubstr("Texture Not Found: "));
            EXPECT_THAT(run.err, HasSubstr("texture.png"));
            EXPECT_GT(whites, 20);
            EXPECT_EQ(greens, 0);
        }
    }
}

TEST_F(Render, MachineWithoutOpenGlGetsALineAndStatusOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "Mesa's drivers are taken away only on the native build";
#endif
    const HostRun run =
        render({"--size", "32x32"}, folder / "none.png", {"LIBGL_DRIVERS_PATH=/nonexistent"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("vornhost: this machine has no usable OpenGL"));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.png"));
}

// The runs of pixels that are not background along a row, each by its middle pixel, from the left.
// Runs of fewer than 4 pixels are sparks of the effect.
std::vector<std::array<uint8_t, 4>> runsAlong(const Picture& picture, int y)
{
    std::vector<std::array<uint8_t, 4>> runs;
    const std::array<uint8_t, 4> background = picture.at(0, 0);
    for (int x = 0; x < picture.width;) {
        if (isBackground(picture.at(x, y), background)) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < picture.width && !isBackground(picture.at(x, y), background))
            ++x;
        if (x - start >= 4)
            runs.push_back(picture.at((start + x) / 2, y));
    }
    return runs;
}

MATCHER_P2(Near, expected, tolerance, "")
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(arg[c]) - int(expected[c])) > tolerance)
            return false;
    return true;
}

// The value that a screen shows for a linear one, and the linear value of a stored sRGB byte.
int encoded(double linear)
{
    const double v =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

double decoded(int byte)
{
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::array<uint8_t, 4> shown(double r, double g, double b)
{
    return {uint8_t(encoded(r)), uint8_t(encoded(g)), uint8_t(encoded(b)), 255};
}

// A 4 x 4 atlas of four cells of 2 x 2 texels, each of its own colour, top row first.
constexpr std::array<uint8_t, 3> kTopLeft = {200, 40, 40}, kTopRight = {40, 200, 40},
                                 kBottomLeft = {40, 40, 200}, kBottomRight = {200, 200, 40};

Bytes atlasPng()
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto& cell =
                y < 2 ? (x < 2 ? kTopLeft : kTopRight) : (x < 2 ? kBottomLeft : kBottomRight);
            texels.insert(texels.end(), {cell[0], cell[1], cell[2], 255});
        }
    return encodePng(4, 4, 4, texels.data());
}

// One material of a row of quads, and the colour that its quad shows, lit from the front. A
// masked quad is not there at all.
struct Swatch {
    std::string gltf;           // the glTF material
    std::string vrm0;           // its VRM 0.x properties; empty for none
    std::array<uint8_t, 4> rgb; // as shown
    bool masked = false;
    bool facesAway = false; // shows its back, which only a two-sided material draws
};

// A file of one quad for each swatch, facing the camera, all textured by the atlas (texture 0) and
// by one texel of the colour below (texture 1).
Bytes quadRow(bool vrm0, const std::vector<Swatch>& swatches)
{
    std::string properties;
    for (const Swatch& swatch : swatches)
        if (!swatch.vrm0.empty())
            properties += (properties.empty() ? "" : ",") + swatch.vrm0;
    GlbBuilder file =
        vrm0
            ? GlbBuilder::vrm0(R"({"specVersion":"0.0","materialProperties":[)" + properties + "]}")
            : GlbBuilder::vrm1();
    const int atlas = file.addView(atlasPng());
    file.add("images", R"({"mimeType":"image/png","bufferView":)" + std::to_string(atlas) + "}");
    const uint8_t texel[4] = {200, 120, 40, 255};
    const int plain = file.addView(encodePng(1, 1, 4, texel));
    file.add("images", R"({"mimeType":"image/png","bufferView":)" + std::to_string(plain) + "}");
    file.add("textures", R"({"source":0})");
    file.add("textures", R"({"source":1})");
    const int uv = file.addAccessor(std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}, "VEC2");
    // VRM 0.x turns the file about y: its quads face away from the camera in the file, and the
    // first is drawn leftmost from the right.
    int normals[2] = {};
    for (const bool away : {false, true}) {
        const float z = vrm0 == away ? 1 : -1;
        normals[away] =
            file.addAccessor(std::vector<float>{0, 0, z, 0, 0, z, 0, 0, z, 0, 0, z}, "VEC3");
    }
    for (size_t quad = 0; quad < swatches.size(); ++quad) {
        file.add("materials", swatches[quad].gltf);
        const float x = 1.25f * float(vrm0 ? swatches.size() - 1 - quad : quad);
        const bool away = swatches[quad].facesAway;
        file.addMesh({x, 0, 0, x + 1, 0, 0, x, 1, 0, x + 1, 1, 0},
                     vrm0 != away ? std::vector<uint16_t>{0, 2, 1, 1, 2, 3}
                                  : std::vector<uint16_t>{0, 1, 2, 1, 3, 2},
                     R"("TEXCOORD_0":)" + std::to_string(uv) + R"(,"NORMAL":)" +
                         std::to_string(normals[away]),
                     R"("material":)" + std::to_string(quad));
        file.add("nodes", R"({"mesh":)" + std::to_string(quad) + "}");
    }
    return file.build();
}

// Materials are computed in linear colour and shown encoded, as a viewer shows them: glTF and
// VRM 1.0 factors are linear, VRM 0.x MToon colours sRGB, colour textures sRGB; offset and scale of
// a texture transform pick a cell of the atlas, whose v runs down from the image's top; emission
// adds its colour. A VRM 0.x material without properties, like one of glTF's shader, draws
// unshaded from its glTF values. Blending mixes in linear colour.
TEST_F(Render, MaterialsShowTheirColoursAsAViewerDoes)
{
    const double background[3] = {decoded(43), decoded(48), decoded(64)};
    const auto d = [](const std::array<uint8_t, 3>& c, int i) { return decoded(c[size_t(i)]); };
    struct File {
        const char* name;
        bool vrm0;
        std::vector<Swatch> swatches;
    };
    const File kFiles[] = {
        {"vrm1",
         false,
         {{R"({"pbrMetallicRoughness":{"baseColorFactor":[0.76,0.5,0.4,1]}})", "",
           shown(0.76, 0.5, 0.4)},
          {R"({"doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[0.5,1,0.25,1],
               "baseColorTexture":{"index":1}}})",
           "", shown(0.5 * decoded(200), decoded(120), 0.25 * decoded(40)), false, true},
          {R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0,
               "extensions":{"KHR_texture_transform":{"offset":[0.5,0],"scale":[0.5,0.5]}}}}})",
           "", shown(d(kTopRight, 0), d(kTopRight, 1), d(kTopRight, 2))},
          {R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0,
               "extensions":{"KHR_texture_transform":{"offset":[0,0.625],"scale":[0.5,0.25]}}}}})",
           "", shown(d(kBottomLeft, 0), d(kBottomLeft, 1), d(kBottomLeft, 2))},
          {R"({"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[0.8,0.4,0.2,0.25]}})",
           "",
           shown(0.2 + background[0] * 0.75, 0.1 + background[1] * 0.75,
                 0.05 + background[2] * 0.75)},
          {R"({"pbrMetallicRoughness":{"baseColorFactor":[0.1,0.05,0.02,1]},
               "emissiveFactor":[0.5,0.25,0.75],"emissiveTexture":{"index":0,
               "extensions":{"KHR_texture_transform":{"offset":[0.5,0.5],"scale":[0.5,0.5]}}}})",
           "",
           shown(0.1 + 0.5 * d(kBottomRight, 0), 0.05 + 0.25 * d(kBottomRight, 1),
                 0.02 + 0.75 * d(kBottomRight, 2))}}},
        {"vrm0",
         true,
         {// Opaque: its alpha below the cut-off does not matter.
          {"{}",
           R"({"shader":"VRM/MToon","vectorProperties":{"_Color":[0.9,0.5,0.3,0.3]}})",
           {230, 128, 77, 255}},
          {"{}",
           R"({"shader":"VRM/MToon","vectorProperties":{"_Color":[0,0,0,1],
               "_EmissionColor":[0.4,0.6,0.2,1]},"textureProperties":{"_EmissionMap":1}})",
           shown(decoded(102) * decoded(200), decoded(153) * decoded(120),
                 decoded(51) * decoded(40))},
          {"{}",
           R"({"shader":"VRM/MToon","floatProperties":{"_CullMode":0},
               "vectorProperties":{"_Color":[0.6,1,0.2,1]},"textureProperties":{"_MainTex":1}})",
           shown(decoded(153) * decoded(200), decoded(120), decoded(51) * decoded(40)), false,
           true},
          {"{}",
           R"({"shader":"VRM/MToon","floatProperties":{"_BlendMode":1,"_Cutoff":0.5},
               "vectorProperties":{"_Color":[1,1,1,0.25]}})",
           {},
           true},
          {"{}",
           R"({"shader":"VRM/MToon","floatProperties":{"_BlendMode":2},
               "vectorProperties":{"_Color":[0.6,0.4,0.2,0.5]}})",
           shown(decoded(153) / 2 + background[0] / 2, decoded(102) / 2 + background[1] / 2,
                 decoded(51) / 2 + background[2] / 2)},
          {R"({"doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[0.2,0.3,0.4,1]},
               "emissiveFactor":[0.3,0.2,0.1]})",
           R"({"shader":"VRM_USE_GLTFSHADER"})", shown(0.5, 0.5, 0.5), false, true},
          {R"({"alphaMode":"MASK","alphaCutoff":0.8,
               "pbrMetallicRoughness":{"baseColorFactor":[0.2,0.9,0.3,0.7]}})",
           R"({"shader":"VRM_USE_GLTFSHADER"})",
           {},
           true},
          {R"({"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[0.2,0.9,0.3,0.5]}})",
           R"({"shader":"VRM_USE_GLTFSHADER"})",
           shown(0.1 + background[0] / 2, 0.45 + background[1] / 2, 0.15 + background[2] / 2)},
          // Past the end of the properties.
          {R"({"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,1],
               "baseColorTexture":{"index":0,
               "extensions":{"KHR_texture_transform":{"offset":[0.5,0],"scale":[0.5,0.5]}}}}})",
           "", shown(0.5 * d(kTopRight, 0), 0.25 * d(kTopRight, 1), d(kTopRight, 2))}}},
    };
    constexpr Mode kModes[] = {{"OpenGL 4.4", false, true}, {"OpenGL 3.3", true, false}};
    for (const File& file : kFiles) {
        const Bytes bytes = quadRow(file.vrm0, file.swatches);
        const std::string model = folder / (std::string(file.name) + ".vrm");
        std::ofstream(model, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        for (const Mode& mode : kModes) {
            if (mode.compatibility && !kSettingReachesChildren)
                continue;
            SCOPED_TRACE(std::string(file.name) + ", " + mode.name);
            const std::string out = keptOr(std::string("colours-") + file.name + "-" +
                                           (mode.compatibility ? "33" : "44") + ".png");
            std::vector<std::string> arguments = {model, "--size", "400x64", "--frames", "2"};
            if (mode.sync)
                arguments.push_back("--sync");
            const HostRun run = render(arguments, out,
                                       mode.compatibility ? std::vector<std::string>{kOldIntelGpu}
                                                          : std::vector<std::string>{});
            ASSERT_EQ(run.status, 0) << run.err;
            const Picture picture = readPicture(out);
            EXPECT_THAT(picture.at(0, 0),
                        Near(shown(background[0], background[1], background[2]), 1));
            std::vector<std::array<uint8_t, 4>> expected;
            for (const Swatch& swatch : file.swatches)
                if (!swatch.masked)
                    expected.push_back(swatch.rgb);
            const std::vector<std::array<uint8_t, 4>> runs = runsAlong(picture, 32);
            ASSERT_EQ(runs.size(), expected.size());
            for (size_t i = 0; i < runs.size(); ++i)
                EXPECT_THAT(runs[i], Near(expected[i], 2)) << "quad " << i;
        }
    }
}

// Every real avatar draws; one without a mesh gives the background alone.
TEST_F(Render, EveryAvatarRenders)
{
    const std::vector<std::string> files = avatarFiles();
    if (files.empty())
        GTEST_SKIP() << "VORN_AVATARS names no folder of avatars";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string out = keptOr(std::filesystem::path(path).stem().string() + ".png");
        const HostRun run = render({path, "--size", "96x128", "--frames", "2", "--sync"}, out);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("written: " + out));
        EXPECT_EQ(readPicture(out).width, 96);
    }
}

} // namespace
} // namespace vornTest
