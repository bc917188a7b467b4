/*
 * Keeps the one set of windows, contexts and test settings that the layer's calls share, behind
 * one lock. Making a State binds references to that set and takes the mutex, and its end gives the
 * mutex back. Types such as Fault change a setting in their constructor and undo it in their
 * destructor, each through a temporary State that lasts for one statement. The mutex is not
 * recursive, so a thread that holds a State must not make another.
 */
#include "State.h"

#include <Win32Layer.h>

namespace win32Layer {

struct State::Shared {
    std::mutex mutex;
    std::list<HWND__> windows;
    std::list<HGLRC__> contexts;
    std::map<std::string, int> faults;
    bool debugContexts = false;
    std::vector<std::string> extraExtensions;
    std::map<unsigned, int> integerLimits;
};

// Never destroyed: as on Windows, what is left at the end goes with the process.
State::State()
    : State([]() -> Shared& {
          static auto* shared = new Shared;
          return *shared;
      }())
{}

State::State(Shared& shared)
    : windows(shared.windows), contexts(shared.contexts), faults(shared.faults),
      debugContexts(shared.debugContexts), extraExtensions(shared.extraExtensions),
      integerLimits(shared.integerLimits), m_lock(shared.mutex)
{}

HWND State::findWindow(HWND window) const
{
    // Compares addresses without reading through the handle, so null or a foreign pointer can be
    // looked up and gives null.
    for (HWND__& candidate : windows)
        if (&candidate == window)
            return window;
    return nullptr;
}

HWND State::findWindow(HDC dc) const
{
    for (HWND__& candidate : windows)
        if (&candidate.dc == dc)
            return &candidate;
    return nullptr;
}

HGLRC State::findContext(HGLRC context) const
{
    for (HGLRC__& candidate : contexts)
        if (&candidate == context)
            return context;
    return nullptr;
}

bool State::faultStrikes(const std::string& function)
{
    const auto fault = faults.find(function);
    // The count is tested before it goes down: a count of 2 gives true, true, then false. An
    // unknown name gives false and gets no entry.
    return fault != faults.end() && fault->second-- > 0;
}

Fault::Fault(std::string function, int count) : m_function(std::move(function))
{
    State().faults[m_function] = count;
}

Fault::~Fault()
{
    State().faults.erase(m_function);
}

DebugContexts::DebugContexts()
{
    State().debugContexts = true;
}

DebugContexts::~DebugContexts()
{
    State().debugContexts = false;
}

ExtraExtension::ExtraExtension(std::string name) : m_name(std::move(name))
{
    State().extraExtensions.push_back(m_name);
}

ExtraExtension::~ExtraExtension()
{
    std::erase(State().extraExtensions, m_name);
}

IntegerLimit::IntegerLimit(unsigned name, int value) : m_name(name)
{
    State().integerLimits[name] = value;
}

IntegerLimit::~IntegerLimit()
{
    State().integerLimits.erase(m_name);
}

PIXELFORMATDESCRIPTOR getPixelFormatRequest(HWND window)
{
    const State state;
    return window->pixelFormatRequest;
}

std::vector<int> getContextRequest(HGLRC context)
{
    const State state;
    // The lookup comes before the handle is read, so an unknown context gives an empty list.
    return state.findContext(context) ? context->request : std::vector<int>();
}

int getSwapCount(HWND window)
{
    const State state;
    return window->swapCount;
}

int getSwapInterval(HWND window)
{
    const State state;
    return window->swapInterval;
}

} // namespace win32Layer
