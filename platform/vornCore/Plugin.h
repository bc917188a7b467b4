#pragma once

#include <vornCore/Export.h>
#include <vornCore/Guid.h>

#include <cstdint>

namespace vornIO {
class FS;
}

namespace vornGfx {
class ModelDescription;
class ParticleRoot;
} // namespace vornGfx

namespace vornPlugin {

enum class PluginType { ModelLoader, ParticleLoader };

// What a plug-in tells the engine of itself. A descriptor leaves the registry when it is destroyed.
class VORN_CORE_API PluginDesc {
public:
    virtual ~PluginDesc();
    virtual PluginType getPluginType() const = 0;
    virtual const vornBase::Guid* getPluginGuid() const = 0;
    virtual const char* getPluginName() const;
    virtual bool isLoaderPlugin() const = 0;
};

class VORN_CORE_API LoaderPluginDesc : public PluginDesc {
public:
    bool isLoaderPlugin() const override;
    // The extensions that it loads, in lower case and without a dot; null ends the list.
    virtual const char* getExtension(int32_t index) const = 0;

    // One load at a time may use the work memory. The lock is not re-entrant.
    static void lockLoadWorkMemPool();
    static void unlockLoadWorkMemPool();
};

class VORN_CORE_API ModelLoaderDesc : public LoaderPluginDesc {
public:
    PluginType getPluginType() const override;
    virtual bool loadModel(vornGfx::ModelDescription* model, vornIO::FS* fs, const char* path) = 0;
    virtual bool queryOptionFlag() const = 0;

    // Loads with the registered loader for the path's extension; false without one.
    static bool load(vornGfx::ModelDescription* model, vornIO::FS* fs, const char* path);
};

class VORN_CORE_API ParticleLoaderDesc : public LoaderPluginDesc {
public:
    PluginType getPluginType() const override;
    // The new root has no reference yet. Null when the load fails.
    virtual vornGfx::ParticleRoot* loadParticle(vornIO::FS* fs, const char* path) = 0;

    // Loads with the registered loader for the path's extension; null without one.
    static vornGfx::ParticleRoot* load(vornIO::FS* fs, const char* path);
};

struct VORN_CORE_API PluginMgr {
    // Loads the library `name` from the program's folder and calls its function `entry`. The
    // library stays loaded. Logs why and returns false when either is missing.
    static bool loadLibrary(const char* name, const char* entry);

    // Adding a descriptor again changes nothing.
    static void addPluginDesc(PluginDesc* desc);
    // The first registered loader of this type that lists the extension, or null.
    static LoaderPluginDesc* findLoader(PluginType type, const char* extension);
};

} // namespace vornPlugin
