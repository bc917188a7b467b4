// What the runtime's own sources share.
#pragma once

#include "Effekseer.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <mutex>
#include <span>

namespace Effekseer {

// The bits of an emitter's flags.
enum EmitterFlag : uint32_t {
    kDrawsModel = 1,      // The model, else a sprite.
    kAdditive = 2,        // Adds its colour, else blends by alpha.
    kTintsBackground = 4, // Multiplies with the picture behind it.
    kFollowsTarget = 8,   // Travels to the target location over its life.
    kKnownFlags = 15,
};

struct EmitterData {
    uint32_t count = 0;
    float interval = 0; // Frames between two particles.
    float life = 0;     // Frames.
    float speed = 0;    // Units a frame.
    float size = 0;     // Units.
    float color[4] = {};
    Vector3D direction;
    float spread = 0;
    float fadeDistance = 0;
    uint32_t flags = 0;
    RefPtr<Texture> texture;
    RefPtr<Model> model;
    RefPtr<MaterialData> material;

    // Frames from the start until its last particle is gone.
    float getTerm() const { return float(count - 1) * interval + life; }
};

struct EffectData {
    std::vector<EmitterData> emitters;
    // The loaders that the resources go back to.
    RefPtr<TextureLoader> textureLoader;
    RefPtr<ModelLoader> modelLoader;
    RefPtr<MaterialLoader> materialLoader;
};

struct Particle {
    Vector3D position; // In the world.
    float size = 0;
};

// The living particles of one emitter, as a sub-renderer draws them.
struct ParticleView {
    const EmitterData& emitter;
    std::span<const Particle> particles;
    const Matrix43& world;
    float color[4];
};

// Reads little-endian values from a block and notes any read past its end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    template <class T>
    T read()
    {
        T value{};
        if (sizeof(T) > m_bytes.size() - m_offset) {
            m_failed = true;
            return value;
        }
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return value;
    }
    std::span<const uint8_t> take(size_t size)
    {
        if (size > m_bytes.size() - m_offset) {
            m_failed = true;
            return {};
        }
        m_offset += size;
        return m_bytes.subspan(m_offset - size, size);
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_offset == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
    bool m_failed = false;
};

constexpr uint32_t fourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// The newest version of the file headers that this runtime reads.
constexpr uint32_t kNewestVersion = 1710;

} // namespace Effekseer

namespace EffekseerRendererGL {

// The entry points above OpenGL 1.1, loaded once from the first context that a renderer is made on.
// All contexts of the program come from one device, so the pointers serve them all. Within this
// namespace they hide what the system's headers declare under the same names.
#define EFFEKSEER_GL_FUNCTIONS(X)                                                                  \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                       \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                           \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                 \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                             \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                     \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                       \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                     \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                     \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                 \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                           \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                   \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                         \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                 \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                       \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                         \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                             \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                       \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                             \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                           \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                               \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

#define EFFEKSEER_DECLARE(Pointer, name) inline Pointer name = nullptr;
EFFEKSEER_GL_FUNCTIONS(EFFEKSEER_DECLARE)
#undef EFFEKSEER_DECLARE

// False when the current context lacks one of them.
bool loadGlFunctions();

} // namespace EffekseerRendererGL
