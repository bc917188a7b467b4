/*
 * Implements a few Win32 kernel calls on the standard library, for code that reports errors
 * through GetLastError() and FormatMessageA().
 */
#include <Win32Layer.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// One per thread, as on Windows, so that a failure on one thread does not overwrite another's
// code.
thread_local DWORD lastError;
std::function<void(const char*)> debugger;

const char* describe(DWORD code)
{
    switch (code) {
    case ERROR_INVALID_HANDLE:
        return "Invalid handle.";
    case ERROR_BUSY:
        return "In use.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case ERROR_INVALID_PIXEL_FORMAT:
        return "Invalid pixel format.";
    default:
        return nullptr;
    }
}

} // namespace

void win32Layer::setDebugger(std::function<void(const char*)> newDebugger)
{
    debugger = std::move(newDebugger);
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

// Acts as with FORMAT_MESSAGE_ALLOCATE_BUFFER, whatever the flags: `buffer` is really the address
// of a char*, which receives a strdup copy that the caller releases with LocalFree().
DWORD FormatMessageA(DWORD, const void*, DWORD code, DWORD, LPSTR buffer, DWORD, void*)
{
    const char* text = describe(code);
    // For a code without a text, the caller's pointer stays as it was.
    if (!text)
        return 0;
    *reinterpret_cast<char**>(buffer) = strdup(text);
    return DWORD(std::strlen(text));
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}

void OutputDebugStringA(const char* text)
{
    if (debugger)
        debugger(text);
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HINSTANCE GetModuleHandleA(const char*)
{
    return nullptr;
}
