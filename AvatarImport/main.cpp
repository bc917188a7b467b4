#include "AvatarImport.h"

#include <vornCore/ErrorState.h>
#include <vornCore/Export.h>
#include <vornCore/Guid.h>
#include <vornCore/Memory.h>
#include <vornCore/Plugin.h>

#include <new>

namespace {

constexpr char kSiteFile[] = "main";

// D5673698-70F1-1014-AAA2-3CC14BBCB790, in the byte order of a Windows GUID.
constexpr vornBase::Guid kPluginGuid = {0x98, 0x36, 0x67, 0xD5, 0xF1, 0x70, 0x14, 0x10,
                                        0xAA, 0xA2, 0x3C, 0xC1, 0x4B, 0xBC, 0xB7, 0x90};

// The host's load work memory, held from the first action of a load to its last.
class LoadWorkMemLock {
public:
    LoadWorkMemLock() { vornPlugin::LoaderPluginDesc::lockLoadWorkMemPool(); }
    LoadWorkMemLock(const LoadWorkMemLock&) = delete;
    LoadWorkMemLock& operator=(const LoadWorkMemLock&) = delete;
    ~LoadWorkMemLock() { vornPlugin::LoaderPluginDesc::unlockLoadWorkMemPool(); }
};

struct ContextDeleter {
    void operator()(ImportContext* context) const
    {
        context->~ImportContext();
        vornFree(context, 0);
    }
};

} // namespace

class _Desc : public vornPlugin::ModelLoaderDesc {
public:
    const vornBase::Guid* getPluginGuid() const override { return &kPluginGuid; }

    const char* getExtension(int32_t index) const override { return index == 0 ? "vrm" : nullptr; }

    bool loadModel(vornGfx::ModelDescription* model, vornIO::FS* fs, const char* path) override
    {
        const LoadWorkMemLock lock;
        // The context outlives the handler: the error state is set while it still stands, and it
        // is freed before the lock is given back.
        std::unique_ptr<ImportContext, ContextDeleter> context;
        bool loaded = false;
        try {
            void* block = vornAlloc(sizeof(ImportContext), 0, kSiteFile, 50, 4);
            if (!block)
                throw std::bad_alloc();
            context.reset(new (block) ImportContext);
            context->Load(fs, path, model);
            loaded = true;
        } catch (...) {
        }
        if (!loaded)
            vornGfx::setGfxErrorState("VRM Loader Error", kSiteFile, 55, -1);
        context.reset();
        return loaded;
    }

    bool queryOptionFlag() const override { return false; }
};

namespace {
_Desc descriptor;
}

// Nothing may leave a C entry point; without memory for the registry the loader stays unknown.
VORN_PLUGIN_ENTRY void registerPlugin()
{
    try {
        vornPlugin::PluginMgr::addPluginDesc(&descriptor);
    } catch (...) {
    }
}
