#pragma once

#include <gltf/GLBResourceReader.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace vornIO {
class FS;
class StreamBase;
} // namespace vornIO

// Serves a host stream to the standard stream operations. Only bulk reads move the position that
// the buffer reports, so that asking for the position after them finds the host stream exactly
// where they stopped, whatever the read-ahead had taken.
class VRMStreamBuf : public std::streambuf {
public:
    static constexpr size_t kReadAheadSize = 8192;

    explicit VRMStreamBuf(vornIO::StreamBase* stream);
    VRMStreamBuf(const VRMStreamBuf&) = delete;
    VRMStreamBuf& operator=(const VRMStreamBuf&) = delete;

    // Releases the host stream; the buffer reads nothing after it.
    void releaseStream();
    int64_t getSize() const { return m_size; }

protected:
    int_type underflow() override;
    int_type uflow() override { return std::streambuf::uflow(); }
    int_type pbackfail(int_type c) override { return std::streambuf::pbackfail(c); }
    std::streamsize xsgetn(char* destination, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

private:
    vornIO::StreamBase* m_stream;
    char m_readAhead[kReadAheadSize];
    int64_t m_position = 0; // -1 after a failed seek
    int64_t m_size = 0;
};

// An input stream over a host stream, which it owns.
class VRMStream : public std::istream {
public:
    explicit VRMStream(vornIO::StreamBase* stream);
    ~VRMStream() override;

private:
    VRMStreamBuf m_buffer;
};

namespace VRM {

// Opens the files of one model through the host's file system. Names are taken relative to the
// model's folder, which the glTF reader never lets a name leave.
class StreamReader : public Microsoft::glTF::IStreamReader {
public:
    // `folder` ends in a separator, or is empty for the current folder.
    StreamReader(vornIO::FS* fs, std::string folder) : m_fs(fs), m_folder(std::move(folder)) {}

    // Throws "Unable to create a valid input stream" when the host cannot open the file.
    std::shared_ptr<std::istream> GetInputStream(const std::string& name) const override;

private:
    vornIO::FS* m_fs;
    std::string m_folder;
};

} // namespace VRM
