// vornhost: a small host of the two plug-ins, as the engine uses them. It loads both libraries by
// name from its own folder and reaches them only through the engine's interfaces.

#include "Commands.h"
#include "HostLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace vornhost;

constexpr char kUsage[] = R"(usage:
  vornhost render [MODEL.vrm] [--out FILE.png] [--size WxH] [--frames N] [--sync]
                  [--morph NAME=WEIGHT]... [--effect FILE.efk] [--verbose]
  vornhost inspect MODEL.vrm [--no-images] [--verbose]
  vornhost write-scene FOLDER
  vornhost --help

render       draws the avatar with an effect through the OpenGL backend and saves the last
             frame; without a model it draws a figure and an effect of its own
inspect      prints what the avatar loader reads from the file as one JSON object
write-scene  writes that figure and effect into FOLDER, as figure.vrm and sparks.efk

--size WxH   width and height from 1 to 8192 (512x512)
--frames N   from 1 to 100,000 (30)
--verbose    also the backend's lines on how it started and what it loaded
)";

// The usage text and the messages in runRender() spell these limits out as well, so a change here
// must be made there too.
constexpr int kMaxSide = 8192;
constexpr int kMaxFrames = 100000;

// Returns the exit code, so that a caller can report and leave in one statement.
int badUsage(const char* problem, std::string_view detail = "")
{
    // A string_view need not end in a null character, which %s requires, hence the copy.
    const std::string line(detail);
    std::fprintf(stderr, "vornhost: %s%s\n%s", problem, line.c_str(), kUsage);
    return kBadUsage;
}

template <class Number>
bool parse(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars() stops at the first character that does not fit, so the end must be compared
    // too: "12a" reads 12 but is refused. Empty text, a leading space or plus sign, and a number
    // too big for the type fail as well.
    return error == std::errc() && end == text.data() + text.size();
}

bool parseSize(std::string_view text, int& width, int& height)
{
    // The split is at the first x: "640x480" gives 640 and 480, while "640x480x2" leaves "480x2"
    // for the height, which parse() refuses. The range tests come last because they need both
    // numbers; a failure can leave width already changed.
    const size_t x = text.find('x');
    return x != std::string_view::npos && parse(text.substr(0, x), width) &&
           parse(text.substr(x + 1), height) && width > 0 && height > 0 && width <= kMaxSide &&
           height <= kMaxSide;
}

// NAME=WEIGHT, with a weight that is a finite number; the reason when it is not.
std::string parseMorph(std::string_view text, std::pair<std::string, float>& morph)
{
    // The last equals sign splits, so a name may contain others: "a=b=0.5" sets the morph "a=b" to
    // 0.5. A sign in first place would leave the name empty and is refused.
    const size_t equals = text.rfind('=');
    if (equals == std::string_view::npos || equals == 0)
        return "the morph is not NAME=WEIGHT: ";
    morph.first = text.substr(0, equals);
    const std::string_view weight = text.substr(equals + 1);
    const auto [end, error] =
        std::from_chars(weight.data(), weight.data() + weight.size(), morph.second);
    // This error must be tested before the general one below, which would also match it and give
    // the less exact reason.
    if (error == std::errc::result_out_of_range)
        return "the morph weight is too large for a float: ";
    if (error != std::errc() || end != weight.data() + weight.size())
        return "the morph weight is not a number: ";
    // from_chars() reads "inf" and "nan" as numbers, so they get past both tests above.
    if (!std::isfinite(morph.second))
        return "the morph weight is not a finite number: ";
    // An empty reason means success, and only then is the morph complete.
    return {};
}

int runRender(int count, char** arguments)
{
    RenderOptions options;
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        const bool hasValue = i + 1 < count;
        if (argument == "--sync") {
            options.sync = true;
        } else if (argument == "--verbose") {
            // main() has already looked for this flag before starting the log; here it only must
            // not count as an unexpected argument.
            continue;
        } else if (argument == "--out" || argument == "--size" || argument == "--frames" ||
                   argument == "--morph" || argument == "--effect") {
            if (!hasValue)
                return badUsage("a value is missing after ", argument);
            // Taking the value advances the loop, so it is not read again as an argument. It is
            // used as it stands, even when it begins with two dashes.
            const std::string_view value = arguments[++i];
            if (argument == "--out") {
                options.out = value;
            } else if (argument == "--effect") {
                options.effect = value;
            } else if (argument == "--size") {
                if (!parseSize(value, options.width, options.height))
                    return badUsage("the size is not WxH, with a width and a height from 1 to "
                                    "8192: ",
                                    value);
            } else if (argument == "--frames") {
                if (!parse(value, options.frames) || options.frames < 1 ||
                    options.frames > kMaxFrames)
                    return badUsage("the frame count is not a whole number from 1 to 100,000: ",
                                    value);
            } else {
                // Only --morph is left of the five names tested above; a new option with a value
                // needs its own branch before this one. Morphs add up in the order given, while a
                // repeated option of the other kinds replaces the earlier value.
                std::pair<std::string, float> morph;
                if (const std::string problem = parseMorph(value, morph); !problem.empty())
                    return badUsage(problem.c_str(), value);
                options.morphs.push_back(std::move(morph));
            }
        } else if (argument.starts_with("--") || !options.model.empty()) {
            // Catches unknown options and a second model alike. A single dash is not checked, so
            // "-x" counts as a model path.
            return badUsage("unexpected argument: ", argument);
        } else {
            options.model = argument;
        }
    }
    // Model and effect may still be empty here; render() then generates its own files for them.
    return render(options);
}

int runInspect(int count, char** arguments)
{
    std::string model;
    bool withImages = true;
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--no-images")
            withImages = false;
        else if (argument == "--verbose")
            continue;
        else if (argument.starts_with("--") || !model.empty())
            return badUsage("unexpected argument: ", argument);
        else
            model = argument;
    }
    // Unlike render, this command has no generated figure to fall back on.
    if (model.empty())
        return badUsage("inspect needs a model");
    return inspect(model, withImages);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return badUsage("no command");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kSucceeded;
    }
    // All arguments are scanned before any command runs, for two reasons: --help wins even beside
    // arguments that the command would refuse, and the log must know about --verbose before it
    // starts.
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return kSucceeded;
        }
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
    }
    startLog(verbose);
    if (command == "render")
        return runRender(argc - 2, argv + 2);
    if (command == "inspect")
        return runInspect(argc - 2, argv + 2);
    // The exact count means that even --verbose is refused here, and the dash test keeps a
    // mistyped option from becoming a folder.
    if (command == "write-scene")
        return argc == 3 && !std::string_view(argv[2]).starts_with("--")
                   ? writeScene(argv[2])
                   : badUsage("write-scene needs a folder, and nothing else");
    return badUsage("no command ", command);
}
