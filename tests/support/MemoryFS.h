#pragma once

#include <vornCore/FileSystem.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vornTest {

using Bytes = std::vector<uint8_t>;

// A read-only file system in memory, whose paths are compared exactly. Copies share their files
// and what they were asked, and streams read the bytes in place: a file replaced or removed while a
// stream is open stays as it was for that stream.
class MemoryFS : public vornIO::FS {
public:
    void add(const std::string& path, Bytes bytes)
    {
        (*m_files)[path] = std::make_shared<const Bytes>(std::move(bytes));
    }
    void remove(const std::string& path) { m_files->erase(path); }

    vornIO::StreamBase* open(const char* path, vornIO::OpenMode mode) override;
    bool exists(const char* path) override;

    // Every path that open() or exists() was given since the last call, in order, once each.
    std::vector<std::string> takeAskedPaths();

private:
    void noteAsked(const char* path);

    using Files = std::map<std::string, std::shared_ptr<const Bytes>>;
    struct Asked {
        std::mutex mutex;
        std::vector<std::string> paths;
    };
    std::shared_ptr<Files> m_files = std::make_shared<Files>();
    std::shared_ptr<Asked> m_asked = std::make_shared<Asked>();
};

// A MemoryFS that is also the engine's default file system while it lives.
class DefaultMemoryFS : public MemoryFS {
public:
    DefaultMemoryFS();
    ~DefaultMemoryFS() override;
};

} // namespace vornTest
