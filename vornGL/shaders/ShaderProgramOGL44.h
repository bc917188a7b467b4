#pragma once

#include "ShaderProgramOGL.h"

namespace vornGfx {

// GLSL 4.30, with the per-frame blocks as storage blocks.
class ShaderProgramOGL44 final : public ShaderProgramOGL {
public:
    // Null without memory. The program has no reference yet.
    static ShaderProgram* create(Shader& shader);

private:
    explicit ShaderProgramOGL44(Shader& shader) : ShaderProgramOGL(shader) {}
    ~ShaderProgramOGL44() override = default;

    GLuint compileStage(int stage) override;
    bool bindBlock(GLuint program, const char* name, BlockBinding binding) override;
};

} // namespace vornGfx
