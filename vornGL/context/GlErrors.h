#pragma once

#include "GlFunctions.h"

#include <vornCore/SourceSite.h>

#include <array>
#include <optional>

// Make an OpenGL call and report its error, if any; the work goes on either way. VORN_GL_AT reports
// a site number of the source file that the constant kSiteFile names.
#define VORN_GL(call) ((call), ::vornGfx::checkGlError())
#define VORN_GL_AT(line, call) ((call), ::vornGfx::checkGlError({kSiteFile, line}))

namespace vornGfx {

using vornBase::SourceSite;

// Sets the host's error state to "OpenGL Error".
void reportGlError(GLenum code, SourceSite site = {});

inline void checkGlError(SourceSite site = {})
{
    if (const GLenum code = glGetError()) [[unlikely]]
        reportGlError(code, site);
}

// The entry for one of the host's codes. A code outside the table is reported, and the caller skips
// what it was about to do.
template <class Entry, size_t size, class Code>
std::optional<Entry> lookUp(const Entry (&table)[size], Code code, SourceSite site = {})
{
    if (static_cast<uint32_t>(code) < size) [[likely]]
        return table[static_cast<uint32_t>(code)];
    reportGlError(GL_INVALID_ENUM, site);
    return std::nullopt;
}

} // namespace vornGfx
