/*
 * Draws particle sprites and models with OpenGL between beginRendering and endRendering.
 * Renderer::create compiles two programs and makes the samplers and a sprite buffer, all kept in
 * one State, which the setters fill with matrices, background and scene depth. The sub-renderers
 * for sprites and models pass their particles back to that State, where prepare uploads the shared
 * uniforms and sets textures and blending before either draw issues its triangles. beginRendering
 * records GL state of the caller and binds a vertex array of its own; endRendering puts the
 * recorded state back. Outside that pair the draws return without touching GL.
 */
#include "Internal.h"

#include <algorithm>
#include <new>

namespace EffekseerRendererGL {

using namespace Effekseer;

namespace {

// The corner offset is added after the camera transform, in view space, so a square faces the
// camera however the camera turns. View space looks down negative z, hence the sign that makes
// vDistance positive for what lies in front.
constexpr char kSpriteVertexShader[] = R"(#version 330
layout(location = 0) in vec3 aCenter;
layout(location = 1) in vec2 aCorner;
uniform mat4 uCamera;
uniform mat4 uProjection;
uniform float uSize;
out vec2 vUv;
out float vDistance;
void main()
{
    vec4 view = uCamera * vec4(aCenter, 1.0);
    view.xy += aCorner * uSize;
    vDistance = -view.z;
    vUv = vec2(aCorner.x + 0.5, 0.5 - aCorner.y);
    gl_Position = uProjection * view;
}
)";

constexpr char kModelVertexShader[] = R"(#version 330
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
uniform mat4 uCamera;
uniform mat4 uProjection;
uniform mat4 uModel;
out vec2 vUv;
out float vDistance;
void main()
{
    vec4 view = uCamera * uModel * vec4(aPosition, 1.0);
    vDistance = -view.z;
    vUv = aUv;
    gl_Position = uProjection * view;
}
)";

// The depth fade: the particle thins out as it nears the scene behind it, over the fade distance,
// and is gone behind it.
constexpr char kFragmentShader[] = R"(#version 330
in vec2 vUv;
in float vDistance;
uniform sampler2D uTexture;
uniform sampler2D uDepth;
uniform sampler2D uBackground;
uniform int uUseTexture;
uniform int uUseDepth;
uniform int uUseBackground;
uniform vec4 uColor;
uniform float uFade;
uniform vec4 uDepthScale;
uniform vec4 uDepthInverse;
layout(location = 0) out vec4 outColor;
void main()
{
    vec4 color = uColor;
    if (uUseTexture != 0)
        color *= texture(uTexture, vUv);
    if (uUseBackground != 0)
        color.rgb *= texture(uBackground, gl_FragCoord.xy / vec2(textureSize(uBackground, 0))).rgb;
    if (uUseDepth != 0) {
        float stored = texture(uDepth, gl_FragCoord.xy / vec2(textureSize(uDepth, 0))).r;
        float z = stored * uDepthScale.x + uDepthScale.y;
        float scene = (uDepthInverse.y - uDepthInverse.w * z) / (uDepthInverse.x - uDepthInverse.z * z);
        float room = scene - vDistance;
        color.a *= uFade > 0.0 ? clamp(room / uFade, 0.0, 1.0) : step(0.0, room);
    }
    outColor = color;
}
)";

// The values serve both as offsets from GL_TEXTURE0 and as the numbers stored in the sampler
// uniforms. kUnitCount also sizes SavedState::textures, so a unit added before it gets its texture
// binding saved and restored too.
enum Unit : GLint { kColorUnit, kDepthUnit, kBackgroundUnit, kUnitCount };
// There is one kind more than there are units, because the colour unit switches between the plain
// and the mipmap sampler.
enum SamplerKind {
    kColorSampler,
    kMipmapSampler,
    kDepthSampler,
    kBackgroundSampler,
    kSamplerCount
};

// The locations hold no value until link succeeds. A uniform that a program lacks, such as uModel
// in the sprite program, gets location -1, which GL ignores when it is set.
struct Program {
    GLuint name = 0;
    GLint camera, projection, model, size, color, fade, depthScale, depthInverse, useTexture,
        useDepth, useBackground;
};

// What a rendering pass changes, as it found it.
struct SavedState {
    GLint program, vertexArray, arrayBuffer, activeTexture, textures[kUnitCount];
    GLint blendSource, blendDestination, blendSourceAlpha, blendDestinationAlpha;
    GLint blendEquation, blendEquationAlpha, depthFunc;
    GLboolean blend, depthTest, cullFace, depthMask;

    void save()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        // The active unit is read before the loop changes it; read later, it would send the caller
        // back to the last unit instead of its own.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        for (GLint unit = 0; unit < kUnitCount; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        }
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSource);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDestination);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestinationAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquation);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cullFace = glIsEnabled(GL_CULL_FACE);
    }

    void restore() const
    {
        glUseProgram(GLuint(program));
        glBindVertexArray(GLuint(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        for (GLint unit = 0; unit < kUnitCount; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, GLuint(textures[unit]));
        }
        // This follows the loop, since glBindTexture acts on whichever unit is active and the loop
        // has to step through them.
        glActiveTexture(GLenum(activeTexture));
        glBlendFuncSeparate(GLenum(blendSource), GLenum(blendDestination), GLenum(blendSourceAlpha),
                            GLenum(blendDestinationAlpha));
        glBlendEquationSeparate(GLenum(blendEquation), GLenum(blendEquationAlpha));
        glDepthFunc(GLenum(depthFunc));
        glDepthMask(depthMask);
        enable(GL_BLEND, blend);
        enable(GL_DEPTH_TEST, depthTest);
        enable(GL_CULL_FACE, cullFace);
    }

    static void enable(GLenum capability, bool on)
    {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }
};

// Gives the shader's name, or 0 after deleting a shader that did not compile, so the caller has
// nothing to free on failure.
GLuint compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    glDeleteShader(shader);
    return 0;
}

// Builds a program from the given vertex shader and the fragment shader that both kinds of
// particle share. On false, a program name may already be stored; State's destructor deletes it.
bool link(Program& program, const char* vertexSource)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    // One of the two may have compiled. Deleting name 0 does nothing, so both can go without a
    // check.
    if (!vertex || !fragment) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return false;
    }
    program.name = glCreateProgram();
    glAttachShader(program.name, vertex);
    glAttachShader(program.name, fragment);
    glLinkProgram(program.name);
    // An attached shader is only marked for deletion here and goes when the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    const auto at = [&](const char* name) { return glGetUniformLocation(program.name, name); };
    program.camera = at("uCamera");
    program.projection = at("uProjection");
    program.model = at("uModel");
    program.size = at("uSize");
    program.color = at("uColor");
    program.fade = at("uFade");
    program.depthScale = at("uDepthScale");
    program.depthInverse = at("uDepthInverse");
    program.useTexture = at("uUseTexture");
    program.useDepth = at("uUseDepth");
    program.useBackground = at("uUseBackground");
    // Uniforms belong to the program, which all contexts share: the units are set once.
    GLint previous = 0;
    // glUniform1i writes to the program in use, so the new one is put in use for a moment and the
    // caller's is put back afterwards.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program.name);
    glUniform1i(at("uTexture"), kColorUnit);
    glUniform1i(at("uDepth"), kDepthUnit);
    glUniform1i(at("uBackground"), kBackgroundUnit);
    glUseProgram(GLuint(previous));
    return true;
}

} // namespace

struct Renderer::State {
    // Limits the sprites of one rendering pass, over all its draws together. Models do not count
    // against it.
    int32_t squareMax = 0;
    Program sprite, model;
    GLuint samplers[kSamplerCount] = {};
    GLuint spriteBuffer = 0;
    // Null when the device could not be allocated.
    RefPtr<Backend::GraphicsDevice> device;

    Matrix44 camera, projection;
    float time = 0;
    // A plain GL name that is not owned here and never deleted; 0 means no background.
    GLuint background = 0;
    // Held by reference, so the texture lives at least until the next setDepth. Null makes prepare
    // use the depth buffer instead.
    RefPtr<Texture> depth;
    DepthParameters depthParameters;

    // During a rendering pass.
    bool rendering = false;
    int32_t squaresDrawn = 0;
    GLuint vertexArray = 0;
    // Holds values just between beginRendering and endRendering.
    SavedState saved;
    // Kept between draws so that clear leaves its capacity for the next one.
    std::vector<float> vertices;

    // Also runs when create gives up halfway. Names still 0 are ignored by the GL delete calls, so
    // a half-built State needs no special case, but the context must be current.
    ~State()
    {
        glDeleteProgram(sprite.name);
        glDeleteProgram(model.name);
        glDeleteSamplers(kSamplerCount, samplers);
        glDeleteBuffers(1, &spriteBuffer);
    }

    // Sets what both kinds of particle share.
    void prepare(const Program& program, const ParticleView& particles)
    {
        const EmitterData& emitter = particles.emitter;
        glUseProgram(program.name);
        glUniformMatrix4fv(program.camera, 1, GL_FALSE, camera.values);
        glUniformMatrix4fv(program.projection, 1, GL_FALSE, projection.values);
        glUniform4fv(program.color, 1, particles.color);
        // With a fade distance of 2, a particle 0.5 in front of the scene keeps 0.5 / 2 = 0.25 of
        // its alpha. With a distance of 0 there is no fade: it keeps all its alpha up to the
        // scene's surface and none behind it.
        glUniform1f(program.fade, emitter.fadeDistance);

        glActiveTexture(GL_TEXTURE0 + kColorUnit);
        glBindTexture(GL_TEXTURE_2D, emitter.texture ? emitter.texture->getGlName() : 0);
        // A mipmap filter on a texture without its mipmaps makes the texture incomplete, and it
        // would sample as black. The bound sampler overrides the filters set on the texture
        // itself.
        const bool mipmapped = emitter.texture && emitter.texture->hasMipmap();
        glBindSampler(kColorUnit, samplers[mipmapped ? kMipmapSampler : kColorSampler]);
        // Without a texture the shader skips the sample, and the particle shows in its plain
        // colour.
        glUniform1i(program.useTexture, emitter.texture ? 1 : 0);

        // The effect must ask for the tint and a background must be set. If either is missing,
        // unit and uniform are switched off together, so nothing of an earlier draw carries over.
        const bool tints = (emitter.flags & kTintsBackground) && background != 0;
        glActiveTexture(GL_TEXTURE0 + kBackgroundUnit);
        glBindTexture(GL_TEXTURE_2D, tints ? background : 0);
        glBindSampler(kBackgroundUnit, samplers[kBackgroundSampler]);
        glUniform1i(program.useBackground, tints ? 1 : 0);

        // With the scene's depth as a texture the fade hides what lies behind; without it the
        // depth buffer does. The depth buffer is never written, so a texture of it stays valid.
        glActiveTexture(GL_TEXTURE0 + kDepthUnit);
        glBindTexture(GL_TEXTURE_2D, depth ? depth->getGlName() : 0);
        glBindSampler(kDepthUnit, samplers[kDepthSampler]);
        glUniform1i(program.useDepth, depth ? 1 : 0);
        const DepthParameters& d = depthParameters;
        // The shader first maps the stored depth to z as stored * scale + offset, then uses the
        // four inverse values to turn z into a distance from the camera, comparable with
        // vDistance.
        const float scale[4] = {d.scale, d.offset, 0, 0};
        glUniform4fv(program.depthScale, 1, scale);
        glUniform4fv(program.depthInverse, 1, d.inverse);
        SavedState::enable(GL_DEPTH_TEST, !depth);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);

        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        // Take a source of 0.8 with alpha 0.5 over 0.3. Additive gives 0.8 * 0.5 + 0.3 = 0.7 and
        // leaves the target's alpha alone; the other mode gives 0.4 + 0.3 * 0.5 = 0.55 and raises
        // the target's alpha towards 1.
        if (emitter.flags & kAdditive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
    }

    // Expands each particle into two triangles on the CPU and draws them all with one call.
    void drawSprites(const ParticleView& particles)
    {
        // What is left of the pass's limit: with a limit of 100 and 70 drawn, a view of 50
        // particles shows its first 30 and later views show none. The clamp keeps a negative
        // difference from turning into a huge size_t.
        const size_t room = size_t(std::max(squareMax - squaresDrawn, 0));
        const size_t count = std::min(particles.particles.size(), room);
        if (!rendering || count == 0)
            return;
        squaresDrawn += int32_t(count);
        constexpr float kCorners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                          {-0.5f, -0.5f}, {0.5f, 0.5f},  {-0.5f, 0.5f}};
        vertices.clear();
        for (size_t i = 0; i < count; ++i) {
            const Particle& particle = particles.particles[i];
            for (const auto& corner : kCorners)
                vertices.insert(vertices.end(),
                                {particle.position.x, particle.position.y, particle.position.z,
                                 corner[0] * particle.size, corner[1] * particle.size});
        }
        prepare(sprite, particles);
        glUniform1f(sprite.size, 1);
        // The buffer grows with the largest draw so far, not with the limit.
        glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STREAM_DRAW);
        // Each vertex is five floats, 20 bytes: the position at 0 and the corner at 12. The call
        // records the buffer bound at that moment, so spriteBuffer has to be bound first.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(count * 6));
    }

    // Draws the emitter's model once per particle, with shared buffers and a matrix of its own for
    // each. An emitter without a model draws nothing.
    void drawModels(const ParticleView& particles)
    {
        const Model* shape = particles.emitter.model.get();
        if (!rendering || !shape)
            return;
        prepare(model, particles);
        glBindBuffer(GL_ARRAY_BUFFER, shape->getVertexBuffer());
        // The index buffer binding belongs to the bound vertex array, so it lands in the pass's
        // own array and not in the caller's.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shape->getIndexBuffer());
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // Each model turns with the effect, is scaled by the particle's size and stands where the
        // particle is.
        const auto& w = particles.world.value;
        // Each row of w becomes a column for GL, which reads the sixteen floats column by column.
        // The translation in w is not used. With w the identity, size 2 and position (1, 2, 3),
        // the vertex (0.5, 0, 0) lands at (2, 2, 3).
        for (const Particle& particle : particles.particles) {
            const float s = particle.size;
            const float matrix[16] = {
                w[0][0] * s,         w[0][1] * s,         w[0][2] * s,         0,
                w[1][0] * s,         w[1][1] * s,         w[1][2] * s,         0,
                w[2][0] * s,         w[2][1] * s,         w[2][2] * s,         0,
                particle.position.x, particle.position.y, particle.position.z, 1};
            glUniformMatrix4fv(model.model, 1, GL_FALSE, matrix);
            glDrawElements(GL_TRIANGLES, shape->getIndexCount(), GL_UNSIGNED_INT, nullptr);
        }
    }
};

namespace {

// A sub-renderer that hands its particles to the renderer's draw of that kind.
template <class Base, void (Renderer::State::*drawKind)(const ParticleView&)>
class GlSubRenderer final : public Base {
public:
    // The reference keeps the renderer, and with it the State that draw reaches into, alive as
    // long as the sub-renderer.
    explicit GlSubRenderer(RefPtr<Renderer> renderer) : m_renderer(std::move(renderer)) {}
    void draw(const ParticleView& particles) override
    {
        (m_renderer->getState().*drawKind)(particles);
    }

private:
    RefPtr<Renderer> m_renderer;
};

using GlSpriteRenderer = GlSubRenderer<SpriteRenderer, &Renderer::State::drawSprites>;
using GlModelRenderer = GlSubRenderer<ModelRenderer, &Renderer::State::drawModels>;

} // namespace

Renderer::Renderer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Defaulted here, where State is a complete type, as the unique_ptr needs for deleting it.
Renderer::~Renderer() = default;

// Returns null for a limit that is not positive, another device type, or a GL step that fails. The
// last parameter is ignored.
RefPtr<Renderer> Renderer::create(int32_t squareMax, OpenGLDeviceType deviceType, bool)
{
    // The GL functions are loaded last, after the cheap checks, and before the first GL call
    // below.
    if (squareMax <= 0 || deviceType != OpenGLDeviceType::OpenGL3 || !loadGlFunctions())
        return nullptr;
    // A device that cannot be made leaves the renderer without one: it draws, but can wrap no
    // texture of its user's.
    RefPtr<Backend::GraphicsDevice> device(new (std::nothrow) Backend::GraphicsDevice);
    // From here on the unique_ptr cleans up: each early return destroys the State and the GL
    // objects made so far.
    auto state = std::make_unique<State>();
    state->squareMax = squareMax;
    state->device = std::move(device);
    if (!link(state->sprite, kSpriteVertexShader) || !link(state->model, kModelVertexShader))
        return nullptr;
    glGenSamplers(kSamplerCount, state->samplers);
    for (int kind = 0; kind < kSamplerCount; ++kind) {
        const GLuint sampler = state->samplers[kind];
        // Depth is read unfiltered: a blend of two neighbouring depths at an edge would be a
        // distance at which no surface stands.
        const bool nearest = kind == kDepthSampler;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            nearest                  ? GL_NEAREST
                            : kind == kMipmapSampler ? GL_LINEAR_MIPMAP_LINEAR
                                                     : GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A depth texture may be set up for shadow comparisons; here its values are read.
        glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    glGenBuffers(1, &state->spriteBuffer);
    if (glGetError() != GL_NO_ERROR)
        return nullptr;
    return RefPtr<Renderer>(new Renderer(std::move(state)));
}

RefPtr<SpriteRenderer> Renderer::createSpriteRenderer()
{
    return makeRefPtr<GlSpriteRenderer>(RefPtr<Renderer>::share(this));
}

// Ribbons, rings and tracks get the plain base object, which is not tied to this renderer; State
// has draws for sprites and models alone.
RefPtr<RibbonRenderer> Renderer::createRibbonRenderer()
{
    return makeRefPtr<RibbonRenderer>();
}

RefPtr<RingRenderer> Renderer::createRingRenderer()
{
    return makeRefPtr<RingRenderer>();
}

RefPtr<ModelRenderer> Renderer::createModelRenderer()
{
    return makeRefPtr<GlModelRenderer>(RefPtr<Renderer>::share(this));
}

RefPtr<TrackRenderer> Renderer::createTrackRenderer()
{
    return makeRefPtr<TrackRenderer>();
}

RefPtr<Backend::GraphicsDevice> Renderer::getGraphicsDevice() const
{
    return m_state->device;
}

RefPtr<Effekseer::ModelLoader> Renderer::createModelLoader(FileInterface* files)
{
    return makeRefPtr<EffekseerRenderer::ModelLoader>(files);
}

RefPtr<Effekseer::MaterialLoader> Renderer::createMaterialLoader(FileInterface* files)
{
    return makeRefPtr<MaterialLoader>(files);
}

// The matrices are stored here and uploaded by prepare at each draw, so a change within a pass
// holds from the next draw on.
void Renderer::setCameraMatrix(const Matrix44& camera)
{
    m_state->camera = camera;
}

void Renderer::setProjectionMatrix(const Matrix44& projection)
{
    m_state->projection = projection;
}

float Renderer::getTime() const
{
    return m_state->time;
}

void Renderer::setTime(float seconds)
{
    m_state->time = seconds;
}

// Passing 0 turns the background tint off. The second parameter is ignored.
void Renderer::setBackground(uint32_t glName, bool)
{
    m_state->background = glName;
}

void Renderer::setDepth(RefPtr<Texture> depth, const DepthParameters& parameters)
{
    m_state->depth = std::move(depth);
    m_state->depthParameters = parameters;
}

// Has to come before any draw, with the context current that the pass will draw on.
void Renderer::beginRendering()
{
    State& state = *m_state;
    // A second call within a pass must not save again, or the pass's own state would replace the
    // caller's.
    if (state.rendering)
        return;
    state.saved.save();
    // Vertex arrays are not shared between contexts, so each pass makes one on its own.
    glGenVertexArrays(1, &state.vertexArray);
    // The attribute pointers that the draws set are recorded in this array and leave the caller's
    // untouched.
    glBindVertexArray(state.vertexArray);
    state.squaresDrawn = 0;
    state.rendering = true;
}

void Renderer::endRendering()
{
    State& state = *m_state;
    if (!state.rendering)
        return;
    state.rendering = false;
    // Restoring first binds the caller's vertex array again, so the one deleted next is no longer
    // in use.
    state.saved.restore();
    glDeleteVertexArrays(1, &state.vertexArray);
    state.vertexArray = 0;
}

} // namespace EffekseerRendererGL
