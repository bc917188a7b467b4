/*
 * Lets the glTF reader pull bytes from the host's file system through a std::istream. StreamReader
 * opens a name below the model's folder and wraps the host stream in a VRMStream, whose buffer
 * serves small reads from a read-ahead block and large ones mostly straight from the host. The
 * buffer keeps its own position, which bulk reads and seeks change, and a successful seek drops
 * the read-ahead. Destroying the VRMStream releases the host stream.
 */
#include "VRMStream.h"

#include "AvatarImport.h"

#include <vornCore/FileSystem.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

VRMStreamBuf::VRMStreamBuf(vornIO::StreamBase* stream) : m_stream(stream)
{
    // An empty get area makes the first read call underflow.
    setg(m_readAhead, m_readAhead, m_readAhead);
    if (m_stream->seek(0, vornIO::SeekOrigin::End) == 0) {
        m_size = m_stream->tell();
        m_stream->seek(0, vornIO::SeekOrigin::Start);
    }
}

void VRMStreamBuf::releaseStream()
{
    if (m_stream)
        m_stream->release();
    m_stream = nullptr;
    setg(m_readAhead, m_readAhead, m_readAhead);
}

VRMStreamBuf::int_type VRMStreamBuf::underflow()
{
    Check(gptr() == egptr(), "gptr() == egptr()", {"VRMStream", 49});
    // After releaseStream there is no host stream, and reading then looks like the end of the
    // file.
    const size_t count = m_stream ? m_stream->read(m_readAhead, 1, kReadAheadSize) : 0;
    if (count == 0)
        return traits_type::eof();
    setg(m_readAhead, m_readAhead, m_readAhead + count);
    return traits_type::to_int_type(m_readAhead[0]);
}

std::streamsize VRMStreamBuf::xsgetn(char* destination, std::streamsize count)
{
    // What is read ahead goes first. Then each whole read-ahead's worth goes straight from the host
    // stream to the destination: the host sees the same reads as through the read-ahead, and the
    // bytes are copied once. The rest goes through the read-ahead.
    std::streamsize taken = std::min<std::streamsize>(egptr() - gptr(), count);
    // A read of nothing may come with no destination at all.
    if (taken > 0)
        std::memcpy(destination, gptr(), size_t(taken));
    // The cast cannot overflow, since taken is at most kReadAheadSize here.
    gbump(int(taken));
    // With nothing read ahead, a request for 20000 bytes makes two direct reads of 8192 and leaves
    // 3616 to the base class, which refills through underflow.
    while (m_stream && count - taken >= std::streamsize(kReadAheadSize)) {
        const size_t read = m_stream->read(destination + taken, 1, kReadAheadSize);
        taken += std::streamsize(read);
        if (read < kReadAheadSize)
            break;
    }
    if (taken < count)
        taken += std::streambuf::xsgetn(destination + taken, count - taken);
    m_position += taken;
    return taken;
}

VRMStreamBuf::pos_type VRMStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode)
{
    int64_t target = m_position;
    if (direction == std::ios_base::beg)
        target = offset;
    else if (direction == std::ios_base::cur)
        target = m_position + offset;
    else if (direction == std::ios_base::end)
        target = m_size + offset;

    // Set first, so that a failed seek returns -1, the standard streams' sign of failure.
    m_position = -1;
    if (m_stream && m_stream->seek(target, vornIO::SeekOrigin::Start) == 0) {
        // The bytes read ahead belong to the old place and must not be served after the host
        // stream has moved.
        setg(m_readAhead, m_readAhead, m_readAhead);
        m_position = m_stream->tell();
    }
    return pos_type(off_type(m_position));
}

VRMStreamBuf::pos_type VRMStreamBuf::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

// The base class is constructed before m_buffer, so it may only store the buffer's address at this
// point.
VRMStream::VRMStream(vornIO::StreamBase* stream) : std::istream(&m_buffer), m_buffer(stream)
{
    clear();
}

VRMStream::~VRMStream()
{
    m_buffer.releaseStream();
}

namespace VRM {

std::shared_ptr<std::istream> StreamReader::GetInputStream(const std::string& name) const
{
    vornIO::StreamPtr stream(m_fs->open((m_folder + name).c_str(), vornIO::OpenMode::Read));
    std::shared_ptr<std::istream> result;
    if (stream) {
        result = std::make_shared<VRMStream>(stream.get());
        // The pointer gives up the stream only once the VRMStream exists; if make_shared throws,
        // the pointer still owns it.
        stream.release();
    }
    if (!result || result->fail() || result->bad())
        throw std::runtime_error("Unable to create a valid input stream");
    return result;
}

} // namespace VRM
