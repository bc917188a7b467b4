/*
 * Loads plugin libraries and finds the loader for a file. loadLibrary runs a library's entry
 * function; descriptors join a shared registry through addPluginDesc; load then picks one by
 * plugin type and file extension and passes the work to it. The registry holds plain pointers,
 * which descriptors remove in their destructor.
 */
#include "Plugin.h"

#include "HostCalls.h"
#include "Log.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vornPlugin {
namespace {

using EntryFunction = void (*)();

// Only the program's own folder is searched, so that a library of the same name in the working
// directory is never run.
#ifdef _WIN32
EntryFunction findEntry(const std::string& name, const char* entry, std::string& error)
{
    // Room for the longest path Windows gives, 32767 characters and a terminator. The call returns
    // the length written, and the string is cut to that.
    std::wstring program(32768, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), DWORD(program.size())));
    const auto path = std::filesystem::path(program).replace_filename(name + ".dll");
    const HMODULE library = LoadLibraryW(path.c_str());
    const FARPROC function = library ? GetProcAddress(library, entry) : nullptr;
    if (!function)
        error = "error " + std::to_string(GetLastError());
    return reinterpret_cast<EntryFunction>(function);
}
#else
EntryFunction findEntry(const std::string& name, const char* entry, std::string& error)
{
    std::error_code ignored;
    // The link names the running program: from /opt/app/run, the name "x" leads to
    // /opt/app/libx.so.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ignored);
    // RTLD_NOW resolves every symbol at once, so a library that lacks one fails here and not in a
    // later call.
    void* library = dlopen(path.replace_filename("lib" + name + ".so").c_str(), RTLD_NOW);
    void* function = library ? dlsym(library, entry) : nullptr;
    if (!function)
        error = dlerror();
    return reinterpret_cast<EntryFunction>(function);
}
#endif

struct Registry {
    std::mutex mutex;
    std::vector<PluginDesc*> descriptors;
};

// Never destroyed: static descriptors leave it in whatever order their libraries are unloaded.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

std::mutex loadWorkMemMutex;

template <class Loader>
Loader* findLoaderFor(PluginType type, const char* path)
{
    const std::string extension = vornBase::String::getExtension(path);
    // The cast relies on the type: a descriptor that reports ModelLoader must derive from
    // ModelLoaderDesc, and likewise for particles.
    return static_cast<Loader*>(PluginMgr::findLoader(type, extension.c_str()));
}

} // namespace

PluginDesc::~PluginDesc()
{
    const std::lock_guard lock(registry().mutex);
    std::erase(registry().descriptors, this);
}

const char* PluginDesc::getPluginName() const
{
    return getPluginType() == PluginType::ModelLoader ? "model loader" : "particle loader";
}

bool LoaderPluginDesc::isLoaderPlugin() const
{
    return true;
}

// Recorded after the mutex is taken, and the unlock before it is released, so the pairs of two
// threads never interleave in the record. The mutex is not recursive: a thread must unlock before
// it locks again.
void LoaderPluginDesc::lockLoadWorkMemPool()
{
    loadWorkMemMutex.lock();
    vornBase::recordHostCall(vornBase::HostCall::Kind::LockLoadWorkMem, nullptr, nullptr);
}

void LoaderPluginDesc::unlockLoadWorkMemPool()
{
    vornBase::recordHostCall(vornBase::HostCall::Kind::UnlockLoadWorkMem, nullptr, nullptr);
    loadWorkMemMutex.unlock();
}

PluginType ModelLoaderDesc::getPluginType() const
{
    return PluginType::ModelLoader;
}

bool ModelLoaderDesc::load(vornGfx::ModelDescription* model, vornIO::FS* fs, const char* path)
{
    auto* loader = findLoaderFor<ModelLoaderDesc>(PluginType::ModelLoader, path);
    return loader && loader->loadModel(model, fs, path);
}

PluginType ParticleLoaderDesc::getPluginType() const
{
    return PluginType::ParticleLoader;
}

vornGfx::ParticleRoot* ParticleLoaderDesc::load(vornIO::FS* fs, const char* path)
{
    auto* loader = findLoaderFor<ParticleLoaderDesc>(PluginType::ParticleLoader, path);
    return loader ? loader->loadParticle(fs, path) : nullptr;
}

bool PluginMgr::loadLibrary(const char* name, const char* entry)
{
    std::string error;
    const EntryFunction function = findEntry(name, entry, error);
    if (!function) {
        PRINTMSGF("cannot load %s from %s: %s", entry, name, error.c_str());
        return false;
    }
    // Runs without the registry lock, so the entry function is free to call addPluginDesc.
    function();
    return true;
}

void PluginMgr::addPluginDesc(PluginDesc* desc)
{
    const std::lock_guard lock(registry().mutex);
    std::vector<PluginDesc*>& descriptors = registry().descriptors;
    // A descriptor added twice is kept once, in its first place.
    if (std::find(descriptors.begin(), descriptors.end(), desc) == descriptors.end())
        descriptors.push_back(desc);
}

// The first registered match wins, and the comparison is case-sensitive. The lock ends with the
// search, so the descriptor must outlive the caller's use of it.
LoaderPluginDesc* PluginMgr::findLoader(PluginType type, const char* extension)
{
    const std::lock_guard lock(registry().mutex);
    for (PluginDesc* desc : registry().descriptors) {
        if (desc->getPluginType() != type || !desc->isLoaderPlugin())
            continue;
        auto* loader = static_cast<LoaderPluginDesc*>(desc);
        // The list of extensions ends at the first null, so a loader must return null after its
        // last one.
        for (int32_t i = 0; const char* listed = loader->getExtension(i); ++i)
            if (std::strcmp(listed, extension) == 0)
                return loader;
    }
    return nullptr;
}

} // namespace vornPlugin
