/*
 * Gives the engine its files: FS::newFS hands out a disk file system or whatever a factory makes,
 * and the disk's streams wrap C FILE handles. Disk paths pass through toNativePath first, and the
 * two system-specific branches supply the same three helpers, so the classes after them are
 * shared. readFile and writeFile go through the virtual open and so serve other file systems too.
 * Failures come back as null, false or 0.
 */
#include "FileSystem.h"

#include "Memory.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vornIO {
namespace {

#ifdef _WIN32
// The narrow functions of Windows take the user's code page, not UTF-8.
std::filesystem::path toNativePath(const char* path)
{
    const std::u16string wide = vornBase::Ces::utf8Toutf16(path);
    return std::wstring(wide.begin(), wide.end());
}

std::FILE* openFile(const char* path, OpenMode mode)
{
    return _wfopen(toNativePath(path).c_str(), mode == OpenMode::Write ? L"wb" : L"rb");
}

// Where the path leads, as Windows itself resolves links and junctions; nothing for a path that
// leads nowhere.
std::optional<std::filesystem::path> realPath(const char* path)
{
    // Access 0 asks for no right to read the contents, and the backup flag is what lets
    // CreateFileW open a folder.
    const HANDLE file = CreateFileW(toNativePath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::wstring text(MAX_PATH, L'\0');
    // A result below the buffer size is the length without the terminator; a larger one is the
    // size needed with it. A path of 300 characters gives 301 for the 260 of MAX_PATH, and the
    // second call then gives 300.
    DWORD length = GetFinalPathNameByHandleW(file, text.data(), DWORD(text.size()), 0);
    if (length >= text.size()) {
        text.resize(length);
        length = GetFinalPathNameByHandleW(file, text.data(), DWORD(text.size()), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= text.size())
        return std::nullopt;
    text.resize(length);
    return text;
}
#else
std::filesystem::path toNativePath(const char* path)
{
    // A backslash is an ordinary character in POSIX file names, so it must become a slash to
    // separate folders.
    std::string text = path;
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::FILE* openFile(const char* path, OpenMode mode)
{
    return std::fopen(toNativePath(path).c_str(), mode == OpenMode::Write ? "wb" : "rb");
}

std::optional<std::filesystem::path> realPath(const char* path)
{
    std::error_code error;
    // canonical fails for a path that does not exist, and the form with an error code reports this
    // without throwing.
    std::filesystem::path real = std::filesystem::canonical(toNativePath(path), error);
    return error ? std::nullopt : std::optional(std::move(real));
}
#endif

class FileStream final : public StreamBase, public vornBase::HostAllocated {
public:
    explicit FileStream(std::FILE* file) : m_file(file) {}
    ~FileStream() override { std::fclose(m_file); }

    int seek(int64_t offset, SeekOrigin origin) override
    {
        return fseeko64(m_file, offset, origin == SeekOrigin::End ? SEEK_END : SEEK_SET);
    }

    int64_t tell() override { return ftello64(m_file); }

    size_t read(void* destination, size_t elementSize, size_t count) override
    {
        return count ? std::fread(destination, elementSize, count, m_file) : 0;
    }

    // Flushes, because release() has no way to tell that the disk was full.
    size_t write(const void* source, size_t elementSize, size_t count) override
    {
        // With a count of 0 the source may be null, as an empty span's can be, so fwrite is
        // skipped.
        const size_t written = count ? std::fwrite(source, elementSize, count, m_file) : 0;
        return std::fflush(m_file) == 0 ? written : 0;
    }

private:
    std::FILE* m_file;
};

class DiskFS final : public FS, public vornBase::HostAllocated {
public:
    StreamBase* open(const char* path, OpenMode mode) override
    {
        // Reading a pipe or a device could block for ever.
        if (mode == OpenMode::Read && !exists(path))
            return nullptr;
        std::FILE* file = openFile(path, mode);
        if (!file)
            return nullptr;
        // The stream owns the file from here on; without a stream nothing else would close it.
        StreamBase* stream = new (vornBase::SourceSite{}) FileStream(file);
        if (!stream)
            std::fclose(file);
        return stream;
    }

    bool exists(const char* path) override
    {
        std::error_code error;
        return std::filesystem::is_regular_file(toNativePath(path), error);
    }

    bool leadsInside(const char* path, const char* folder) override
    {
        const std::optional<std::filesystem::path> file = realPath(path), base = realPath(folder);
        if (!file || !base)
            return false;
        // Whole path components are compared, so /data/mods2 is not inside /data/mods. For
        // /data/mods/a.txt the base runs out while a.txt is left, which gives true; the folder
        // itself leaves nothing and gives false.
        const auto [inBase, inFile] =
            std::mismatch(base->begin(), base->end(), file->begin(), file->end());
        return inBase == base->end() && inFile != file->end();
    }

    uint64_t getFileSize(const char* path) override
    {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(toNativePath(path), error);
        return error ? 0 : size;
    }
};

std::function<FS*()> defaultFactory;

} // namespace

FS* FS::newFS(int, const void*)
{
    return defaultFactory ? defaultFactory() : new (vornBase::SourceSite{}) DiskFS;
}

void FS::setDefaultFactory(std::function<FS*()> factory)
{
    defaultFactory = std::move(factory);
}

FS::~FS() = default;

bool FS::leadsInside(const char*, const char*)
{
    return true;
}

uint64_t FS::getFileSize(const char* path)
{
    const StreamPtr stream(open(path, OpenMode::Read));
    return stream ? stream->getRemainingSize() : 0;
}

bool FS::readFile(const char* path, std::span<std::byte> destination)
{
    const StreamPtr stream(open(path, OpenMode::Read));
    // An empty destination succeeds as soon as the file opens.
    return stream && stream->read(destination.data(), 1, destination.size()) == destination.size();
}

bool FS::writeFile(const char* path, std::span<const uint8_t> bytes)
{
    const StreamPtr stream(open(path, OpenMode::Write));
    return stream && stream->write(bytes.data(), 1, bytes.size()) == bytes.size();
}

} // namespace vornIO
