#pragma once

#include "support/GlTest.h"

#include "shaders/GlslSource.h"
#include "shaders/ShaderProgramOGL.h"

#include <vornCore/Shader.h>

namespace vornTest {

// For tests that run for each kind of GLSL.
inline const auto kBothGlslVersions =
    testing::Values(vornGfx::GlslVersion::Glsl430, vornGfx::GlslVersion::Glsl330);
std::string getGlslVersionName(const testing::TestParamInfo<vornGfx::GlslVersion>& info);

// A program of the backend that emits the given GLSL; null without memory.
vornGfx::Ref<vornGfx::ShaderProgramOGL> createProgram(vornGfx::GlslVersion version,
                                                      vornGfx::Shader& shader);

// The shader, built for the pass with the flags; reports stay for the caller to take.
vornGfx::Ref<vornGfx::ShaderProgramOGL>
buildProgram(vornGfx::GlslVersion version, vornGfx::Shader& shader, vornGfx::ShaderPass pass = {},
             uint32_t variantFlags = 0, std::string_view defineText = {});

// What the tests' shaders read and write: every input, output and varying, some values and two
// textures.
vornGfx::ShaderInfo makeFullInfo();

// A shader that reads only positions, of version 2.
vornGfx::ShaderDesc makeBareShader(std::string text);

} // namespace vornTest
