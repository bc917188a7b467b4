// The two WGL extensions that the project uses.
#pragma once

#include <windows.h>

// Each name stands before its value in a list that ends with 0: {0x2091, 3, 0x2092, 3, 0} asks for
// OpenGL 3.3.
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 2;

using PFNWGLCREATECONTEXTATTRIBSARBPROC = HGLRC (*)(HDC dc, HGLRC share, const int* attributes);
using PFNWGLSWAPINTERVALEXTPROC = BOOL (*)(int interval);
