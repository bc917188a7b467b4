/*
 * Allocates draw commands as raw blocks, keeps them in order, and walks them, nested buffers
 * included, to reset instance block indices.
 */
#include "DrawCommands.h"

#include "Geometry.h"

namespace vornGfx {

void* GameViewDrawCommand::operator new(size_t size) noexcept
{
    // As this operator is noexcept, a null block skips the constructor and reaches addCommand as
    // null.
    return vornBase::allocBlock(size).release();
}

void GameViewDrawCommand::operator delete(void* block) noexcept
{
    vornFree(block, 0);
}

GameViewDrawCommand::~GameViewDrawCommand() = default;

void GameViewDrawCommandBuffer::addCommand(GameViewDrawCommand* command)
{
    if (command)
        m_commands.emplace_back(command);
}

void GameViewDrawCommandBuffer::resetBlockIndices() const
{
    for (const auto& command : m_commands) {
        // A buffer must not contain itself, even through others, or this recursion would never
        // end.
        if (command->getType() == DrawCommandType::SubBuffer)
            static_cast<const SubBufferCommand&>(*command).buffer->resetBlockIndices();
        if (command->getType() == DrawCommandType::GeometryList)
            for (GeometryInstance* instance :
                 static_cast<const GeometryListCommand&>(*command).instances)
                instance->resetBlockIndices();
    }
}

} // namespace vornGfx
