/*
 * Supplies the build with GLSL 3.30 stages and binds the program's blocks as uniform blocks.
 */
#include "ShaderProgramOGL33.h"

namespace vornGfx {

ShaderProgram* ShaderProgramOGL33::create(Shader& shader)
{
    return new (SourceSite{}) ShaderProgramOGL33(shader);
}

GLuint ShaderProgramOGL33::compileStage(int stage)
{
    // The joint array of a skinned program fills a whole uniform block.
    GLint maxBlockSize = 0;
    // Asked of the current context, so a context must be current on this thread.
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlockSize);
    return compileSource(
        stage, assembleStageSource(GlslVersion::Glsl330, describeSource(), stage, maxBlockSize));
}

bool ShaderProgramOGL33::bindBlock(GLuint program, const char* name, BlockBinding binding)
{
    const GLuint index = glGetUniformBlockIndex(program, name);
    checkGlError();
    // The linked program has no such active block, so build() does not mark it as used.
    if (index == GL_INVALID_INDEX)
        return false;
    VORN_GL(glUniformBlockBinding(program, index, binding));
    return true;
}

} // namespace vornGfx
