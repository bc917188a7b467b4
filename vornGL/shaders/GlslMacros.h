#pragma once

#include "GlslSource.h"

namespace vornGfx {

// The macro vocabulary that shaders of versions 1 and 2 are written in.
std::string buildDeclMacros();
std::string buildVersion2Macros(const ProgramSource& program, int stage);
std::string buildVersion1Macros(const ProgramSource& program, int stage);

} // namespace vornGfx
