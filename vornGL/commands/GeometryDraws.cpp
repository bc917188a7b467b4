/*
 * Turns a geometry instance into the records that draw it, and answers what must be known before
 * its blocks are written: readiness, index type, user block size, morph count and rigid joint.
 * isDrawable() has to pass first, because emitGeometryDraw() dereferences the geometry without a
 * check. Vertices reach a draw either through a vertex array kept on the instance or through
 * buffer and format records; the index buffer has its own record in both cases.
 */
#include "GeometryDraws.h"

#include "ScreenDraws.h"

#include "context/GlErrors.h"
#include "resources/DriverBuffers.h"

#include <vornCore/Model.h>

#include <algorithm>
#include <cstring>

namespace vornGfx {
namespace {

constexpr uint32_t kIndexSizes[] = {1, 2, 4};
static_assert(std::size(kIndexSizes) == size_t(IndexType::U32) + 1);

void bindVertexArray(InternalCommandList& list, VertexArrayObjectGL* vertexArray)
{
    if (auto* record = appendRecord<BindVertexArrayRecord>(list))
        record->vertexArray = holdRef(vertexArray);
}

// The vertex array of an instance that draws through one, made when it is first needed and kept
// by the instance. Two workers may draw the same instance.
VertexArrayObjectGL* getInstanceVertexArray(GeometryInstance& instance)
{
    if (!instance.useVertexArray)
        return nullptr;
    // Held through creation, so a second worker waits and then finds the finished array instead of
    // making another.
    const vornBase::SpinLockerWithoutSleep lock(instance.driver.lock);
    if (!instance.driver.vertexArray) {
        const Ref<VertexArrayObject> created = GfxDriver::getInstance()->createVertexArrayObject();
        // Nothing is stored on failure: this draw falls back to the plain vertex buffer records
        // and the next one tries again.
        if (!created)
            return nullptr;
        const VertexData& vertexData = instance.getGeometry()->vertexData;
        asGL(created.get())->setVertices(vertexData.descriptorId, vertexData.vertices);
        instance.driver.vertexArray = created;
    }
    return asGL(instance.driver.vertexArray.get());
}

} // namespace

bool isDrawable(const Geometry* geometry)
{
    if (!geometry || geometry->elementCount == 0)
        return false;
    const Buffer* vertices = geometry->vertexData.vertices.buffer.get();
    const Buffer* indices = geometry->vertexData.indexBuffer.get();
    // Indices are optional, so their absence passes; an index buffer that exists but is not ready
    // does not.
    return vertices && vertices->isReady() && (!indices || indices->isReady());
}

bool hasKnownIndexType(const GeometryListCommand& command)
{
    // The first instance stands for the whole list. An empty list or a missing geometry counts as
    // known.
    const Geometry* geometry =
        command.instances.empty() ? nullptr : command.instances.front()->getGeometry();
    return !geometry || !geometry->vertexData.indexBuffer ||
           lookUp(kIndexSizes, geometry->vertexData.indexType).has_value();
}

uint64_t getUserBlockSize(const MaterialInstance& materialInstance)
{
    const Material* material = materialInstance.getMaterial();
    return material ? material->getShader().getInfo().getBufferSize() : 0;
}

void copyUserValues(MaterialInstance& materialInstance, uint64_t size)
{
    const std::span<const std::byte> values = materialInstance.getUserValues();
    // The smaller size wins: 48 bytes of values in a 64-byte block leave its last 16 bytes
    // unwritten. The destination must already point to the block.
    std::memcpy(materialInstance.destination, values.data(),
                std::min<uint64_t>(size, values.size()));
}

size_t getMorphTargetCount(const GeometryInstance& instance)
{
    const Geometry* geometry = instance.getGeometry();
    return geometry && geometry->info ? geometry->info->m_morphTargetNames.size() : 0;
}

vornMath::Matrix34 getRigidJoint(const GeometryInstance& instance)
{
    const NodeInstance* node = instance.getNodeInstance();
    return node ? node->getWorldMatrix() : vornMath::Matrix34::identity();
}

void emitHintBlock(InternalCommandList& list, const GeometryInstance& instance)
{
    Buffer* hint = instance.getVertexHintBuffer();
    if (auto* record = appendRecord<SetBlockRangeRecord>(list)) {
        record->binding = kHintBinding;
        // An instance without a hint gets the default block, so the binding does not keep the
        // previous draw's.
        record->buffer = holdRef(asGL(hint ? hint : defaultHintBlock.get()));
        record->size = sizeof(VertexHint);
    }
    if (hint)
        if (Texture* morphTexture = instance.getMorphTexture())
            emitBindTextureCommand(list, kMorphUnit, morphTexture);
}

void emitGeometryDraw(InternalCommandList& list, GeometryInstance& first, uint32_t instanceCount)
{
    const Geometry& geometry = *first.getGeometry();
    const VertexData& vertexData = geometry.vertexData;
    std::optional<uint32_t> indexSize;
    // Settled before the first append, so an unknown type leaves no half-bound state in the list.
    // Past this point an empty size means that there is no index buffer.
    if (vertexData.indexBuffer && !(indexSize = lookUp(kIndexSizes, vertexData.indexType)))
        return;

    VertexArrayObjectGL* vertexArray = getInstanceVertexArray(first);
    if (vertexArray) {
        bindVertexArray(list, vertexArray);
    } else {
        emitVertexBufferCommands(list, vertexData.vertices.buffer.get(), vertexData.descriptorId,
                                 vertexData.vertices.offset);
    }
    // Follows the vertex array's record because OpenGL keeps the element buffer binding in the
    // bound vertex array.
    if (auto* record = appendRecord<SetIndexBufferRecord>(list))
        record->buffer = holdRef(asGL(vertexData.indexBuffer.get()));

    if (!indexSize) {
        if (auto* record = appendRecord<DrawArraysRecord>(list)) {
            record->primitive = geometry.primitive;
            record->vertexCount = uint32_t(geometry.elementCount);
            record->instanceCount = instanceCount;
        }
    } else if (auto* record = appendRecord<DrawElementsRecord>(list)) {
        record->primitive = geometry.primitive;
        record->indexCount = uint32_t(geometry.elementCount);
        // firstIndex counts indices, not bytes: 300 with two-byte indices and an indexOffset of 64
        // gives 300 * 2 + 64 = 664.
        record->byteOffset = uint32_t(geometry.firstIndex) * *indexSize + vertexData.indexOffset;
        record->indexType = vertexData.indexType;
        record->instanceCount = instanceCount;
    }
    // Unbinds the array so that buffer records of later draws cannot alter the one the instance
    // keeps.
    if (vertexArray)
        bindVertexArray(list, nullptr);
}

} // namespace vornGfx
