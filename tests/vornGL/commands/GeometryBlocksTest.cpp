/*
 * Checks the per-instance values that the shaders get, first as bytes and then as a shader sees
 * them. The host tests let writeInstanceBlock fill a buffer and read single values back at fixed
 * offsets. The read-back test draws two instances and prints their expected values into the
 * fragment shader as constants, so that the GPU does the comparing and answers with a colour. Both
 * parts place the same five lights, and the tests that depend on the static outline values of
 * Material set them first.
 */
#include "GeometryFixture.h"

#include "commands/GeometryBlocks.h"
#include "resources/DriverBuffers.h"
#include "support/TestShaders.h"

#include <cstring>
#include <deque>
#include <numbers>

namespace vornTest {
namespace {

using vornMath::Matrix34;

// An instance whose second transform is not its world transform.
class ProbeInstance : public GeometryInstance {
public:
    ProbeInstance(const Geometry* geometry, MaterialInstance& values, const NodeInstance* node,
                  const Matrix34& secondary)
        : GeometryInstance(geometry, values, node), m_secondary(secondary)
    {}

    Matrix34 getSecondaryTransform() const override { return m_secondary; }

private:
    Matrix34 m_secondary;
};

// Uses memcpy because an offset into a byte vector promises no alignment for T. T has to be
// trivially copyable, and offset + sizeof(T) must stay within the block.
template <class T>
T readAt(const std::vector<std::byte>& block, size_t offset)
{
    T value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// The lights are numbered by their place in the list; the instance sits at (-0.5, 0) with a
// radius of 0.2, and lights 1, 3 and 4 reach it.
class InstanceBlockTest : public HostTest {
protected:
    // The range of a light and the radius of the instance add up to 0.3. Lights 1, 3 and 4 are 0,
    // 0.1 and 0.1 away from the instance, light 0 is 1 away and light 2 more than 5.
    InstanceBlockTest()
    {
        const vornMath::Vector3 kPositions[] = {
            {0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 5, 0}, {-0.5f, 0.1f, 0}, {-0.6f, 0, 0}};
        for (const vornMath::Vector3& position : kPositions) {
            LocalLight& light = lights.emplace_back();
            light.position = position;
            light.range = 0.1f;
        }
        // The call is not handed the deque, so the lights need their positions and ranges before
        // it. Key 0 is where an instance with an untouched lightSetKey finds its list.
        LocalLight::makeActiveLightList(0, {}, activeLights[0]);
        node.localMatrix = Matrix34::translate({-0.5f, 0, 0});
        geometry.boundingRadius = 0.2f;
    }

    // The block of the instance in the layout, in a buffer that starts as all 0xEE.
    template <class Block>
    std::vector<std::byte> write(const GeometryInstance& instance)
    {
        // The fill tells a value written as zero from one that was never written.
        std::vector<std::byte> block(sizeof(Block), std::byte{0xEE});
        writeInstanceBlock<Block>(instance, block.data(), activeLights);
        return block;
    }

    std::deque<LocalLight> lights;
    ActiveLightLists activeLights;
    NodeInstance node;
    Geometry geometry;
};

// An int array has a stride of 4 in std430 and of 16 in std140, so the three indices land at 272,
// 276 and 280 in the storage block and at 272, 288 and 304 in the uniform block.
TEST_F(InstanceBlockTest, LightIndicesFollowTheLayoutsStrideAndNoFurther)
{
    MaterialInstance values;
    const GeometryInstance instance(&geometry, values, &node);

    struct Layout {
        std::vector<std::byte> block;
        size_t stride;
    };
    for (const auto& [block, stride] : {Layout{write<StorageInstanceBlock>(instance), 4},
                                        Layout{write<UniformInstanceBlock>(instance), 16}}) {
        EXPECT_EQ(readAt<int32_t>(block, 240), 3);
        EXPECT_EQ(readAt<int32_t>(block, 272), 1);
        EXPECT_EQ(readAt<int32_t>(block, 272 + stride), 3);
        EXPECT_EQ(readAt<int32_t>(block, 272 + 2 * stride), 4);
        // The slot after the last index, at 284 or 320, keeps the fill: three entries are copied,
        // not the whole array.
        EXPECT_EQ(readAt<uint32_t>(block, 272 + 3 * stride), 0xEEEEEEEEu) << "stride " << stride;
        // Bytes 264 to 271 lie between the float at 260 and the indices, and are left alone too.
        EXPECT_EQ(readAt<uint64_t>(block, 264), 0xEEEEEEEEEEEEEEEEu) << "stride " << stride;
    }
}

TEST_F(InstanceBlockTest, ALightSetWithoutAListLightsNothingAndMoreThan32CountAs32)
{
    MaterialInstance values;
    GeometryInstance unlit(&geometry, values, &node);
    unlit.lightSetKey = 7;
    EXPECT_EQ(readAt<int32_t>(write<StorageInstanceBlock>(unlit), 240), 0);
    EXPECT_EQ(activeLights.count(7), 0u) << "the look-up inserted a list";

    // These take the places 5 to 44 and sit on the instance, so 43 lights reach it in all.
    for (int i = 0; i < 40; ++i)
        lights.emplace_back().position = {-0.5f, 0, 0};
    // Built again, since the constructor made its list before the forty existed.
    LocalLight::makeActiveLightList(0, {}, activeLights[0]);
    const GeometryInstance crowded(&geometry, values, &node);
    const std::vector<std::byte> block = write<UniformInstanceBlock>(crowded);
    EXPECT_EQ(readAt<int32_t>(block, 240), 32);
    // Slots 0 to 2 hold 1, 3 and 4, and from there on slot n holds light n + 2, so slot 31, the
    // last, holds 33.
    EXPECT_EQ(readAt<int32_t>(block, 272 + 31 * 16), 33);
}

// Tells three sources apart: a material with its own outline, one that falls back to the common
// values, and no material. The last gets black as its colour but still the common width, and 0
// instead of 1 as its first parameter.
TEST_F(InstanceBlockTest, OutlineAndParametersComeFromTheMaterialOrTheCommonValues)
{
    const Ref<Shader> shader = Shader::create({});
    Material own(*shader);
    own.hasOwnOutline = true;
    own.hidesOutline = true;
    own.outlineWidth = 0.25f;
    own.outlineColor = {0.5f, 0.6f, 0.7f, 0.8f};
    own.parameter1 = 1.5f;
    own.parameter2 = -2;
    Material common(*shader);
    // Must not turn up in the block: without hasOwnOutline the common 0.125 is written instead.
    common.outlineWidth = 9;
    Material::s_commonOutlineColor = {0.1f, 0.9f, 0.1f, 1};
    Material::s_commonOutlineWidth = 0.125f;

    struct Case {
        Material* material;
        Color outlineColor;
        float outlineWidth, outlineScale, parameter1, parameter2;
    };
    const Case kCases[] = {
        {&own, {0.5f, 0.6f, 0.7f, 0.8f}, 0.25f, 0, 1.5f, -2},
        {&common, {0.1f, 0.9f, 0.1f, 1}, 0.125f, 1, 1, 0},
        {nullptr, {0, 0, 0, 1}, 0.125f, 1, 0, 0},
    };
    for (const Case& expected : kCases) {
        MaterialInstance values(expected.material);
        const GeometryInstance instance(&geometry, values, &node);
        const std::vector<std::byte> block = write<StorageInstanceBlock>(instance);
        EXPECT_EQ(readAt<Color>(block, 208), expected.outlineColor);
        EXPECT_EQ(readAt<float>(block, 252), expected.outlineWidth);
        EXPECT_EQ(readAt<float>(block, 260), expected.outlineScale);
        EXPECT_EQ(readAt<float>(block, 232), expected.parameter1);
        EXPECT_EQ(readAt<float>(block, 236), expected.parameter2);
    }
}

// The divisor is 65535 and not 65536: the comparison is exact, and 65535 / 65536 would give
// 0.99998.
TEST_F(InstanceBlockTest, TheSixteenBitValueIsScaledToOne)
{
    MaterialInstance values;
    GeometryInstance instance(&geometry, values, &node);
    for (const auto& [value, scaled] : {std::pair{uint16_t(65535), 1.0f}, {uint16_t(0), 0.0f}}) {
        instance.userValue = value;
        EXPECT_EQ(readAt<float>(write<StorageInstanceBlock>(instance), 256), scaled);
    }
}

// Passes when the call returns without touching the null destination, so there is nothing to
// assert.
TEST_F(InstanceBlockTest, NothingIsWrittenWithoutADestination)
{
    MaterialInstance values;
    const GeometryInstance instance(&geometry, values, &node);
    writeInstanceBlock<StorageInstanceBlock>(instance, nullptr, activeLights);
}

// The shaders read the blocks back: each channel of a pixel says whether a group of the values
// that the shared headers give arrived as written.
constexpr char kProbeFragmentStage[] = R"glsl(
#ifdef FLAG_FP
bool near(vec4 a, vec4 b) { return all(lessThan(abs(a - b), vec4(1e-3))); }
bool near(mat3x4 a, mat3x4 b) { return near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2]); }

vec4 usermain(FragmentInStruct fin)
{
    if (SVAL(pickupId) > 1u)
        return vec4(0.0);
    int i = int(SVAL(pickupId));
    bool transforms = near(SVAL(localToWorld), kWorld[i]) &&
                      near(SVAL(worldToLocal), kWorldInverse[i]) &&
                      near(SVAL(secondaryTransform), kSecondary[i]) &&
                      near(SVAL(secondaryInverse), kSecondaryInverse[i]);
    bool colours = near(SVAL(overrideColor), kOverride[i]) &&
                   near(SVAL(outlineColor), kOutline[i]) && near(UVAL(probe), kUser[i]);
    bool scalars = near(vec4(SVAL(instanceParameters), SVAL(materialParameters)), kScalars[i]) &&
                   near(vec4(SVAL(outlineWidth), SVAL(opacityMultiplier), SVAL(outlineScale),
                             float(SVAL(userValue))), kMoreScalars[i]);
    bool lights = SVAL(lightCount) == kLightCount[i];
    for (int l = 0; l < kLightCount[i]; ++l)
        lights = lights && _sysmtl[BLOCK_INDEX(instance)].lightIndices[l] == kLights[i * 3 + l];
    return vec4(transforms, colours, scalars, lights);
}
#endif
)glsl";

// Prints six decimals, so 1 becomes 1.000000, which GLSL reads as a float and not as an int. The
// rounding stays far below the 0.001 that near() allows.
std::string glsl(float value)
{
    return std::to_string(value);
}

std::string glsl(const Color& c)
{
    return "vec4(" + glsl(c.r) + ", " + glsl(c.g) + ", " + glsl(c.b) + ", " + glsl(c.a) + ")";
}

// A GLSL mat3x4 has three columns of four, so each row of the Matrix34 fills one column and a[0]
// in the shader is row 0.
std::string glsl(const Matrix34& m)
{
    std::string text = "mat3x4(";
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            text += glsl(m.m[row][column]) + (row == 2 && column == 3 ? ")" : ", ");
    return text;
}

template <class Value>
std::string glslArray(const char* type, const char* name, const Value& first, const Value& second)
{
    return std::string("const ") + type + " " + name + "[2] = " + type + "[2](" + glsl(first) +
           ", " + glsl(second) + ");\n";
}

// A driver, a block alignment (0 for the GPU's own), and whether the frame runs on the render
// thread.
template <class DriverClass, int32_t alignment, bool isAsync>
struct Layout {
    using Driver = DriverClass;
    static constexpr int32_t kAlignment = alignment;
    static constexpr bool kAsync = isAsync;
};

template <class L>
class BlockReadBackTest : public GeometryTest<typename L::Driver, L::kAsync> {
protected:
    // The base class goes first, so that the forced alignment is the last one written.
    // blockOffsetAlignment is found without this->, so it is a global and not a member of the
    // fixture.
    void SetUp() override
    {
        GeometryTest<typename L::Driver, L::kAsync>::SetUp();
        // Most GPUs ask for 256; Mesa's 16 lets a block that starts in the wrong place pass.
        if (L::kAlignment != 0)
            blockOffsetAlignment = L::kAlignment;
    }
};

using Layouts =
    testing::Types<Layout<GfxDriver_OGL44, 0, false>, Layout<GfxDriver_OGL44, 256, false>,
                   Layout<GfxDriver_OGL33, 0, false>, Layout<GfxDriver_OGL33, 256, false>,
                   Layout<GfxDriver_OGL44, 0, true>, Layout<GfxDriver_OGL44, 256, true>,
                   Layout<GfxDriver_OGL33, 0, true>, Layout<GfxDriver_OGL33, 256, true>>;

// Two layouts share each pair of driver and mode, so the alignment has to tell their names apart:
// 256 adds AlignedTo256, 0 adds nothing.
struct LayoutNames {
    template <class L>
    static std::string GetName(int)
    {
        return ModeNames::GetName<Mode<typename L::Driver, L::kAsync>>(0) +
               (L::kAlignment ? "AlignedTo" + std::to_string(L::kAlignment) : "");
    }
};
TYPED_TEST_SUITE(BlockReadBackTest, Layouts, LayoutNames);

// An instance whose values all match gives 1 in each channel, and a wrong value clears the channel
// of its group: (1, 1, 0, 1) points to the scalars.
TYPED_TEST(BlockReadBackTest, ShadersReadEveryValueOfTwoInstances)
{
    struct Expected {
        float x;
        Matrix34 world, secondary;
        Color overrideColor, outlineColor, user;
        Color scalars, moreScalars; // As the shader packs them.
    };
    const float half = std::numbers::sqrt2_v<float> / 2;
    // The first entry goes with the material own and the second with common, so the outline and
    // parameter values here have to agree with those set on the two materials below.
    const Expected kInstances[] = {
        {-0.5f,
         Matrix34::translate({-0.5f, 0, 0}) * Matrix34::rotate({0, 0, half, half}),
         Matrix34::translate({1, 2, 3}),
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.5f, 0.6f, 0.7f, 0.8f},
         {0.25f, 0.5f, 0.75f, 1},
         {2.5f, 3.5f, 1.5f, -2},
         {0.25f, 32768 / 65535.0f, 0, 9}},
        {0.5f,
         Matrix34::translate({0.5f, 0, 0}),
         Matrix34::rotate({half, 0, 0, half}),
         {0.9f, 0.8f, 0.7f, 0.6f},
         {0.1f, 0.9f, 0.1f, 1},
         {1, 0.5f, 0, 0.125f},
         {-1, -3, 1, 0},
         {0.125f, 1, 1, 4}},
    };

    std::string text =
        glslArray("mat3x4", "kWorld", kInstances[0].world, kInstances[1].world) +
        glslArray("mat3x4", "kWorldInverse", Matrix34::inverse(kInstances[0].world),
                  Matrix34::inverse(kInstances[1].world)) +
        glslArray("mat3x4", "kSecondary", kInstances[0].secondary, kInstances[1].secondary) +
        glslArray("mat3x4", "kSecondaryInverse", Matrix34::inverse(kInstances[0].secondary),
                  Matrix34::inverse(kInstances[1].secondary));
    text +=
        glslArray("vec4", "kOverride", kInstances[0].overrideColor, kInstances[1].overrideColor) +
        glslArray("vec4", "kOutline", kInstances[0].outlineColor, kInstances[1].outlineColor) +
        glslArray("vec4", "kUser", kInstances[0].user, kInstances[1].user) +
        glslArray("vec4", "kScalars", kInstances[0].scalars, kInstances[1].scalars) +
        glslArray("vec4", "kMoreScalars", kInstances[0].moreScalars, kInstances[1].moreScalars);
    // Lights 1, 3 and 4 reach instance 0, and only light 0 reaches instance 1 at x = 0.5. Each
    // instance has three places, so the last two zeros are padding.
    text += "const int kLightCount[2] = int[2](3, 1);\n"
            "const int kLights[6] = int[6](1, 3, 4, 0, 0, 0);\n";

    ShaderDesc desc;
    desc.fileName = "probe.shader";
    // The constants have to come before the stage that uses them, and their own guard keeps them
    // out of the code for the other stage.
    desc.text = "#ifdef FLAG_FP\n" + text + "#endif\n" + kPositionVertexStage + kProbeFragmentStage;
    desc.info.uniforms = {{UniformType::Float4, "probe"}};
    const Ref<Shader> shader = Shader::create(std::move(desc));

    Material own(*shader);
    own.hasOwnOutline = own.hidesOutline = true;
    own.outlineWidth = 0.25f;
    own.outlineColor = kInstances[0].outlineColor;
    own.parameter1 = 1.5f;
    own.parameter2 = -2;
    Material common(*shader);
    Material::s_commonOutlineColor = kInstances[1].outlineColor;
    Material::s_commonOutlineWidth = 0.125f;
    // The frame is made with own as its material; common has the same shader and reaches the block
    // through the second instance.
    this->addProgram(own);

    std::deque<LocalLight> lights;
    for (const vornMath::Vector3& position : std::initializer_list<vornMath::Vector3>{
             {0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 5, 0}, {-0.5f, 0.1f, 0}, {-0.6f, 0, 0}}) {
        LocalLight& light = lights.emplace_back();
        light.position = position;
        light.range = 0.1f;
    }
    const LightView lightView;

    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.2f}}));
    geometry->boundingRadius = 0.2f;
    // Instances and list keep addresses while the loop appends, so these are deques, whose
    // elements stay in place as they grow.
    std::deque<NodeInstance> nodes;
    std::deque<MaterialInstance> materialInstances;
    std::deque<ProbeInstance> instances;
    std::vector<GeometryInstance*> list;
    for (size_t i = 0; i < 2; ++i) {
        const Expected& expected = kInstances[i];
        NodeInstance& node = nodes.emplace_back();
        node.localMatrix = expected.world;
        MaterialInstance& values = materialInstances.emplace_back(i == 0 ? &own : &common);
        std::memcpy(values.getUserValues().data(), &expected.user, sizeof expected.user);
        values.setOverrideColor(expected.overrideColor);
        // Arrives as pickupId, the index into the constant arrays. parameter2 arrives as the
        // shader's userValue, while the userValue of the instance arrives as opacityMultiplier.
        values.parameter1 = int32_t(i);
        values.parameter2 = int32_t(expected.moreScalars.a);
        values.parameter3 = expected.scalars.r;
        values.parameter4 = expected.scalars.g;
        ProbeInstance& instance =
            instances.emplace_back(geometry.get(), values, &node, expected.secondary);
        // Rounding brings back 32768 even if the float product falls just short of it, where a
        // cast would give 32767.
        instance.userValue = uint16_t(std::lround(expected.moreScalars.g * 65535));
        list.push_back(&instance);
    }
    // Still in time after the instances are built: the block takes these from the material when
    // the frame is made or rendered, not when a MaterialInstance is constructed.
    common.parameter1 = kInstances[1].scalars.b;
    common.parameter2 = kInstances[1].scalars.a;

    const std::vector<Pixel> pixels =
        this->render(this->makeFrame(own, list, 0, Color(1), &lightView));
    this->keep(pixels);
    for (const Expected& expected : kInstances)
        EXPECT_THAT(this->at(pixels, expected.x, 0.1f), isNear({1, 1, 1, 1}))
            << "instance at " << expected.x << ": transforms, colours, values, lights";
}

} // namespace
} // namespace vornTest
