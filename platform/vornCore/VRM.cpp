/*
 * Writes and reads spring bone data as tagged chunks: a tag, then its value, with END_ closing a
 * record. The chunks written here carry no length, so a reader must know each tag and consume
 * exactly its value. DeserializeLoop() drives the reading and passes the tags to a callback of the
 * record's type. Sphere colliders and springs go through a codec, which has to be registered
 * first.
 */
#include "VRM.h"

#include "Stream.h"

#include <atomic>

namespace vornGfx::VRM {
namespace {

// Borrowed: nothing here deletes the codec, so it must outlive its registration.
std::atomic<const SpringBoneCodec*> s_codec{nullptr};

void writeVector(vornIO::StreamBase& stream, const vornMath::Vector3& v)
{
    stream.writeF32(v.x);
    stream.writeF32(v.y);
    stream.writeF32(v.z);
}

void readVector(vornIO::StreamBase& stream, vornMath::Vector3& v)
{
    stream.readF32(v.x);
    stream.readF32(v.y);
    stream.readF32(v.z);
}

} // namespace

bool fitsInStream(vornIO::StreamBase& stream, uint64_t count, uint64_t recordSize)
{
    // Dividing avoids an overflow of count * recordSize: with 100 bytes left and records of 12, up
    // to 8 fit. recordSize must not be 0 unless count is.
    return count == 0 || count <= stream.getRemainingSize() / recordSize;
}

bool SerializeHelper::DeserializeLoop(Serializer& serializer,
                                      const std::function<bool(uint32_t tag)>& readChunk)
{
    uint32_t tag = 0;
    // A stream that ends before END_ counts as a failure. Members read up to then keep their new
    // values, so a failed object may be partly filled.
    while (serializer.m_stream.readU32(tag)) {
        if (tag == Tag::END_)
            return true;
        if (!readChunk(tag))
            return false;
    }
    return false;
}

void setSpringBoneCodec(const SpringBoneCodec* codec)
{
    s_codec.store(codec);
}

const SpringBoneCodec* getSpringBoneCodec()
{
    return s_codec.load();
}

void SphereColliderGroupInfo::SphereCollider::Serialize(Serializer& serializer) const
{
    // The pointer is loaded once, so the test and the call use the same codec. Without one nothing
    // is written, whereas Deserialize() returns false.
    if (const SpringBoneCodec* codec = getSpringBoneCodec())
        codec->serialize(*this, serializer);
}

bool SphereColliderGroupInfo::SphereCollider::Deserialize(Serializer& serializer, int version)
{
    const SpringBoneCodec* codec = getSpringBoneCodec();
    return codec && codec->deserialize(*this, serializer, version);
}

void Vrm10InstanceSpringBone::Spring::Serialize(Serializer& serializer) const
{
    if (const SpringBoneCodec* codec = getSpringBoneCodec())
        codec->serialize(*this, serializer);
}

bool Vrm10InstanceSpringBone::Spring::Deserialize(Serializer& serializer, int version)
{
    const SpringBoneCodec* codec = getSpringBoneCodec();
    return codec && codec->deserialize(*this, serializer, version);
}

void VRM10SpringBoneCollider::Serialize(Serializer& serializer) const
{
    vornIO::StreamBase& stream = serializer.m_stream;
    stream.writeU32(Tag::SHAP);
    // The enumerator's number goes into the stream, so renumbering ColliderShape would change the
    // meaning of stored data.
    stream.writeS32(int32_t(shape));
    stream.writeU32(Tag::OFST);
    writeVector(stream, offset);
    stream.writeU32(Tag::RAD_);
    stream.writeF32(radius);
    stream.writeU32(Tag::TAIL);
    writeVector(stream, tail);
    stream.writeU32(Tag::NORM);
    writeVector(stream, normal);
    stream.writeU32(Tag::NODE);
    stream.writeS32(node);
    stream.writeU32(Tag::END_);
}

// The version is ignored, as the tags tell what follows. Their order is free: a missing chunk
// leaves its member as it was, and a repeated one overwrites it.
bool VRM10SpringBoneCollider::Deserialize(Serializer& serializer, int)
{
    vornIO::StreamBase& stream = serializer.m_stream;
    return DeserializeLoop(serializer, [&](uint32_t tag) {
        switch (tag) {
        case Tag::SHAP: {
            int32_t value = 0;
            stream.readS32(value);
            shape = ColliderShape(value);
            return true;
        }
        case Tag::OFST:
            readVector(stream, offset);
            return true;
        case Tag::RAD_:
            stream.readF32(radius);
            return true;
        case Tag::TAIL:
            readVector(stream, tail);
            return true;
        case Tag::NORM:
            readVector(stream, normal);
            return true;
        case Tag::NODE:
            stream.readS32(node);
            return true;
        // The length of an unknown chunk cannot be told, so it cannot be skipped and the reading
        // fails.
        default:
            return false;
        }
    });
}

void VRM10SpringBoneColliderGroup::Serialize(Serializer& serializer) const
{
    SerializeList(serializer, Tag::COLS, colliders);
    serializer.m_stream.writeU32(Tag::END_);
}

bool VRM10SpringBoneColliderGroup::Deserialize(Serializer& serializer, int)
{
    return DeserializeLoop(serializer, [&](uint32_t tag) {
        // A tag other than COLS fails, and so does a list that cannot be read.
        return tag == Tag::COLS && DeserializeList(serializer, colliders);
    });
}

// A new member needs a tag here and a case in Deserialize() that reads the same type; without the
// case, the reading fails at its tag.
void VRM10SpringBoneJoint::Serialize(Serializer& serializer) const
{
    vornIO::StreamBase& stream = serializer.m_stream;
    stream.writeU32(Tag::STIF);
    stream.writeF32(stiffness);
    stream.writeU32(Tag::GPOW);
    stream.writeF32(gravityPower);
    stream.writeU32(Tag::GDIR);
    writeVector(stream, gravityDir);
    stream.writeU32(Tag::DRAG);
    stream.writeF32(dragForce);
    stream.writeU32(Tag::HRAD);
    stream.writeF32(hitRadius);
    stream.writeU32(Tag::NODE);
    stream.writeS32(node);
    stream.writeU32(Tag::END_);
}

bool VRM10SpringBoneJoint::Deserialize(Serializer& serializer, int)
{
    vornIO::StreamBase& stream = serializer.m_stream;
    return DeserializeLoop(serializer, [&](uint32_t tag) {
        switch (tag) {
        case Tag::STIF:
            stream.readF32(stiffness);
            return true;
        case Tag::GPOW:
            stream.readF32(gravityPower);
            return true;
        case Tag::GDIR:
            readVector(stream, gravityDir);
            return true;
        case Tag::DRAG:
            stream.readF32(dragForce);
            return true;
        case Tag::HRAD:
            stream.readF32(hitRadius);
            return true;
        case Tag::NODE:
            stream.readS32(node);
            return true;
        default:
            return false;
        }
    });
}

std::string RawImage::GetFileName() const
{
    // The dot is added here, so `extension` is expected without one: "face" and "png" give
    // "face.png".
    return extension.empty() ? name : name + "." + extension;
}

VrmInfo::VrmInfo() = default;

VrmInfo::~VrmInfo() = default;

const RawImage* VrmInfo::GetRawImage(int32_t index) const
{
    // The negative test comes before the cast, which would turn -1 into a huge index. The pointer
    // refers into rawImages and holds as long as that element stays in place.
    return index >= 0 && size_t(index) < rawImages.size() ? &rawImages[size_t(index)] : nullptr;
}

} // namespace vornGfx::VRM
