/*
 * Gives the host files, options and names that it must refuse or warn about, and checks the
 * wording, the exit status and what stays unsaid. A file that cannot be used ends with status 1,
 * an option outside its limits with 2, and a morph name that no geometry has is only a warning
 * with 0. Each test walks a table of cases and runs the command once or twice for each. Input
 * files are written into the fixture's folder while the table is built, so they exist before the
 * first run.
 */
#include "Vornhost.h"

#include "support/GlbBuilder.h"

#include <filesystem>
#include <fstream>

namespace vornTest {
namespace {

using testing::HasSubstr;
using testing::Not;

class Messages : public HostTest {
protected:
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // For text files. A plain literal converts to a view that ends at its first zero byte, so
    // content with zeros inside needs a view with an explicit length.
    std::string write(const std::string& name, std::string_view text)
    {
        return write(name, Bytes(text.begin(), text.end()));
    }

    TemporaryFolder folder;
};

// A triangle whose texture coordinates come through the accessor `uv`.
Bytes triangleFile(GlbBuilder& file, int uv)
{
    // The triangle goes into the caller's own builder, and `uv` is an index into that builder's
    // accessors.
    file.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, R"("TEXCOORD_0":)" + std::to_string(uv));
    file.add("nodes", R"({"mesh":0})");
    return file.build();
}

// A refused model gets one line that says why, from the file itself, before the loader's own.
TEST_F(Messages, ARefusedModelIsToldWhyBeforeTheLoadersLines)
{
    GlbBuilder draco = GlbBuilder::vrm1();
    // Two extensions are required, but the message must name only the one that stops the loader.
    draco.set("extensionsRequired", R"(["KHR_texture_transform","KHR_draco_mesh_compression"])");
    GlbBuilder pastItsBuffer = GlbBuilder::vrm1();
    const int view = pastItsBuffer.addView(std::vector<float>(6, 0.5f));
    // Written by hand after a real view of 24 bytes, so it gets the index view + 1. It claims
    // bytes 8 to 8 + 4096 = 4104, the end that the message gives, far beyond the buffer.
    pastItsBuffer.add("bufferViews", R"({"buffer":0,"byteOffset":8,"byteLength":4096})");
    // The accessor itself is in order: three pairs of floats take 24 bytes, which fit into the
    // 4096 that the view claims. The view is what must be blamed.
    const int uv =
        pastItsBuffer.add("accessors", R"({"bufferView":)" + std::to_string(view + 1) +
                                           R"(,"componentType":5126,"count":3,"type":"VEC2"})");
    const Bytes whole = triangleFile(pastItsBuffer, uv);
    const Bytes figure = GlbBuilder::vrm0().build();
    // The header's length is the file's, its JSON chunk's longer.
    Bytes longChunk = figure;
    // The GLB header takes bytes 0 to 11, so byte 12 is the lowest byte of the first chunk's
    // little-endian length.
    longChunk[12] = uint8_t(longChunk[12] + 4);
    struct Case {
        std::string file;
        std::string why;
    };
    // The cut file lacks its last 5 bytes while its header still gives the full length, so both
    // numbers appear in the message. The last row stops before the buffer's size, which depends on
    // all that the builder packs into it.
    const Case kCases[] = {
        {folder / "missing.vrm", "there is no such file"},
        {write("empty.vrm", ""), "the file is empty"},
        {write("text.vrm", "a text, not a model\n"),
         R"(it is not a GLB file: it does not begin with "glTF")"},
        {write("picture.vrm", "\x89PNG\r\n\x1a\n"),
         R"(it is not a GLB file: it does not begin with "glTF")"},
        {write("chunk.vrm", longChunk),
         "it is cut short: a chunk runs past the length in its header"},
        {write("cut.vrm", Bytes(figure.begin(), figure.end() - 5)),
         "it is cut short: its header gives a length of " + std::to_string(figure.size()) +
             " bytes, and the file holds " + std::to_string(figure.size() - 5)},
        {write("draco.vrm", draco.build()),
         "it needs KHR_draco_mesh_compression, a compression of the geometry that the loader does "
         "not read"},
        {write("view.vrm", whole), "its buffer view " + std::to_string(view + 1) +
                                       " reaches byte 4104 of buffer 0, which is "},
    };
    // Both commands load the same file and must give the same reason.
    for (const Case& test : kCases)
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"inspect", test.file},
              std::vector<std::string>{"render", test.file, "--out", folder / "none.png"}}) {
            SCOPED_TRACE(command[0] + " " + test.file);
            const HostRun run = runVornhost(command);
            EXPECT_EQ(run.status, 1);
            const std::string line = "vornhost: " + test.file + ": " + test.why;
            EXPECT_THAT(run.err, HasSubstr(line));
            const size_t loaderLine = run.err.find("exception! AvatarImport");
            // Needed before the comparison below: npos is the largest size_t, so without the
            // loader's line any position would count as earlier.
            EXPECT_NE(loaderLine, std::string::npos) << run.err;
            EXPECT_LT(run.err.find(line), loaderLine) << run.err;
        }
}

// Bad usage names the value and the limits that it misses; the limits themselves are taken.
TEST_F(Messages, OptionsOutsideTheirLimitsSayTheLimits)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string line; // empty for a run that succeeds
    };
    const std::string size = "vornhost: the size is not WxH, with a width and a height from 1 to "
                             "8192: ";
    const std::string frames =
        "vornhost: the frame count is not a whole number from 1 to 100,000: ";
    // Rows sit on both sides of a limit: 8192 is drawn and 8193 refused, 1 frame is taken and 0
    // refused. Among the morph weights, nan and -inf parse as numbers but are not finite, while
    // 1e99 is finite as a double and beyond a float's largest value of about 3.4e38, so it gets a
    // message of its own. In the last row the name before the equals sign is empty.
    const Case kCases[] = {
        {{"--size", "0x0"}, size + "0x0"},
        {{"--size", "99999x99999"}, size + "99999x99999"},
        {{"--size", "8193x1"}, size + "8193x1"},
        {{"--size", "0x64"}, size + "0x64"},
        {{"--size", "64x"}, size + "64x"},
        {{"--size", "8192x1"}, ""},
        {{"--size", "1x8192", "--frames", "1"}, ""},
        {{"--frames", "0"}, frames + "0"},
        {{"--frames", "100001"}, frames + "100001"},
        {{"--frames", "2.5"}, frames + "2.5"},
        {{"--morph", "wide=nan"}, "vornhost: the morph weight is not a finite number: wide=nan"},
        {{"--morph", "wide=-inf"}, "vornhost: the morph weight is not a finite number: wide=-inf"},
        {{"--morph", "wide=1e99"},
         "vornhost: the morph weight is too large for a float: wide=1e99"},
        {{"--morph", "wide=heavy"}, "vornhost: the morph weight is not a number: wide=heavy"},
        {{"--morph", "=1"}, "vornhost: the morph is not NAME=WEIGHT: =1"},
    };
    for (const Case& test : kCases) {
        std::vector<std::string> arguments = {"render", "--sync", "--out", folder / "out.png"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        // Reads two entries, so each row needs an option and its value.
        SCOPED_TRACE(test.arguments[0] + " " + test.arguments[1]);
        const HostRun run = runVornhost(arguments);
        if (test.line.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        // The line must come first, with nothing before it, and the line break right after the
        // value makes sure that the value is quoted whole and without additions.
        EXPECT_THAT(run.err, testing::StartsWith(test.line + "\nusage:"));
    }
}

TEST_F(Messages, AnUnknownMorphListsTheAvatarsTargets)
{
    GlbBuilder bare = GlbBuilder::vrm0();
    bare.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    bare.add("nodes", R"({"mesh":0})");
    GlbBuilder morphed = GlbBuilder::vrm1();
    // The two targets move the vertices along y and along z. Their names come from targetNames in
    // the same order.
    const int up = morphed.addAccessor(std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3");
    const int out = morphed.addAccessor(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    morphed.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {},
                    R"("targets":[{"POSITION":)" + std::to_string(up) + R"(},{"POSITION":)" +
                        std::to_string(out) + "}]",
                    R"("extras":{"targetNames":["up","out"]})");
    // Each node of the mesh gives a geometry of its own, with the same targets.
    morphed.add("nodes", R"({"mesh":0})");
    morphed.add("nodes", R"({"mesh":0,"translation":[2,0,0]})");
    struct Case {
        std::string model;
        std::string line;
    };
    // Both geometries of the second avatar have both targets, yet each name is listed once: "up,
    // out" and not "up, out, up, out". The line break that the check adds after the text would
    // catch a longer list.
    const Case kCases[] = {
        {write("bare.vrm", bare.build()), "the avatar has no morph targets"},
        {write("morphed.vrm", morphed.build()), "its morph targets are up, out"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.model);
        // Asks for one morph that only the second avatar has and one that neither has. The picture
        // is still drawn, so the status is 0.
        const HostRun run =
            runVornhost({"render", test.model, "--sync", "--size", "32x32", "--morph", "up=0.5",
                         "--morph", "Blink=1", "--out", folder / "out.png"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("vornhost: no geometry has the morph target Blink; " +
                                       test.line + "\n"));
        // Both sides are truth values. The bare avatar lacks "up" as well, so a line about it must
        // be there and both are false; the other avatar has it, so no such line may appear and
        // both are true.
        EXPECT_EQ(run.err.find("morph target up;") == std::string::npos,
                  test.line != "the avatar has no morph targets");
    }
}

TEST_F(Messages, AnEffectThatCannotBeReadSaysWhy)
{
    // The header of the real runtime's files, whose body this one does not read.
    constexpr char kForeign[] = "SKFE\x9e\x06\0\0ABCD";
    struct Case {
        std::string effect;
        std::string why;
    };
    // The foreign header has zero bytes inside, so its length is given: sizeof counts the
    // literal's closing zero, and one less leaves the 12 bytes meant for the file. As a plain
    // string it would end after 6.
    const Case kCases[] = {
        {folder / "missing.efk", "there is no such effect file"},
        {write("empty.efk", ""), "the effect file is empty"},
        {write("foreign.efk", std::string_view(kForeign, sizeof kForeign - 1)),
         "the effect could not be loaded: the file is broken, or not an effect of the format that "
         "this particle runtime plays"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.effect);
        const std::string out = folder / "out.png";
        const HostRun run = runVornhost({"render", "--effect", test.effect, "--out", out});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr("vornhost: " + test.effect + ": " + test.why + "\n"));
        // A refused effect must not leave a picture behind, not even one of the figure alone.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A run prints what was asked for and warnings; how the backend started and what it loaded
// only with --verbose, on either driver.
TEST_F(Messages, TheBackendsInformationComesOnlyWithVerbose)
{
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> lines;
    };
    // The first case keeps the environment as it is. Each line listed is a part of the error
    // output that belongs to that driver's start or to loading the effect.
    std::vector<Case> cases = {{{},
                                {"OpenGL Renderer : ", "OpenGL Version : ",
                                 "all required gl functions are found.\n", "LOAD PARTICLE "}}};
#ifndef _WIN32
    // Under Wine the setting does not reach Mesa through a child's environment.
    cases.push_back({{"force_gl_renderer=Intel(R) HD Graphics 4600"},
                     {"VORN Renderer set to OGL33 Compatibility Mode.\n", "LOAD PARTICLE "}});
#endif
    for (const Case& test : cases) {
        SCOPED_TRACE(test.environment.empty() ? "4.4" : "compatibility");
        for (const bool verbose : {false, true}) {
            // No model or effect is named, so the run draws the scene without files, whose effect
            // gives the particle line.
            std::vector<std::string> arguments = {"render", "--size", "32x32", "--out",
                                                  folder / "out.png"};
            if (verbose)
                arguments.push_back("--verbose");
            const HostRun run = runVornhost(arguments, test.environment);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_THAT(run.out, HasSubstr("written: "));
            // Mesa itself says that the renderer's name was set.
            if (!verbose && test.environment.empty()) {
                EXPECT_EQ(run.err, "");
            }
            // Checks both directions at once: the line must be found with --verbose and must be
            // absent without it.
            for (const std::string& line : test.lines)
                EXPECT_EQ(run.err.find(line) != std::string::npos, verbose) << line;
        }
    }
}

} // namespace
} // namespace vornTest
