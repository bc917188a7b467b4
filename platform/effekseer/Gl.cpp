#include "Internal.h"

namespace EffekseerRendererGL {

bool loadGlFunctions()
{
    static std::mutex mutex;
    static bool loaded = false;
    const std::lock_guard lock(mutex);
    if (loaded || !wglGetCurrentContext())
        return loaded;
    bool complete = true;
    // The step through a plain function type tells the compiler that the cast is meant.
#define EFFEKSEER_LOAD(Pointer, name)                                                              \
    name = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(wglGetProcAddress(#name)));      \
    complete &= name != nullptr;
    EFFEKSEER_GL_FUNCTIONS(EFFEKSEER_LOAD)
#undef EFFEKSEER_LOAD
    loaded = complete;
    return loaded;
}

} // namespace EffekseerRendererGL
