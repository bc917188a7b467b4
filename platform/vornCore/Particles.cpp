/*
 * Keeps the replaceable root of an effect and a process-wide list of its instances. An asset
 * passes instance creation on to its current root; an instance joins the list by addToList and
 * leaves it in its destructor. The list holds plain pointers and owns nothing.
 */
#include "Particles.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vornGfx {
namespace {

struct InstanceList {
    std::mutex mutex;
    std::vector<const ParticleInstance*> instances;
};

// Never destroyed: instances may outlive the static destructors.
InstanceList& instanceList()
{
    static auto* list = new InstanceList;
    return *list;
}

} // namespace

ParticleRoot::ParticleRoot(std::string path, std::string name)
    : m_path(std::move(path)), m_name(std::move(name))
{}

ParticleRoot::~ParticleRoot() = default;

ParticleAsset::ParticleAsset(ParticleRoot* root) : m_root(root) {}

ParticleAsset::~ParticleAsset() = default;

void ParticleAsset::setRoot(ParticleRoot* root)
{
    // Declared before the locker and so destroyed after it: the reference to the old root is
    // dropped once the spin lock is free.
    Ref<ParticleRoot> replaced = root;
    const vornBase::SpinLockerWithoutSleep locker(m_lock);
    std::swap(m_root, replaced);
}

ParticleRoot* ParticleAsset::getRoot() const
{
    const vornBase::SpinLockerWithoutSleep locker(m_lock);
    return m_root.get();
}

ParticleInstance* ParticleAsset::createInstance()
{
    // The lock is held only inside getRoot, not while the root builds the instance.
    ParticleRoot* root = getRoot();
    return root ? root->createInstance(this) : nullptr;
}

ParticleInstance::ParticleInstance() = default;

ParticleInstance::~ParticleInstance()
{
    InstanceList& list = instanceList();
    const std::lock_guard lock(list.mutex);
    // Does nothing for an instance that was never listed.
    std::erase(list.instances, this);
}

NodeInstance* ParticleInstance::getRootNode()
{
    return nullptr;
}

void ParticleInstance::addToList()
{
    InstanceList& list = instanceList();
    const std::lock_guard lock(list.mutex);
    if (std::find(list.instances.begin(), list.instances.end(), this) == list.instances.end())
        list.instances.push_back(this);
}

bool ParticleInstance::isListed(const ParticleInstance* instance)
{
    InstanceList& list = instanceList();
    const std::lock_guard lock(list.mutex);
    // Compares addresses without following them.
    return std::find(list.instances.begin(), list.instances.end(), instance) !=
           list.instances.end();
}

} // namespace vornGfx
