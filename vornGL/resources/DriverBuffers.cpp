/*
 * Creates, flips, uploads and destroys the streaming buffers that carry vertices, indices and
 * shader blocks. The streams flip together, and flipStreams() returns the half just filled, which
 * is what uploadStreams() can then be given. The driver's description decides the kind of the
 * block buffers, the size of the instance stream and whether morph blocks rest at zero.
 */
#include "DriverBuffers.h"

#include <vornCore/ShaderBlocks.h>

namespace vornGfx {
namespace {

// Points at the owners, not the streams, so the table stays valid while streams come and go.
constexpr std::unique_ptr<StreamingBuffer>* kStreams[] = {
    &vertexStream, &indexStream,  &blockStream3, &blockStream1, &blockStream2,
    &blockStream5, &blockStream6, &blockStream0, &blockStream4};

// A new buffer's contents are undefined.
void zeroRestingMorphBlocks()
{
    constexpr std::byte kZeros[kRestingMorphBlockSize] = {};
    // The stream alternates between its halves, so both need the zeros.
    for (const int half : {0, 1})
        if (BufferGL* buffer = blockStreamAt(kMorphBinding).getBuffer(half))
            buffer->update(kZeros, 0, sizeof kZeros);
}

} // namespace

void createDriverBuffers(const DriverDescription& driver)
{
    const BufferType blockType = driver.blockBufferType;

    using std::make_unique;
    vertexStream = make_unique<StreamingBuffer>(BufferType::Vertex, 4 * kMiB);
    indexStream = make_unique<StreamingBuffer>(BufferType::Index, 4 * kMiB);
    blockStream3 = make_unique<StreamingBuffer>(blockType, driver.instanceStreamSize);
    blockStream1 = make_unique<StreamingBuffer>(blockType, 48 * kMiB);
    blockStream2 = make_unique<StreamingBuffer>(blockType, 32 * kMiB);
    blockStream5 = make_unique<StreamingBuffer>(blockType, 16 * kMiB);
    blockStream6 = make_unique<StreamingBuffer>(blockType, 4 * kMiB);
    blockStream0 = make_unique<StreamingBuffer>(blockType, 128 * sizeof(ViewBlock));
    blockStream4 = make_unique<StreamingBuffer>(blockType, 5 * kMiB / 2);
    if (!driver.writesMorphWeights)
        zeroRestingMorphBlocks();

    // The driver's instance must exist by now.
    defaultHintBlock = GfxDriver::getInstance()->createBuffer();
    if (defaultHintBlock) {
        const VertexHint hint;
        defaultHintBlock->create(blockType, sizeof hint, BufferUsage::Static);
        defaultHintBlock->update(&hint, 0, sizeof hint);
    }

    glGetIntegerv(driver.blockOffsetAlignmentLimit, &blockOffsetAlignment);
    maxBlockSize = queryMaxUniformBlockSize();
}

void destroyDriverBuffers()
{
    // flipStreams() takes an empty index stream to mean that there are no streams, so this one
    // goes first; its second reset in the loop does nothing.
    indexStream.reset();
    for (auto* stream : kStreams)
        stream->reset();
    defaultHintBlock = nullptr;
}

int32_t flipStreams()
{
    if (!indexStream)
        return 0;
    // Read before the flip moves on; the index stream answers for all.
    const int32_t filledHalf = indexStream->getFrameIndex();
    for (auto* stream : kStreams)
        (*stream)->flip();
    return filledHalf;
}

void uploadStreams(int32_t half)
{
    for (auto* stream : kStreams)
        if (*stream)
            (*stream)->upload(half);
}

BufferGL* getStreamingBlockBuffer(int32_t binding)
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends before the table is
    // read.
    if (uint32_t(binding) >= std::size(kBlockStreams) || !*kBlockStreams[binding])
        return nullptr;
    return (*kBlockStreams[binding])->getCurrentBuffer();
}

} // namespace vornGfx
