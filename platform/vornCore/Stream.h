#pragma once

#include <vornCore/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vornIO {

enum class SeekOrigin { Start = 0, End = 2 };

class VORN_CORE_API StreamBase {
public:
    // Closes the stream and frees it.
    virtual void release();

    // Returns 0 on success.
    virtual int seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t tell() = 0;
    // Both return the number of whole elements transferred.
    virtual size_t read(void* destination, size_t elementSize, size_t count) = 0;
    virtual size_t write(const void* source, size_t elementSize, size_t count) = 0;

    // The bytes from the position to the end; 0 for a stream that cannot seek.
    uint64_t getRemainingSize();

    // Numbers are little-endian; a text is its 32-bit length and its bytes. A read that fails gives
    // false and 0 or an empty text.
    bool readU32(uint32_t& value);
    bool readS32(int32_t& value);
    bool readF32(float& value);
    bool readStr(std::string& text);
    bool writeU32(uint32_t value);
    bool writeS32(int32_t value);
    bool writeF32(float value);
    bool writeStr(std::string_view text);

protected:
    virtual ~StreamBase();
};

struct StreamReleaser {
    void operator()(StreamBase* stream) const { stream->release(); }
};

using StreamPtr = std::unique_ptr<StreamBase, StreamReleaser>;

// A stream over bytes of its own, which grow when it is written.
class VORN_CORE_API MemoryStream : public StreamBase {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {});
    ~MemoryStream() override;

    int seek(int64_t offset, SeekOrigin origin) override;
    int64_t tell() override;
    size_t read(void* destination, size_t elementSize, size_t count) override;
    size_t write(const void* source, size_t elementSize, size_t count) override;

    const std::vector<uint8_t>& getBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

} // namespace vornIO
