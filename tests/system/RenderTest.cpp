#include "Vornhost.h"

#include "support/EffectFiles.h"
#include "support/GlbBuilder.h"
#include "support/Images.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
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
    EXPECT_THAT(unknown.err, HasSubstr("no geometry has the morph target tall"));
}

TEST_F(Render, FilesThatCannotBeReadFailTheRunWithALineThatNamesThem)
{
    const std::string effect = folder / "foreign.efk";
    // The header of the real runtime's files, whose body this one does not read.
    constexpr char kForeign[] = "SKFE\x9e\x06\0\0ABCD";
    std::ofstream(effect, std::ios::binary).write(kForeign, sizeof kForeign - 1);
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case kCases[] = {
        {{folder / "missing.vrm"}, "missing.vrm: "},
        {{"--effect", effect}, "foreign.efk: the effect could not be loaded"},
        {{"--effect", folder / "missing.efk"}, "missing.efk: the effect could not be loaded"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.line);
        const std::string out = folder / "failed.png";
        const HostRun run = render(test.arguments, out);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(test.line));
    }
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
    const char* pictures = std::getenv("VORN_PICTURES");
    for (const std::string name : {"inside", "outside"}) {
        SCOPED_TRACE(name);
        const bool inside = name == "inside";
        const std::string out = pictures ? std::string(pictures) + "/effect-" + name + ".png"
                                         : folder / (name + ".png");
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

// A VRM 0.x material drawn with glTF's shader has no MToon values: its glTF base colour texture
// and factor, and its alpha mode, give its looks. Five quads in a row, the first four of such
// materials: textured and tinted, as an MToon material of the same texture and colour; masked away;
// half transparent; and opaque in the same colour.
TEST_F(Render, Vrm0GltfShaderMaterialsDrawWithTheirGltfValues)
{
    GlbBuilder file = GlbBuilder::vrm0(R"({"specVersion":"0.0","materialProperties":[
        {"name":"textured","shader":"VRM_USE_GLTFSHADER","floatProperties":{},
         "vectorProperties":{},"textureProperties":{}},
        {"name":"reference","shader":"VRM/MToon","floatProperties":{"_CullMode":0},
         "vectorProperties":{"_Color":[0.9,0.5,1,1],"_ShadeColor":[1,1,1,1]},
         "textureProperties":{"_MainTex":0}},
        {"name":"masked","shader":"VRM_USE_GLTFSHADER"},
        {"name":"blended","shader":"VRM_USE_GLTFSHADER"},
        {"name":"opaque","shader":"VRM_USE_GLTFSHADER"}]})");
    const uint8_t texel[4] = {200, 120, 40, 255};
    std::vector<uint8_t> texels(16);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = texel[i % 4];
    const int image = file.addView(encodePng(2, 2, 4, texels.data()));
    file.add("images", R"({"mimeType":"image/png","bufferView":)" + std::to_string(image) + "}");
    file.add("textures", R"({"source":0})");
    file.add("materials", R"({"doubleSided":true,"pbrMetallicRoughness":{
        "baseColorFactor":[0.9,0.5,1,1],"baseColorTexture":{"index":0}}})");
    file.add("materials", R"({"doubleSided":true})");
    file.add("materials", R"({"doubleSided":true,"alphaMode":"MASK","alphaCutoff":0.5,
        "pbrMetallicRoughness":{"baseColorFactor":[0.2,0.9,0.3,0.25]}})");
    file.add("materials", R"({"doubleSided":true,"alphaMode":"BLEND",
        "pbrMetallicRoughness":{"baseColorFactor":[0.2,0.9,0.3,0.5]}})");
    file.add("materials", R"({"doubleSided":true,
        "pbrMetallicRoughness":{"baseColorFactor":[0.2,0.9,0.3,1]}})");
    const int uv = file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}, "VEC2");
    const int normal =
        file.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    for (int quad = 0; quad < 5; ++quad) {
        const float x = 1.25f * float(quad);
        file.addMesh({x, 0, 0, x + 1, 0, 0, x, 1, 0, x + 1, 1, 0}, {0, 1, 2, 1, 3, 2},
                     R"("TEXCOORD_0":)" + std::to_string(uv) + R"(,"NORMAL":)" +
                         std::to_string(normal),
                     R"("material":)" + std::to_string(quad));
        file.add("nodes", R"({"mesh":)" + std::to_string(quad) + "}");
    }
    const Bytes bytes = file.build();
    const std::string model = folder / "gltf-shader.vrm";
    std::ofstream(model, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const char* pictures = std::getenv("VORN_PICTURES");
    const std::string out =
        pictures ? std::string(pictures) + "/gltf-shader.png" : folder / "gltf-shader.png";
    const HostRun run = render({model, "--size", "240x80", "--frames", "2", "--sync"}, out);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = readPicture(out);
    ASSERT_EQ(picture.width, 240);

    // VRM 0.x turns the file about y: the first quad is the rightmost. The masked one is not there.
    const std::vector<std::array<uint8_t, 4>> runs = runsAlong(picture, 40);
    ASSERT_EQ(runs.size(), 4u) << "the masked quad is cut away";
    const auto &opaque = runs[0], &blended = runs[1], &reference = runs[2], &textured = runs[3];
    EXPECT_THAT(textured, Near(reference, 2)) << "texture times factor";
    EXPECT_GT(textured[0], textured[1] + 30) << "not white: the texture's orange";
    EXPECT_GT(textured[1], textured[2] + 10);
    EXPECT_GT(opaque[1], opaque[0] + 60) << "the factor's green";
    const std::array<uint8_t, 4> background = picture.at(0, 0);
    std::array<uint8_t, 4> half = {};
    for (int c = 0; c < 3; ++c)
        half[size_t(c)] = uint8_t((opaque[size_t(c)] + background[size_t(c)] + 1) / 2);
    EXPECT_THAT(blended, Near(half, 3)) << "half over the background";
}

// Every real avatar draws; one without a mesh gives the background alone.
TEST_F(Render, EveryAvatarRenders)
{
    const std::vector<std::string> files = avatarFiles();
    if (files.empty())
        GTEST_SKIP() << "VORN_AVATARS names no folder of avatars";
    const char* pictures = std::getenv("VORN_PICTURES");
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string name = std::filesystem::path(path).stem().string() + ".png";
        const std::string out = pictures ? std::string(pictures) + "/" + name : folder / name;
        const HostRun run = render({path, "--size", "96x128", "--frames", "2", "--sync"}, out);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("written: " + out));
        EXPECT_EQ(readPicture(out).width, 96);
    }
}

} // namespace
} // namespace vornTest
