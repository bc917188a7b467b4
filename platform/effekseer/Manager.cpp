/*
 * Keeps the table of playing effects, advances their time and hands their living particles to the
 * renderers. Each playing effect has two copies of its state: play, the setters and update write
 * one, flip copies it to the other, and drawHandle reads only that second copy. No particle is
 * stored between frames, since collectParticles works out each one from the frame number, the
 * emitter and the particle's index. One mutex guards the table, and it is released before removal
 * callbacks and draw calls run. An effect must go through a flip before it can be drawn, and it
 * leaves the table only in a flip or with the manager.
 */
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Effekseer {
namespace {

// Everything that changes the look of a playing effect over time, kept together so that flip can
// publish it with a single assignment.
struct PlayState {
    float frame = 0;
    Matrix43 matrix;
    Vector3D target;
    bool hasTarget = false;
};

// Either of stopped and ended makes the next flip erase the entry. Until then it still counts
// towards the instance limit and can still be drawn from its last flipped state.
struct Entry {
    RefPtr<Effect> effect;
    float termMax = 0;
    PlayState updated;
    PlayState drawn; // As the last flip left it.
    bool flipped = false;
    bool paused = false;
    bool stopped = false;
    bool ended = false;
    EffectRemovingCallback callback = nullptr;
};

// Carries what a removal still needs out of the locked part of flip, including the manager's
// reference to the effect.
struct Removal {
    Handle handle;
    EffectRemovingCallback callback;
    RefPtr<Effect> effect;
};

// Each step can be undone, so two different seeds never give the same result. Zero stays zero.
uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// From -1 to 1, the same for the same seed on every machine.
float signedUnit(uint32_t seed)
{
    // The shift leaves 24 bits, which a float holds exactly. Seed 0 gives exactly -1, and the
    // largest value, 16777215, ends just below 1.
    return float(mix(seed) >> 8) * (2.0f / 16777216.0f) - 1;
}

Vector3D normalized(const Vector3D& v, const Vector3D& fallback)
{
    // A zero vector has no direction and would divide by zero, so the caller's fallback takes its
    // place.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? Vector3D{v.x / length, v.y / length, v.z / length} : fallback;
}

// The direction of one particle: the emitter's, strayed by a random offset in a cube whose half
// side is the spread.
Vector3D directionOf(const EmitterData& emitter, uint32_t emitterIndex, uint32_t particle)
{
    const Vector3D base = normalized(emitter.direction, {0, 1, 0});
    if (emitter.spread == 0)
        return base;
    // Each particle takes three seeds in a row, one per axis: in emitter 0, particle 1 uses 3 to 5
    // and particle 2 uses 6 to 8. The seed must not depend on the frame, or a particle would
    // change direction from one frame to the next.
    const uint32_t seed = (emitterIndex * 65537u + particle) * 3u;
    const Vector3D offset{signedUnit(seed), signedUnit(seed + 1), signedUnit(seed + 2)};
    return normalized({base.x + offset.x * emitter.spread, base.y + offset.y * emitter.spread,
                       base.z + offset.z * emitter.spread},
                      base);
}

// The living particles of an emitter at a frame, as closed formulas of the frame.
void collectParticles(const EmitterData& emitter, uint32_t emitterIndex, const PlayState& state,
                      std::vector<Particle>& particles)
{
    particles.clear();
    const float frame = state.frame;
    uint32_t first = 0, last = emitter.count - 1;
    // Narrows the loop to the particles that can be alive. With interval 2, life 5 and frame 9,
    // earliest is ceil(4 / 2) = 2 and latest is floor(4.5) = 4. With an interval of 0 all
    // particles are born at frame 0, and the full range stays.
    if (emitter.interval > 0) {
        const float earliest = std::ceil((frame - emitter.life) / emitter.interval);
        const float latest = std::floor(frame / emitter.interval);
        if (latest < 0)
            return;
        // A negative float must not be cast to an unsigned integer, hence the clamp here and the
        // early return above. When all particles are dead, first passes last and the loop does not
        // run.
        first = uint32_t(std::clamp(earliest, 0.0f, float(emitter.count)));
        last = uint32_t(std::min(latest, float(emitter.count - 1)));
    }
    const Vector3D origin = state.matrix.transform({});
    // The second condition matters for a count of 0, where count - 1 wraps round to the largest
    // uint32_t.
    for (uint32_t i = first; i <= last && i < emitter.count; ++i) {
        const float age = frame - float(i) * emitter.interval;
        // The bounds above may let in a particle at the very end of its life. In the example,
        // particle 2 has age 5 and is dropped, while 3 and 4 stay with ages 3 and 1. Passing this
        // test also means that life is above zero, so the division below is sound.
        if (age < 0 || age >= emitter.life)
            continue;
        Vector3D position;
        if ((emitter.flags & kFollowsTarget) && state.hasTarget) {
            // Runs from 0 at birth to just under 1, so at age 5 of 10 the particle is halfway to
            // the target. Speed, direction and spread play no part on this path.
            const float t = age / emitter.life;
            position = {origin.x + (state.target.x - origin.x) * t,
                        origin.y + (state.target.y - origin.y) * t,
                        origin.z + (state.target.z - origin.z) * t};
        } else {
            const Vector3D direction = directionOf(emitter, emitterIndex, i);
            const float distance = emitter.speed * age;
            // The path is laid out in the effect's own space and then transformed by the current
            // matrix, so moving the effect also moves the particles already in flight.
            position = state.matrix.transform(
                {direction.x * distance, direction.y * distance, direction.z * distance});
        }
        particles.push_back({position, emitter.size});
    }
}

} // namespace

Vector3D Matrix43::transform(const Vector3D& p) const
{
    // The point is a row vector multiplied from the left, so row 3 of the matrix is the
    // translation.
    const auto& v = value;
    return {p.x * v[0][0] + p.y * v[1][0] + p.z * v[2][0] + v[3][0],
            p.x * v[0][1] + p.y * v[1][1] + p.z * v[2][1] + v[3][1],
            p.x * v[0][2] + p.y * v[1][2] + p.z * v[2][2] + v[3][2]};
}

struct Manager::State {
    int32_t instanceMax;
    bool autoFlip;
    // Atomic, so it is read and written without the mutex.
    std::atomic<int32_t> workerThreads = 0;

    mutable std::mutex mutex; // Guards all below.
    std::map<Handle, Entry> entries;
    Handle nextHandle = 0;
    RefPtr<SpriteRenderer> spriteRenderer;
    RefPtr<RibbonRenderer> ribbonRenderer;
    RefPtr<RingRenderer> ringRenderer;
    RefPtr<ModelRenderer> modelRenderer;
    RefPtr<TrackRenderer> trackRenderer;
    RefPtr<TextureLoader> textureLoader;
    RefPtr<ModelLoader> modelLoader;
    RefPtr<MaterialLoader> materialLoader;

    // The caller must hold the mutex, and must not use the pointer after releasing it, since a
    // flip may erase the entry.
    Entry* find(Handle handle)
    {
        const auto found = entries.find(handle);
        return found == entries.end() ? nullptr : &found->second;
    }
};

Manager::Manager(int32_t instanceMax, bool autoFlip)
    : m_state(new State{.instanceMax = instanceMax, .autoFlip = autoFlip})
{}

Manager::~Manager()
{
    // The entries move to a local map, so the callbacks run without the lock and may call the
    // manager, which by then knows no handles. The local map goes at the end of this body, before
    // the manager's members, so the effects are released while the loaders in the state are still
    // held.
    std::map<Handle, Entry> entries;
    {
        const std::lock_guard lock(m_state->mutex);
        entries.swap(m_state->entries);
    }
    for (const auto& [handle, entry] : entries)
        if (entry.callback)
            entry.callback(this, handle, true);
}

RefPtr<Manager> Manager::create(int32_t instanceMax, bool autoFlip)
{
    // Also keeps the limit positive for play, where a negative one would turn into a huge size_t.
    if (instanceMax <= 0)
        return nullptr;
    return RefPtr<Manager>(new Manager(instanceMax, autoFlip));
}

void Manager::launchWorkerThreads(int32_t threadCount)
{
    m_state->workerThreads = std::max(threadCount, 0);
}

int32_t Manager::getWorkerThreadCount() const
{
    return m_state->workerThreads;
}

// Null is accepted as a value: drawHandle skips the emitters whose renderer is not set.
#define EFFEKSEER_SETTER(Type, member, setter)                                                     \
    void Manager::setter(RefPtr<Type> value)                                                       \
    {                                                                                              \
        const std::lock_guard lock(m_state->mutex);                                                \
        m_state->member = std::move(value);                                                        \
    }
EFFEKSEER_SETTER(SpriteRenderer, spriteRenderer, setSpriteRenderer)
EFFEKSEER_SETTER(RibbonRenderer, ribbonRenderer, setRibbonRenderer)
EFFEKSEER_SETTER(RingRenderer, ringRenderer, setRingRenderer)
EFFEKSEER_SETTER(ModelRenderer, modelRenderer, setModelRenderer)
EFFEKSEER_SETTER(TrackRenderer, trackRenderer, setTrackRenderer)
EFFEKSEER_SETTER(TextureLoader, textureLoader, setTextureLoader)
EFFEKSEER_SETTER(ModelLoader, modelLoader, setModelLoader)
EFFEKSEER_SETTER(MaterialLoader, materialLoader, setMaterialLoader)
#undef EFFEKSEER_SETTER

RefPtr<TextureLoader> Manager::getTextureLoader() const
{
    // The returned copy is made before the guard unlocks, so a setter on another thread cannot
    // replace the pointer halfway through.
    const std::lock_guard lock(m_state->mutex);
    return m_state->textureLoader;
}

RefPtr<ModelLoader> Manager::getModelLoader() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->modelLoader;
}

RefPtr<MaterialLoader> Manager::getMaterialLoader() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->materialLoader;
}

Handle Manager::play(const RefPtr<Effect>& effect, const Vector3D& position, int32_t startFrame)
{
    if (!effect)
        return -1;
    const std::lock_guard lock(m_state->mutex);
    // Stopped and ended effects still take up room here until a flip removes them.
    if (m_state->entries.size() >= size_t(m_state->instanceMax))
        return -1;
    const Handle handle = m_state->nextHandle;
    // Wraps to 0 rather than overflowing, so no handle is ever negative and -1 can stand for
    // failure.
    m_state->nextHandle = handle == INT32_MAX ? 0 : handle + 1;
    Entry& entry = m_state->entries[handle];
    entry.effect = effect;
    entry.termMax = float(effect->calculateTerm().termMax);
    entry.updated.frame = float(std::max(startFrame, 0));
    // Only the translation row is written. A later setMatrix replaces it along with the rest.
    entry.updated.matrix.value[3][0] = position.x;
    entry.updated.matrix.value[3][1] = position.y;
    entry.updated.matrix.value[3][2] = position.z;
    return handle;
}

void Manager::setRemovingCallback(Handle handle, EffectRemovingCallback callback)
{
    const std::lock_guard lock(m_state->mutex);
    if (Entry* entry = m_state->find(handle))
        entry->callback = callback;
}

bool Manager::exists(Handle handle) const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->entries.contains(handle);
}

// Only marks the entry. The next flip removes it and calls its callback, even if the effect is
// paused.
void Manager::stopEffect(Handle handle)
{
    const std::lock_guard lock(m_state->mutex);
    if (Entry* entry = m_state->find(handle))
        entry->stopped = true;
}

// Pausing holds only the frame counter. Changes to the matrix and target still reach the picture
// with the next flip.
void Manager::setPaused(Handle handle, bool paused)
{
    const std::lock_guard lock(m_state->mutex);
    if (Entry* entry = m_state->find(handle))
        entry->paused = paused;
}

void Manager::setMatrix(Handle handle, const Matrix43& matrix)
{
    const std::lock_guard lock(m_state->mutex);
    if (Entry* entry = m_state->find(handle))
        entry->updated.matrix = matrix;
}

// Returns the matrix last set, which may not have been flipped yet, or a default one for an
// unknown handle.
Matrix43 Manager::getMatrix(Handle handle) const
{
    const std::lock_guard lock(m_state->mutex);
    const auto found = m_state->entries.find(handle);
    return found == m_state->entries.end() ? Matrix43{} : found->second.updated.matrix;
}

void Manager::setTargetLocation(Handle handle, const Vector3D& location)
{
    const std::lock_guard lock(m_state->mutex);
    if (Entry* entry = m_state->find(handle)) {
        entry->updated.target = location;
        // Until this is set, emitters that follow a target fly along their own direction instead.
        entry->updated.hasTarget = true;
    }
}

void Manager::flip()
{
    std::vector<Removal> removals;
    {
        const std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->entries.begin(); it != m_state->entries.end();) {
            Entry& entry = it->second;
            if (entry.stopped || entry.ended) {
                // Everything needed is taken from the entry before the erase below destroys it.
                removals.push_back({it->first, entry.callback, std::move(entry.effect)});
                it = m_state->entries.erase(it);
                continue;
            }
            entry.drawn = entry.updated;
            entry.flipped = true;
            ++it;
        }
    }
    // The effects go after the lock, since their resources go back to the loaders.
    for (Removal& removal : removals) {
        // Runs before the reset, so the manager's reference still keeps the effect alive during
        // the callback. The false tells this removal from one by the destructor, which passes
        // true.
        if (removal.callback)
            removal.callback(this, removal.handle, false);
        removal.effect.reset();
    }
}

void Manager::update(float deltaFrames)
{
    // Must come before the lock, because flip takes the same mutex, which is not recursive.
    // Flipping first also means that the drawn state is the one before this step, so a new effect
    // is first shown at its start frame.
    if (m_state->autoFlip)
        flip();
    const std::lock_guard lock(m_state->mutex);
    for (auto& [handle, entry] : m_state->entries) {
        if (entry.paused || entry.stopped || entry.ended)
            continue;
        entry.updated.frame += deltaFrames;
        // With a term of 10 and steps of 1 from frame 0, the tenth update sets this while frame 9
        // is still the one drawn. The next flip removes the entry.
        entry.ended = entry.updated.frame >= entry.termMax;
    }
}

void Manager::drawHandle(Handle handle)
{
    // The draws run without the lock: OpenGL may take locks of its own, and updates go on.
    RefPtr<Effect> effect;
    PlayState state;
    RefPtr<SpriteRenderer> spriteRenderer;
    RefPtr<ModelRenderer> modelRenderer;
    {
        const std::lock_guard lock(m_state->mutex);
        const Entry* entry = m_state->find(handle);
        if (!entry || !entry->flipped)
            return;
        // This reference keeps the effect and its emitters alive through the draws, even if a flip
        // on another thread removes the entry meanwhile.
        effect = entry->effect;
        state = entry->drawn;
        spriteRenderer = m_state->spriteRenderer;
        modelRenderer = m_state->modelRenderer;
    }
    const EffectData& data = effect->getData();
    std::vector<Particle> particles;
    for (uint32_t i = 0; i < data.emitters.size(); ++i) {
        const EmitterData& emitter = data.emitters[i];
        const bool asModel = (emitter.flags & kDrawsModel) != 0;
        // An emitter that wants a model but has none is skipped, not drawn as a sprite.
        if (asModel ? !modelRenderer || !emitter.model : !spriteRenderer)
            continue;
        // The index i goes into the random seeds, so the order of the emitters affects how their
        // particles scatter. The vector is cleared inside and reused for the next emitter.
        collectParticles(emitter, i, state, particles);
        if (particles.empty())
            continue;
        // The view refers to the local particles and state, so it is valid only during the draw
        // call below.
        ParticleView view{emitter, particles, state.matrix, {}};
        const float* tint = emitter.material ? emitter.material->getColor() : nullptr;
        // A material's colour multiplies the emitter's: 0.5 with a tint of 0.5 gives 0.25. Without
        // a tint the emitter's colour stays as it is.
        for (int c = 0; c < 4; ++c)
            view.color[c] = emitter.color[c] * (tint ? tint[c] : 1);
        if (asModel)
            modelRenderer->draw(view);
        else
            spriteRenderer->draw(view);
    }
}

} // namespace Effekseer
