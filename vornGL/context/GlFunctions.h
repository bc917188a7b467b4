#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>

namespace vornGfx {

void logMissingGlFunction(const char* name);

template <class Pointer>
struct GlFunction;

// One entry point, called like the function that it holds. A call through one that was not found
// is skipped and gives zero.
template <class Result, class... Parameters>
struct GlFunction<Result (*)(Parameters...)> {
    Result operator()(Parameters... arguments)
    {
        if (pointer) [[likely]]
            return pointer(arguments...);
        if (!skipWasLogged.exchange(true))
            logMissingGlFunction(name);
        return Result();
    }

    explicit operator bool() const { return pointer != nullptr; }

    const char* name;
    Result (*pointer)(Parameters...) = nullptr;
    std::atomic<bool> skipWasLogged = false;
};

// Within vornGfx these hide whatever the system's headers declare under the same names. They serve
// all three contexts, which come from one device and one pixel format.
inline namespace glFunctionTable {
#define VORN_GL_FUNCTION(name, Pointer) inline constinit GlFunction<Pointer> name{#name};
#include "GlFunctionList.inc"
#undef VORN_GL_FUNCTION
} // namespace glFunctionTable

// Null when the current context lacks the function.
template <class Pointer>
Pointer getGlProcAddress(const char* name)
{
    // The step through a plain function type tells the compiler that the cast is meant.
    return reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

// Fills the table from the current context. True when nothing is missing.
bool loadGlFunctions();

// Sends the current context's messages to the debugger, if it is a debug context.
void setupGlDebugOutput();

} // namespace vornGfx
