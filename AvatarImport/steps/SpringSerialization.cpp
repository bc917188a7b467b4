// The stored form of the spring records whose format belongs to this loader: a VRM 0.x sphere
// collider and a VRM 1.0 spring. The engine saves and restores them through the codec that this
// file installs while the library is loaded.
#include <vornCore/Stream.h>
#include <vornCore/VRM.h>

namespace VRM {
namespace {

using namespace vornGfx::VRM;
using SphereCollider = SphereColliderGroupInfo::SphereCollider;
using Spring = Vrm10InstanceSpringBone::Spring;

class SpringCodec final : public SpringBoneCodec {
public:
    void serialize(const SphereCollider& collider, Serializer& serializer) const override
    {
        vornIO::StreamBase& stream = serializer.m_stream;
        stream.writeU32(Tag::OFST);
        stream.writeF32(collider.offset.x);
        stream.writeF32(collider.offset.y);
        stream.writeF32(collider.offset.z);
        stream.writeU32(Tag::RAD_);
        stream.writeF32(collider.radius);
        stream.writeU32(Tag::END_);
    }

    bool deserialize(SphereCollider& collider, Serializer& serializer, int) const override
    {
        vornIO::StreamBase& stream = serializer.m_stream;
        return collider.DeserializeLoop(serializer, [&](uint32_t tag) {
            switch (tag) {
            case Tag::OFST:
                stream.readF32(collider.offset.x);
                stream.readF32(collider.offset.y);
                stream.readF32(collider.offset.z);
                return true;
            case Tag::RAD_:
                stream.readF32(collider.radius);
                return true;
            default:
                return false;
            }
        });
    }

    void serialize(const Spring& spring, Serializer& serializer) const override
    {
        vornIO::StreamBase& stream = serializer.m_stream;
        stream.writeU32(Tag::NAME);
        stream.writeStr(spring.name);
        SerializeList(serializer, Tag::SBCG, spring.colliderGroups);
        SerializeList(serializer, Tag::SBJ_, spring.joints);
        stream.writeU32(Tag::CIDX);
        stream.writeS32(spring.center);
        stream.writeU32(Tag::END_);
    }

    // Chunks may come in any order; each replaces its field, and a field without one stays.
    bool deserialize(Spring& spring, Serializer& serializer, int) const override
    {
        vornIO::StreamBase& stream = serializer.m_stream;
        return spring.DeserializeLoop(serializer, [&](uint32_t tag) {
            switch (tag) {
            case Tag::CIDX:
                stream.readS32(spring.center);
                return true;
            case Tag::NAME:
                // A text longer than the rest of the stream fails the record.
                return stream.readStr(spring.name);
            case Tag::SBCG: // A version, a count and the collider groups.
                return DeserializeList(serializer, spring.colliderGroups);
            case Tag::SBJ_:
                return DeserializeList(serializer, spring.joints);
            default:
                return false;
            }
        });
    }
};

const SpringCodec s_codec;

// Installs the codec for as long as the library is loaded.
struct CodecInstallation {
    CodecInstallation() { setSpringBoneCodec(&s_codec); }
    ~CodecInstallation()
    {
        if (getSpringBoneCodec() == &s_codec)
            setSpringBoneCodec(nullptr);
    }
} s_installation;

} // namespace
} // namespace VRM
