/*
 * Draws small meshes from a command buffer down to pixels and checks the colours at chosen places.
 * A test builds a geometry, puts instances of it into the fixture's containers, makes a frame from
 * them, renders it and samples the picture. makeBusyFrame sets up a larger scene once and returns
 * a new command buffer for it on each call, which lets tests compare whole pictures for equality.
 * The expected places and colours are worked out by hand from the transforms, weights and light
 * distances.
 */
#include "GeometryFixture.h"

#include "resources/DriverBuffers.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>

namespace vornTest {
namespace {

using vornMath::Matrix34;

template <class M>
class GeometryDrawTest : public GeometryTest<typename M::Driver, M::kAsync> {
protected:
    using Driver = typename M::Driver;
    // Decides three things below: one draw per instance instead of one per list, a uniform instead
    // of a storage buffer for the vertex hint, and a morphed mesh that stays at rest.
    static constexpr bool kIsCompatibility = std::is_same_v<Driver, GfxDriver_OGL33>;

    // A material instance of its own for each instance, with the user colour given.
    MaterialInstance& addMaterialInstance(Material& material, const Color& color)
    {
        MaterialInstance& instance = materialInstances.emplace_back(&material);
        // Fills the start of the user values, so the material's shader has to declare a colour
        // there.
        std::memcpy(instance.getUserValues().data(), &color, sizeof color);
        return instance;
    }

    // The centre of pixel `index` in world coordinates.
    static float centreOf(int index)
    {
        // Centres lie half a pixel in: with a size of 4, index 0 gives 0.5 / 4 * 2 - 1 = -0.75 and
        // index 3 gives 0.75.
        return (float(index) + 0.5f) / float(GeometryDrawTest::kSize) * 2 - 1;
    }

    // Lists of rigid and skinned instances, one of them drawn twice, lit by a local light.
    GameViewDrawCommandBuffer makeBusyFrame()
    {
        // Only the first call builds the scene, so that later frames show the same instances.
        if (!material) {
            shader = this->createLitShader();
            material = std::make_unique<Material>(*shader);
            this->addProgram(*material);
            this->addProgram(*material, kVariantSkinning);
            square = this->createGeometry(makeSquares({{0, 0, 0.05f}}));
            bent = this->createGeometry(makeSquares({{0, 0.5f, 0.08f, {1, 0}, {1, 0}}}));
            root.localMatrix = Matrix34::translate({0.6f, 0, 0});
            bone.parent = &root;
            bone.localMatrix = Matrix34::translate({0, 0.25f, 0}) * Matrix34::rotate({0, 0, 1, 1});
            skin.joints = {{&root, Matrix34::identity()},
                           {&bone, Matrix34::translate({0, -0.25f, 0})}};
            light.position = {-0.5f, -0.5f, 0.3f};
            light.range = 0.8f;
            // Eight columns by three rows: instance 20 is in column 4 and row 2, at x = -0.9 + 0.6
            // = -0.3 and y = -0.8 + 0.6 = -0.2, a point that tests below sample.
            for (int i = 0; i < 24; ++i) {
                NodeInstance& node = nodes.emplace_back();
                node.localMatrix = Matrix34::translate(
                    {-0.9f + 0.15f * float(i % 8), -0.8f + 0.3f * float(i / 8), 0});
                // The remainders by 2, 3 and 5 repeat together only after 30, so the 24 instances
                // have 24 different colours.
                MaterialInstance& values = addMaterialInstance(
                    *material, {float(i % 2), float(i % 3) / 2, float(i % 5) / 4});
                rigid.push_back(&instances.emplace_back(square.get(), values, &node));
            }
            // The second list draws through the vertex array of its first instance.
            rigid[9]->useVertexArray = true;
            MaterialInstance& values = addMaterialInstance(*material, {1, 1, 1});
            skinned = {&instances.emplace_back(bent.get(), values, nullptr, &skin)};
        }
        // Takes instances 0 to 9, and the next list 9 to 23, so number 9 is the one drawn twice.
        GameViewDrawCommandBuffer commands = this->makeFrame(
            *material, {rigid.begin(), rigid.begin() + 10}, 0, Color(0.3f), &lights);
        for (auto [instances, flags] : {std::pair{std::vector(rigid.begin() + 9, rigid.end()), 0u},
                                        {skinned, kVariantSkinning}}) {
            GeometryListCommand::Payload list;
            list.material = material.get();
            list.variantFlags = flags;
            // This is the loop's own copy, so moving from it leaves the skinned member filled for
            // the next call.
            list.instances = std::move(instances);
            list.polygonState = PolygonState{.cullMode = CullMode::None}.getHandle();
            commands.add<GeometryListCommand>(std::move(list));
        }
        return commands;
    }

    // The command lists refer to the instances by pointer, so elements must not move as more are
    // added, and must live until the frame is rendered.
    std::deque<MaterialInstance> materialInstances;
    std::deque<NodeInstance> nodes;
    std::deque<GeometryInstance> instances;

    Ref<Shader> shader;
    std::unique_ptr<Material> material;
    std::unique_ptr<Geometry> square, bent;
    NodeInstance root, bone;
    SkinController skin;
    LocalLight light;
    const LightView lights;
    std::vector<GeometryInstance*> rigid, skinned;
};

TYPED_TEST_SUITE(GeometryDrawTest, Modes, ModeNames);

// The colour seen is the user colour times the override colour: (1, 1, 0) times (0, 1, 1) gives
// (0, 1, 0), which neither of them gives alone.
TYPED_TEST(GeometryDrawTest, InstancesOfOneListHaveTheirOwnTransformsColoursAndValues)
{
    const Ref<Shader> shader = this->createLitShader();
    Material material(*shader);
    this->addProgram(material);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.2f}}));

    struct Placed {
        float x, y;
        Color userColor, overrideColor, seen;
    };
    const Placed kPlaces[] = {
        {-0.5f, -0.5f, {1, 0, 0}, {1, 1, 1}, {1, 0, 0}},
        {0.5f, -0.5f, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}},
        {0, 0.5f, {1, 1, 1}, {0, 0, 1}, {0, 0, 1}},
    };
    std::vector<GeometryInstance*> list;
    for (const Placed& place : kPlaces) {
        NodeInstance& node = this->nodes.emplace_back();
        node.localMatrix = Matrix34::translate({place.x, place.y, 0});
        MaterialInstance& values = this->addMaterialInstance(material, place.userColor);
        values.setOverrideColor(place.overrideColor);
        list.push_back(&this->instances.emplace_back(geometry.get(), values, &node));
    }

    const std::vector<Pixel> pixels = this->render(this->makeFrame(material, list));
    this->keep(pixels);

    for (const Placed& place : kPlaces)
        EXPECT_THAT(this->at(pixels, place.x, place.y), isNear(place.seen))
            << "at " << place.x << ", " << place.y;
    // The squares lie around y = -0.5 and y = 0.5, so the origin is covered only if a transform
    // was not applied.
    EXPECT_THAT(this->at(pixels, 0, 0), isNear({0, 0, 0})) << "the geometry at rest";
    EXPECT_THAT(this->at(pixels, 0.5f, 0.5f), isNear({0, 0, 0}));
    EXPECT_EQ(this->drawCount, this->kIsCompatibility ? 3u : 1u);
}

// The second joint sits 0.25 above the first and turns a quarter to the left.
TYPED_TEST(GeometryDrawTest, TwoBoneBendLandsWhereTheArithmeticSays)
{
    const Ref<Shader> shader = this->createLitShader();
    Material material(*shader);
    this->addProgram(material, kVariantSkinning);
    // The squares follow the second joint alone, both joints by half, and the first joint alone.
    // Blending by half shrinks the middle one to about 0.7 of its size, but its centre stays
    // covered.
    const auto geometry = this->createGeometry(makeSquares({
        {0, 0.5f, 0.08f, {1, 0}, {1, 0}},
        {0.5f, 0.5f, 0.08f, {0, 1}, {0.5f, 0.5f}},
        {0.5f, -0.5f, 0.08f, {0, 0}, {1, 0}},
    }));

    NodeInstance& root = this->nodes.emplace_back();
    NodeInstance& bone = this->nodes.emplace_back();
    bone.parent = &root;
    const float half = std::numbers::sqrt2_v<float> / 2;
    bone.localMatrix = Matrix34::translate({0, 0.25f, 0}) * Matrix34::rotate({0, 0, half, half});
    SkinController skin;
    // The matrix beside a joint takes a vertex from the rest pose into the joint's space. For the
    // second joint (0, 0.5) becomes (0, 0.25), the turn makes it (-0.25, 0), and the joint's own
    // offset lifts it to (-0.25, 0.25).
    skin.joints = {{&root, Matrix34::identity()}, {&bone, Matrix34::translate({0, -0.25f, 0})}};

    MaterialInstance& values = this->addMaterialInstance(material, {1, 1, 1});
    // There is no node, so the joints alone place the mesh.
    GeometryInstance& instance =
        this->instances.emplace_back(geometry.get(), values, nullptr, &skin);

    const std::vector<Pixel> pixels =
        this->render(this->makeFrame(material, {&instance}, kVariantSkinning));
    this->keep(pixels);

    const Color white(1);
    const Color black(0);
    // (0, 0.5) is (0, 0.25) from the second joint, a quarter turn takes it to (-0.25, 0).
    EXPECT_THAT(this->at(pixels, -0.25f, 0.25f), isNear(white));
    EXPECT_THAT(this->at(pixels, 0, 0.5f), isNear(black));
    // Half of (0.5, 0.5) and half of (-0.25, 0.75).
    EXPECT_THAT(this->at(pixels, 0.125f, 0.625f), isNear(white));
    EXPECT_THAT(this->at(pixels, 0.5f, 0.5f), isNear(black));
    EXPECT_THAT(this->at(pixels, 0.5f, -0.5f), isNear(white));
}

TYPED_TEST(GeometryDrawTest, LocalLightLightsTheSurfaceByItsDistance)
{
    const Ref<Shader> shader = this->createLitShader();
    Material material(*shader);
    this->addProgram(material);
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 1}}));
    MaterialInstance& values = this->addMaterialInstance(material, {1, 1, 1});
    GeometryInstance& lit = this->instances.emplace_back(geometry.get(), values);

    LocalLight light;
    light.position = {0, 0, 0.5f};
    light.range = 1;
    const LightView lights;

    const std::vector<Pixel> pixels =
        this->render(this->makeFrame(material, {&lit}, 0, Color(0), &lights));
    this->keep(pixels);

    for (const auto& [column, row] : {std::pair{32, 32}, {44, 32}, {20, 50}, {60, 60}}) {
        const vornMath::Vector3 toLight = {-this->centreOf(column), -this->centreOf(row), 0.5f};
        const float distance = toLight.length();
        // The light fades linearly to 0 at its range of 1, and 0.5 / distance is the cosine
        // between the normal and the direction to the light. Right below the light the distance is
        // 0.5, which gives 0.5 * 1; beyond 1 the maximum keeps the result from going negative.
        const float brightness = std::max(1 - distance, 0.0f) * 0.5f / distance;
        EXPECT_THAT(pixels[size_t(row * this->kSize + column)], isNear(Color(brightness)))
            << "at pixel " << column << ", " << row;
    }
}

TYPED_TEST(GeometryDrawTest, MorphTargetAtHalfWeightMovesHalfway)
{
    const Ref<Shader> shader = this->createLitShader();
    Material material(*shader);
    this->addProgram(material, kVariantMorph);
    const std::vector<Vertex> vertices = makeSquares({{0, 0, 0.2f}});
    const auto geometry = this->createGeometry(vertices);

    geomInfo info;
    info.m_morphTargetNames = {"right"};
    // The geometry gets only the address, so info has to live until the frame is rendered.
    geometry->info = &info;
    const VertexHint hint = {.vertexCount = int32_t(vertices.size()), .targetCount = 1};
    geometry->vertexHintBuffer = this->driver().createBuffer();
    geometry->vertexHintBuffer->create(this->kIsCompatibility ? BufferType::Uniform
                                                              : BufferType::Storage,
                                       sizeof hint, BufferUsage::Static);
    geometry->vertexHintBuffer->update(&hint, 0, sizeof hint);
    // One row of three floats per texel, with a texel for each vertex: the vertices have to fit
    // into the width, and the texels after them stay zero.
    std::vector<float> deltas(size_t(kMorphTextureWidth) * 3);
    for (size_t vertex = 0; vertex < vertices.size(); ++vertex)
        deltas[vertex * 3] = 0.5f;
    geometry->morphTexture = this->driver().createTexture(
        {.width = kMorphTextureWidth, .height = 1, .format = TextureFormat::RGB16F});
    geometry->morphTexture->updateSubImage2D(deltas.data(), TextureFormat::RGB16F, 0, 0,
                                             kMorphTextureWidth, 1, 0);

    MaterialInstance& values = this->addMaterialInstance(material, {1, 1, 1});
    GeometryInstance& instance = this->instances.emplace_back(geometry.get(), values);
    instance.morphWeights[0] = 0.5f;

    const std::vector<Pixel> pixels =
        this->render(this->makeFrame(material, {&instance}, kVariantMorph));
    this->keep(pixels);

    // The compatibility driver writes no weights: its meshes stay at rest.
    const Color white(1);
    const Color black(0);
    const bool moves = !this->kIsCompatibility;
    EXPECT_THAT(this->at(pixels, -0.15f, 0), isNear(moves ? black : white));
    EXPECT_THAT(this->at(pixels, 0.1f, 0), isNear(white));
    EXPECT_THAT(this->at(pixels, 0.4f, 0), isNear(moves ? white : black));
}

// Whatever a stream cannot hold is left out, and reported nowhere; the next frame has room again.
TYPED_TEST(GeometryDrawTest, AFrameThatOverfillsEveryStreamIsFollowedByARightOne)
{
    // The reference has to show something, or two blank pictures would pass as equal. The points
    // checked lie on instance 20 and on the skinned square.
    const std::vector<Pixel> expected = this->render(this->makeBusyFrame());
    ASSERT_THAT(this->at(expected, -0.3f, -0.2f), testing::Not(isNear({0, 0, 0})));
    ASSERT_THAT(this->at(expected, 0.35f, 0.25f), testing::Not(isNear({0, 0, 0})));

    // Leaves a single byte free: with a capacity of 1000 and 300 in use, 699 are taken. An
    // alignment of 1 keeps padding out of the sum.
    for (StreamingBuffer* stream : {blockStream1.get(), blockStream2.get(), blockStream3.get(),
                                    blockStream5.get(), blockStream6.get()})
        ASSERT_TRUE(stream->allocate(stream->getCapacity() - stream->getUsed() - 1, 1));
    // Kept but not compared, since the picture may lack whatever found no room.
    this->keep(this->render(this->makeBusyFrame()), "Overfilled");

    const std::vector<Pixel> next = this->render(this->makeBusyFrame());
    this->keep(next);
    EXPECT_EQ(next, expected);
}

// Six vertices in a zig-zag, two columns wide: as a strip they cover the whole rectangle, as a fan
// around the first corner the part below the line from it, and as triangles two corners of it.
// Drawn in order and through indices alike.
TYPED_TEST(GeometryDrawTest, StripFanAndTrianglesOfTheSameSixVerticesCoverTheirOwnAreas)
{
    const Ref<Shader> shader = this->createLitShader();
    Material material(*shader);
    this->addProgram(material);
    std::vector<Vertex> zigzag(6);
    // Triangles use corners 0, 1, 2 and 3, 4, 5. The strip adds 1, 2, 3, which holds (-0.5, 0.7),
    // and 2, 3, 4, which holds (0.5, -0.5). The fan covers the second point with 0, 4, 5, but the
    // first lies above its edge from 0 to 3.
    const vornMath::Vector3 kCorners[] = {{-0.8f, -0.8f, 0}, {-0.8f, 0.8f, 0}, {0, -0.8f, 0},
                                          {0, 0.8f, 0},      {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}};
    for (size_t i = 0; i < zigzag.size(); ++i)
        zigzag[i].position = kCorners[i];

    struct Case {
        Primitive primitive;
        bool stripOnly, belowTheDiagonal; // What covers (-0.5, 0.7) and (0.5, -0.5).
    };
    const Case kCases[] = {{Primitive::Triangles, false, false},
                           {Primitive::TriangleStrip, true, true},
                           {Primitive::TriangleFan, false, true}};
    // Names the vertices in their stored order, so an indexed draw has to cover the same area as a
    // plain one.
    const uint16_t kIndices[] = {0, 1, 2, 3, 4, 5};
    for (const bool indexed : {false, true}) {
        for (const Case& row : kCases) {
            SCOPED_TRACE("primitive " + std::to_string(int(row.primitive)) +
                         (indexed ? ", indexed" : ""));
            const auto geometry = this->createGeometry(zigzag);
            geometry->primitive = row.primitive;
            if (indexed) {
                Ref<Buffer> indices = this->driver().createBuffer();
                indices->create(BufferType::Index, sizeof kIndices, BufferUsage::Static);
                indices->update(kIndices, 0, sizeof kIndices);
                geometry->vertexData.indexBuffer = indices;
                // Has to agree with the element type of kIndices.
                geometry->vertexData.indexType = IndexType::U16;
            }
            MaterialInstance& values = this->addMaterialInstance(material, {1, 1, 1});
            GeometryInstance& instance = this->instances.emplace_back(geometry.get(), values);

            const std::vector<Pixel> pixels = this->render(this->makeFrame(material, {&instance}));
            this->keep(pixels, std::to_string(int(row.primitive)) + (indexed ? "Indexed" : ""));
            const Color white = {1, 1, 1}, black = {0, 0, 0};
            EXPECT_THAT(this->at(pixels, -0.7f, -0.3f), isNear(white)) << "the first triangle";
            EXPECT_THAT(this->at(pixels, -0.5f, 0.7f), isNear(row.stripOnly ? white : black));
            EXPECT_THAT(this->at(pixels, 0.5f, -0.5f),
                        isNear(row.belowTheDiagonal ? white : black));
            EXPECT_THAT(this->at(pixels, 0.9f, 0.9f), isNear(black));
        }
    }
}

// The alias gives the same fixture a second suite name, so that it can be registered with a type
// list of its own.
template <class M>
using WorkerCountTest = GeometryDrawTest<M>;
using OpenGL44Modes = testing::Types<Mode<GfxDriver_OGL44, false>, Mode<GfxDriver_OGL44, true>>;
TYPED_TEST_SUITE(WorkerCountTest, OpenGL44Modes, ModeNames);

TYPED_TEST(WorkerCountTest, PictureIsTheSameWithOneThreeAndEightWorkers)
{
    std::vector<Pixel> first;
    // The picture with one worker is the reference, and those with three and eight have to equal
    // it pixel for pixel.
    for (const int workerCount : {1, 3, 8}) {
        vornBase::WorkerThread::initialize(workerCount);
        const std::vector<Pixel> pixels = this->render(this->makeBusyFrame());
        // Stopped once the frame is rendered, so that the next round can start a different number.
        vornBase::WorkerThread::finalize();
        if (first.empty()) {
            first = pixels;
            this->keep(pixels);
            // One point for each list of the frame: instance 1 from the first, instance 20 from
            // the second, and the skinned square. Comparing pictures alone would not notice a list
            // that is missing from all of them.
            EXPECT_THAT(this->at(pixels, -0.75f, -0.8f), testing::Not(isNear({0, 0, 0})));
            EXPECT_THAT(this->at(pixels, -0.3f, -0.2f), testing::Not(isNear({0, 0, 0})));
            EXPECT_THAT(this->at(pixels, 0.35f, 0.25f), testing::Not(isNear({0, 0, 0})));
        } else {
            EXPECT_EQ(pixels, first) << "with " << workerCount << " workers";
        }
    }
}

} // namespace
} // namespace vornTest
