/*
 * Supplies the build with GLSL 4.30 stages and binds the program's blocks as shader storage
 * blocks.
 */
#include "ShaderProgramOGL44.h"

namespace vornGfx {

ShaderProgram* ShaderProgramOGL44::create(Shader& shader)
{
    return new (SourceSite{}) ShaderProgramOGL44(shader);
}

GLuint ShaderProgramOGL44::compileStage(int stage)
{
    // The block size is 0 because only the joint array of GLSL 3.30 is sized by it.
    return compileSource(stage,
                         assembleStageSource(GlslVersion::Glsl430, describeSource(), stage, 0));
}

bool ShaderProgramOGL44::bindBlock(GLuint program, const char* name, BlockBinding binding)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, name);
    checkGlError();
    if (index == GL_INVALID_INDEX)
        return false;
    VORN_GL(glShaderStorageBlockBinding(program, index, binding));
    return true;
}

} // namespace vornGfx
