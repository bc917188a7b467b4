#pragma once

#include "ShaderProgramOGL.h"

namespace vornGfx {

// GLSL 3.30, with the per-frame blocks as uniform blocks.
class ShaderProgramOGL33 final : public ShaderProgramOGL {
public:
    // Null without memory. The program has no reference yet.
    static ShaderProgram* create(Shader& shader);

private:
    explicit ShaderProgramOGL33(Shader& shader) : ShaderProgramOGL(shader) {}
    ~ShaderProgramOGL33() override = default;

    GLuint compileStage(int stage) override;
    bool bindBlock(GLuint program, const char* name, BlockBinding binding) override;
};

} // namespace vornGfx
