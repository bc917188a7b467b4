#pragma once

#include <vornCore/Stream.h>

#include <functional>
#include <span>

namespace vornIO {

enum class OpenMode { Read = 0, Write = 1 };

// Paths are UTF-8, with either separator on every system.
class VORN_CORE_API FS {
public:
    // The default file system, which the caller deletes; null without memory. There is one kind, 0,
    // and it takes no options.
    static FS* newFS(int kind, const void* options);

    // Has newFS return what `factory` makes, as a game that ships its files in an archive would. An
    // empty factory brings the disk back. Not while other threads load.
    static void setDefaultFactory(std::function<FS*()> factory);

    virtual ~FS();

    // Null when the file cannot be opened. The caller releases the stream.
    virtual StreamBase* open(const char* path, OpenMode mode) = 0;
    // True for a regular file, not for a folder or a device.
    virtual bool exists(const char* path) = 0;

    // Whether the path, with every link followed, leads to something inside the folder, with its
    // links followed too: a name whose text stays in a folder can still leave it through a link.
    // The text itself is the caller's to check. The base form is for file systems without links,
    // and says yes.
    virtual bool leadsInside(const char* path, const char* folder);

    // 0 for a missing file.
    virtual uint64_t getFileSize(const char* path);
    // Fills `destination` from the start of the file; false when the file is missing or shorter.
    virtual bool readFile(const char* path, std::span<std::byte> destination);
    // Replaces the file; false when that fails.
    bool writeFile(const char* path, std::span<const uint8_t> bytes);
};

} // namespace vornIO
