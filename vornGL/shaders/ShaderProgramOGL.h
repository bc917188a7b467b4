#pragma once

#include "GlslSource.h"
#include "context/GlErrors.h"

#include <vornCore/VertexDescriptor.h>

#include <array>
#include <atomic>
#include <string>

namespace vornGfx {

// A host shader compiled for one pass, one set of variant flags and one define text. It is built
// on first use, on a thread with a context, and a build that failed is not tried again.
class ShaderProgramOGL : public ShaderProgram {
public:
    bool setup(uint32_t variantFlags, ShaderPass pass, std::string_view defineText) override;
    void use() override;
    void setVertexFormat(int32_t descriptorId, uint64_t byteOffset) override;
    uint8_t getAttributeMask() const override;
    void bindTexture(int32_t unit, Texture* texture) override;
    bool isReady() const override;

    // The program's name; 0 when it cannot be built.
    virtual GLuint build();

    GLint getTextureLocation(int32_t unit) const { return m_textureLocation[unit]; }

protected:
    explicit ShaderProgramOGL(Shader& shader);
    ~ShaderProgramOGL() override;

    // The stage's shader object, which the caller owns; 0 when it fails to compile.
    virtual GLuint compileStage(int stage) = 0;
    // True when the linked program has the block, which is then bound to `binding`.
    virtual bool bindBlock(GLuint program, const char* name, BlockBinding binding) = 0;

    GLuint compileStageFor(int stage, const DriverDescription& driver);

private:
    ProgramSource describeSource() const;
    GLuint compileSource(int stage, const std::string& source);
    void findTextureLocations(GLuint program);

    std::string m_defineText;
    std::array<bool, kVertexAttributeCount> m_attributeUsed{};
    bool m_buildFailed = false;
    uint32_t m_variantFlags = 0;
    ShaderPass m_pass = ShaderPass::Main;
    std::atomic<GLuint> m_glProgram = 0;
    std::array<GLint, kTextureUnitCount> m_textureLocation;
    std::array<GLint, 3> m_opaqueCaptureLocation;
};

// The program class of each driver: the one above, with the GLSL and the blocks of the driver's
// description.
template <const DriverDescription& kDriver>
class DescribedShaderProgram final : public ShaderProgramOGL {
public:
    // Null without memory. The program has no reference yet.
    static ShaderProgram* create(Shader& shader)
    {
        return new (SourceSite{}) DescribedShaderProgram(shader);
    }

private:
    explicit DescribedShaderProgram(Shader& shader) : ShaderProgramOGL(shader) {}
    ~DescribedShaderProgram() override = default;

    GLuint compileStage(int stage) override { return compileStageFor(stage, kDriver); }
    bool bindBlock(GLuint program, const char* name, BlockBinding binding) override
    {
        return kDriver.bindBlock(program, name, binding);
    }
};

// GLSL 4.30, with the per-frame blocks as storage blocks.
using ShaderProgramOGL44 = DescribedShaderProgram<kOgl44Driver>;
// GLSL 3.30, with the per-frame blocks as uniform blocks.
using ShaderProgramOGL33 = DescribedShaderProgram<kOgl33Driver>;

// Sets the file error of the stage, then logs the shader object's info log.
void reportShaderCompileError(int stage, const char* fileName, GLuint shader, const char* source);
// Logs each line of an info log, and after a line that names a line of `source`, that line.
void printShaderLog(std::string_view log, const char* source);
// Writes the text to the debug console with a number before each line.
void dumpNumberedSource(std::string_view text);

} // namespace vornGfx
