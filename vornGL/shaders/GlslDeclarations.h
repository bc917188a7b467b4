#pragma once

#include "GlslSource.h"

// The declarations around a shader's own text: its uniforms, its stage interface and structures,
// and its fragment outputs.
namespace vornGfx {

// The shader's own uniforms: a sampler for each texture, and one structure for all plain values,
// laid out by the std140 rules and filled up to a multiple of 16 bytes. Empty without a member.
std::string buildSamplerDeclarations(const ShaderInfo& info);
std::string buildUserStruct(const ShaderInfo& info);

// A stage's inputs, outputs and access macros, and the structures that the shader's functions take
// and return. Only what the shader uses is declared; the outline pass always has the normal.
std::string buildStageInterface(const ShaderInfo& info, int stage, ShaderPass pass,
                                uint32_t variantFlags, bool hasGeometryStage);
std::string buildStageStructs(const ShaderInfo& info, int stage, ShaderPass pass);

// The fragment outputs of shaders of version 2 and above, and those of version 1.
std::string buildFragmentOutputs(const ShaderInfo& info, ShaderPass pass, OutputKind kind);
std::string buildVersion1Outputs();

} // namespace vornGfx
