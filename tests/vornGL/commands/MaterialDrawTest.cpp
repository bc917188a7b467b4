// What a material brings to the draws of its geometry lists, as a shader reads it: its textures,
// the view's, and its own values in the structure that the backend declares for them.
#include "GeometryFixture.h"

#include "support/TestShaders.h"

#include <cstring>
#include <deque>

namespace vornTest {
namespace {

using vornMath::Matrix34;

template <class M>
class MaterialDrawTest : public GeometryTest<typename M::Driver, M::kAsync> {
protected:
    Ref<Texture> createTexel(const std::array<uint8_t, 4>& texel)
    {
        Ref<Texture> texture = this->driver().createTexture({.width = 1, .height = 1});
        texture->updateSubImage2D(texel.data(), TextureFormat::RGBA8, 0, 0, 1, 1, 0);
        return texture;
    }

    GeometryListCommand::Payload listOf(Material& material, std::vector<GeometryInstance*> list)
    {
        GeometryListCommand::Payload payload;
        payload.material = &material;
        payload.instances = std::move(list);
        payload.polygonState = PolygonState{.cullMode = CullMode::None}.getHandle();
        return payload;
    }

    // The list in a frame of the fixture's view, whose reflection the materials then get.
    GameViewDrawCommandBuffer makeViewFrame(Material& material, GeometryInstance& instance)
    {
        GameViewDrawCommandBuffer commands;
        commands.add<SetGameViewCommand>({&this->view});
        commands.add<SetFramebufferClearCommand>(
            {this->target.get(), {0, 0, this->kSize, this->kSize}, {}});
        commands.add<ViewBlockCommand>({ViewBlock{}});
        commands.add<GeometryListCommand>(listOf(material, {&instance}));
        return commands;
    }

    std::deque<NodeInstance> nodes;
    std::deque<MaterialInstance> materialInstances;
    std::deque<GeometryInstance> instances;
};

TYPED_TEST_SUITE(MaterialDrawTest, Modes, ModeNames);

// The material's two textures and the view's reflection each give one channel. A program that the
// executor builds only when it first draws still gets the material's textures in that frame; the
// engine's follow from the next frame on, once it is ready.
TYPED_TEST(MaterialDrawTest, AListSamplesItsMaterialsTexturesAndTheViewsReflection)
{
    ShaderDesc desc;
    desc.fileName = "textured.shader";
    desc.text = kPositionVertexStage + std::string(R"glsl(
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    return vec4(texture(first, vec2(0.5)).r, texture(second, vec2(0.5)).g,
                texture(reflectionTexture, vec2(0.5)).b, 1.0);
}
#endif
)glsl");
    desc.info.uniforms = {{UniformType::Texture, "first"}, {UniformType::Texture, "second"}};
    const Ref<Shader> shader = Shader::create(std::move(desc));
    // Each texture's other channels differ from the one it gives, so that a swap shows. The first
    // has no blue: an unbuilt program's samplers all read unit 0 until their units are bound.
    const Ref<Texture> first = this->createTexel({200, 10, 0, 255});
    const Ref<Texture> second = this->createTexel({30, 120, 90, 255});
    const Ref<Texture> reflection = this->createTexel({70, 50, 160, 255});
    this->view.setReflectionTexture(reflection.get());
    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.5f}}));

    const Color all = {200 / 255.0f, 120 / 255.0f, 160 / 255.0f, 1};
    const Color ownOnly = {200 / 255.0f, 120 / 255.0f, 0, 1};
    for (const bool builtAtSetup : {true, false}) {
        SCOPED_TRACE(builtAtSetup ? "built at set-up" : "built by the executor");
        Material material(*shader);
        material.setTexture(0, first.get());
        material.setTexture(1, second.get());
        Ref<ShaderProgram> program;
        if (builtAtSetup) {
            this->addProgram(material);
        } else {
            program = this->driver().createShaderProgram(*shader);
            material.setShaderProgram(ShaderPass::Main, 0, program.get());
            ASSERT_FALSE(program->isReady());
        }
        MaterialInstance& values = this->materialInstances.emplace_back(&material);
        GeometryInstance& instance = this->instances.emplace_back(geometry.get(), values);

        const std::vector<Pixel> firstFrame = this->render(this->makeViewFrame(material, instance));
        this->keep(firstFrame, builtAtSetup ? "BuiltAtSetup" : "BuiltByTheExecutor");
        EXPECT_THAT(this->at(firstFrame, 0, 0), isNear(builtAtSetup ? all : ownOnly));
        instance.resetBlockIndices();
        const std::vector<Pixel> next = this->render(this->makeViewFrame(material, instance));
        EXPECT_THAT(this->at(next, 0, 0), isNear(all)) << "the next frame";
    }
}

// One member type of a shader's own values, as its GLSL and its bytes give it.
struct MemberType {
    UniformType type;
    const char* glsl;
    int components;
    bool isInteger;
    uint64_t std140Alignment;
};

constexpr MemberType kVectors[] = {
    {UniformType::Float2, "vec2", 2, false, 8},  {UniformType::Float3, "vec3", 3, false, 16},
    {UniformType::Float4, "vec4", 4, false, 16}, {UniformType::Int2, "ivec2", 2, true, 8},
    {UniformType::Int3, "ivec3", 3, true, 16},
};

// A scalar member, and how the host writes its value of instance `i`: a float, an integer, or a
// 32-bit 1 or 0 for a bool.
struct ScalarType {
    UniformType type;
    const char* glsl;
};

constexpr ScalarType kFloat = {UniformType::Float, "float"};
constexpr ScalarType kScalars[] = {{UniformType::Int, "int"},
                                   {UniformType::Bool, "bool"},
                                   {UniformType::BoolTrigger, "bool"},
                                   {UniformType::Enum, "int"},
                                   {UniformType::EnumTrigger, "int"}};

// A structure of values: a float, the vector, and a scalar when there is a tail.
struct ValuesCase {
    const MemberType* vector;
    const ScalarType* tail;

    uint64_t vectorOffset() const { return vector->std140Alignment; }
    uint64_t tailOffset() const { return vectorOffset() + 4 * uint64_t(vector->components); }
    uint64_t size() const { return ((tail ? tailOffset() + 4 : tailOffset()) + 15) / 16 * 16; }
    std::string name() const
    {
        return std::string("float, ") + vector->glsl + (tail ? std::string(", ") + tail->glsl : "");
    }
};

// The values of instance `i` of case `k`, all distinct and exact in a float.
float headValue(size_t k, int i)
{
    return float(k) + 0.25f + 0.5f * float(i);
}
int32_t vectorValue(size_t k, int i, int component)
{
    return int32_t(k) * 10 + i * 4 + component + 1;
}
// The tail's bytes and its GLSL literal.
std::pair<int32_t, std::string> tailValue(const ScalarType& tail, size_t k, int i)
{
    if (tail.type == UniformType::Float) {
        const float value = -float(k) - 1 - 0.5f * float(i);
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return {bits, std::to_string(value)};
    }
    if (std::string_view(tail.glsl) == "bool")
        return {i == 0, i == 0 ? "true" : "false"};
    const int32_t value = -int32_t(k) * 3 - i - 1;
    return {value, std::to_string(value)};
}

std::string glslValues(const ValuesCase& row, size_t k)
{
    const std::string type = row.vector->glsl;
    std::string vectors;
    for (int i = 0; i < 2; ++i) {
        vectors += (i ? ", " : "") + type + "(";
        for (int c = 0; c < row.vector->components; ++c)
            vectors += (c ? ", " : "") + std::to_string(vectorValue(k, i, c));
        vectors += ")";
    }
    std::string text = "const float kHead[2] = float[2](" + std::to_string(headValue(k, 0)) + ", " +
                       std::to_string(headValue(k, 1)) + ");\nconst " + type +
                       " kVector[2] = " + type + "[2](" + vectors + ");\n";
    if (row.tail) {
        const std::string tail = row.tail->glsl;
        text += "#define TAIL\nconst " + tail + " kTail[2] = " + tail + "[2](" +
                tailValue(*row.tail, k, 0).second + ", " + tailValue(*row.tail, k, 1).second +
                ");\n";
    }
    return text;
}

// Each channel says whether a member arrived as written: the structure's fillers decide where the
// second material's values start in the open array of storage blocks.
constexpr char kValuesFragment[] = R"glsl(
vec4 usermain(FragmentInStruct fin)
{
    int i = int(SVAL(pickupId));
    bool tail = true;
#ifdef TAIL
    tail = UVAL(tail) == kTail[i];
#endif
    return vec4(UVAL(head) == kHead[i], UVAL(vector) == kVector[i], tail, 1.0);
}
#endif
)glsl";

// Two instances of each structure, with materials of their own: in the OpenGL 4.4 driver the second
// reads its values one structure after the first. After a float and a vec3, each kind of scalar
// ends the structure at 32 bytes, where a scalar of the wrong alignment or size would add fillers.
TYPED_TEST(MaterialDrawTest, ValuesAfterAFloatArriveWhereTheHostWroteThem)
{
    std::vector<ValuesCase> cases;
    for (const MemberType& vector : kVectors)
        for (const ScalarType* tail : {static_cast<const ScalarType*>(nullptr), &kFloat})
            cases.push_back({&vector, tail});
    for (const ScalarType& tail : kScalars)
        cases.push_back({&kVectors[1], &tail});
    const auto placeOf = [](size_t k, int i) {
        return std::pair{-0.92f + 0.125f * float(k), -0.5f + float(i)};
    };

    const auto geometry = this->createGeometry(makeSquares({{0, 0, 0.04f}}));
    std::deque<Ref<Shader>> shaders;
    std::deque<Material> materials;
    GameViewDrawCommandBuffer commands;
    for (size_t k = 0; k < cases.size(); ++k) {
        const ValuesCase& row = cases[k];
        ShaderDesc desc;
        desc.fileName = "values.shader";
        desc.text = kPositionVertexStage + std::string("#ifdef FLAG_FP\n") + glslValues(row, k) +
                    kValuesFragment;
        desc.info.uniforms = {{UniformType::Float, "head"}, {row.vector->type, "vector"}};
        if (row.tail)
            desc.info.uniforms = {{UniformType::Float, "head"},
                                  {row.vector->type, "vector"},
                                  {row.tail->type, "tail"}};
        const Ref<Shader>& shader = shaders.emplace_back(Shader::create(std::move(desc)));
        ASSERT_EQ(shader->getInfo().getBufferSize(), row.size()) << row.name();
        Material& material = materials.emplace_back(*shader);
        this->addProgram(material);

        std::vector<GeometryInstance*> list;
        for (int i = 0; i < 2; ++i) {
            MaterialInstance& values = this->materialInstances.emplace_back(&material);
            values.parameter1 = i;
            std::byte* bytes = values.getUserValues().data();
            const float head = headValue(k, i);
            std::memcpy(bytes, &head, 4);
            for (int c = 0; c < row.vector->components; ++c) {
                const int32_t integer = vectorValue(k, i, c);
                const float real = float(integer);
                std::memcpy(bytes + row.vectorOffset() + 4 * uint64_t(c),
                            row.vector->isInteger ? static_cast<const void*>(&integer) : &real, 4);
            }
            if (row.tail) {
                const int32_t tail = tailValue(*row.tail, k, i).first;
                std::memcpy(bytes + row.tailOffset(), &tail, 4);
            }
            NodeInstance& node = this->nodes.emplace_back();
            const auto [x, y] = placeOf(k, i);
            node.localMatrix = Matrix34::translate({x, y, 0});
            list.push_back(&this->instances.emplace_back(geometry.get(), values, &node));
        }
        if (k == 0)
            commands = this->makeFrame(material, list);
        else
            commands.add<GeometryListCommand>(this->listOf(material, list));
    }

    const std::vector<Pixel> pixels = this->render(commands);
    this->keep(pixels);
    for (size_t k = 0; k < cases.size(); ++k)
        for (int i = 0; i < 2; ++i) {
            const auto [x, y] = placeOf(k, i);
            EXPECT_THAT(this->at(pixels, x, y), isNear({1, 1, 1, 1}))
                << cases[k].name() << ": material " << i << " (head, vector, tail)";
        }
}

} // namespace
} // namespace vornTest
