// Measures the drawing beside a plain loop of OpenGL calls and the import beside Debian's tinygltf,
// in one run with the pairs interleaved, and prints one line for each figure at the end: NAME
// RATIO, then the target and what the ratio compares.
#include "Drawing.h"
#include "HeapCounter.h"

#include "support/GlbBuilder.h"
#include "support/MemoryFS.h"

#include <vornCore/Log.h>
#include <vornCore/Model.h>
#include <vornCore/Plugin.h>

#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using vornTest::Bytes;

// One avatar to load. The path is the key the file has in avatarFs(), "avatars/" and a file name,
// and need not exist on disk.
struct AvatarFile {
    std::string path;
    Bytes bytes;
};

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A skinless avatar of 200,000 triangles in 20 meshes, for a machine without the folder.
Bytes largeAvatar()
{
    // One grid of 101 x 101 points is shared by the 20 meshes. Its 100 x 100 squares of two
    // triangles give 20,000 a mesh, and the highest index, 100 * 101 + 100 = 10,200, fits 16 bits.
    vornTest::GlbBuilder file = vornTest::GlbBuilder::vrm1();
    constexpr int kSide = 100;
    std::vector<float> positions;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            positions.insert(positions.end(), {float(x), float(y), 0});
    std::vector<uint16_t> indices;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const auto at = [](int x, int y) { return uint16_t(y * (kSide + 1) + x); };
            indices.insert(indices.end(), {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y),
                                           at(x + 1, y + 1), at(x, y + 1)});
        }
    for (int mesh = 0; mesh < 20; ++mesh) {
        file.addMesh(positions, indices);
        file.add("nodes", R"({"mesh":)" + std::to_string(mesh) + "}");
    }
    return file.build();
}

std::vector<AvatarFile> avatarFiles()
{
    std::vector<AvatarFile> files;
    // Without the variable, or when its folder holds no .vrm file, the list is filled with the
    // generated avatar, so it has at least one entry. memoryRatio() relies on that when it
    // dereferences the largest.
    if (const char* folder = std::getenv("VORN_AVATARS")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".vrm")
                files.push_back(
                    {"avatars/" + entry.path().filename().string(), readFile(entry.path())});
        // A directory is listed in no set order; sorting by path makes every run load the files in
        // the same order.
        std::ranges::sort(files, {}, &AvatarFile::path);
    }
    if (files.empty())
        files.push_back({"avatars/large.vrm", largeAvatar()});
    return files;
}

const std::vector<AvatarFile>& avatars()
{
    // Built on the first call and kept until exit, so the references handed out stay valid and
    // both importers get the same bytes.
    static const std::vector<AvatarFile> files = avatarFiles();
    return files;
}

// The files in memory, as tinygltf reads them.
vornTest::MemoryFS& avatarFs()
{
    static vornTest::MemoryFS fs = [] {
        vornTest::MemoryFS files;
        for (const AvatarFile& file : avatars())
            files.add(file.path, file.bytes);
        return files;
    }();
    return fs;
}

bool loadThroughPlugin(const AvatarFile& file)
{
    // The description dies on return, here as in loadThroughTinygltf, so both timings include
    // freeing the result.
    vornGfx::ModelDescription model;
    return vornPlugin::ModelLoaderDesc::load(&model, &avatarFs(), file.path.c_str());
}

// Keeps an image's bytes as the file has them.
bool keepImageBytes(tinygltf::Image* image, int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*)
{
    // The bytes are copied without decoding. tinygltf takes false from this callback for a failed
    // image, so it returns true.
    image->image.assign(bytes, bytes + size);
    return true;
}

bool loadThroughTinygltf(const AvatarFile& file)
{
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepImageBytes, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    return loader.LoadBinaryFromMemory(&model, &error, &warning, file.bytes.data(),
                                       unsigned(file.bytes.size()));
}

template <bool (*load)(const AvatarFile&)>
void importAll(benchmark::State& state)
{
    // One iteration loads all the files, so the time reported is their sum. The loader is a
    // template argument, which gives each importer a plain function that can be registered.
    for (auto _ : state)
        for (const AvatarFile& file : avatars())
            if (!load(file))
                state.SkipWithError(("cannot load " + file.path).c_str());
}

// Peak heap above what was held before, during the load of the largest file, over what the file
// and the finished description hold.
double memoryRatio()
{
    // This refers into the static list, so it stays valid for the whole function.
    const AvatarFile& file = *std::ranges::max_element(
        avatars(), {}, [](const AvatarFile& f) { return f.bytes.size(); });
    // The first call copies every file into the file system. It comes before startHeapCount, as
    // does the description object itself, so that neither falls within the counted span.
    vornTest::MemoryFS& fs = avatarFs();
    auto model = std::make_unique<vornGfx::ModelDescription>();
    vornBench::startHeapCount();
    const bool loaded = vornPlugin::ModelLoaderDesc::load(model.get(), &fs, file.path.c_str());
    // Both figures are read while the description is alive and before the count stops. With a file
    // of 10 MB, a description of 30 MB and a peak of 36 MB, the result is 36 / (10 + 30) = 0.9.
    const ptrdiff_t peak = vornBench::heapPeak();
    const ptrdiff_t description = vornBench::heapGrowth();
    vornBench::stopHeapCount();
    if (!loaded)
        return 0;
    return double(peak) / (double(file.bytes.size()) + double(description));
}

// Keeps each benchmark's repetitions and medians, by name, and shows only the aggregates.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            // The function name comes without the suffixes that the library adds for repetitions,
            // so repetitions and their median share one key, the one that kTimedFigures looks up.
            const std::string& name = run.run_name.function_name;
            // A failed run has no aggregates: it is shown itself, with its error.
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) {
                shown.push_back(run);
                // The other aggregates, such as the mean and the deviation, are shown but not
                // kept.
                if (run.aggregate_name == "median")
                    medians[name] = run.GetAdjustedRealTime();
            } else {
                // Time per iteration in the unit the benchmark was registered with. The figures
                // are printed as milliseconds, so a benchmark named in kTimedFigures must use that
                // unit.
                repetitions[name].push_back(run.GetAdjustedRealTime());
            }
            // Once set it stays set, and main turns it into the exit status.
            hasFailed = hasFailed || run.error_occurred;
        }
        ConsoleReporter::ReportRuns(shown);
    }

    std::map<std::string, double> medians;
    // In the order of the repetitions, which interleave the benchmarks: repetition i of one ran
    // in the same round as repetition i of the others.
    std::map<std::string, std::vector<double>> repetitions;
    bool hasFailed = false;
};

// The ratio of two medians, the numerator's multiplied by `scale`.
struct Figure {
    const char* name;
    const char* numerator;
    const char* denominator;
    // Evens out different amounts of work: a frame of ten times the objects taking 50 ms counts as
    // 5 ms under a scale of 0.1, and over a median of 4 ms gives 1.25.
    double scale;
    // An upper limit that is only printed; missing it does not change the exit status.
    double target;
    const char* meaning;
};

// The benchmark names must match the registered ones exactly. A name that was not run, for
// instance because a filter left it out, gives medians of 0 and a printed ratio of 0.
constexpr Figure kTimedFigures[] = {
    {"instanced", "draw/instanced", "draw/plain", 1, 0.75,
     "frame of 10,000 moving objects in 100 lists on the render thread / the plain loop"},
    {"ideal", "draw/instanced", "draw/ideal", 1, 1.2,
     "the instanced frame on the render thread / the ideal loop"},
    {"ideal_sync", "draw/instanced/sync", "draw/ideal", 1, 1.5,
     "the instanced frame drawn at once / the ideal loop"},
    {"distinct", "draw/distinct", "draw/plain", 1, 2.5,
     "frame of 10,000 lists of one object on the render thread / the plain loop"},
    {"overlap", "draw/distinct", "draw/distinct/sync", 1, 0.7,
     "the distinct frame on the render thread / at once; at most 0.90 under load"},
    {"growth", "draw/instanced/100000", "draw/instanced", 0.1, 1.1,
     "time per object at 100,000 objects in lists of 100 / at 10,000"},
    {"import", "import/plugin", "import/tinygltf", 1, 0.4,
     "summed loadModel time / tinygltf on the same files, images kept undecoded"},
};

// Takes a copy, because nth_element reorders the values and the callers' order pairs the
// repetitions. Of 15 values it picks the eighth smallest; of an even number, the upper of the
// middle two.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::ranges::nth_element(values, middle);
    return *middle;
}

// How far the values stray from their median, as a share of it: half the distance between the
// lowest and the highest.
double spread(const std::vector<double>& values)
{
    // For 9, 10 and 12 the median is 10 and the result (12 - 9) / 2 / 10 = 0.15, printed as 15%. A
    // median of zero returns early, before the division.
    const double middle = median(values);
    if (values.empty() || middle <= 0)
        return 0;
    const auto [lowest, highest] = std::ranges::minmax(values);
    return (highest - lowest) / 2 / middle;
}

std::string loadAverage()
{
    double loads[3] = {};
    // getloadavg returns how many averages it could supply, or -1, so anything but 3 leaves some
    // of them unset.
    if (getloadavg(loads, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

void printFigure(const Figure& figure, const RepetitionReporter& reporter)
{
    // Serves both maps: a missing name yields an empty value, 0 for a median and no entries for
    // repetitions, and nothing is inserted.
    const auto find = [&](const auto& map, const char* name) {
        const auto found = map.find(name);
        return found == map.end() ? typename std::decay_t<decltype(map)>::mapped_type{}
                                  : found->second;
    };
    const double unscaled = find(reporter.medians, figure.numerator);
    const double numerator = unscaled * figure.scale;
    const double denominator = find(reporter.medians, figure.denominator);
    const std::vector<double> above = find(reporter.repetitions, figure.numerator);
    const std::vector<double> below = find(reporter.repetitions, figure.denominator);
    std::vector<double> ratios;
    // Pairs the times by round, so that a slow spell of the machine weighs on both sides of a
    // ratio. Rounds that only one side has are left out.
    for (size_t i = 0; i < std::min(above.size(), below.size()); ++i)
        if (below[i] > 0)
            ratios.push_back(above[i] * figure.scale / below[i]);
    // The minimum of an empty range is undefined, hence the zeros when no pair was found.
    const auto [lowest, highest] =
        ratios.empty() ? std::pair{0.0, 0.0}
                       : std::pair{std::ranges::min(ratios), std::ranges::max(ratios)};
    std::printf("%s %.3f (target at most %.2f: %s; repetitions %.3f to %.3f; medians %.4g ms "
                "+-%.0f%% / %.4g ms +-%.0f%%)\n",
                figure.name, denominator > 0 ? numerator / denominator : 0, figure.target,
                figure.meaning, lowest, highest, unscaled, 100 * spread(above), denominator,
                100 * spread(below));
}

} // namespace

int main(int argc, char** argv)
{
    // A sink that drops every line keeps log output from mixing with the figures.
    vornBase::setLogSink([](vornBase::LogChannel, std::string_view) {});
    // Comes before any avatar is loaded, since the import is measured through the loader that the
    // library brings.
    if (!vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin")) {
        std::fprintf(stderr, "vornBench: cannot load AvatarImport\n");
        return 1;
    }
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    // The defaults go after the program name and ahead of the user's arguments. The library lets
    // the last of two equal flags win, so a count given on the command line replaces 15. The
    // vector points into both strings, which must outlive Initialize.
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    if (!vornBench::registerDrawingBenchmarks())
        return 1;
    benchmark::RegisterBenchmark("import/plugin", importAll<loadThroughPlugin>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/tinygltf", importAll<loadThroughTinygltf>)
        ->Unit(benchmark::kMillisecond);
    const std::string loadBefore = loadAverage();
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string loadAfter = loadAverage();
    // Asked for before stopDrawing, and held in a string of its own for the report below.
    const std::string renderer = vornBench::drawingRenderer();
    if (const size_t blocks = vornBench::stopDrawing()) {
        std::fprintf(stderr, "vornBench: the backend left %zu blocks behind\n", blocks);
        return 1;
    }

    std::printf("drawn on %s; %zu avatar files; load average (1, 5, 15 minutes) %s before the "
                "run, %s after it\n",
                renderer.c_str(), avatars().size(), loadBefore.c_str(), loadAfter.c_str());
    std::printf("each figure: the ratio of the medians; the lowest and highest ratio of the "
                "repetitions run side by side; each median with half its range around it\n");
    for (const Figure& figure : kTimedFigures)
        printFigure(figure, reporter);
    // Measured after the timed runs, so counting the heap cannot slow them.
    std::printf("memory %.3f (target at most 1.00: peak heap of the largest load / (file size + "
                "the finished description's heap); one load, which does not vary)\n",
                memoryRatio());
    return reporter.hasFailed ? 1 : 0;
}
