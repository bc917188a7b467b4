/*
 * Defines what the two drivers answer differently, reading it from the description that is their
 * template argument. A submitted frame and an immediate draw both go through that description's
 * translation, which also gives the draw count. Since each translation run starts by resetting
 * this shared object, two runs must not overlap for the same driver.
 */
#include "GfxDriver_OGL.h"

#include "DriverFrames.h"
#include "DriverLifecycle.h"
#include "shaders/ShaderProgramOGL.h"

namespace vornGfx {
namespace {

// Each driver's own translation.
template <const DriverDescription& kDriver>
Translation translation{kDriver};

} // namespace

template <const DriverDescription& kDriver>
void DescribedDriver<kDriver>::initialize()
{
    initializeDriver(kDriver);
}

template <const DriverDescription& kDriver>
UniformStorageType DescribedDriver<kDriver>::getUniformStorageType() const
{
    return kDriver.storage;
}

template <const DriverDescription& kDriver>
bool DescribedDriver<kDriver>::queryFeatureFlag1() const
{
    return kDriver.featureFlag1;
}

template <const DriverDescription& kDriver>
ShaderProgram* DescribedDriver<kDriver>::createShaderProgram(Shader& shader)
{
    return DescribedShaderProgram<kDriver>::create(shader);
}

template <const DriverDescription& kDriver>
float DescribedDriver<kDriver>::submitGameViewFrame(const GameViewDrawCommandBuffer& commands,
                                                    GameView* view, bool swap,
                                                    vornBase::Mutex& translationLock)
{
    return vornGfx::submitGameViewFrame(translation<kDriver>, commands, view, swap,
                                        translationLock);
}

template <const DriverDescription& kDriver>
void DescribedDriver<kDriver>::drawGameViewImmediate(const GameViewDrawCommandBuffer& commands,
                                                     GameView*)
{
    vornGfx::drawGameViewImmediate(translation<kDriver>, commands);
}

template <const DriverDescription& kDriver>
uint32_t DescribedDriver<kDriver>::getDrawCount() const
{
    return translation<kDriver>.getDrawCount();
}

// The member bodies are visible only in this file, so these two lines emit them for the whole
// program. A further description needs its own line here, or its driver would not link.
template struct DescribedDriver<kOgl44Driver>;
template struct DescribedDriver<kOgl33Driver>;

} // namespace vornGfx
