#pragma once

#include "DriverDescription.h"
#include "StreamingBuffer.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/ShaderBlocks.h>

// The buffers that the driver has from initialize to finalize.
namespace vornGfx {

inline std::unique_ptr<StreamingBuffer> vertexStream;
inline std::unique_ptr<StreamingBuffer> indexStream;

// Each is named for the binding point that its blocks are bound to.
inline std::unique_ptr<StreamingBuffer> blockStream0; // Views.
inline std::unique_ptr<StreamingBuffer> blockStream1; // Joints.
inline std::unique_ptr<StreamingBuffer> blockStream2; // User materials.
inline std::unique_ptr<StreamingBuffer> blockStream3; // Instances.
inline std::unique_ptr<StreamingBuffer> blockStream4; // Lights.
inline std::unique_ptr<StreamingBuffer> blockStream5; // Morph weights.
inline std::unique_ptr<StreamingBuffer> blockStream6; // Instancing records.

// The block streams by their binding points, which name what they hold: blockStreamAt(
// kInstanceBinding) is the stream of instance blocks. They live from initialize to finalize.
inline constexpr std::unique_ptr<StreamingBuffer>* kBlockStreams[] = {
    &blockStream0, &blockStream1, &blockStream2, &blockStream3,
    &blockStream4, &blockStream5, &blockStream6};

inline StreamingBuffer& blockStreamAt(BlockBinding binding)
{
    return **kBlockStreams[binding];
}

// The vertex hint of a geometry that brings none.
inline Ref<Buffer> defaultHintBlock;

// What a block's offset must be a multiple of, and the most bytes that a uniform block can have.
inline int32_t blockOffsetAlignment = 0;
inline int32_t maxBlockSize = 0;

// A driver that writes no morph weights binds this many bytes of zeros instead.
constexpr uint64_t kRestingMorphBlockSize = 512;

void createDriverBuffers(const DriverDescription& driver);
void destroyDriverBuffers();

// Starts the other half of every stream, and returns the half that was just filled.
int32_t flipStreams();
void uploadStreams(int32_t half);

// The current half's buffer for a binding point; null for one that no stream serves.
BufferGL* getStreamingBlockBuffer(int32_t binding);

} // namespace vornGfx
