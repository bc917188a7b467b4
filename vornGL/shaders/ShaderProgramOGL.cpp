/*
 * Turns one shader variant into a linked GL program and keeps what drawing needs to know about it.
 * Both setup() and use() go through build(), which compiles the stages with the derived class's
 * compileStage(), links them, and then records the texture locations, the attributes and the
 * blocks that the program has. The program name is stored last, so a nonzero name also means that
 * those tables are filled. Binding textures and choosing vertex attributes rely on the tables and
 * skip what the program lacks. A failed compile or link sets a flag that makes later builds return
 * 0 at once.
 */
#include "ShaderProgramOGL.h"

#include "context/FlushRule.h"
#include "resources/TextureGL.h"
#include "resources/VertexArrayObject.h"

#include <vornCore/ErrorState.h>
#include <vornCore/Log.h>
#include <vornCore/Performance.h>
#include <vornCore/Text.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace vornGfx {
namespace {

// Indexed by ShaderStage, like the error codes below, so both tables must keep the order of that
// enum.
constexpr GLenum kStageTypes[] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
constexpr int kStageFileErrors[] = {GFE_VERTEX_SHADER_COMPILE, GFE_GEOMETRY_SHADER_COMPILE,
                                    GFE_FRAGMENT_SHADER_COMPILE};

// By location, which the stage interface fixes in the order of VERTEXATTRIBTYPE.
constexpr const char* kAttributeNames[kVertexAttributeCount] = {
    "vin_position", "vin_normal", "vin_tangent",     "vin_uv0",
    "vin_uv1",      "vin_color",  "vin_skinindices", "vin_skinweights"};

struct BlockName {
    const char* name;
    BlockBinding binding;
};

// In the order in which a build looks them up.
constexpr BlockName kBlocks[] = {
    {"SYSTEMCOMMONBLOCK", kViewBinding},    {"SYSTEMMATERIALBLOCK", kInstanceBinding},
    {"BONELISTBLOCK", kJointBinding},       {"MORPHWEIGHTLISTBLOCK", kMorphBinding},
    {"VPHINTBLOCK", kHintBinding},          {"USERMATERIAL", kUserMaterialBinding},
    {"LOCALLIGHTLISTBLOCK", kLightBinding}, {"INSTANCINGINFOBLOCK", kInstancingBinding},
};

// The performance meter's blocks: the whole build, and its steps.
constexpr int kBuildTimingBlock = 5;
constexpr int kStepTimingBlock = 0;

// GL counts the terminating null in this size, so at most 2047 characters of a log arrive and the
// rest is cut.
constexpr GLsizei kInfoLogSize = 2048;
constexpr int kLogLineLength = 511;

// A compiled stage, which the program keeps once it is attached.
class StageObject {
public:
    StageObject() = default;
    // Two copies would both delete the same shader name.
    StageObject(const StageObject&) = delete;
    StageObject& operator=(const StageObject&) = delete;
    ~StageObject() { reset(); }

    GLuint get() const { return m_name; }
    // Deletes the shader held so far and takes ownership of `name`; with 0 the object ends up
    // empty.
    void reset(GLuint name = 0)
    {
        if (m_name != 0)
            VORN_GL(glDeleteShader(m_name));
        m_name = name;
    }

private:
    GLuint m_name = 0;
};

// The shared white texture of the same type, since a texture can only be bound to the target it
// was made for; null for the other types.
Texture* getWhiteTexture(TEXTURETYPE type)
{
    switch (type) {
    case TEXTURETYPE::Texture2D:
        return Shader::m_white2D;
    case TEXTURETYPE::Cube:
        return Shader::m_whiteCube;
    case TEXTURETYPE::Texture3D:
        return Shader::m_white3D;
    default:
        return nullptr;
    }
}

// Logs at most the first kLogLineLength characters.
void printLogLine(const char* format, std::string_view line)
{
    // The precision bounds the read, so the view needs no terminating null.
    PRINTMSGF(format, int(std::min<size_t>(line.size(), kLogLineLength)), line.data());
}

// The source line that a log line of the form 0(12) or 0:12 names; 0 when it names none.
int findSourceLine(const vornBase::CharArrayRange& logLine)
{
    // The source is handed to GL as a single string, whose index is 0, so a line about the source
    // starts with 0. "0(12) : error" gives the parts "0" and "12", hence 12; a line that starts
    // with another word gives 0.
    std::array<vornBase::CharArrayRange, 16> parts;
    const size_t count = logLine.split(parts, "(): ");
    if (count < 2 || parts[0].getString() != "0")
        return 0;
    return parts[1].getInt();
}

} // namespace

// The location arrays have no initializer, and 0 is a valid uniform location, so "absent" has to
// be written as -1, the value GL itself returns for an unknown name.
ShaderProgramOGL::ShaderProgramOGL(Shader& shader) : ShaderProgram(shader)
{
    m_textureLocation.fill(-1);
    m_opaqueCaptureLocation.fill(-1);
}

ShaderProgramOGL::~ShaderProgramOGL()
{
    // GL ignores the name 0, so a program that was never built needs no check here.
    VORN_GL(glDeleteProgram(m_glProgram.exchange(0)));
}

// Returns true whether or not the build succeeds; isReady() tells the outcome. The inputs are
// stored before build() because describeSource() reads them from the members, and the define text
// is copied, so the caller's buffer may go away afterwards.
bool ShaderProgramOGL::setup(uint32_t variantFlags, ShaderPass pass, std::string_view defineText)
{
    m_variantFlags = variantFlags;
    m_pass = pass;
    m_defineText = defineText;
    if (const GLuint replaced = m_glProgram.exchange(0))
        VORN_GL(glDeleteProgram(replaced));
    // What the forgotten program recorded is no longer true: a build that fails now must leave a
    // program that binds and enables nothing, not one that points at the old locations.
    m_textureLocation.fill(-1);
    m_opaqueCaptureLocation.fill(-1);
    m_attributeUsed.fill(false);
    clearBlocksUsed();
    build();
    return true;
}

// When no program can be built, the one that was current before stays current.
void ShaderProgramOGL::use()
{
    if (const GLuint program = build())
        VORN_GL(glUseProgram(program));
}

bool ShaderProgramOGL::isReady() const
{
    return m_glProgram != 0;
}

// Bit i stands for attribute location i: a program that uses only vin_position (0) and vin_uv0 (3)
// gives 1 + 8 = 9. The mask is 0 until a build has succeeded.
uint8_t ShaderProgramOGL::getAttributeMask() const
{
    uint8_t mask = 0;
    for (int i = 0; i < kVertexAttributeCount; ++i)
        mask |= uint8_t(m_attributeUsed[i] ? 1 << i : 0);
    return mask;
}

void ShaderProgramOGL::setVertexFormat(int32_t descriptorId, uint64_t byteOffset)
{
    specifyVertexAttributes(descriptorId, byteOffset, getAttributeMask());
}

// The program must be current, because glUniform1i writes to the program in use. A unit whose
// sampler the program lacks has location -1 and is skipped before any GL state changes.
void ShaderProgramOGL::bindTexture(int32_t unit, Texture* texture)
{
    if (!texture || unit < 0 || unit >= kTextureUnitCount || m_textureLocation[unit] == -1)
        return;

    VORN_GL(glActiveTexture(GL_TEXTURE0 + unit));
    const TEXTURETYPE type = texture->getLayout().type;
    GLuint name = asGL(texture)->getGlName();
    // A texture that is still loading is drawn white; there is no white array.
    if (Texture* white = getWhiteTexture(type); name == TextureGL::kNoName && white)
        name = asGL(white)->getGlName();
    // Without a name or a known target nothing is bound, yet the sampler is still pointed at its
    // unit below.
    if (name != TextureGL::kNoName)
        if (const auto target = lookUp(kTextureTargets, type))
            VORN_GL(glBindTexture(*target, name));
    VORN_GL(glUniform1i(m_textureLocation[unit], unit));
}

// The result refers to the shader's description and to m_defineText, so it must not outlive this
// object or a later setup().
ProgramSource ShaderProgramOGL::describeSource() const
{
    return {getShader().getDesc(), getOutputKind(), m_variantFlags, m_pass, m_defineText};
}

GLuint ShaderProgramOGL::compileStageFor(int stage, const DriverDescription& driver)
{
    // Stays 0 for a driver that does not size the joint array by the block limit.
    GLint maxBlockSize = 0;
    if (driver.sizesJointArrayToBlock)
        glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlockSize);
    return compileSource(
        stage, assembleStageSource(driver.glslVersion, describeSource(), stage, maxBlockSize));
}

GLuint ShaderProgramOGL::compileSource(int stage, const std::string& source)
{
    const GLuint shader = glCreateShader(kStageTypes[stage]);
    checkGlError();
    const char* text = source.c_str();
    // Null lengths make GL read up to the terminating null, which c_str() provides.
    VORN_GL(glShaderSource(shader, 1, &text, nullptr));
    VORN_GL(glCompileShader(shader));
    GLint status = 0;
    VORN_GL(glGetShaderiv(shader, GL_COMPILE_STATUS, &status));
    if (status != 0)
        return shader;

    // The numbered text goes out first, so that the line numbers in the log can be looked up in
    // it. The shader is deleted only after the report, which still reads its log.
    dumpNumberedSource(source);
    reportShaderCompileError(stage, getShader().getFileName(), shader, text);
    m_buildFailed = true;
    VORN_GL(glDeleteShader(shader));
    return 0;
}

// Returns the existing program if there is one, so calling it for every use is cheap. A recorded
// failure is checked first and ends the call without compiling again.
GLuint ShaderProgramOGL::build()
{
    if (m_buildFailed)
        return 0;
    if (const GLuint program = m_glProgram)
        return program;

    const vornBase::PerformanceAutoPeriod buildPeriod("shader build", kBuildTimingBlock);
    // A stage that fails takes those compiled before it along.
    std::array<StageObject, kFragmentStage + 1> stages;
    {
        const vornBase::PerformanceAutoPeriod period("shader compile", kStepTimingBlock);
        for (const int stage : {kVertexStage, kGeometryStage, kFragmentStage}) {
            // The slot stays 0, and the attach loop below passes over it.
            if (stage == kGeometryStage && !getShader().getDesc().hasGeometryStage)
                continue;
            stages[stage].reset(compileStage(stage));
            if (!stages[stage].get())
                return 0;
        }
    }

    GLuint program = 0;
    {
        const vornBase::PerformanceAutoPeriod period("shader gen program", kStepTimingBlock);
        program = glCreateProgram();
        checkGlError();
        constexpr int kAttachOrder[] = {kVertexStage, kFragmentStage, kGeometryStage};
        for (const int stage : kAttachOrder)
            if (stages[stage].get())
                VORN_GL(glAttachShader(program, stages[stage].get()));
        // The program keeps them.
        for (const int stage : kAttachOrder)
            stages[stage].reset();
    }
    {
        const vornBase::PerformanceAutoPeriod period("shader link program", kStepTimingBlock);
        VORN_GL(glLinkProgram(program));
    }
    GLint linked = 0;
    VORN_GL(glGetProgramiv(program, GL_LINK_STATUS, &linked));
    if (!linked) {
        setGfxFileError(GFE_SHADER_LINK, getShader().getFileName());
        char log[kInfoLogSize];
        GLsizei length = 0;
        VORN_GL(glGetProgramInfoLog(program, kInfoLogSize, &length, log));
        // A link error belongs to no single stage's text, so no source is passed and no source
        // lines are quoted.
        printShaderLog({log, size_t(std::clamp(length, 0, kInfoLogSize))}, nullptr);
        m_buildFailed = true;
        VORN_GL(glDeleteProgram(program));
        return 0;
    }

    findTextureLocations(program);
    {
        const vornBase::PerformanceAutoPeriod period("shader get attrib location",
                                                     kStepTimingBlock);
        for (int i = 0; i < kVertexAttributeCount; ++i) {
            // GL returns -1 for an attribute that the linked program does not use, even if the
            // text declares it.
            m_attributeUsed[i] = glGetAttribLocation(program, kAttributeNames[i]) >= 0;
            checkGlError();
        }
    }
    {
        const vornBase::PerformanceAutoPeriod period("shader get uniform block location",
                                                     kStepTimingBlock);
        for (const BlockName& block : kBlocks)
            if (bindBlock(program, block.name, block.binding))
                markBlockUsed(block.binding);
    }
    // Comes before the name is stored, since another thread may use the program as soon as it
    // reads that name.
    flushUnlessOnRenderThread();
    // Only now may other threads see it as ready.
    m_glProgram = program;
    return program;
}

// The fixed samplers have units of their own, while the shader's textures are numbered by their
// place among the texture uniforms. With the uniforms texture A, a float and texture B, A gets
// unit 0 and B unit 1. A texture that the program does not use still takes its unit, with location
// -1, so the later ones keep their numbers.
void ShaderProgramOGL::findTextureLocations(GLuint program)
{
    const vornBase::PerformanceAutoPeriod period("shader texture location", kStepTimingBlock);
    const auto locate = [program](const char* name) {
        const GLint location = glGetUniformLocation(program, name);
        checkGlError();
        return location;
    };
    m_textureLocation.fill(-1);
    m_textureLocation[kShadowMapUnit] = locate("shadowmap");
    m_textureLocation[kMorphUnit] = locate("morphTexture");
    m_textureLocation[kReflectionUnit] = locate("reflectionTexture");
    m_textureLocation[kBrdfUnit] = locate("iblBrdfLut");
    m_opaqueCaptureLocation = {locate("opaqueCaptureColor"), locate("opaqueCaptureDepth"),
                               locate("opaqueCaptureNormal")};

    // The shader's own textures take the units from 0 on, in list order; those beyond the units
    // are never bound.
    int unit = 0;
    for (const UniformInfoItem& item : getShader().getInfo().uniforms)
        if (item.type == UniformType::Texture && unit < kShaderTextureCount)
            m_textureLocation[unit++] = locate(item.name.c_str());
}

void reportShaderCompileError(int stage, const char* fileName, GLuint shader, const char* source)
{
    setGfxFileError(kStageFileErrors[stage], fileName);
    char log[kInfoLogSize];
    GLsizei length = 0;
    VORN_GL(glGetShaderInfoLog(shader, kInfoLogSize, &length, log));
    printShaderLog({log, size_t(std::clamp(length, 0, kInfoLogSize))}, source);
}

void printShaderLog(std::string_view log, const char* source)
{
    vornBase::CharArrayRange rest(log);
    vornBase::CharArrayRange line;
    while (rest.readLine(line, std::numeric_limits<size_t>::max(), true)) {
        printLogLine("%.*s", line.getString());
        const int sourceLine = findSourceLine(line);
        if (sourceLine < 1 || !source)
            continue;
        // Each log line searches the source from its start, because errors need not come in line
        // order. For "0(3)" three lines are read and the third is printed; if the source ends
        // sooner, `number` stays below 3 and nothing is quoted.
        vornBase::CharArrayRange sourceRest(source);
        vornBase::CharArrayRange named;
        int number = 0;
        while (number < sourceLine &&
               sourceRest.readLine(named, std::numeric_limits<size_t>::max(), true))
            ++number;
        if (number == sourceLine)
            printLogLine(">> %.*s", named.getString());
    }
}

// Numbers start at 1, as findSourceLine() expects. "a\nb" prints as 1:a and 2:b; a text that ends
// in a line feed gets one more number with nothing after it.
void dumpNumberedSource(std::string_view text)
{
    int number = 1;
    VSOUTPUTPRINTF("%4d:", number);
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        // On the last line `end` is npos, and substr() cuts the oversized length to what is left.
        const std::string_view line = text.substr(start, end - start);
        VSOUTPUTPRINTF("%.*s", int(line.size()), line.data());
        if (end == text.npos)
            break;
        VSOUTPUTPRINTF("\n%4d:", ++number);
        start = end + 1;
    }
}

} // namespace vornGfx
