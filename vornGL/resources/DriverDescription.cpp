/*
 * Ties a named shader block of a linked program to a binding point, with one function for storage
 * blocks and one for uniform blocks.
 */
#include "DriverDescription.h"

#include "context/GlErrors.h"

namespace vornGfx {

bool bindStorageBlock(GLuint program, const char* name, GLuint binding)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, name);
    checkGlError();
    // The linker may drop an unused block, so a missing one is not reported.
    if (index == GL_INVALID_INDEX)
        return false;
    VORN_GL(glShaderStorageBlockBinding(program, index, binding));
    return true;
}

bool bindUniformBlock(GLuint program, const char* name, GLuint binding)
{
    const GLuint index = glGetUniformBlockIndex(program, name);
    checkGlError();
    if (index == GL_INVALID_INDEX)
        return false;
    VORN_GL(glUniformBlockBinding(program, index, binding));
    return true;
}

} // namespace vornGfx
