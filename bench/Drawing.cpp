// Frames of the moving objects, drawn by the backend and by the plain loop. Every frame gives every
// object a new transform, builds its commands and ends when OpenGL has finished it; on the render
// thread the pipeline stays full, and only the last frame of a run is waited for.
#include "Drawing.h"
#include "Objects.h"
#include "PlainLoop.h"

#include "support/TestShaders.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/ErrorState.h>
#include <vornCore/GameView.h>
#include <vornCore/Geometry.h>
#include <vornCore/GfxDriver.h>
#include <vornCore/GfxObject.h>
#include <vornCore/Memory.h>
#include <vornCore/Performance.h>
#include <vornCore/Platform.h>
#include <vornCore/Plugin.h>
#include <vornCore/Thread.h>
#include <vornCore/VertexDescriptor.h>

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vornBench {
namespace {

using namespace vornGfx;

// Frames in one timed run, and frames drawn before it whenever the mode or the scene changed.
constexpr int kFrames = 20;
constexpr int kWarmUpFrames = 3;
// The pixels in which the backend's picture may differ from the plain loop's, where rounding puts
// an edge on the other side of a pixel's centre. A list of 100 objects missing shows in about 30.
constexpr int kEdgePixels = 4;

// The pixels, RGBA8, in which two pictures differ.
int countDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return kTargetSize * kTargetSize;
    int differences = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        differences += std::memcmp(&a[i], &b[i], 4) != 0;
    return differences;
}

// The objects of a frame, in lists of equal length; each has its node, its colour and its
// instance, as a host keeps them.
class Scene {
public:
    Scene(const Geometry& geometry, Material& material, int count, int lists)
        : m_count(count), m_lists(size_t(lists)),
          m_polygonState(PolygonState{.cullMode = CullMode::None}.getHandle()),
          m_depthStencil(StateInfo{.depthTest = false, .depthWrite = false}.getHandle())
    {
        for (int i = 0; i < count; ++i) {
            MaterialInstance& values = m_values.emplace_back(&material);
            const Color color = colorOf(i);
            std::memcpy(values.getUserValues().data(), &color, sizeof color);
            GeometryInstance& instance =
                m_instances.emplace_back(&geometry, values, &m_nodes.emplace_back());
            m_lists[size_t(i) * m_lists.size() / size_t(count)].push_back(&instance);
        }
    }

    // The host's work for a frame: every object moves, and the commands are made anew.
    void build(GameViewDrawCommandBuffer& commands, Material& material, Framebuffer& target,
               int frame)
    {
        for (int i = 0; i < m_count; ++i)
            m_nodes[size_t(i)].localMatrix = motion(i, m_count, frame);

        commands.clear();
        ClearValues clear;
        clear.colors[0] = kBackground;
        commands.add<SetFramebufferClearCommand>(
            {&target, {0, 0, kTargetSize, kTargetSize}, clear});
        commands.add<ViewBlockCommand>({ViewBlock{}});
        for (const std::vector<GeometryInstance*>& instances : m_lists) {
            GeometryListCommand::Payload list;
            list.material = &material;
            list.instances = instances;
            list.polygonState = m_polygonState;
            list.depthStencil = m_depthStencil;
            commands.add<GeometryListCommand>(std::move(list));
        }
        commands.resetBlockIndices();
    }

private:
    int m_count;
    std::deque<NodeInstance> m_nodes;
    std::deque<MaterialInstance> m_values;
    std::deque<GeometryInstance> m_instances;
    std::vector<std::vector<GeometryInstance*>> m_lists;
    int32_t m_polygonState;
    int32_t m_depthStencil;
};

constexpr char kFlatFragmentStage[] = R"glsl(
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    return UVAL(color);
}
#endif
)glsl";

// The backend, started as a host starts it, in one mode at a time, with the host's workers.
class Backend {
public:
    // Null, with a line on standard error, when there is no usable OpenGL.
    static Backend* get()
    {
        static const bool isCreated = [] {
            instance() = create();
            return true;
        }();
        return isCreated ? instance().get() : nullptr;
    }

    // The number of vornAlloc blocks that the backend's life left behind.
    static size_t stop()
    {
        if (Backend* backend = get())
            backend->end();
        instance().reset();
        return vornBase::getLiveBlockCount() - blocksBefore();
    }

    // Shuts down and starts again when the backend runs in the other mode. The target is made
    // anew at each start, since a framebuffer belongs to the context that first draws with it.
    void start(bool async)
    {
        if (m_isStarted && async == m_isAsync)
            return;
        if (m_isStarted)
            shutdown();
        GameViewStatics::setAsyncRendering(async);
        const vornPlatform::WindowHandle window = m_platform.createAppWindow(
            0, 0, kTargetSize, kTargetSize, nullptr, false, false, false);
        if (async)
            m_platform.attachWindow(window);
        else
            m_platform.makeCurrent(window);
        m_driver.startup();
        m_isStarted = true;
        m_isAsync = async;

        m_color = m_driver.createTexture({.width = kTargetSize, .height = kTargetSize});
        m_target = m_driver.createFramebuffer("bench");
        const AttachmentDesc attachments[] = {{0, m_color.get()}};
        m_target->setAttachments(attachments);
        GameViewStatics::getInstance()->resources.screenshotFramebuffer = m_target;
    }

    Scene& scene(int count, int lists)
    {
        std::unique_ptr<Scene>& scene = m_scenes[{count, lists}];
        if (!scene)
            scene = std::make_unique<Scene>(m_geometry, *m_material, count, lists);
        return *scene;
    }

    // Hands one frame over. Synchronous frames are finished before it returns; on the render
    // thread the frame runs while the next is built.
    void draw(Scene& scene, int frame, bool keepPicture = false)
    {
        {
            const vornBase::PerformanceAutoPeriod period("the host's frame", 0);
            scene.build(m_commands, *m_material, *m_target, frame);
        }
        if (keepPicture)
            m_view->requestScreenshot("bench", [this](int32_t width, int32_t height,
                                                      vornBase::Block pixels, const std::string&) {
                const auto* begin = reinterpret_cast<const uint8_t*>(pixels.get());
                m_picture.assign(begin, begin + size_t(width) * size_t(height) * 4);
            });
        m_view->submitFrame(m_commands);
        if (!m_isAsync)
            glFinish();
    }

    // Waits for the frames handed over to have run: the next hand-over waits for the last one,
    // and for its picture.
    void finish()
    {
        if (m_isAsync)
            m_view->submitFrame({});
    }

    // The picture of the last frame drawn with keepPicture.
    std::vector<uint8_t> takePicture() { return std::exchange(m_picture, {}); }

    // Started in the mode of the frames before, or at once when there were none.
    void ensureStarted()
    {
        if (!m_isStarted)
            start(false);
    }

    PlainLoop& plainLoop() { return *m_plainLoop; }
    IdealLoop& idealLoop() { return *m_idealLoop; }
    const char* renderer() { return m_platform.getRendererString(); }

private:
    static std::unique_ptr<Backend>& instance()
    {
        static std::unique_ptr<Backend> backend;
        return backend;
    }

    static size_t& blocksBefore()
    {
        static size_t count;
        return count;
    }

    static std::unique_ptr<Backend> create()
    {
        blocksBefore() = vornBase::getLiveBlockCount();
        if (!vornPlugin::PluginMgr::loadLibrary("vornGL", "vornPlatformInitialize")) {
            std::fprintf(stderr, "vornBench: cannot load vornGL\n");
            return nullptr;
        }
        vornPlatform::Platform* platform = vornPlatform::Platform::getInstance();
        GfxDriver* driver = GfxDriver::getInstance();
        const char* problem =
            !platform || !driver || !platform->getRendererString() ? "there is no usable OpenGL"
            : driver->getUniformStorageType() != UniformStorageType::StorageBuffer
                ? "the figures are those of the OpenGL 4.4 driver, which this renderer does not get"
                : nullptr;
        if (problem) {
            std::fprintf(stderr, "vornBench: %s\n", problem);
            delete driver;
            delete platform;
            return nullptr;
        }
        auto backend = std::unique_ptr<Backend>(new Backend);
        if (!backend->m_program || !backend->m_plainLoop->isComplete() ||
            !backend->m_idealLoop->isComplete()) {
            std::fprintf(stderr, "vornBench: the programs do not build\n");
            backend->end();
            return nullptr;
        }
        return backend;
    }

    Backend()
        : m_platform(*vornPlatform::Platform::getInstance()), m_driver(*GfxDriver::getInstance())
    {
        // Half the cores write the driver's blocks; the others are left to the main and render
        // threads and to the rasteriser's own threads.
        vornBase::WorkerThread::initialize(
            int(std::max(1u, std::thread::hardware_concurrency() / 2)));
        m_driver.initialize();
        m_plainLoop.emplace();
        m_idealLoop.emplace();

        ShaderDesc desc;
        desc.fileName = "flat.shader";
        desc.text = std::string(vornTest::kPositionVertexStage) + kFlatFragmentStage;
        desc.info.uniforms = {{UniformType::Color4, "color"}};
        m_shader = Shader::create(std::move(desc));
        m_material.emplace(*m_shader);
        m_program = m_driver.createShaderProgram(*m_shader);
        if (m_program && !m_program->setup(0, ShaderPass::Main, {}))
            m_program = nullptr;
        if (m_program)
            m_material->setShaderProgram(ShaderPass::Main, 0, m_program.get());

        constexpr tagVertexAttributeAndFormat kLayout[] = {
            {VERTEXATTRIBTYPE::Position, FORMATTYPE::Float3}};
        m_geometry.vertexData.descriptorId = VertexDescriptor::create(kLayout, std::size(kLayout));
        m_geometry.vertexData.vertices.buffer = m_driver.createBuffer();
        m_geometry.vertexData.vertices.buffer->create(BufferType::Vertex, sizeof kTriangle,
                                                      BufferUsage::Static);
        m_geometry.vertexData.vertices.buffer->update(kTriangle, 0, sizeof kTriangle);
        m_geometry.elementCount = 3;
    }

    void shutdown()
    {
        m_target = nullptr;
        m_color = nullptr;
        m_driver.shutdown();
        GameViewStatics::getInstance()->resources = {};
        GameViewStatics::setAsyncRendering(false);
        m_isStarted = false;
    }

    // In the engine's order of shut-down.
    void end()
    {
        if (m_isStarted)
            shutdown();
        m_view.reset();
        m_scenes.clear();
        m_commands.clear();
        m_geometry.vertexData.vertices.buffer = nullptr;
        m_material.reset();
        m_program = nullptr;
        m_shader = nullptr;
        GfxObject::sync();
        m_driver.finalize();
        // What the driver released in its finalize() dies at the next synchronisation.
        GfxObject::sync();
        vornBase::WorkerThread::finalize();
        delete &m_driver;
        delete &m_platform;
    }

    vornPlatform::Platform& m_platform;
    GfxDriver& m_driver;
    std::optional<PlainLoop> m_plainLoop;
    std::optional<IdealLoop> m_idealLoop;
    bool m_isStarted = false;
    bool m_isAsync = false;
    // It outlives the render thread's last frame.
    std::optional<GameView> m_view{std::in_place, float(kTargetSize), float(kTargetSize)};
    Ref<Shader> m_shader;
    std::optional<Material> m_material;
    Ref<ShaderProgram> m_program;
    Geometry m_geometry;
    Ref<Texture> m_color;
    Ref<Framebuffer> m_target;
    std::map<std::pair<int, int>, std::unique_ptr<Scene>> m_scenes;
    GameViewDrawCommandBuffer m_commands;
    std::vector<uint8_t> m_picture;
};

using Clock = std::chrono::steady_clock;

// With VORN_BENCH_PERIODS set, where each thread's share of a timed frame goes: the backend's timed
// periods, summed by name and thread, per frame, printed after each drawing benchmark.
class Periods {
public:
    static Periods& get()
    {
        static Periods periods;
        return periods;
    }

    void begin()
    {
        if (!std::getenv("VORN_BENCH_PERIODS"))
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_sums.clear();
        }
        // Not under the lock: the meter calls the sink under a lock of its own.
        vornBase::PerformanceMeter::setCpuPeriodSink(
            [this](const char* name, int, double seconds) { add(name, seconds); });
    }

    void end(int count, int lists, bool async, int frames)
    {
        if (!std::getenv("VORN_BENCH_PERIODS"))
            return;
        vornBase::PerformanceMeter::setCpuPeriodSink({});
        std::map<std::pair<std::string, std::string>, double> byThread;
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& [key, seconds] : m_sums) {
                std::string who = key.first == m_mainThread
                                      ? "main"
                                      : vornBase::PerformanceMeter::getThreadName(key.first);
                byThread[{who.empty() ? "workers" : who, key.second}] += seconds;
            }
        }
        std::printf("periods of %d objects in %d lists %s, ms per frame:\n", count, lists,
                    async ? "on the render thread" : "drawn at once");
        for (const auto& [key, seconds] : byThread)
            std::printf("  %-8s %-32s %8.3f\n", key.first.c_str(), key.second.c_str(),
                        seconds * 1000 / frames);
    }

private:
    // Called under the meter's lock, which its name lookup would take again: the names are looked
    // up at the end.
    void add(const char* name, double seconds)
    {
        const vornBase::ThreadId thread = vornBase::Thread::getCurrentThreadId();
        const std::lock_guard lock(m_mutex);
        if (vornBase::Thread::isMainThread())
            m_mainThread = thread;
        m_sums[{thread, name}] += seconds;
    }

    std::mutex m_mutex;
    vornBase::ThreadId m_mainThread = 0;
    std::map<std::pair<vornBase::ThreadId, std::string>, double> m_sums;
};

// Whether the picture is the one that the plain loop draws for the same frame, but for a few pixels
// on the triangles' edges: both draw in the same order, so that no list or object can be missing.
bool showsTheObjects(const std::vector<uint8_t>& picture, int count, int frame)
{
    PlainLoop& loop = Backend::get()->plainLoop();
    loop.draw(count, frame);
    const std::vector<uint8_t> expected = loop.read();
    loop.unbind();
    return countDifferences(picture, expected) <= kEdgePixels;
}

void plainFrames(benchmark::State& state, int count)
{
    PlainLoop& loop = Backend::get()->plainLoop();
    int frame = 0;
    for (int i = 0; i < kWarmUpFrames; ++i)
        loop.draw(count, frame++);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFrames; ++i)
            loop.draw(count, frame++);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                               kFrames);
    }
    loop.unbind();
    if (const GLenum error = glGetError())
        state.SkipWithError(("OpenGL error " + std::to_string(error)).c_str());
}

// The ideal loop's last picture is checked against the backend's picture of the same frame.
void idealFrames(benchmark::State& state, int count, int lists)
{
    Backend& backend = *Backend::get();
    IdealLoop& loop = backend.idealLoop();
    int frame = 0;
    for (int i = 0; i < kWarmUpFrames; ++i)
        loop.draw(count, lists, frame++);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFrames; ++i)
            loop.draw(count, lists, frame++);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                               kFrames);
    }
    const std::vector<uint8_t> picture = loop.read();
    loop.unbind();
    if (const GLenum error = glGetError())
        return state.SkipWithError(("OpenGL error " + std::to_string(error)).c_str());

    backend.ensureStarted();
    backend.draw(backend.scene(count, lists), frame - 1, true);
    backend.finish();
    if (countDifferences(backend.takePicture(), picture) > kEdgePixels)
        state.SkipWithError("the ideal loop's picture is not the backend's");
}

void backendFrames(benchmark::State& state, int count, int lists, bool async)
{
    Backend& backend = *Backend::get();
    backend.start(async);
    Scene& scene = backend.scene(count, lists);
    int frame = 0;
    for (int i = 0; i < kWarmUpFrames; ++i)
        backend.draw(scene, frame++);
    backend.finish();
    Periods::get().begin();
    int timedFrames = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFrames; ++i)
            backend.draw(scene, frame++, i == kFrames - 1);
        backend.finish();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                               kFrames);
        timedFrames += kFrames;
    }
    Periods::get().end(count, lists, async, timedFrames);
    const std::vector<GfxError> errors = takeGfxErrorState().errors;
    if (!errors.empty())
        state.SkipWithError(("the backend reported \"" + errors[0].message + "\"").c_str());
    else if (!showsTheObjects(backend.takePicture(), count, frame - 1))
        state.SkipWithError("the backend's picture does not show the objects");
}

enum class Drawer { PlainLoop, IdealLoop, RenderThread, AtOnce };

struct DrawingBenchmark {
    const char* name;
    Drawer drawer;
    int count;
    int lists; // Unused by the plain loop.
};

constexpr DrawingBenchmark kDrawingBenchmarks[] = {
    {"draw/plain", Drawer::PlainLoop, 10'000, 0},
    {"draw/ideal", Drawer::IdealLoop, 10'000, 100},
    {"draw/instanced", Drawer::RenderThread, 10'000, 100},
    {"draw/instanced/sync", Drawer::AtOnce, 10'000, 100},
    {"draw/distinct", Drawer::RenderThread, 10'000, 10'000},
    {"draw/distinct/sync", Drawer::AtOnce, 10'000, 10'000},
    {"draw/instanced/100000", Drawer::RenderThread, 100'000, 1'000},
};

benchmark::internal::Benchmark* registerDrawing(const DrawingBenchmark& bench)
{
    switch (bench.drawer) {
    case Drawer::PlainLoop:
        return benchmark::RegisterBenchmark(bench.name, plainFrames, bench.count);
    case Drawer::IdealLoop:
        return benchmark::RegisterBenchmark(bench.name, idealFrames, bench.count, bench.lists);
    case Drawer::RenderThread:
    case Drawer::AtOnce:
        break;
    }
    return benchmark::RegisterBenchmark(bench.name, backendFrames, bench.count, bench.lists,
                                        bench.drawer == Drawer::RenderThread);
}

} // namespace

bool registerDrawingBenchmarks()
{
    if (!Backend::get())
        return false;
    for (const DrawingBenchmark& bench : kDrawingBenchmarks)
        registerDrawing(bench)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}

std::string drawingRenderer()
{
    Backend* backend = Backend::get();
    return backend ? backend->renderer() : "";
}

size_t stopDrawing()
{
    return Backend::stop();
}

} // namespace vornBench
