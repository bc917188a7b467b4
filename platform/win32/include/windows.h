// The few Win32, GDI and WGL calls that the project makes, for systems without Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
// Keeps a function visible to users of a shared library even when the rest is built with hidden
// symbols.
#define WIN32_LAYER_API __attribute__((visibility("default")))

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned;
using LONG_PTR = intptr_t;
using LPSTR = char*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using HWND = struct HWND__*;
using HDC = struct HDC__*;
using HGLRC = struct HGLRC__*;
using HINSTANCE = struct HINSTANCE__*;

using PROC = intptr_t (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// The numbers are those of the Windows headers. In the WGL calls, ERROR_BUSY means that the
// context is current on another thread.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr DWORD ERROR_INVALID_OPERATION = 4317;

// Flags to be joined with |: all three together give 0x1300.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// The layer gives each window its own device context whether or not a class asks for it.
constexpr UINT CS_OWNDC = 0x20;
// A union of several style bits that includes WS_THICKFRAME. Taking that one out leaves
// 0x00CB0000, a window that users cannot resize.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// The top bit of 32, which fits because DWORD is unsigned.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
// Negative, as on Windows, where indices from 0 up mean a window's extra bytes. The layer uses the
// index as a plain map key.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;
constexpr UINT WM_CLOSE = 0x10;

// Flags for dwFlags, to be joined with |: the three give 0x25. ChoosePixelFormat stores them
// without checking them.
constexpr DWORD PFD_DOUBLEBUFFER = 0x01;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x04;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// The right and bottom edges lie just outside: a client area 800 wide has left 0 and right 800,
// and its last column is 799.
struct RECT {
    LONG left, top, right, bottom;
};

// Has fewer fields than on Windows, so code for both should set them by name and not by position.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    const char* lpszClassName;
};

// The unused arrays keep the named fields at their Windows offsets. The first three fields take 8
// bytes and the single bytes 19, then one byte of padding and 12 bytes of masks make 40.
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE unusedColorLayout[6];
    BYTE cAlphaBits;
    BYTE unusedAccumulation[6];
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE unusedAuxiliaryBuffers;
    BYTE iLayerType;
    DWORD unusedMasks[3];
};

extern "C" {

WIN32_LAYER_API DWORD GetLastError();
WIN32_LAYER_API void SetLastError(DWORD code);
// Always allocates: `buffer` is the address of the pointer that receives the text.
WIN32_LAYER_API DWORD FormatMessageA(DWORD flags, const void* source, DWORD code, DWORD language,
                                     LPSTR buffer, DWORD size, void* arguments);
// Gives back the text that FormatMessageA allocated, which belongs to the caller.
WIN32_LAYER_API void* LocalFree(void* block);
WIN32_LAYER_API void OutputDebugStringA(const char* text);
WIN32_LAYER_API void Sleep(DWORD milliseconds);
WIN32_LAYER_API HINSTANCE GetModuleHandleA(const char* name);

WIN32_LAYER_API WORD RegisterClassA(const WNDCLASSA* windowClass);
WIN32_LAYER_API BOOL AdjustWindowRect(RECT* rectangle, DWORD style, BOOL hasMenu);
WIN32_LAYER_API HWND CreateWindowExA(DWORD extendedStyle, const char* className, const char* title,
                                     DWORD style, int x, int y, int width, int height, HWND parent,
                                     void* menu, HINSTANCE instance, void* parameter);
WIN32_LAYER_API BOOL DestroyWindow(HWND window);
WIN32_LAYER_API BOOL ShowWindow(HWND window, int command);
WIN32_LAYER_API BOOL GetClientRect(HWND window, RECT* rectangle);
WIN32_LAYER_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
WIN32_LAYER_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
WIN32_LAYER_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WIN32_LAYER_API void PostQuitMessage(int exitCode);

WIN32_LAYER_API HDC GetDC(HWND window);
WIN32_LAYER_API int ReleaseDC(HWND window, HDC dc);
WIN32_LAYER_API HWND WindowFromDC(HDC dc);
WIN32_LAYER_API int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
WIN32_LAYER_API BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
WIN32_LAYER_API BOOL SwapBuffers(HDC dc);

WIN32_LAYER_API HGLRC wglCreateContext(HDC dc);
WIN32_LAYER_API BOOL wglDeleteContext(HGLRC context);
// Has to come before the destination is first made current; after that it fails.
WIN32_LAYER_API BOOL wglShareLists(HGLRC source, HGLRC destination);
WIN32_LAYER_API BOOL wglMakeCurrent(HDC dc, HGLRC context);
WIN32_LAYER_API HGLRC wglGetCurrentContext();
WIN32_LAYER_API HDC wglGetCurrentDC();
// Gives null while the calling thread has no current context, so a first context must be made
// current before wglCreateContextAttribsARB can be had.
WIN32_LAYER_API PROC wglGetProcAddress(const char* name);

} // extern "C"
