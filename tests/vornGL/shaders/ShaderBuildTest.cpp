/*
 * Builds shaders for a table of inputs under both kinds of GLSL and expects a ready program and no
 * reported errors from each build. makeBuildCases lists the rows, makeShader turns a row into a
 * shader description, and getOutputDefine gives the define for the main pass's output. The same
 * row feeds the description and the arguments of buildProgram, so the two agree on version, output
 * and reflection. One test walks the whole table and stops at the first row that fails.
 */
#include "ShaderFixture.h"
#include "support/TestShaders.h"

#include <string>

namespace vornTest {
namespace {

using namespace vornGfx;
using testing::IsEmpty;

// getOutputDefine gives this value the main pass's define, so a pass that is not in the named list
// is expected to build like the main one.
constexpr ShaderPass kUnknownPass = ShaderPass(7);

// makeBuildCases fills rows by position, so a new field belongs at the end, with a default.
struct BuildCase {
    int32_t version;
    ShaderPass pass;
    OutputKind kind = OutputKind::Color;
    uint32_t variants = 0;
    bool geometry = false;
    ShaderType type = ShaderType::Surface;
    bool full = true;
};

std::string describe(const BuildCase& row)
{
    return "version " + std::to_string(row.version) + ", pass " + std::to_string(int(row.pass)) +
           ", output kind " + std::to_string(int(row.kind)) + ", variants " +
           std::to_string(row.variants) + (row.geometry ? ", geometry stage" : "") + ", type " +
           std::to_string(int(row.type)) + (row.full ? ", full" : ", bare") + " reflection";
}

std::string_view getOutputDefine(const BuildCase& row)
{
    if (row.pass != ShaderPass::Main && row.pass != kUnknownPass)
        return "";
    switch (getMainPassOutput(row.kind)) {
    case MainPassOutput::Pbr:
        return "#define OUTPUT_PBR\n";
    case MainPassOutput::Color:
        return "#define OUTPUT_COLOR\n";
    default:
        return "#define OUTPUT_CUSTOM\n";
    }
}

// Every value of each input, and each pair of inputs that meets in the text: the version with the
// pass, the output kind and the geometry stage; the pass with the output kind and the geometry
// stage; the variant flags with the shader type.
std::vector<BuildCase> makeBuildCases()
{
    constexpr ShaderPass kPasses[] = {ShaderPass::Main,       ShaderPass::Shadow,
                                      ShaderPass::Outline,    ShaderPass::Pickup,
                                      ShaderPass::HiddenArea, kUnknownPass};
    constexpr OutputKind kKinds[] = {OutputKind::Pbr,       OutputKind::Decal,  OutputKind::Color,
                                     OutputKind::LastColor, OutputKind::Custom, OutputKind(-1)};
    // Each version gives 6 + 6 + 3 + 1 = 16 rows, the type and variant loops give 3 * 4 * 2 = 24,
    // and two mixed rows follow: 64 + 24 + 2 = 90. The main pass with Pbr occurs twice per
    // version, which costs a build and no more.
    std::vector<BuildCase> rows;
    for (int32_t version = 0; version <= 3; ++version) {
        for (const ShaderPass pass : kPasses)
            rows.push_back(
                {version, pass, pass == kUnknownPass ? OutputKind::Custom : OutputKind::Pbr});
        for (const OutputKind kind : kKinds)
            rows.push_back({version, ShaderPass::Main, kind});
        // Version 1 reads its fragment inputs by the names that a vertex stage writes.
        for (const ShaderPass pass : {ShaderPass::Main, ShaderPass::Outline, ShaderPass::Pickup})
            rows.push_back(
                {version, pass, OutputKind::Pbr, 0, true, ShaderType::Surface, version != 1});
        // A shader without reflection: makeShader leaves its info empty and the test leaves out
        // FULL.
        rows.push_back(
            {version, ShaderPass::Main, OutputKind::Color, 0, false, ShaderType::Surface, false});
    }
    for (const ShaderType type : {ShaderType::Surface, ShaderType::Screen, ShaderType::UI})
        for (const uint32_t variants : {kVariantSkinning, kVariantMorph, kVariantDither, 7u})
            for (const int32_t version : {2, 3})
                rows.push_back({version, ShaderPass::Main, OutputKind::Pbr, variants, false, type});
    rows.push_back(
        {1, ShaderPass::Outline, OutputKind::Color, 7, true, ShaderType::Surface, false});
    rows.push_back({2, ShaderPass::Outline, OutputKind::Color, 7, true, ShaderType::UI});
    return rows;
}

// The geometry text is appended in every case; hasGeometryStage alone says whether the stage is
// there. Versions 1 and 2 take the macro source, 0 and 3 the plain one.
ShaderDesc makeShader(const BuildCase& row, bool customPasses)
{
    ShaderDesc desc = {
        .fileName = "table.shader",
        .text = (row.version == 1 || row.version == 2 ? kMacroShader : kPlainShader) +
                std::string(kPassThroughGeometry),
        .info = row.full ? makeFullInfo() : ShaderInfo{},
        .type = row.type,
        .version = row.version,
        .outputKind = row.kind,
        .customShadowPass = customPasses,
        .customOutlinePass = customPasses,
        .customPickupPass = customPasses,
        .customHiddenAreaPass = customPasses,
        .applyFogInPbr = row.kind == OutputKind::Decal,
        .hasGeometryStage = row.geometry,
    };
    return desc;
}

class ShaderBuild : public GlTest<>, public testing::WithParamInterface<GlslVersion> {};

TEST_P(ShaderBuild, EveryKindOfShaderCompilesAndLinks)
{
    for (const BuildCase& row : makeBuildCases()) {
        // Version 1 has a fallback for each pass besides the main one; the others ignore the flags.
        for (const bool customPasses : {false, true}) {
            // Eight version 1 rows have another pass than the main one and run twice, so a full
            // walk makes 98 builds.
            if (customPasses && (row.version != 1 || row.pass == ShaderPass::Main))
                continue;
            SCOPED_TRACE(describe(row) + (customPasses ? ", custom passes" : ""));
            const Ref<Shader> shader = Shader::create(makeShader(row, customPasses));
            const std::string defines =
                std::string(getOutputDefine(row)) + (row.full ? "#define FULL\n" : "");
            const auto program = buildProgram(GetParam(), *shader, row.pass, row.variants, defines);
            EXPECT_TRUE(program->isReady());
            EXPECT_THAT(takeFileErrors(), IsEmpty());
            EXPECT_THAT(takeErrors(), IsEmpty());
            // EXPECT lets the test run on, so this return is what ends it at the first bad row,
            // whose trace names it.
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ShaderBuild, kBothGlslVersions, getGlslVersionName);

} // namespace
} // namespace vornTest
