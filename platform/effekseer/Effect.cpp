/*
 * Turns the bytes of an effect file into a counted Effect, or into null if anything in them is out
 * of range. Effect::create() checks the header, then reads all emitters with the names of their
 * files, and asks the manager's loaders for those files only after the last byte has been
 * accepted. The loaders are kept with the emitters, so that the destructor can hand each resource
 * back to the one it came from, also when creation stops halfway.
 */
#include "Internal.h"

#include <cmath>

namespace Effekseer {
namespace {

constexpr uint32_t kEffectMagic = fourCC("SKFE");
constexpr uint32_t kBodyTag = fourCC("VPFX");
constexpr uint32_t kMaxEmitters = 16;
constexpr uint32_t kMaxParticles = 65536;
// Bounds more than times: speed, size and magnification share it. It also keeps every term small
// enough for the int32_t that calculateTerm() casts to.
constexpr float kMaxFrames = 1e6f;
constexpr uint16_t kMaxPathBytes = 1024;

// Both ends belong to the range; NaN and the infinities never do.
bool isIn(float value, float low, float high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// UTF-8 to UTF-16; false for malformed text or a NUL, which no path holds.
bool toUtf16(std::span<const uint8_t> text, std::u16string& out)
{
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = text[i];
        // Counts the bytes that follow the lead. 0x80 to 0xC1 are continuation bytes or leads of
        // overlong pairs, and from 0xF5 on the code would pass 0x10FFFF.
        const int extra = lead < 0x80   ? 0
                          : lead < 0xC2 ? -1
                          : lead < 0xE0 ? 1
                          : lead < 0xF0 ? 2
                          : lead < 0xF5 ? 3
                                        : -1;
        if (lead == 0 || extra < 0 || text.size() - i <= size_t(extra))
            return false;
        // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three more bytes.
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (text[i + k] & 0x3F);
        }
        // Refuses codes written longer than needed, such as E0 80 AF for 0x2F, and lone
        // surrogates.
        constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        // Beyond 16 bits a code becomes a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D
        // and DE00.
        if (code >= 0x10000) {
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += size_t(extra) + 1;
    }
    return true;
}

struct EmitterPaths {
    std::u16string texture, model, material;
};

// The length counts UTF-8 bytes. A length of 0 gives an empty path, which create() takes as no
// file.
bool readPath(ByteReader& reader, std::u16string& path)
{
    const uint16_t length = reader.read<uint16_t>();
    if (length > kMaxPathBytes)
        return false;
    return toUtf16(reader.take(length), path) && !reader.failed();
}

bool readEmitter(ByteReader& reader, float magnification, EmitterData& emitter, EmitterPaths& paths)
{
    emitter.count = reader.read<uint32_t>();
    emitter.interval = reader.read<float>();
    emitter.life = reader.read<float>();
    // Speed and size are checked after scaling: 200000 in the file passes at magnification 1, but
    // not at 10.
    emitter.speed = reader.read<float>() * magnification;
    emitter.size = reader.read<float>() * magnification;
    for (float& channel : emitter.color)
        channel = reader.read<float>();
    // Braces evaluate from left to right, so the axes are read in file order.
    emitter.direction = {reader.read<float>(), reader.read<float>(), reader.read<float>()};
    emitter.spread = reader.read<float>();
    emitter.fadeDistance = reader.read<float>();
    emitter.flags = reader.read<uint32_t>();
    // Unknown flags are refused. The term is checked as well, since it can be too long although
    // each value is in range; the negated comparison also catches NaN.
    if (reader.failed() || emitter.count == 0 || emitter.count > kMaxParticles ||
        !isIn(emitter.interval, 0, kMaxFrames) || !isIn(emitter.life, 1, kMaxFrames) ||
        !isIn(emitter.speed, -kMaxFrames, kMaxFrames) || !isIn(emitter.size, 0, kMaxFrames) ||
        !isIn(emitter.spread, 0, kMaxFrames) || !isIn(emitter.fadeDistance, 0, kMaxFrames) ||
        (emitter.flags & ~uint32_t(kKnownFlags)) != 0 || !(emitter.getTerm() <= kMaxFrames))
        return false;
    for (float channel : emitter.color)
        if (!isIn(channel, 0, 1))
            return false;
    for (float axis : {emitter.direction.x, emitter.direction.y, emitter.direction.z})
        if (!isIn(axis, -1e6f, 1e6f))
            return false;
    return readPath(reader, paths.texture) && readPath(reader, paths.model) &&
           readPath(reader, paths.material);
}

} // namespace

Effect::Effect(std::unique_ptr<EffectData> data) : m_data(std::move(data)) {}

Effect::~Effect()
{
    for (EmitterData& emitter : m_data->emitters) {
        if (emitter.texture && m_data->textureLoader)
            m_data->textureLoader->unload(std::move(emitter.texture));
        if (emitter.model && m_data->modelLoader)
            m_data->modelLoader->unload(std::move(emitter.model));
        if (emitter.material && m_data->materialLoader)
            m_data->materialLoader->unload(std::move(emitter.material));
    }
}

RefPtr<Effect> Effect::create(const RefPtr<Manager>& manager, const void* data, int32_t size,
                              float magnification, const char16_t* materialPath)
{
    if (!manager || !data || size < 0 || !isIn(magnification, 0, kMaxFrames))
        return nullptr;
    ByteReader reader({static_cast<const uint8_t*>(data), size_t(size)});
    // The reads stand in file order and || stops at the first mismatch. Any version up to the
    // newest is accepted.
    if (reader.read<uint32_t>() != kEffectMagic || reader.read<uint32_t>() > kNewestVersion ||
        reader.read<uint32_t>() != kBodyTag)
        return nullptr;
    const uint32_t emitterCount = reader.read<uint32_t>();
    // The count must be bounded before it sizes the two vectors below.
    if (reader.failed() || emitterCount == 0 || emitterCount > kMaxEmitters)
        return nullptr;

    auto effect = std::make_unique<EffectData>();
    std::vector<EmitterPaths> paths(emitterCount);
    effect->emitters.resize(emitterCount);
    for (uint32_t i = 0; i < emitterCount; ++i)
        if (!readEmitter(reader, magnification, effect->emitters[i], paths[i]))
            return nullptr;
    // Bytes left over after the last emitter make the file invalid.
    if (!reader.atEnd())
        return nullptr;

    // The effect owns what is loaded from here on, so a failure hands it back to the loaders.
    effect->textureLoader = manager->getTextureLoader();
    effect->modelLoader = manager->getModelLoader();
    effect->materialLoader = manager->getMaterialLoader();
    RefPtr<Effect> result(new Effect(std::move(effect)));
    EffectData& loaded = *result->m_data;
    // Names are simply appended, so the folder must end with its separator: "fx/" and "spark.png"
    // give "fx/spark.png".
    const std::u16string folder = materialPath ? materialPath : u"";
    for (uint32_t i = 0; i < emitterCount; ++i) {
        EmitterData& emitter = loaded.emitters[i];
        // A texture or model that does not load leaves its pointer null, and the effect is still
        // created.
        if (!paths[i].texture.empty() && loaded.textureLoader)
            emitter.texture =
                loaded.textureLoader->load((folder + paths[i].texture).c_str(), TextureType::Color);
        if (!paths[i].model.empty() && loaded.modelLoader)
            emitter.model = loaded.modelLoader->load((folder + paths[i].model).c_str());
        // A material says how the emitter is drawn; without it there is nothing to draw.
        if (!paths[i].material.empty()) {
            if (loaded.materialLoader)
                emitter.material =
                    loaded.materialLoader->load((folder + paths[i].material).c_str());
            if (!emitter.material)
                return nullptr;
        }
    }
    return result;
}

// Rounds up, so that a partly used frame counts: terms of 90.5 and 120 give 91 and 120. create()
// guarantees at least one emitter.
EffectTerm Effect::calculateTerm() const
{
    float shortest = kMaxFrames, longest = 0;
    for (const EmitterData& emitter : m_data->emitters) {
        shortest = std::min(shortest, emitter.getTerm());
        longest = std::max(longest, emitter.getTerm());
    }
    return {int32_t(std::ceil(shortest)), int32_t(std::ceil(longest))};
}

} // namespace Effekseer
