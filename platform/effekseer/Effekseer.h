// A small particle runtime: effects read from memory, played by a manager, drawn with OpenGL.
// README.md beside this file describes the effect, model and material formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifdef effekseer_EXPORTS
#define EFFEKSEER_API __declspec(dllexport)
#else
#define EFFEKSEER_API __declspec(dllimport)
#endif
#else
#define EFFEKSEER_API __attribute__((visibility("default")))
#endif

namespace Effekseer {

// Counted objects start with one reference, which the first RefPtr takes over.
class EFFEKSEER_API ReferenceObject {
public:
    ReferenceObject() = default;
    ReferenceObject(const ReferenceObject&) = delete;
    ReferenceObject& operator=(const ReferenceObject&) = delete;

    // Each returns the count after the change; release() deletes the object at 0.
    virtual int addRef();
    virtual int getRef() const;
    virtual int release();

protected:
    virtual ~ReferenceObject();

private:
    std::atomic<int> m_count = 1;
};

// Holds one reference. Made from a plain pointer it takes over the reference that the pointer
// came with; share() adds one of its own.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* adopted) : m_object(adopted) {}
    RefPtr(const RefPtr& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->addRef();
    }
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class Derived>
    requires std::is_convertible_v<Derived*, T*> RefPtr(RefPtr<Derived> other)
        : m_object(other.detach())
    {}
    ~RefPtr()
    {
        if (m_object)
            m_object->release();
    }

    static RefPtr share(T* object)
    {
        if (object)
            object->addRef();
        return RefPtr(object);
    }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const RefPtr& other) const { return m_object == other.m_object; }
    // Gives the reference up to the caller.
    T* detach() { return std::exchange(m_object, nullptr); }
    void reset() { *this = nullptr; }

private:
    T* m_object = nullptr;
};

template <class T, class... Arguments>
RefPtr<T> makeRefPtr(Arguments&&... arguments)
{
    return RefPtr<T>(new T(std::forward<Arguments>(arguments)...));
}

// A playing effect. Handles are never reused; -1 stands for none.
using Handle = int32_t;

struct Vector3D {
    float x = 0, y = 0, z = 0;
};

// Four rows of three: a point is x * row 0 + y * row 1 + z * row 2 + row 3.
struct Matrix43 {
    float value[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

    Vector3D transform(const Vector3D& point) const;
};

// Sixteen values, column after column, as OpenGL takes them.
struct Matrix44 {
    float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

enum class TextureType : int32_t { Color, Normal, Distortion };
// Linear: colour textures hold sRGB texels, which sampling turns linear.
enum class ColorSpaceType : int32_t { Gamma, Linear };
// Only material files themselves are read; compiled ones are refused.
enum class MaterialFileType : int32_t { Code, Compiled };

// An OpenGL texture, shared by the contexts that share objects.
class EFFEKSEER_API Texture : public ReferenceObject {
public:
    // A name that is not owned is left alone when the texture goes, and `onDisposed` is called.
    Texture(uint32_t glName, bool hasMipmap, bool owned, std::function<void()> onDisposed = {});

    uint32_t getGlName() const { return m_glName; }
    bool hasMipmap() const { return m_hasMipmap; }

protected:
    ~Texture() override;

private:
    uint32_t m_glName;
    bool m_hasMipmap;
    bool m_owned;
    std::function<void()> m_onDisposed;
};

// A triangle mesh with positions and texture coordinates in OpenGL buffers.
class EFFEKSEER_API Model : public ReferenceObject {
public:
    Model(uint32_t vertexBuffer, uint32_t indexBuffer, int32_t indexCount);

    uint32_t getVertexBuffer() const { return m_vertexBuffer; }
    uint32_t getIndexBuffer() const { return m_indexBuffer; }
    int32_t getIndexCount() const { return m_indexCount; }

protected:
    ~Model() override;

private:
    uint32_t m_vertexBuffer;
    uint32_t m_indexBuffer;
    int32_t m_indexCount;
};

// How the particles of an emitter are tinted.
class EFFEKSEER_API MaterialData : public ReferenceObject {
public:
    explicit MaterialData(const float (&color)[4]);

    const float* getColor() const { return m_color; }

private:
    float m_color[4];
};

// Reads the files that loaders are asked for by path. Paths are UTF-16.
class EFFEKSEER_API FileInterface {
public:
    virtual ~FileInterface();
    // False when the file cannot be read.
    virtual bool read(const char16_t* path, std::vector<uint8_t>& bytes) = 0;
};

// The three loaders that a manager asks for the files that an effect names. Each may give null.
class EFFEKSEER_API TextureLoader : public ReferenceObject {
public:
    virtual RefPtr<Texture> load(const void* data, int32_t size, TextureType type,
                                 bool mipmaps) = 0;
    virtual RefPtr<Texture> load(const char16_t* path, TextureType type) = 0;
    virtual void unload(RefPtr<Texture> texture);
};

class EFFEKSEER_API ModelLoader : public ReferenceObject {
public:
    virtual RefPtr<Model> load(const void* data, int32_t size) = 0;
    virtual RefPtr<Model> load(const char16_t* path) = 0;
    virtual void unload(RefPtr<Model> model);
};

class EFFEKSEER_API MaterialLoader : public ReferenceObject {
public:
    virtual RefPtr<MaterialData> load(const void* data, int32_t size, MaterialFileType type) = 0;
    virtual RefPtr<MaterialData> load(const char16_t* path) = 0;
    virtual void unload(RefPtr<MaterialData> material);
};

class Manager;
struct EffectData;
struct ParticleView;

// The renderers that a manager draws with. Ribbons, rings and tracks are not part of the effect
// format, so their renderers draw nothing.
class EFFEKSEER_API SpriteRenderer : public ReferenceObject {
public:
    virtual void draw(const ParticleView& particles) = 0;
};
class EFFEKSEER_API ModelRenderer : public ReferenceObject {
public:
    virtual void draw(const ParticleView& particles) = 0;
};
class EFFEKSEER_API RibbonRenderer : public ReferenceObject {};
class EFFEKSEER_API RingRenderer : public ReferenceObject {};
class EFFEKSEER_API TrackRenderer : public ReferenceObject {};

struct EffectTerm {
    int32_t termMin = 0; // Frames until the first emitter has nothing left to show.
    int32_t termMax = 0; // Frames until the last one has.
};

// A loaded effect: its emitters and the resources that they name.
class EFFEKSEER_API Effect : public ReferenceObject {
public:
    // Reads an effect file from memory. The manager's loaders are asked for the files that it
    // names, relative to `materialPath` (a folder with its separator, or null). Null when the bytes
    // are not an effect of this runtime, or when a named material cannot be loaded.
    static RefPtr<Effect> create(const RefPtr<Manager>& manager, const void* data, int32_t size,
                                 float magnification = 1, const char16_t* materialPath = nullptr);

    EffectTerm calculateTerm() const;
    const EffectData& getData() const { return *m_data; }

protected:
    ~Effect() override;

private:
    explicit Effect(std::unique_ptr<EffectData> data);

    std::unique_ptr<EffectData> m_data;
};

// Called when an effect leaves the manager: from inside flip() for the effects that ended or were
// stopped, and when the manager goes, with `isRemovingManager` true.
using EffectRemovingCallback = void (*)(Manager* manager, Handle handle, bool isRemovingManager);

// Plays effects. Every operation may be called from any thread; unknown handles are ignored.
// update() advances what was played, flip() hands that state to the draws, and removes what has
// ended or was stopped. Callbacks are called with no lock of the manager held.
class EFFEKSEER_API Manager : public ReferenceObject {
public:
    // `instanceMax` effects may play at once. With `autoFlip` every update() flips first.
    static RefPtr<Manager> create(int32_t instanceMax, bool autoFlip = true);

    // Updates are closed formulas of the frame, so they need no threads; the count is kept.
    void launchWorkerThreads(int32_t threadCount);
    int32_t getWorkerThreadCount() const;

    void setSpriteRenderer(RefPtr<SpriteRenderer> renderer);
    void setRibbonRenderer(RefPtr<RibbonRenderer> renderer);
    void setRingRenderer(RefPtr<RingRenderer> renderer);
    void setModelRenderer(RefPtr<ModelRenderer> renderer);
    void setTrackRenderer(RefPtr<TrackRenderer> renderer);

    void setTextureLoader(RefPtr<TextureLoader> loader);
    void setModelLoader(RefPtr<ModelLoader> loader);
    void setMaterialLoader(RefPtr<MaterialLoader> loader);
    RefPtr<TextureLoader> getTextureLoader() const;
    RefPtr<ModelLoader> getModelLoader() const;
    RefPtr<MaterialLoader> getMaterialLoader() const;

    // -1 when `instanceMax` effects already play, or without an effect.
    Handle play(const RefPtr<Effect>& effect, const Vector3D& position, int32_t startFrame = 0);
    void setRemovingCallback(Handle handle, EffectRemovingCallback callback);
    // True until the flip that removes the effect.
    bool exists(Handle handle) const;
    // The effect is removed by the next flip.
    void stopEffect(Handle handle);
    void setPaused(Handle handle, bool paused);
    void setMatrix(Handle handle, const Matrix43& matrix);
    // The identity for an unknown handle.
    Matrix43 getMatrix(Handle handle) const;
    // Particles of emitters that follow the target travel towards it over their life.
    void setTargetLocation(Handle handle, const Vector3D& location);

    void flip();
    // Advances every effect that is not paused; an effect past its term ends.
    void update(float deltaFrames = 1);
    // Draws the effect as the last flip left it, between the renderer's begin and end.
    void drawHandle(Handle handle);

protected:
    ~Manager() override;

private:
    struct State;

    Manager(int32_t instanceMax, bool autoFlip);
    std::unique_ptr<State> m_state;
};

} // namespace Effekseer

namespace EffekseerRendererGL {

enum class OpenGLDeviceType : int32_t { OpenGL2, OpenGL3, OpenGLES2, OpenGLES3 };

namespace Backend {

// What the renderer creates OpenGL objects on.
class EFFEKSEER_API GraphicsDevice : public Effekseer::ReferenceObject {
public:
    // Wraps a texture that someone else owns; `onDisposed` is called when the wrapper goes.
    Effekseer::RefPtr<Effekseer::Texture> createTexture(uint32_t glName, bool hasMipmap,
                                                        std::function<void()> onDisposed);
    // A 2D texture from RGBA8 texels, the top row first; 0 on failure.
    uint32_t createTexture2D(int32_t width, int32_t height, const void* texels, bool mipmaps,
                             Effekseer::ColorSpaceType colorSpace);
};

} // namespace Backend

class EFFEKSEER_API MaterialLoader : public Effekseer::MaterialLoader {
public:
    explicit MaterialLoader(Effekseer::FileInterface* files);
    Effekseer::RefPtr<Effekseer::MaterialData> load(const void* data, int32_t size,
                                                    Effekseer::MaterialFileType type) override;
    Effekseer::RefPtr<Effekseer::MaterialData> load(const char16_t* path) override;

private:
    Effekseer::FileInterface* m_files;
};

// The depth of the scene as the draws see it: a stored depth d becomes z = d * scale + offset, and
// the distance in front of the camera is (inverse[1] - inverse[3] * z) / (inverse[0] - inverse[2] *
// z), the four values being the inverse projection's elements 15, -14, -11 and 10.
struct DepthParameters {
    float scale = 1;
    float offset = 0;
    float inverse[4] = {1, 0, 0, 0};
};

// Draws on the context that is current when rendering begins, and leaves the OpenGL state as it
// found it, except for the sampler objects of units 0 to 2, which stay bound.
class EFFEKSEER_API Renderer : public Effekseer::ReferenceObject {
public:
    // Needs a current context; null without one or for another device than OpenGL 3. Each
    // rendering pass draws at most `squareMax` squares.
    static Effekseer::RefPtr<Renderer>
    create(int32_t squareMax, OpenGLDeviceType deviceType = OpenGLDeviceType::OpenGL3,
           bool isExtensionsEnabled = true);

    Effekseer::RefPtr<Effekseer::SpriteRenderer> createSpriteRenderer();
    Effekseer::RefPtr<Effekseer::RibbonRenderer> createRibbonRenderer();
    Effekseer::RefPtr<Effekseer::RingRenderer> createRingRenderer();
    Effekseer::RefPtr<Effekseer::ModelRenderer> createModelRenderer();
    Effekseer::RefPtr<Effekseer::TrackRenderer> createTrackRenderer();

    // Null when the device could not be made.
    Effekseer::RefPtr<Backend::GraphicsDevice> getGraphicsDevice() const;
    Effekseer::RefPtr<Effekseer::ModelLoader>
    createModelLoader(Effekseer::FileInterface* files = nullptr);
    Effekseer::RefPtr<Effekseer::MaterialLoader>
    createMaterialLoader(Effekseer::FileInterface* files = nullptr);

    void setCameraMatrix(const Effekseer::Matrix44& camera);
    void setProjectionMatrix(const Effekseer::Matrix44& projection);
    // Seconds; the draws keep it for the host.
    float getTime() const;
    void setTime(float seconds);
    // Samples of the picture behind the particles, for emitters that tint with it. 0 for none.
    void setBackground(uint32_t glName, bool hasMipmap);
    // Null for none: then the particles are tested against the bound depth buffer instead.
    void setDepth(Effekseer::RefPtr<Effekseer::Texture> depth, const DepthParameters& parameters);

    void beginRendering();
    void endRendering();

    struct State;
    State& getState() const { return *m_state; }

protected:
    ~Renderer() override;

private:
    explicit Renderer(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace EffekseerRendererGL

namespace EffekseerRenderer {

// Decodes PNG files.
class EFFEKSEER_API TextureLoader : public Effekseer::TextureLoader {
public:
    TextureLoader(Effekseer::RefPtr<EffekseerRendererGL::Backend::GraphicsDevice> device,
                  Effekseer::FileInterface* files, Effekseer::ColorSpaceType colorSpace);
    Effekseer::RefPtr<Effekseer::Texture> load(const void* data, int32_t size,
                                               Effekseer::TextureType type, bool mipmaps) override;
    Effekseer::RefPtr<Effekseer::Texture> load(const char16_t* path,
                                               Effekseer::TextureType type) override;

private:
    Effekseer::RefPtr<EffekseerRendererGL::Backend::GraphicsDevice> m_device;
    Effekseer::FileInterface* m_files;
    Effekseer::ColorSpaceType m_colorSpace;
};

class EFFEKSEER_API ModelLoader : public Effekseer::ModelLoader {
public:
    explicit ModelLoader(Effekseer::FileInterface* files);
    Effekseer::RefPtr<Effekseer::Model> load(const void* data, int32_t size) override;
    Effekseer::RefPtr<Effekseer::Model> load(const char16_t* path) override;

private:
    Effekseer::FileInterface* m_files;
};

EFFEKSEER_API Effekseer::RefPtr<Effekseer::TextureLoader>
createTextureLoader(Effekseer::RefPtr<EffekseerRendererGL::Backend::GraphicsDevice> device,
                    Effekseer::FileInterface* files, Effekseer::ColorSpaceType colorSpace);

} // namespace EffekseerRenderer
