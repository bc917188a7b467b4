#include "ResourceLoaders.h"

#include <vornCore/ErrorState.h>
#include <vornCore/FileSystem.h>
#include <vornCore/Log.h>
#include <vornCore/Memory.h>
#include <vornCore/Text.h>

#include <algorithm>
#include <cstring>

namespace vornGfx {
namespace {

using Effekseer::RefPtr;

constexpr char kSiteFile[] = "Effekseer";
constexpr uint32_t kMaterialMagic = 0x4D4B4645; // "EFKM"
constexpr uint32_t kNewestMaterialVersion = 1710;

void reportLoaderError(const char* message, int line)
{
    setGfxErrorState(message, kSiteFile, line, -1);
}

const char* printablePath(std::span<char> buffer)
{
    return CONVERTTOSJISFORPRINTF(particleBridge().effectPathBuffer, buffer);
}

// As much of the text as the buffer holds, ended by a zero.
void copyToEffectPath(std::string_view text)
{
    char* buffer = particleBridge().effectPathBuffer;
    const size_t length = std::min(text.size(), kEffectPathBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The name of a component that the normalisation keeps, without its separator.
std::string_view nameOf(std::string_view component)
{
    if (!component.empty() && isSeparator(component.back()))
        component.remove_suffix(1);
    return component;
}

// Each ".." takes away the last name before it, with the "." and empty names that follow that name:
// they stay in place, so that fx/./../x is x, as the file system reads it. A ".." keeps another
// "..", and one that no name precedes stays: the path keeps the place that it names. Separators
// keep their kind. `ambiguous` tells whether a ".." took away a name of only dots and spaces, which
// Windows reads as another name.
std::string normalized(std::string_view path, bool& ambiguous)
{
    std::vector<std::string> kept;
    std::string component;
    ambiguous = false;
    for (const char c : path) {
        if (!isSeparator(c)) {
            component += c;
            continue;
        }
        auto named = std::find_if(kept.rbegin(), kept.rend(), [](const std::string& part) {
            const std::string_view name = nameOf(part);
            return !name.empty() && name != ".";
        });
        if (component == ".." && named != kept.rend() && nameOf(*named) != "..") {
            ambiguous |= nameOf(*named).find_first_not_of(". ") == std::string_view::npos;
            kept.erase(std::prev(named.base()), kept.end());
        } else {
            component += c;
            kept.push_back(std::move(component));
        }
        component.clear();
    }
    kept.push_back(std::move(component));

    std::string joined;
    for (const std::string& part : kept)
        joined += part;
    return joined;
}

std::string normalized(std::string_view path)
{
    bool ambiguous = false;
    return normalized(path, ambiguous);
}

// Whether the normalised path of a resource names a file inside the folder of the effect being
// loaded, as the host named it. The runtime joins that folder and the name that the effect gives,
// and an effect file is no more trusted than any other input: a name that climbs out of the folder,
// is absolute, or names a drive or a server would let it read, or ask for, any file that the
// process may read.
bool isInsideEffectFolder(std::string_view path)
{
    const std::string folder = normalized(particleBridge().effectFolder);
    const auto sameCharacter = [](char a, char b) {
        return a == b || (isSeparator(a) && isSeparator(b));
    };
    if (path.size() < folder.size() ||
        !std::equal(folder.begin(), folder.end(), path.begin(), sameCharacter))
        return false;
    const std::string_view rest = path.substr(folder.size());
    // A leading separator starts an absolute or a server path; a colon names a drive or a stream.
    if (rest.empty() || isSeparator(rest.front()) || rest.find(':') != rest.npos)
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find_first_of("/\\", start), rest.size());
        const std::string_view name = rest.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (--depth < 0)
                return false;
            continue;
        }
        // Windows drops the dots and spaces that end a name, so ".. " would climb too.
        if (name.find_first_not_of(". ") == name.npos)
            return false;
        ++depth;
    }
    return true;
}

// A path that does not fit the buffer names no file: a cut one might name another. Nor does one
// that leaves the effect's folder; both are handled as missing files, without asking for them.
void storeEffectPath(const char16_t* path)
{
    ParticleBridge& b = particleBridge();
    const std::string text = vornBase::Ces::utf16Toutf8(path ? path : u"");
    copyToEffectPath(text);
    b.effectPathOpenable = false;
    if (text.size() >= kEffectPathBufferSize)
        return;
    bool ambiguous = false;
    copyToEffectPath(normalized(text, ambiguous));
    b.effectPathOpenable = !ambiguous && isInsideEffectFolder(b.effectPathBuffer);
}

using FileSystem = std::unique_ptr<vornIO::FS>;

// Whether the file named by effectPathBuffer may be opened: its name stays inside the effect's
// folder, and so does the file that it leads to, links followed.
bool mayOpenEffectPath(vornIO::FS& fs)
{
    ParticleBridge& b = particleBridge();
    if (!b.effectPathOpenable)
        return false;
    const std::string folder = normalized(b.effectFolder);
    return fs.leadsInside(b.effectPathBuffer, folder.empty() ? "." : folder.c_str());
}

// The file named by effectPathBuffer; no data and a size of 0 when it is missing or memory is.
vornBase::Block readEffectFile(int32_t& size)
{
    ParticleBridge& b = particleBridge();
    size = 0;
    const FileSystem fs(vornIO::FS::newFS(0, nullptr));
    if (!fs || !mayOpenEffectPath(*fs) || !fs->exists(b.effectPathBuffer))
        return nullptr;
    const uint64_t bytes = fs->getFileSize(b.effectPathBuffer);
    if (bytes == 0 || bytes > INT32_MAX)
        return nullptr;
    vornBase::Block data = vornBase::allocBlock(bytes, {kSiteFile, 87});
    if (!data || !fs->readFile(b.effectPathBuffer, {data.get(), bytes}))
        return nullptr;
    size = int32_t(bytes);
    return data;
}

// The whole material file named by effectPathBuffer; no data, after the failure is reported, when
// it is missing or too short, or its header shows no material of a known version.
vornBase::Block readMaterialFile(uint64_t& size)
{
    ParticleBridge& b = particleBridge();
    const FileSystem fs(vornIO::FS::newFS(0, nullptr));
    if (!fs) {
        reportLoaderError("Effekseer Loader Error(Memory Alloc Error)", 114);
        return nullptr;
    }
    if (!mayOpenEffectPath(*fs) || !fs->exists(b.effectPathBuffer)) {
        reportLoaderError("Effekseer Loader Error(Material File Not Found)", 119);
        char text[kEffectPathBufferSize];
        PRINTMSGF("Material : %s", printablePath(text));
        return nullptr;
    }
    size = fs->getFileSize(b.effectPathBuffer);
    if (size < 8) {
        reportLoaderError("Effekseer Loader Error(Material File Size Error)", 126);
        return nullptr;
    }
    vornBase::Block buffer = vornBase::allocBlock(size, {kSiteFile, 130});
    if (!buffer) {
        reportLoaderError("Effekseer Loader Error(Memory Alloc Error)", 132);
        return nullptr;
    }
    uint32_t header[2] = {};
    if (fs->readFile(b.effectPathBuffer, {buffer.get(), size}))
        std::memcpy(header, buffer.get(), sizeof header);
    if (header[0] != kMaterialMagic) {
        reportLoaderError("Effekseer Loader Error(Material File Bad Format)", 139);
        return nullptr;
    }
    if (header[1] > kNewestMaterialVersion) {
        reportLoaderError("Effekseer Loader Error(Material File Bad Version)", 144);
        return nullptr;
    }
    return buffer;
}

} // namespace

void normalizeEffectPath(std::string path)
{
    copyToEffectPath(normalized(path));
}

RefPtr<Effekseer::Texture> TextureLoader::load(const void* data, int32_t size,
                                               Effekseer::TextureType type, bool mipmaps)
{
    RefPtr<Effekseer::Texture> texture = m_inner->load(data, size, type, mipmaps);
    if (!texture)
        reportLoaderError("Effekseer Loader Error(Texture File Not Found)", 192);
    return texture;
}

RefPtr<Effekseer::Texture> TextureLoader::load(const char16_t* path, Effekseer::TextureType type)
{
    storeEffectPath(path);
    int32_t size = 0;
    const vornBase::Block data = readEffectFile(size);
    RefPtr<Effekseer::Texture> texture = m_inner->load(data.get(), size, type, false);
    if (!texture) {
        reportLoaderError("Effekseer Loader Error(Texture File Not Found)", 180);
        char text[kEffectPathBufferSize];
        PRINTMSGF("Texture Not Found: %s", printablePath(text));
    }
    return texture;
}

void TextureLoader::unload(RefPtr<Effekseer::Texture> texture)
{
    m_inner->unload(std::move(texture));
}

RefPtr<Effekseer::Model> ModelLoader::load(const void* data, int32_t size)
{
    return m_inner->load(data, size);
}

RefPtr<Effekseer::Model> ModelLoader::load(const char16_t* path)
{
    storeEffectPath(path);
    int32_t size = 0;
    const vornBase::Block data = readEffectFile(size);
    return m_inner->load(data.get(), size);
}

void ModelLoader::unload(RefPtr<Effekseer::Model> model)
{
    m_inner->unload(std::move(model));
}

RefPtr<Effekseer::MaterialData> MaterialLoader::load(const void* data, int32_t size,
                                                     Effekseer::MaterialFileType type)
{
    return m_inner->load(data, size, type);
}

RefPtr<Effekseer::MaterialData> MaterialLoader::load(const char16_t* path)
{
    storeEffectPath(path);
    uint64_t size = 0;
    const vornBase::Block data = readMaterialFile(size);
    if (!data)
        return nullptr;
    // The runtime takes sizes of 32 bits: a larger file reaches it as no data.
    if (size > INT32_MAX)
        return m_inner->load(nullptr, 0, Effekseer::MaterialFileType::Code);
    return m_inner->load(data.get(), int32_t(size), Effekseer::MaterialFileType::Code);
}

void MaterialLoader::unload(RefPtr<Effekseer::MaterialData> material)
{
    m_inner->unload(std::move(material));
}

} // namespace vornGfx
