#include "RenderStates.h"

#include "HandleTable.h"

namespace vornGfx {
namespace {

HandleTable<BlendInfo> blendStates;
HandleTable<StateInfo> depthStencilStates;
HandleTable<PolygonState> polygonStates;

} // namespace

const BlendInfo* BlendInfo::getBlendInfo(int32_t handle)
{
    return blendStates.find(handle);
}

int32_t BlendInfo::getHandle() const
{
    return blendStates.add(*this);
}

const StateInfo* StateInfo::getStateInfo(int32_t handle)
{
    return depthStencilStates.find(handle);
}

int32_t StateInfo::getHandle() const
{
    return depthStencilStates.add(*this);
}

const PolygonState* PolygonState::getPolygonState(int32_t handle)
{
    return polygonStates.find(handle);
}

int32_t PolygonState::getHandle() const
{
    return polygonStates.add(*this);
}

} // namespace vornGfx
