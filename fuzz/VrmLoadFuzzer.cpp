// Loads each input as an avatar file through the plug-in, as the host does, and reads every vertex
// of the draw arrays that the load leaves. A load leaves no block behind, loaded or not.
#include "Fuzzing.h"

#include "support/MemoryFS.h"

#include <vornCore/Memory.h>
#include <vornCore/Model.h>
#include <vornCore/Plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr size_t kHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

void put32(vornTest::Bytes& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

uint32_t get32(const vornTest::Bytes& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Mutations seldom keep the container's lengths right, and a container with wrong ones is refused
// before any import step sees its document. So the file's length becomes the input's, the JSON
// chunk is cut to what follows it, and a binary chunk gets the rest.
void repairContainer(vornTest::Bytes& file)
{
    if (file.size() < kHeaderSize + kChunkHeaderSize || get32(file, 0) != kGlbMagic)
        return;
    put32(file, 8, uint32_t(file.size()));
    const size_t jsonAt = kHeaderSize + kChunkHeaderSize;
    const size_t jsonLength = std::min<size_t>(get32(file, kHeaderSize), file.size() - jsonAt);
    put32(file, kHeaderSize, uint32_t(jsonLength));
    const size_t binaryAt = jsonAt + jsonLength;
    if (file.size() - binaryAt >= kChunkHeaderSize)
        put32(file, binaryAt, uint32_t(file.size() - binaryAt - kChunkHeaderSize));
}

// Reads every byte of the draw arrays, which the sanitizers check.
uint32_t readDrawArrays(const vornGfx::ModelDescription& model)
{
    uint32_t sum = 0;
    for (const auto& geometry : model.m_geomInfos) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(geometry->m_drawArray.data());
        const size_t size = geometry->m_drawArray.size() * sizeof(vornGfx::DrawVertex);
        for (size_t i = 0; i < size; ++i)
            sum += bytes[i];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vornFuzz::quietLog();
    if (!vornPlugin::PluginMgr::loadLibrary("AvatarImport", "registerPlugin"))
        vornFuzz::fail();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vornTest::Bytes file(data, data + size);
    repairContainer(file);
    vornTest::MemoryFS files;
    files.add("avatars/model.vrm", std::move(file));

    const size_t blocksBefore = vornBase::getLiveBlockCount();
    {
        vornGfx::ModelDescription model;
        if (vornPlugin::ModelLoaderDesc::load(&model, &files, "avatars/model.vrm")) {
            volatile uint32_t sum = readDrawArrays(model);
            (void)sum;
        }
    }
    if (vornBase::getLiveBlockCount() != blocksBefore)
        vornFuzz::fail();
    vornFuzz::dropReports();
    return 0;
}
