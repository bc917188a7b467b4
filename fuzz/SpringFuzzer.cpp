// Restores spring records from each input, through the codec that the avatar loader installs: the
// first byte chooses the record, the rest is the stream.
#include "Fuzzing.h"

#include <vornCore/Plugin.h>
#include <vornCore/Stream.h>
#include <vornCore/VRM.h>

#include <cstdint>

namespace {

using namespace vornGfx::VRM;

template <class Record>
void restore(vornIO::MemoryStream& stream)
{
    Serializer serializer(stream);
    Record record;
    if (record.Deserialize(serializer, 1)) {
        // What was read saves again.
        vornIO::MemoryStream saved;
        Serializer out(saved);
        record.Serialize(out);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vornFuzz::quietLog();
    if (!vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin") ||
        !getSpringBoneCodec())
        vornFuzz::fail();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    vornIO::MemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
    switch (data[0] % 5) {
    case 0:
        restore<Vrm10InstanceSpringBone::Spring>(stream);
        break;
    case 1:
        restore<SphereColliderGroupInfo::SphereCollider>(stream);
        break;
    case 2:
        restore<VRM10SpringBoneCollider>(stream);
        break;
    case 3:
        restore<VRM10SpringBoneColliderGroup>(stream);
        break;
    default:
        restore<VRM10SpringBoneJoint>(stream);
        break;
    }
    vornFuzz::dropReports();
    return 0;
}
