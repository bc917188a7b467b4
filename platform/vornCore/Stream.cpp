#include "Stream.h"

#include <algorithm>
#include <bit>

namespace vornIO {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are stored as they are held");

template <class T>
bool readNumber(StreamBase& stream, T& value)
{
    const bool complete = stream.read(&value, sizeof value, 1) == 1;
    if (!complete)
        value = 0;
    return complete;
}

} // namespace

StreamBase::~StreamBase() = default;

void StreamBase::release()
{
    delete this;
}

uint64_t StreamBase::getRemainingSize()
{
    const int64_t position = tell();
    if (position < 0 || seek(0, SeekOrigin::End) != 0)
        return 0;
    const int64_t end = tell();
    seek(position, SeekOrigin::Start);
    return end > position ? end - position : 0;
}

bool StreamBase::readU32(uint32_t& value)
{
    return readNumber(*this, value);
}

bool StreamBase::readS32(int32_t& value)
{
    return readNumber(*this, value);
}

bool StreamBase::readF32(float& value)
{
    return readNumber(*this, value);
}

bool StreamBase::readStr(std::string& text)
{
    text.clear();
    uint32_t length = 0;
    if (!readU32(length) || length > getRemainingSize())
        return false;
    text.resize(length);
    if (read(text.data(), 1, length) == length)
        return true;
    text.clear();
    return false;
}

bool StreamBase::writeU32(uint32_t value)
{
    return write(&value, sizeof value, 1) == 1;
}

bool StreamBase::writeS32(int32_t value)
{
    return writeU32(uint32_t(value));
}

bool StreamBase::writeF32(float value)
{
    return writeU32(std::bit_cast<uint32_t>(value));
}

bool StreamBase::writeStr(std::string_view text)
{
    return writeU32(uint32_t(text.size())) && write(text.data(), 1, text.size()) == text.size();
}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

MemoryStream::~MemoryStream() = default;

int MemoryStream::seek(int64_t offset, SeekOrigin origin)
{
    // A target before the start wraps to one beyond the end.
    const uint64_t target = (origin == SeekOrigin::End ? m_bytes.size() : 0) + uint64_t(offset);
    if (target > m_bytes.size())
        return -1;
    m_position = target;
    return 0;
}

int64_t MemoryStream::tell()
{
    return int64_t(m_position);
}

size_t MemoryStream::read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0)
        return 0;
    count = std::min(count, (m_bytes.size() - m_position) / elementSize);
    std::copy_n(m_bytes.data() + m_position, count * elementSize,
                static_cast<uint8_t*>(destination));
    m_position += count * elementSize;
    return count;
}

size_t MemoryStream::write(const void* source, size_t elementSize, size_t count)
{
    const size_t size = elementSize * count;
    m_bytes.resize(std::max(m_bytes.size(), m_position + size));
    std::copy_n(static_cast<const uint8_t*>(source), size, m_bytes.data() + m_position);
    m_position += size;
    return count;
}

} // namespace vornIO
