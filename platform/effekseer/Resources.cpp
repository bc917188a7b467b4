/*
 * Loads textures, models and materials from memory or through a file interface, and manages the
 * lifetime of the GL objects behind them. The path forms read the whole file and hand its bytes to
 * the memory forms, which check them before any GL object is made and return null for input they
 * refuse. Textures pass through GraphicsDevice, which uploads the decoded image, while models get
 * their two buffers directly. The results are reference counted, and their destructors free the GL
 * objects they own, so the last release should happen with a suitable context current.
 */
#include "Internal.h"

#include <stb/stb_image.h>

#include <cmath>

namespace Effekseer {

// Relaxed order is enough, as whoever adds a reference already holds one and no other data hangs
// on the count.
int ReferenceObject::addRef()
{
    return m_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

int ReferenceObject::getRef() const
{
    return m_count.load(std::memory_order_relaxed);
}

// The acquire-release order makes the writes of other threads to the object visible before the
// thread that drops the last reference deletes it.
int ReferenceObject::release()
{
    // The count comes from the subtraction itself. Reading m_count again could touch an object
    // that another thread has just deleted, or that the line below has.
    const int count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

ReferenceObject::~ReferenceObject() = default;

FileInterface::~FileInterface() = default;

// With owned false the GL name stays the user's, and onDisposed tells them when the last reference
// is gone.
Texture::Texture(uint32_t glName, bool hasMipmap, bool owned, std::function<void()> onDisposed)
    : m_glName(glName), m_hasMipmap(hasMipmap), m_owned(owned), m_onDisposed(std::move(onDisposed))
{}

Texture::~Texture()
{
    if (m_owned)
        glDeleteTextures(1, &m_glName);
    // Calling an empty std::function throws, hence the check.
    if (m_onDisposed)
        m_onDisposed();
}

// Takes over both buffers; the destructor deletes them.
Model::Model(uint32_t vertexBuffer, uint32_t indexBuffer, int32_t indexCount)
    : m_vertexBuffer(vertexBuffer), m_indexBuffer(indexBuffer), m_indexCount(indexCount)
{}

Model::~Model()
{
    const GLuint buffers[] = {m_vertexBuffer, m_indexBuffer};
    // The function is reached through a pointer, which is tested before the call.
    if (EffekseerRendererGL::glDeleteBuffers)
        EffekseerRendererGL::glDeleteBuffers(2, buffers);
}

MaterialData::MaterialData(const float (&color)[4])
{
    std::copy_n(color, 4, m_color);
}

// Nothing is freed here: a resource goes when its last reference does, which may be later than its
// unload.
void TextureLoader::unload(RefPtr<Texture>) {}
void ModelLoader::unload(RefPtr<Model>) {}
void MaterialLoader::unload(RefPtr<MaterialData>) {}

namespace {

constexpr uint32_t kModelMagic = fourCC("VPMD");
constexpr uint32_t kMaterialMagic = fourCC("EFKM");
constexpr uint32_t kMaterialBodyTag = fourCC("VPMT");
// At 20 bytes a vertex and 4 an index, the limits keep a model within 1,310,720 bytes of vertices
// and 786,432 of indices.
constexpr uint32_t kMaxModelVertices = 65536;
constexpr uint32_t kMaxModelIndices = 3 * 65536;
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Turns a null pointer or a size that is not positive into an empty span, so the loaders need no
// check of their own for either.
std::span<const uint8_t> asBytes(const void* data, int32_t size)
{
    if (!data || size <= 0)
        return {};
    return {static_cast<const uint8_t*>(data), size_t(size)};
}

// Reads a file through the interface, or gives nothing without one.
bool readThrough(FileInterface* files, const char16_t* path, std::vector<uint8_t>& bytes)
{
    // The loaders take the size as int32_t, and a larger file would turn negative in the cast.
    return files && path && files->read(path, bytes) && bytes.size() <= INT32_MAX;
}

// Fills a new buffer through GL_ARRAY_BUFFER, whose binding is no part of a vertex array, and
// puts that binding back.
GLuint makeBuffer(std::span<const uint8_t> bytes)
{
    using namespace EffekseerRendererGL;
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    return buffer;
}

} // namespace

} // namespace Effekseer

namespace EffekseerRenderer {

using namespace Effekseer;

// The device is held by reference, but the file interface is a bare pointer that must stay valid
// for as long as paths are loaded.
TextureLoader::TextureLoader(RefPtr<EffekseerRendererGL::Backend::GraphicsDevice> device,
                             FileInterface* files, ColorSpaceType colorSpace)
    : m_device(std::move(device)), m_files(files), m_colorSpace(colorSpace)
{}

RefPtr<Texture> TextureLoader::load(const void* data, int32_t size, TextureType, bool mipmaps)
{
    const std::span<const uint8_t> bytes = asBytes(data, size);
    // The length is tested before the comparison, which reads the full signature. Other formats
    // that the decoder may know are refused here.
    if (!m_device || bytes.size() < sizeof(kPngSignature) ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return nullptr;
    int width = 0, height = 0, channels = 0;
    // Asks for four channels whatever the file holds, to match the GL_RGBA upload in
    // createTexture2D.
    stbi_uc* texels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height,
                                            &channels, STBI_rgb_alpha);
    if (!texels)
        return nullptr;
    const GLuint name = m_device->createTexture2D(width, height, texels, mipmaps, m_colorSpace);
    stbi_image_free(texels);
    // The texture owns its new name, unlike one wrapped by createTexture. Name 0 means that the
    // device made none.
    return name ? RefPtr<Texture>(new Texture(name, mipmaps, true)) : nullptr;
}

RefPtr<Texture> TextureLoader::load(const char16_t* path, TextureType type)
{
    std::vector<uint8_t> bytes;
    return readThrough(m_files, path, bytes) ? load(bytes.data(), int32_t(bytes.size()), type, true)
                                             : nullptr;
}

RefPtr<Effekseer::TextureLoader>
createTextureLoader(RefPtr<EffekseerRendererGL::Backend::GraphicsDevice> device,
                    FileInterface* files, ColorSpaceType colorSpace)
{
    return RefPtr<Effekseer::TextureLoader>(
        new TextureLoader(std::move(device), files, colorSpace));
}

ModelLoader::ModelLoader(FileInterface* files) : m_files(files) {}

// The layout is three 32-bit values, then five floats per vertex, then 32-bit indices, with
// nothing after them. Four vertices and six indices take 12 + 80 + 24 = 116 bytes.
RefPtr<Model> ModelLoader::load(const void* data, int32_t size)
{
    ByteReader reader(asBytes(data, size));
    const uint32_t magic = reader.read<uint32_t>();
    const uint32_t vertexCount = reader.read<uint32_t>();
    const uint32_t indexCount = reader.read<uint32_t>();
    // The counts are limited before they are multiplied into sizes below, and the indices must
    // form whole triangles.
    if (reader.failed() || magic != kModelMagic || vertexCount == 0 ||
        vertexCount > kMaxModelVertices || indexCount == 0 || indexCount > kMaxModelIndices ||
        indexCount % 3 != 0)
        return nullptr;
    const std::span<const uint8_t> vertices = reader.take(size_t(vertexCount) * 5 * sizeof(float));
    const std::span<const uint8_t> indices = reader.take(size_t(indexCount) * sizeof(uint32_t));
    if (reader.failed() || !reader.atEnd())
        return nullptr;
    // The bytes may lie at any alignment, so each value is copied out rather than read through a
    // cast pointer.
    for (size_t i = 0; i < vertices.size(); i += sizeof(float)) {
        float value;
        std::memcpy(&value, vertices.data() + i, sizeof value);
        if (!std::isfinite(value))
            return nullptr;
    }
    // An index past the last vertex would make glDrawElements read outside the vertex buffer.
    for (size_t i = 0; i < indices.size(); i += sizeof(uint32_t)) {
        uint32_t index;
        std::memcpy(&index, indices.data() + i, sizeof index);
        if (index >= vertexCount)
            return nullptr;
    }
    return RefPtr<Model>(new Model(makeBuffer(vertices), makeBuffer(indices), int32_t(indexCount)));
}

RefPtr<Model> ModelLoader::load(const char16_t* path)
{
    std::vector<uint8_t> bytes;
    return readThrough(m_files, path, bytes) ? load(bytes.data(), int32_t(bytes.size())) : nullptr;
}

} // namespace EffekseerRenderer

namespace EffekseerRendererGL {

using namespace Effekseer;

MaterialLoader::MaterialLoader(FileInterface* files) : m_files(files) {}

// Accepts exactly 28 bytes: three 32-bit values and four colour floats.
RefPtr<MaterialData> MaterialLoader::load(const void* data, int32_t size, MaterialFileType type)
{
    ByteReader reader(asBytes(data, size));
    const uint32_t magic = reader.read<uint32_t>();
    const uint32_t version = reader.read<uint32_t>();
    const uint32_t tag = reader.read<uint32_t>();
    float color[4];
    for (float& channel : color)
        channel = reader.read<float>();
    if (type != MaterialFileType::Code || reader.failed() || !reader.atEnd() ||
        magic != kMaterialMagic || version > kNewestVersion || tag != kMaterialBodyTag)
        return nullptr;
    // Written as a negated range so that NaN, which fails every comparison, is refused along with
    // values such as 1.5.
    for (float channel : color)
        if (!(channel >= 0 && channel <= 1))
            return nullptr;
    return RefPtr<MaterialData>(new MaterialData(color));
}

RefPtr<MaterialData> MaterialLoader::load(const char16_t* path)
{
    std::vector<uint8_t> bytes;
    return readThrough(m_files, path, bytes)
               ? load(bytes.data(), int32_t(bytes.size()), MaterialFileType::Code)
               : nullptr;
}

namespace Backend {

RefPtr<Texture> GraphicsDevice::createTexture(uint32_t glName, bool hasMipmap,
                                              std::function<void()> onDisposed)
{
    return RefPtr<Texture>(new Texture(glName, hasMipmap, false, std::move(onDisposed)));
}

uint32_t GraphicsDevice::createTexture2D(int32_t width, int32_t height, const void* texels,
                                         bool mipmaps, ColorSpaceType colorSpace)
{
    // glActiveTexture is not called here; it stands for whether the GL functions have been loaded.
    if (width <= 0 || height <= 0 || !glActiveTexture)
        return 0;
    // Loads may run on a context that someone else draws with, so the binding goes back.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // For linear rendering the texels count as sRGB and GL decodes them on sampling: a byte of 188
    // reads as about 0.5 instead of 0.74.
    const GLint format = colorSpace == ColorSpaceType::Linear ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    if (mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Without mipmaps, level 0 is declared the last one, so the texture counts as complete; 1000
    // is GL's default.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmaps ? 1000 : 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return name;
}

} // namespace Backend
} // namespace EffekseerRendererGL
