/*
 * Turns an OpenGL error code and its site into the host's error state.
 */
#include "GlErrors.h"

#include <vornCore/ErrorState.h>

void vornGfx::reportGlError(GLenum code, SourceSite site)
{
    setGfxErrorState("OpenGL Error", site.file, site.line, int(code));
}
