// The OpenGL calls of every thread, in order: those of the entry-point table, which this wraps,
// and the OpenGL 1.1 calls, which the Win32 layer hears. Only where that layer stands in.
#pragma once

#include "context/GlFunctions.h"

#include <Win32Layer.h>

#include <string_view>
#include <thread>
#include <vector>

namespace vornTest {

// Make it while no other thread calls OpenGL, and keep it until they have stopped: it changes the
// table's pointers.
class GlCalls {
public:
    GlCalls()
    {
#define VORN_GL_FUNCTION(name, Pointer) Heard<vornGfx::name>::hear();
#include "context/GlFunctionList.inc"
#undef VORN_GL_FUNCTION
    }

    GlCalls(const GlCalls&) = delete;
    GlCalls& operator=(const GlCalls&) = delete;

    ~GlCalls()
    {
#define VORN_GL_FUNCTION(name, Pointer) Heard<vornGfx::name>::restore();
#include "context/GlFunctionList.inc"
#undef VORN_GL_FUNCTION
    }

    // A mark between the calls of the calling thread.
    static void mark(const char* text)
    {
        win32Layer::GlCallLog::note(text);
    }

    // The functions that `thread` called between its last mark `from` and the next mark `to`.
    std::vector<std::string_view> between(std::thread::id thread, const char* from,
                                          const char* to) const
    {
        std::vector<std::string_view> calls;
        bool isBetween = false;
        for (const win32Layer::GlCallLog::Call& call : m_log.calls()) {
            if (call.thread != thread)
                continue;
            if (call.function == std::string_view(from)) {
                calls.clear();
                isBetween = true;
            } else if (call.function == std::string_view(to)) {
                isBetween = false;
            } else if (isBetween) {
                calls.push_back(call.function);
            }
        }
        return calls;
    }

    // Each thread's calls, one list for each thread, in the order of their first calls.
    std::vector<std::vector<std::string_view>> byThread() const
    {
        std::vector<std::thread::id> threads;
        std::vector<std::vector<std::string_view>> calls;
        for (const win32Layer::GlCallLog::Call& call : m_log.calls()) {
            size_t index = 0;
            while (index < threads.size() && threads[index] != call.thread)
                ++index;
            if (index == threads.size()) {
                threads.push_back(call.thread);
                calls.emplace_back();
            }
            calls[index].push_back(call.function);
        }
        return calls;
    }

private:
    template <auto& entry, class Pointer = decltype(entry.pointer)>
    struct Heard;

    template <auto& entry, class Result, class... Parameters>
    struct Heard<entry, Result (*)(Parameters...)> {
        static Result call(Parameters... arguments)
        {
            win32Layer::GlCallLog::note(entry.name);
            return original(arguments...);
        }

        static void hear()
        {
            original = entry.pointer;
            if (original)
                entry.pointer = &call;
        }

        static void restore() { entry.pointer = original; }

        static inline Result (*original)(Parameters...) = nullptr;
    };

    win32Layer::GlCallLog m_log;
};

} // namespace vornTest
