#include "EffekseerEffect.h"

#include "context/GlErrors.h"

#include <vornCore/ErrorState.h>
#include <vornCore/FileSystem.h>
#include <vornCore/Log.h>
#include <vornCore/Memory.h>
#include <vornCore/Text.h>

#include <cstring>

namespace vornGfx {
namespace {

using Effekseer::RefPtr;

constexpr char kSiteFile[] = "Effekseer";
constexpr vornBase::Guid kPluginGuid = {0x24, 0xf7, 0xe7, 0x66, 0x2f, 0x68, 0x27, 0x48,
                                        0xa9, 0xdf, 0x1f, 0x62, 0x9d, 0x7f, 0xa3, 0x9c};
constexpr uint32_t kEffectMagic = 0x45464B53; // "SKFE"
constexpr uint32_t kNewestEffectVersion = 1710;

// Reports the failure of a load, which then gives null.
ParticleRoot* failLoad(const char* message, int line)
{
    setGfxErrorState(message, kSiteFile, line, -1);
    return nullptr;
}

} // namespace

vornPlugin::ParticleLoaderDesc* createParticleLoader()
{
    return new EffkseerParticleLoader;
}

const vornBase::Guid* EffkseerParticleLoader::getPluginGuid() const
{
    return &kPluginGuid;
}

const char* EffkseerParticleLoader::getExtension(int32_t index) const
{
    return index == 0 ? "efk" : nullptr;
}

ParticleRoot* EffkseerParticleLoader::loadParticle(vornIO::FS* fs, const char* path)
{
    ParticleBridge& b = particleBridge();
    if (!fs || !path || !b.particleManager || !b.particleListMutex)
        return nullptr;
    char text[kEffectPathBufferSize];
    PRINTMSGF("LOAD PARTICLE %s", CONVERTTOSJISFORPRINTF(path, text));

    if (!fs->exists(path))
        return failLoad("Effekseer Loader Error(File Not Found)", 701);
    const uint64_t size = fs->getFileSize(path);
    if (size == 0)
        return failLoad("Effekseer Loader Error(File Empty)", 707);
    // The runtime takes sizes of 32 bits.
    const vornBase::Block buffer =
        size <= INT32_MAX ? vornBase::allocBlock(size, {kSiteFile, 711}) : nullptr;
    if (!buffer)
        return failLoad("Effekseer Loader Error(Mem Alloc Fail)", 713);
    // A file that cannot be read, though it exists, is as good as missing.
    if (!fs->readFile(path, {buffer.get(), size}))
        return failLoad("Effekseer Loader Error(File Not Found)", 701);

    // A file too short for its header is no effect file either.
    uint32_t header[2] = {};
    std::memcpy(header, buffer.get(), std::min<size_t>(size, sizeof header));
    if (size < sizeof header || header[0] != kEffectMagic)
        return failLoad("Effekseer Loader Error(Not EFK format)", 720);
    if (header[1] > kNewestEffectVersion)
        return failLoad("Effekseer Loader Error(EFK unsupported version)", 725);

    const std::u16string directory =
        vornBase::Ces::utf8Toutf16(vornBase::String::getDirectory(path));
    RefPtr<Effekseer::Effect> effect;
    {
        const ParticleLock lock(b.particleListMutex, {kSiteFile, 736});
        // The runtime asks the resource loaders on this thread, under this lock, for files that
        // they open only inside this folder.
        b.effectFolder = vornBase::Ces::utf16Toutf8(directory);
        effect = Effekseer::Effect::create(b.particleManager, buffer.get(), int32_t(size), 1.0f,
                                           directory.c_str());
        b.effectFolder.clear();
    }
    if (!effect)
        return failLoad("Effekseer Loader Error(Effect Creating Error)", 739);

    auto* root = new (vornBase::SourceSite{kSiteFile, 744}) EffekseerEffect(path, effect);
    if (!root)
        return failLoad("Effekseer Loader Error(Manage Item Construct Fail)", 746);
    {
        const ParticleLock lock(b.particleListMutex, {kSiteFile, 752});
        root->setLengthInFrames(effect->calculateTerm().termMax);
    }
    // The runtime made OpenGL objects for the resources; the other contexts see them after this.
    glFlush();
    return root;
}

EffekseerEffect::EffekseerEffect(const char* path, RefPtr<Effekseer::Effect> effect)
    : ParticleRoot(path, "Effekseer Particle"), m_kitEffect(std::move(effect))
{}

EffekseerEffect::~EffekseerEffect() = default;

void EffekseerEffect::onAddRef(int count)
{
    VSOUTPUTPRINTF("effekseer effect addref %d\n", count);
}

void EffekseerEffect::onRemoveRef(int count)
{
    VSOUTPUTPRINTF("effekseer effect removeref %d\n", count);
}

void EffekseerEffect::deleteThis()
{
    const ParticleLock lock(particleBridge().particleListMutex, {kSiteFile, 663});
    delete this;
}

bool EffekseerEffect::queryOptionFlag() const
{
    return false;
}

} // namespace vornGfx
