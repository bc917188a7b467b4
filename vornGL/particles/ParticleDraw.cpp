#include "ParticleBridge.h"

#include "resources/TextureGL.h"

#include <vornCore/GameView.h>
#include <vornCore/Log.h>
#include <vornCore/Performance.h>

#include <algorithm>
#include <cstring>

namespace vornGfx {
namespace {

constexpr char kSiteFile[] = "Effekseer";
// The runtime binds its own sampler objects to these units, and the backend uses none.
constexpr GLuint kSamplerUnitsToClear = 8;

// The texture's OpenGL name, or 0 when there is no texture with storage.
GLuint glNameOf(Texture* texture)
{
    const GLuint name = texture ? asGL(texture)->getGlName() : TextureGL::kNoName;
    return name == TextureGL::kNoName ? 0 : name;
}

void bindHostTextures(EffekseerRendererGL::Renderer& renderer)
{
    ParticleBridge& b = particleBridge();
    const GameViewStatics::Resources& host = GameViewStatics::getInstance()->resources;
    // A framebuffer without a texture counts as absent: the runtime keeps its last background.
    if (Framebuffer* background = host.particleBackgroundFramebuffer.get())
        if (const GLuint name = glNameOf(background->getColorAttachment(0).texture.get()))
            renderer.setBackground(name, false);

    // The depth texture is wrapped once; a later change of its name does not reach the runtime.
    Framebuffer* depth = host.particleDepthFramebuffer.get();
    const GLuint depthName = depth ? glNameOf(depth->getDepthAttachment().texture.get()) : 0;
    if (!b.particleDepthTextureMade && depthName) {
        if (const auto device = renderer.getGraphicsDevice())
            b.particleDepthTexture = device->createTexture(depthName, false, {});
        else
            traceParticleFailure(568);
        b.particleDepthTextureMade = true;
    }
}

// The runtime turns a stored depth into a distance with the inverse projection's elements 15,
// -14, -11 and 10, after mapping it from 0..1 to -1..1.
EffekseerRendererGL::DepthParameters depthParametersFor(const float (&projection)[16])
{
    vornMath::Matrix4 matrix;
    std::copy_n(projection, 16, matrix.m);
    const vornMath::Matrix4 inverse = vornMath::Matrix4::inverse(matrix);
    const float* m = inverse.m;
    return {2.0f, -1.0f, {m[15], -m[14], -m[11], m[10]}};
}

// Farthest first, by the depth of the effect's position as the view sees it: through the camera,
// then the projection. That depth grows with the distance in perspective and orthographic views.
std::vector<std::pair<Effekseer::Handle, float>> sortedHandles(Effekseer::Manager& manager,
                                                               const ParticleDrawParams& params)
{
    vornMath::Matrix4 camera, projection;
    std::copy_n(params.camera, 16, camera.m);
    std::copy_n(params.projection, 16, projection.m);
    const vornMath::Matrix4 view = projection * camera;
    const float* p = view.m;
    std::vector<std::pair<Effekseer::Handle, float>> handles;
    for (const auto& [handle, group] : particleBridge().handleGroups) {
        if (group != params.group)
            continue;
        const auto& t = manager.getMatrix(handle).value[3];
        handles.emplace_back(handle, t[0] * p[2] + t[1] * p[6] + t[2] * p[10] + p[14]);
    }
    std::sort(handles.begin(), handles.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return handles;
}

} // namespace

void addParticleDrawCommands(GameViewDrawCommandBuffer& commands, const vornMath::Matrix4& camera,
                             const vornMath::Matrix4& projection, float timeStep, uint32_t group)
{
    ParticleBridge& b = particleBridge();
    ParticleDrawParams& entry = b.drawParamsRing[b.drawParamsCounter % kParticleDrawRingSize];
    std::copy_n(camera.m, 16, entry.camera);
    std::copy_n(projection.m, 16, entry.projection);
    entry.timeStep = timeStep;
    entry.group = group;

    const int32_t depthStencil = StateInfo().getHandle();
    commands.addCommand(new DepthStencilStateCommand({depthStencil}));
    commands.addCommand(new FunctionCommand({drawParticles, &entry}));
    ++b.drawParamsCounter;
}

void drawParticles(void* userData, const Rect*, void*)
{
    ParticleBridge& b = particleBridge();
    if (!b.particleManager || !b.particleRenderer || !b.particleDrawSection || !b.particleDrawMutex)
        return;
    const auto& params = *static_cast<const ParticleDrawParams*>(userData);
    EffekseerRendererGL::Renderer& renderer = *b.particleRenderer;

    const vornBase::PerformanceAutoPeriod period("Effekseer Draw", 3);
    b.particleDrawSection->enterSection();
    {
        const ParticleLock lock(b.particleDrawMutex, {kSiteFile, 539});
        Effekseer::Matrix44 camera, projection;
        std::copy_n(params.camera, 16, camera.values);
        std::copy_n(params.projection, 16, projection.values);
        renderer.setCameraMatrix(camera);
        renderer.setProjectionMatrix(projection);
        renderer.setTime(renderer.getTime() + params.timeStep);
        renderer.beginRendering();

        bindHostTextures(renderer);
        renderer.setDepth(b.particleDepthTexture, depthParametersFor(params.projection));
        for (const auto& [handle, key] : sortedHandles(*b.particleManager, params))
            b.particleManager->drawHandle(handle);
        renderer.endRendering();
        for (GLuint unit = 0; unit < kSamplerUnitsToClear; ++unit)
            glBindSampler(unit, 0);
    }
    if (glGetError() != GL_NO_ERROR)
        VSOUTPUTPRINTF("effekseer draw gl error.\n");
    b.particleDrawSection->leaveSection();
}

} // namespace vornGfx
