/*
 * Builds a one-joint avatar file in memory, and loads avatar files into parts that a test can
 * draw. Loading runs in a fixed order: import the model, pose its nodes, make the material with
 * its texture and program, then make one part for each skinned geometry. Drawing turns each part
 * into a geometry list that shares the one material. The program is stored and drawn under the
 * same skinning variant, so the two uses of that flag must change together.
 */
#include "LoadedAvatar.h"

#include "support/EffectFiles.h"
#include "support/GlbBuilder.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Plugin.h>
#include <vornCore/Stream.h>
#include <vornCore/VRM.h>

#include <gtest/gtest.h>

#include <string>

namespace vornTest {
namespace {

using namespace vornGfx;

// The texture's colour wherever the skinned surface lies.
constexpr char kTexturedShader[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vout.position = calcScreenPosition(calcWorldPosition(vin.position));
    vout.texCoord0 = vec4(vin.uv0, 0.0, 0.0);
    return vout;
}
#endif
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    return texture(baseTexture, fin.texCoord0.xy);
}
#endif
)glsl";

Ref<Shader> createTexturedShader()
{
    ShaderDesc desc;
    desc.fileName = "textured.shader";
    desc.text = kTexturedShader;
    // The only uniform, so baseTexture has index 0, the slot that load() fills.
    desc.info.uniforms = {{UniformType::Texture, "baseTexture"}};
    desc.info.vertexInputs = {.uv0 = true};
    desc.info.vertexOutputs = {.texCoord0 = true};
    return Shader::create(std::move(desc));
}

} // namespace

Bytes smallAvatarFile()
{
    // Node 1 is the second node added below; the skin's joint and the body's child name it by the
    // same index, so the order of the nodes matters.
    GlbBuilder file = GlbBuilder::vrm1(R"({"specVersion":"1.0",
        "humanoid": {"humanBones": {"hips": {"node": 1}}}})");
    const auto attribute = [](const char* name, int accessor) {
        return '"' + std::string(name) + "\":" + std::to_string(accessor);
    };
    // Each attribute carries the index that its own addAccessor returned, so the order in which
    // the operands run does not matter. The weights of a vertex are four times 0.25 on joint 0,
    // which sum to 1.
    const std::string attributes =
        attribute("TEXCOORD_0",
                  file.addAccessor(std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}, "VEC2")) +
        "," + attribute("WEIGHTS_0", file.addAccessor(std::vector<float>(16, 0.25f), "VEC4")) +
        "," + attribute("JOINTS_0", file.addAccessor(std::vector<uint8_t>(16, 0), "VEC4"));
    file.addMesh({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0},
                 {0, 1, 2, 0, 2, 3}, attributes, R"("material":0)");
    // An identity matrix: with the joint at the origin, skinning leaves the corners at -0.5 and
    // 0.5.
    const int binds = file.addAccessor(
        std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
    file.add("skins", R"({"inverseBindMatrices":)" + std::to_string(binds) + R"(,"joints":[1]})");
    file.add("nodes", R"({"name":"body","mesh":0,"skin":0,"children":[1]})");
    file.add("nodes", R"({"name":"hips"})");
    const int image = file.addView(pngFile(4, 4, kAvatarColor));
    file.add("images", R"({"mimeType":"image/png","bufferView":)" + std::to_string(image) + "}");
    file.add("textures", R"({"source":0})");
    file.add("materials", R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})");
    return file.build();
}

std::unique_ptr<LoadedAvatar> LoadedAvatar::load(vornIO::FS& fs, const char* path)
{
    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<LoadedAvatar> avatar(new LoadedAvatar);
    ModelDescription& model = avatar->m_model;
    if (!vornPlugin::ModelLoaderDesc::load(&model, &fs, path) || !model.m_vrmInfo) {
        ADD_FAILURE() << path << " did not load";
        return nullptr;
    }
    GfxDriver& driver = *GfxDriver::getInstance();

    vornhost::poseNodes(model, avatar->m_nodes);

    // The first image serves every geometry.
    avatar->m_material = std::make_unique<Material>(*createTexturedShader());
    if (!model.m_vrmInfo->rawImages.empty()) {
        vornIO::MemoryStream stream(model.m_vrmInfo->rawImages[0].bytes);
        const Ref<Texture> texture = driver.createTextureFromStream(
            stream, TEXTURETYPE::Texture2D, true, false, TEXTUREUSAGE::Color);
        avatar->m_material->setTexture(0, texture.get());
    }
    avatar->rebuildProgram();

    // A deque keeps references to its elements valid as it grows at the end, so earlier parts and
    // material instances stay where they are.
    for (const auto& info : model.m_geomInfos)
        if (vornhost::isSkinnedGeometry(*info))
            vornhost::makeSkinnedPart(
                avatar->m_parts.emplace_back(), *info, avatar->m_nodes,
                avatar->m_materialInstances.emplace_back(avatar->m_material.get()));
    // This fails the test but still returns the avatar, which then adds no draw commands.
    EXPECT_FALSE(avatar->m_parts.empty()) << path << " has no skinned geometry";
    return avatar;
}

// Members go in reverse order of declaration: the parts first, then the material instances, the
// material, the nodes and the model.
LoadedAvatar::~LoadedAvatar() = default;

void LoadedAvatar::rebuildProgram()
{
    const Ref<ShaderProgram> program =
        GfxDriver::getInstance()->createShaderProgram(m_material->getShader());
    EXPECT_TRUE(program && program->setup(kVariantSkinning, ShaderPass::Main, {}))
        << "the avatar's program does not build";
    m_material->setShaderProgram(ShaderPass::Main, kVariantSkinning, program.get());
}

void LoadedAvatar::addDrawCommands(GameViewDrawCommandBuffer& commands) const
{
    // The commands hold plain pointers to the material and the instances, so the avatar must
    // outlive their use.
    for (const vornhost::SkinnedPart& part : m_parts) {
        GeometryListCommand::Payload list;
        list.material = m_material.get();
        list.variantFlags = kVariantSkinning;
        list.instances = {part.instance.get()};
        list.polygonState = PolygonState{.cullMode = CullMode::None}.getHandle();
        // Without a depth test, later parts cover earlier ones where they overlap.
        list.depthStencil = StateInfo{.depthTest = false}.getHandle();
        commands.add<GeometryListCommand>(std::move(list));
    }
}

} // namespace vornTest
