/*
 * Turns a loaded model description into GPU resources and records the commands that draw it in its
 * rest pose. The constructor works in a fixed order: nodes are posed, then every material is made,
 * then each skinned geometry becomes a part that points at its material and grows the bounding
 * box. Textures and shader programs are made on first need and kept in the Avatar, so materials
 * and parts share them. Afterwards addDrawCommands only reads this state, and hands out pointers
 * into it, so the Avatar must outlive the commands it records.
 */
#include "Avatar.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Stream.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vornhost {
namespace {

using namespace vornGfx;
using vornMath::Matrix34;
using vornMath::Vector3;

// Toon lighting, in linear colour: the lit colour where the surface faces the light, the shade
// colour beyond a narrow band, and the ambient light over both, with the emission added. Texels
// below the cut-off are not drawn.
constexpr char kToonShader[] = R"glsl(
#ifdef FLAG_VP
VertexOutStruct usermain(VertexInStruct vin)
{
    VertexOutStruct vout;
    vec3 world = calcWorldPosition(calcMorphedPosition(vin.position));
    vout.position = calcScreenPosition(world);
    vout.normal = calcWorldNormal(vin.normal);
    vout.texCoord0 = vec4(vin.uv0 * UVAL(baseTransform).xy + UVAL(baseTransform).zw,
                          vin.uv0 * UVAL(emissiveTransform).xy + UVAL(emissiveTransform).zw);
    return vout;
}
#endif
#ifdef FLAG_FP
vec4 usermain(FragmentInStruct fin)
{
    vec4 base = texture(baseTexture, fin.texCoord0.xy) * UVAL(color);
    if (base.a < UVAL(alphaCutoff))
        discard;
    vec3 normal = normalize(gl_FrontFacing ? fin.normal : -fin.normal);
    float lit = smoothstep(-0.05, 0.05, dot(normal, SCNVAL(lightDirection)));
    vec3 shaded = mix(UVAL(shadeColor).rgb * base.rgb, base.rgb, lit);
    vec3 emission = texture(emissiveTexture, fin.texCoord0.zw).rgb * UVAL(emission).rgb;
    return vec4(shaded * SCNVAL(lightColor).rgb + base.rgb * SCNVAL(ambientColor).rgb + emission,
                base.a);
}
#endif
)glsl";

// The shader's UserStruct, under std140.
struct ToonValues {
    // The fields follow the order of the non-texture uniforms in createToonShader, and a change to
    // one list must be made in the other. Three colours take 48 bytes and two transforms 32, which
    // puts the cut-off at 80; the padding fills the last 16-byte row up to 96.
    Color color;
    Color shadeColor;
    Color emission;
    vornMath::Vector4 baseTransform;
    vornMath::Vector4 emissiveTransform;
    float alphaCutoff = 0;
    float padding[3] = {};
};
// addMaterial copies this struct as raw bytes, so a shifted field would reach the shader as a
// wrong value without any error.
static_assert(sizeof(ToonValues) == 96 && offsetof(ToonValues, baseTransform) == 48 &&
              offsetof(ToonValues, alphaCutoff) == 80);

// The slots number the two textures in the order in which the uniform list names them.
constexpr int32_t kBaseSlot = 0, kEmissiveSlot = 1;

Ref<Shader> createToonShader()
{
    ShaderDesc desc;
    desc.fileName = "toon.shader";
    desc.text = kToonShader;
    desc.info.uniforms = {{UniformType::Texture, "baseTexture"},
                          {UniformType::Texture, "emissiveTexture"},
                          {UniformType::Color4, "color"},
                          {UniformType::Color4, "shadeColor"},
                          {UniformType::Color4, "emission"},
                          {UniformType::Float4, "baseTransform"},
                          {UniformType::Float4, "emissiveTransform"},
                          {UniformType::Float, "alphaCutoff"}};
    desc.info.vertexInputs = {.normal = true, .uv0 = true};
    desc.info.vertexOutputs = {.normal = true, .texCoord0 = true};
    // White is neutral in the shader's products: the base colour and the emission then come out as
    // the plain factors. The texture is looked up when the function is called, not when the
    // description is made.
    desc.defaultTextures[kBaseSlot] = [] { return Shader::m_white2D; };
    desc.defaultTextures[kEmissiveSlot] = [] { return Shader::m_white2D; };
    return Shader::create(std::move(desc));
}

} // namespace

Avatar::Avatar(const ModelDescription& model,
               const std::vector<std::pair<std::string, float>>& morphs,
               const std::vector<GltfMaterial>& gltfMaterials)
    : m_shader(createToonShader())
{
    // Comes first because addPart builds its skins from the posed nodes.
    poseNodes(model, m_nodes);

    // One empty slot for each image, filled by colorTexture. Without VRM data there are no slots
    // and every material goes untextured.
    if (model.m_vrmInfo)
        m_images.resize(model.m_vrmInfo->rawImages.size());
    for (size_t i = 0; i < model.m_mtlInfos.size(); ++i)
        addMaterial(model, i, gltfMaterials);
    // At least one material must exist: addPart clamps to size() - 1, which would wrap around for
    // an empty list.
    if (m_materials.empty())
        addMaterial(model, 0, gltfMaterials);

    // The materials must all be in place by now, as each part takes its pointer, blending and
    // culling from them.
    for (const auto& info : model.m_geomInfos)
        addPart(*info, morphs);
    std::vector<std::string> names;
    // Collects each name once, in order of first appearance. Geometries that addPart passed over
    // count too, so their names are not reported as unknown.
    for (const auto& info : model.m_geomInfos)
        for (const auto& name : info->m_morphTargetNames)
            if (std::ranges::count(names, name) == 0)
                names.push_back(name);
    std::string known;
    for (const std::string& name : names)
        known += (known.empty() ? "" : ", ") + name;
    for (const auto& morph : morphs)
        if (std::ranges::count(names, morph.first) == 0)
            std::fprintf(stderr, "vornhost: no geometry has the morph target %s; %s\n",
                         morph.first.c_str(),
                         known.empty() ? "the avatar has no morph targets"
                                       : ("its morph targets are " + known).c_str());
}

// Members are destroyed in reverse order of declaration: parts go before the material instances
// and materials they point to, and the shader goes last. Reordering the fields would change that.
Avatar::~Avatar() = default;

void Avatar::addMaterial(const ModelDescription& model, size_t index,
                         const std::vector<GltfMaterial>& gltfMaterials)
{
    const Look look = lookOf(model.m_vrmInfo.get(), index, gltfMaterials);
    // Parts and material instances keep pointers to materials. A deque leaves its elements in
    // place when it grows at the end, which a vector would not.
    Material& material = m_materials.emplace_back(*m_shader);
    const ToonValues values = {
        look.color, look.shade, look.emission, look.base.transform, look.emissive.transform,
        look.cutoff};
    std::span<std::byte> destination = material.getUserValues();
    // Copies no more than the smaller of the two sizes, so neither the material's block nor the
    // struct is overrun.
    std::memcpy(destination.data(), &values, std::min(destination.size(), sizeof values));
    material.setTexture(kBaseSlot, colorTexture(model, look.base.texture));
    material.setTexture(kEmissiveSlot, colorTexture(model, look.emissive.texture));
    // These two lists run parallel to m_materials and must get exactly one entry for each
    // material.
    m_materialBlends.push_back(look.blends);
    m_materialCulls.push_back(look.cull);
}

// Colour textures hold sRGB, which sampling turns linear. Each image is decoded once, when a
// material first needs it.
Texture* Avatar::colorTexture(const ModelDescription& model, int32_t texture)
{
    const VRM::VrmInfo* vrm = model.m_vrmInfo.get();
    if (!vrm || texture < 0 || size_t(texture) >= vrm->textures.size())
        return nullptr;
    // A texture only names an image: if textures 2 and 4 both name image 5, both share slot 5 and
    // its single decoded texture. An index out of range at either step yields null.
    const int32_t image = vrm->textures[size_t(texture)].second;
    if (image < 0 || size_t(image) >= m_images.size())
        return nullptr;
    const std::vector<uint8_t>& bytes = vrm->rawImages[size_t(image)].bytes;
    // A reference to the slot, so the assignment below is what keeps the texture. A slot still
    // null after a failed decode is tried again at the next request.
    Ref<Texture>& decoded = m_images[size_t(image)];
    if (!decoded && !bytes.empty()) {
        vornIO::MemoryStream stream(bytes);
        decoded = GfxDriver::getInstance()->createTextureFromStream(
            stream, TEXTURETYPE::Texture2D, true, true, TEXTUREUSAGE::Color);
    }
    return decoded.get();
}

ShaderProgram* Avatar::program(uint32_t variantFlags, bool blends)
{
    // Blending is part of a program's state, so one variant may need two programs. The top bit of
    // the key tells them apart, and no variant flag may use it.
    const uint32_t key = variantFlags | (blends ? 1u << 31 : 0);
    for (const auto& [programKey, program] : m_programs)
        if (programKey == key)
            return program.get();
    Ref<ShaderProgram> program = GfxDriver::getInstance()->createShaderProgram(*m_shader);
    // A failed build is not stored. The part that asked is left without a program, and
    // addDrawCommands passes over it.
    if (!program || !program->setup(variantFlags, ShaderPass::Main, {})) {
        std::fprintf(stderr, "vornhost: the toon shader does not build\n");
        return nullptr;
    }
    // Colour is mixed by the source's alpha, while alpha accumulates coverage: 0.25 drawn over 0.5
    // gives 0.25 + 0.5 * 0.75 = 0.625.
    if (blends)
        program->setBlendHandle(BlendInfo{.enable = true,
                                          .sourceColor = BlendFactor::SourceAlpha,
                                          .destinationColor = BlendFactor::OneMinusSourceAlpha,
                                          .sourceAlpha = BlendFactor::One,
                                          .destinationAlpha = BlendFactor::OneMinusSourceAlpha}
                                    .getHandle());
    // The pointer leads to the program itself, not to the entry in the vector, so it survives
    // later growth of m_programs.
    return m_programs.emplace_back(key, std::move(program)).second.get();
}

void Avatar::addPart(const geomInfo& info, const std::vector<std::pair<std::string, float>>& morphs)
{
    // A skinned mesh without weights has no joints to stand on.
    if (!isSkinnedGeometry(info))
        return;
    Part& part = m_parts.emplace_back();
    // Only the geometry's first material index is used. One past the end falls back to the last
    // material: 7 among 3 materials becomes 2.
    const size_t materialIndex =
        std::min(info.m_materialIndices.empty() ? 0 : size_t(info.m_materialIndices[0]),
                 m_materials.size() - 1);
    part.material = &m_materials[materialIndex];
    part.blends = m_materialBlends[materialIndex];
    part.cull = m_materialCulls[materialIndex];
    part.variantFlags = kVariantSkinning;
    // Must precede everything below, which reads the part's skin, geometry and instance.
    makeSkinnedPart(part, info, m_nodes, m_materialInstances.emplace_back(part.material));
    const std::vector<DrawVertex>& vertices = info.m_drawArray;

    // The rest pose, as the vertex stage will skin it.
    std::vector<Matrix34> joints(part.skin.getJointCount());
    part.skin.getJointMatrices(joints.data());
    for (const DrawVertex& vertex : vertices) {
        const float weights[4] = {vertex.weights.x, vertex.weights.y, vertex.weights.z,
                                  vertex.weights.w};
        Vector3 p;
        // Blends the positions that the joints give the vertex: weights of 0.75 and 0.25 on joints
        // that put it at x = 1 and x = 2 give 1.25. Influences that name a joint outside the skin
        // are left out.
        for (int k = 0; k < 4; ++k)
            if (weights[k] != 0 && vertex.joints[k] < joints.size())
                p = p + joints[vertex.joints[k]] * vertex.position * weights[k];
        // The first vertex of the whole avatar sets both corners and later ones, of any part, only
        // widen the box. Morph targets are not counted in it.
        m_low = m_isEmpty ? p
                          : Vector3{std::min(m_low.x, p.x), std::min(m_low.y, p.y),
                                    std::min(m_low.z, p.z)};
        m_high = m_isEmpty ? p
                           : Vector3{std::max(m_high.x, p.x), std::max(m_high.y, p.y),
                                     std::max(m_high.z, p.z)};
        m_isEmpty = false;
    }

    // Settles the variant flags before the program is chosen; a program built without the morph
    // flag would ignore the weights.
    if (addMorphs(part, morphs))
        part.variantFlags |= kVariantMorph;
    part.program = program(part.variantFlags, part.blends);
    if (part.program)
        part.material->setShaderProgram(ShaderPass::Main, part.variantFlags, part.program);
}

// Morph targets go to the GPU only when a weight is given for one of them.
bool Avatar::addMorphs(Part& part, const std::vector<std::pair<std::string, float>>& morphs)
{
    const geomInfo& info = *part.geometry.info;
    const std::vector<DrawVertex>& vertices = info.m_drawArray;
    Geometry& geometry = part.geometry;
    std::vector<std::pair<size_t, float>> weights;
    for (const auto& [name, weight] : morphs)
        for (size_t t = 0; t < info.m_morphTargetNames.size(); ++t)
            if (info.m_morphTargetNames[t] == name && t < kMaxMorphTargets)
                weights.emplace_back(t, weight);
    if (weights.empty() || !info.m_morphPosition)
        return false;
    const size_t texels = info.m_morphTargetNames.size() * vertices.size();
    // Rounds up, so a partly filled last row counts: at a width of 4, 10 texels would need (10 +
    // 3) / 4 = 3 rows.
    const int32_t rows = int32_t((texels + kMorphTextureWidth - 1) / kMorphTextureWidth);
    if (rows > GfxDriver::getInstance()->getMaxTextureSize()) {
        std::fprintf(stderr, "vornhost: the morph targets of %s are too many to draw\n",
                     info.m_name.chars);
        return false;
    }
    // Sized to whole rows, because the upload reads width times rows texels, more than the targets
    // may fill.
    std::vector<Vector3> deltas(size_t(rows) * kMorphTextureWidth);
    std::copy_n(info.m_morphPosition, texels, deltas.begin());
    geometry.morphTexture = GfxDriver::getInstance()->createTexture(
        {.width = kMorphTextureWidth, .height = rows, .format = TextureFormat::RGB16F});
    geometry.morphTexture->updateSubImage2D(deltas.data(), TextureFormat::RGB16F, 0, 0,
                                            kMorphTextureWidth, rows, 0);
    // Counts all the targets, not just the weighted ones, as the texture holds a delta for each
    // target and vertex.
    const VertexHint hint = {.vertexCount = int32_t(vertices.size()),
                             .targetCount = int32_t(info.m_morphTargetNames.size())};
    const bool storage =
        GfxDriver::getInstance()->getUniformStorageType() == UniformStorageType::StorageBuffer;
    geometry.vertexHintBuffer =
        createStaticBuffer(storage ? BufferType::Storage : BufferType::Uniform, &hint, sizeof hint);
    for (const auto& [target, weight] : weights)
        part.instance->morphWeights[target] = weight;
    return true;
}

void Avatar::addDrawCommands(GameViewDrawCommandBuffer& commands) const
{
    // Two passes over the parts, since a blended surface mixes with what is already in the target
    // and so needs the opaque ones there first.
    for (const bool blending : {false, true})
        for (const Part& part : m_parts) {
            if (part.blends != blending || !part.program)
                continue;
            GeometryListCommand::Payload list;
            list.material = part.material;
            list.variantFlags = part.variantFlags;
            list.instances = {part.instance.get()};
            list.polygonState = PolygonState{.cullMode = part.cull}.getHandle();
            // Blended surfaces are seen through, and must not hide what is drawn behind them later.
            if (part.blends)
                list.depthStencil = StateInfo{.depthWrite = false}.getHandle();
            commands.add<GeometryListCommand>(std::move(list));
        }
}

} // namespace vornhost
