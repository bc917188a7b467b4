/*
 * Breaks one stage, or the link, of a shader that otherwise works, and checks what the failed
 * build reports and leaves behind. Each row of kFailures puts its fault before the same three
 * working stages, so the file error and the quoted line can be traced to that fault. The reports
 * are taken out within each row, since the next one expects to find just its own.
 */
#include "ShaderFixture.h"
#include "support/TestShaders.h"

namespace vornTest {
namespace {

using namespace vornGfx;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr char kWorkingFragmentStage[] = R"glsl(
#ifdef FLAG_FP
BEGIN_FP_MAIN
    return vec4(1.0);
END_FP_MAIN
#endif
)glsl";

struct FailureCase {
    const char* name;
    const char* fault;
    int fileError;
    const char* namedLine; // What the log quotes of the source; a link has no source to quote.
};

// Each fault lies in one stage, or only shows when the stages meet.
constexpr FailureCase kFailures[] = {
    {"vertex", "#ifdef FLAG_VP\nnotAType vertexFault;\n#endif\n", GFE_VERTEX_SHADER_COMPILE,
     ">> notAType vertexFault;"},
    {"geometry", "#ifdef FLAG_GP\nnotAType geometryFault;\n#endif\n", GFE_GEOMETRY_SHADER_COMPILE,
     ">> notAType geometryFault;"},
    {"fragment", "#ifdef FLAG_FP\nnotAType fragmentFault;\n#endif\n", GFE_FRAGMENT_SHADER_COMPILE,
     ">> notAType fragmentFault;"},
    {"link", "#ifdef FLAG_VP\nvoid neverDefined();\nvoid callIt() { neverDefined(); }\n#endif\n",
     GFE_SHADER_LINK, nullptr},
};

// Whether any shader or program object of the first names is alive.
bool leavesAnObject()
{
    // Static, so the entry points are looked up on the first call only.
    static const auto isShader = getGlFunction<PFNGLISSHADERPROC>("glIsShader");
    static const auto isProgram = getGlFunction<PFNGLISPROGRAMPROC>("glIsProgram");
    // Name 0 is skipped, as GL gives it to no object.
    for (GLuint name = 1; name < 64; ++name)
        if (isShader(name) || isProgram(name))
            return true;
    return false;
}

class ShaderFailure : public GlTest<>, public testing::WithParamInterface<GlslVersion> {};

TEST_P(ShaderFailure, EachStageAndTheLinkReportTheirOwnFileError)
{
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        ShaderDesc desc = makeBareShader(
            failure.fault +
            (kTransformingVertexStage + std::string(kPassThroughGeometry) + kWorkingFragmentStage));
        desc.fileName = std::string(failure.name) + ".shader";
        // The geometry row needs this, as its fault lies under FLAG_GP.
        desc.hasGeometryStage = true;
        const Ref<Shader> shader = Shader::create(desc);
        const auto program = buildProgram(GetParam(), *shader);

        EXPECT_FALSE(program->isReady());
        // Exactly one error: a broken stage must not bring a link error after it.
        EXPECT_THAT(takeFileErrors(), ElementsAre(GfxFileError{failure.fileError, desc.fileName}));
        const std::vector<std::string> log = takeLog();
        EXPECT_THAT(log, Contains(HasSubstr("error")));
        if (failure.namedLine) {
            EXPECT_THAT(log, Contains(failure.namedLine));
        } else {
            EXPECT_THAT(log, Not(Contains(StartsWith(">> "))));
        }
        // The program is still held here, so its destructor cannot be what freed the names.
        EXPECT_FALSE(leavesAnObject()) << "the failed build keeps no shader and no program";
        EXPECT_THAT(takeErrors(), IsEmpty());
        // Empties the second log channel too, which the checks do not read.
        takeLog(vornBase::LogChannel::DebugConsole);
    }
}

INSTANTIATE_TEST_SUITE_P(, ShaderFailure, kBothGlslVersions, getGlslVersionName);

} // namespace
} // namespace vornTest
