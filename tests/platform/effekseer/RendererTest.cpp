/*
 * Draws small effects into a 64 by 64 target and reads back single pixels, whose places follow
 * from the projection. play loads an effect file and starts it; draw flips the manager, sets the
 * camera and draws the handles between beginRendering and endRendering. Scene depth and background
 * come from further render targets that a test clears to known values. One test checks that the
 * OpenGL state survives both loading and drawing.
 */
#include "RuntimeFixture.h"

#include <vornCore/Math.h>

#include <numbers>

namespace vornTest {
namespace {

using Effekseer::Handle;
using vornMath::Matrix4;

constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kRed = {255, 0, 0, 255};

Effekseer::Matrix44 toKit(const Matrix4& matrix)
{
    Effekseer::Matrix44 result;
    std::copy_n(matrix.m, 16, result.values);
    return result;
}

// A camera at the origin that looks down -z with a right angle: a point (x, y, -10) lands on the
// pixel 32 + 3.2 x, 32 + 3.2 y.
class ParticleDraw : public RuntimeTest {
protected:
    explicit ParticleDraw(int32_t squareMax = 1024) : RuntimeTest(squareMax)
    {
        target.clear({0, 0, 0, 1});
    }

    Handle play(const Bytes& effectBytes, Effekseer::Vector3D at)
    {
        effects.push_back(load(effectBytes));
        EXPECT_TRUE(effects.back());
        return manager->play(effects.back(), at);
    }

    void draw()
    {
        manager->flip();
        target.bind();
        renderer->setCameraMatrix({});
        renderer->setProjectionMatrix(toKit(projection));
        renderer->beginRendering();
        // The tests here play at most two effects; drawHandle ignores a handle that plays nothing.
        for (const Handle handle : {0, 1, 2, 3})
            manager->drawHandle(handle);
        renderer->endRendering();
    }

    // The stored depth of a surface at that distance in front of the camera.
    float storedDepth(float distance) const
    {
        // Clip z divided by clip w, which is the distance, and then moved from -1..1 to 0..1. With
        // planes at 1 and 100, distance 5 stores about 0.81, 10 about 0.91 and 20 about 0.96.
        const float z = (projection.m[10] * -distance + projection.m[14]) / distance;
        return z * 0.5f + 0.5f;
    }

    void useSceneDepth(const RenderTarget& scene)
    {
        // Scale 2 and offset -1 turn a stored depth back into clip depth z. The inverse projection
        // then gives view z as (m[10] z + m[14]) / (m[11] z + m[15]): a stored 0.909 becomes 0.818
        // and then about -10.
        const Matrix4 inverse = Matrix4::inverse(projection);
        const float* m = inverse.m;
        renderer->setDepth(
            renderer->getGraphicsDevice()->createTexture(scene.depthTexture(), false, {}),
            {2, -1, {m[15], -m[14], -m[11], m[10]}});
    }

    // At distance 10 a right angle spans 10 units to either side of the centre over 32 pixels,
    // hence 3.2 pixels a unit.
    Matrix4 projection = Matrix4::perspective(std::numbers::pi_v<float> / 2, 1, 1, 100);
    RenderTarget target{64, 64};
    std::vector<RefPtr<Effekseer::Effect>> effects;
};

TEST_F(ParticleDraw, SpriteStandsAtTheEffectInItsColour)
{
    play(effectFile({{.size = 4, .color = {1, 0, 0, 1}}}), {5, 0, -10});
    draw();
    target.savePng("sprite.png");
    // Size 4 is the full width, 6.4 pixels to either side of 48, so a row 8 pixels away is clear.
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_EQ(target.pixel(16, 32), kBlack);
    EXPECT_EQ(target.pixel(48, 40), kBlack);
}

TEST_F(ParticleDraw, TextureAndMaterialTintTheParticles)
{
    files.add(u"fx/cyan.png", pngFile(4, 4, {0, 255, 255, 255}));
    files.add(u"fx/magenta.efkmat", materialFile({1, 0, 1, 1}));
    files.add(u"fx/square.vpmd", squareModelFile());
    // Cyan (0, 1, 1) times magenta (1, 0, 1) leaves blue, so both tints have to be multiplied in.
    play(effectFile({{.size = 4, .texture = "cyan.png", .material = "magenta.efkmat"}}),
         {5, 0, -10});
    play(effectFile(
             {{.size = 4, .color = {0, 1, 0, 1}, .flags = kDrawsModel, .model = "square.vpmd"}}),
         {-5, 0, -10});
    draw();
    EXPECT_EQ(target.pixel(48, 32), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target.pixel(16, 32), (Pixel{0, 255, 0, 255}));
}

TEST_F(ParticleDraw, ParticlesMoveByTheFrame)
{
    const Handle handle = play(effectFile({{.size = 1, .flags = kFollowsTarget}}), {0, 0, -10});
    // Half way to x = 5 is 2.5, which is pixel 32 + 8 = 40. At size 1 the sprite reaches 1.6
    // pixels to either side and has left 32.
    manager->setTargetLocation(handle, {5, 0, -10});
    manager->update(30); // Half its life: half way there.
    draw();
    EXPECT_EQ(target.pixel(40, 32), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(target.pixel(32, 32), kBlack);
}

TEST_F(ParticleDraw, NearerSceneHidesTheParticle)
{
    const struct {
        const char* how;
        bool depthTexture;
        float sceneDistance;
        Pixel seen;
    } kCases[] = {
        {"depth buffer, scene behind", false, 20, kRed},
        {"depth buffer, scene in front", false, 5, kBlack},
        {"depth texture, scene behind", true, 20, kRed},
        {"depth texture, scene in front", true, 5, kBlack},
    };
    play(effectFile({{.size = 4, .color = {1, 0, 0, 1}}}), {5, 0, -10});
    for (const auto& [how, depthTexture, sceneDistance, seen] : kCases) {
        RenderTarget scene(64, 64);
        scene.clear({0, 0, 0, 1}, storedDepth(sceneDistance));
        // The particle stands at distance 10. In the texture cases the target's own depth is
        // cleared to the far end, so that only the texture can hide it.
        target.clear({0, 0, 0, 1}, depthTexture ? 1 : storedDepth(sceneDistance));
        if (depthTexture)
            useSceneDepth(scene);
        draw();
        // Takes the scene's texture away before scene goes out of scope and before the next case,
        // which may not use one.
        renderer->setDepth({}, {});
        EXPECT_EQ(target.pixel(48, 32), seen) << how;
    }
}

TEST_F(ParticleDraw, DepthFadeThinsTheParticleNearTheScene)
{
    RenderTarget scene(64, 64);
    scene.clear({0, 0, 0, 1}, storedDepth(15));
    useSceneDepth(scene);
    play(effectFile({{.size = 4, .color = {1, 0, 0, 1}, .fadeDistance = 10}}), {5, 0, -10});
    draw();
    // The scene is 5 units behind the particle, half of the fade distance of 10, so red comes out
    // at half of 255.
    EXPECT_NEAR(target.pixel(48, 32)[0], 128, 3);
}

TEST_F(ParticleDraw, BackgroundTintsOnlyTheEmittersThatAskForIt)
{
    RenderTarget background(64, 64);
    background.clear({0, 1, 0, 1});
    renderer->setBackground(background.colorTexture(), false);
    play(effectFile({{.size = 4, .flags = kTintsBackground}}), {5, 0, -10});
    play(effectFile({{.size = 4}}), {-5, 0, -10});
    draw();
    EXPECT_EQ(target.pixel(48, 32), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(target.pixel(16, 32), (Pixel{255, 255, 255, 255}));
}

TEST_F(ParticleDraw, LeavesTheOpenGlStateAsItFoundIt)
{
    using namespace vornGfx;
    GLuint vertexArray = 0, buffer = 0, textures[3] = {};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGenTextures(3, textures);
    for (int unit = 0; unit < 3; ++unit) {
        vornGfx::glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    // Unit 5 is neither the default nor one of the units given a texture, so a wrong restore
    // shows.
    vornGfx::glActiveTexture(GL_TEXTURE5);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);

    const auto snapshot = [] {
        std::vector<GLint> values;
        for (const GLenum name :
             {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
              GL_ACTIVE_TEXTURE, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
              GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA, GL_DEPTH_FUNC,
              GL_DEPTH_WRITEMASK, GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE}) {
            GLint value = 0;
            glGetIntegerv(name, &value);
            values.push_back(value);
        }
        for (int unit = 0; unit < 3; ++unit) {
            GLint value = 0;
            vornGfx::glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            values.push_back(value);
        }
        // Reading the bindings moved the active unit; it goes back so that a snapshot changes
        // nothing itself.
        vornGfx::glActiveTexture(GL_TEXTURE5);
        return values;
    };
    // Taken before play, so loading has to keep the state as well as drawing. The two emitters go
    // through the sprite and the model renderer.
    const std::vector<GLint> before = snapshot();
    files.add(u"fx/square.vpmd", squareModelFile());
    play(effectFile({{.size = 4}, {.flags = kDrawsModel, .model = "square.vpmd"}}), {0, 0, -10});
    draw();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(3, textures);
}

class SquareLimit : public ParticleDraw {
protected:
    SquareLimit() : ParticleDraw(2) {}
};

TEST_F(SquareLimit, EachPassDrawsNoMoreSquares)
{
    // Four particles, 3, 2, 1 and 0 units right of the effect: the oldest come first.
    play(effectFile({{.count = 4,
                      .interval = 10,
                      .life = 100,
                      .speed = 0.1f,
                      .size = 0.5f,
                      .direction = {1, 0, 0}}}),
         {0, 0, -4});
    // The four start at frames 0, 10, 20 and 30, so by now they are 30, 20, 10 and 0 frames old.
    // At distance 4 a unit is 8 pixels, which puts them at 56, 48, 40 and 32; the limit of 2 keeps
    // the first two.
    manager->update(30);
    draw();
    EXPECT_EQ(target.pixel(56, 32)[0], 255);
    EXPECT_EQ(target.pixel(48, 32)[0], 255);
    EXPECT_EQ(target.pixel(40, 32)[0], 0);
    EXPECT_EQ(target.pixel(32, 32)[0], 0);
}

} // namespace
} // namespace vornTest
