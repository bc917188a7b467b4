/*
 * Opens a GLB container from a seekable stream, keeps its JSON text in memory and notes only where
 * the first binary chunk lies. Later requests for a buffer view are checked by checkView and
 * served by readView, which takes the bytes from that chunk or from data named by a URI and cached
 * in m_externalBuffers. File URIs pass through GetConfinedPath before the stream reader sees them.
 * Reads seek to an absolute offset first, so they share m_stream without relying on where the last
 * one stopped.
 */
#include "GLBResourceReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace Microsoft::glTF {
namespace {

constexpr uint32_t kMagic = 0x46546C67;       // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;   // "JSON"
constexpr uint32_t kBinaryChunk = 0x004E4942; // "BIN\0"
// Three 32-bit fields: magic, version and total length. A chunk header has two: data length, then
// type.
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kChunkHeaderSize = 8;

// Built byte by byte, so the host's byte order does not matter: 67 6C 54 46 gives 0x46546C67. Each
// byte is widened before its shift, because a promoted int could overflow at 24 bits.
uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void readAt(std::istream& stream, uint64_t offset, std::span<std::byte> destination,
            const char* what)
{
    if (offset > uint64_t(std::numeric_limits<std::streamoff>::max()))
        throw GLTFException(std::string(what) + " lies beyond the file");
    // A failed earlier read leaves its error flag set, and the seek would then fail too.
    stream.clear();
    stream.seekg(std::streamoff(offset));
    stream.read(reinterpret_cast<char*>(destination.data()), std::streamsize(destination.size()));
    if (!stream || size_t(stream.gcount()) != destination.size())
        throw GLTFException(std::string("The file ends inside ") + what);
}

// Padding, white space and other characters outside the standard alphabet give -1, so callers must
// strip '=' beforehand.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool IsDataUri(const std::string& uri)
{
    constexpr std::string_view kScheme = "data:";
    // Setting bit 0x20 folds ASCII capitals to lower case, so "DATA:" matches as well; the colon
    // already has that bit.
    return uri.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), uri.begin(),
                      [](char a, char b) { return a == (b | 0x20); });
}

// The marker must stand directly before the first comma and in lower case. The media type in front
// of it is ignored.
std::vector<uint8_t> DecodeDataUri(const std::string& uri)
{
    const size_t comma = uri.find(',');
    constexpr std::string_view kBase64 = ";base64";
    // The test of comma against the marker's size must precede the subtraction, which would
    // otherwise wrap.
    if (!IsDataUri(uri) || comma == std::string::npos || comma < kBase64.size() ||
        uri.compare(comma - kBase64.size(), kBase64.size(), kBase64) != 0)
        throw GLTFException("Only base64 data URIs are read");

    std::string_view payload(uri);
    payload.remove_prefix(comma + 1);
    while (!payload.empty() && payload.back() == '=')
        payload.remove_suffix(1);
    // Missing padding is accepted, but more than two '=' are not. A remainder of one character
    // carries just 6 bits, too few for a byte.
    if (uri.size() - comma - 1 - payload.size() > 2 || payload.size() % 4 == 1)
        throw GLTFException("A data URI is not valid base64");

    std::vector<uint8_t> bytes;
    bytes.reserve(payload.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : payload) {
        const int value = base64Value(c);
        if (value < 0)
            throw GLTFException("A data URI is not valid base64");
        // Old bits may fall off the top, since only the lowest bitCount bits still matter. For
        // "TWE", T and W give 1238 with 12 bits; shifting by 4 yields 77, 'M'. E brings the count
        // to 10, and shifting by 2 yields 'a'. The last 2 bits are dropped.
        bits = bits << 6 | uint32_t(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(uint8_t(bits >> bitCount));
        }
    }
    return bytes;
}

// Turns a relative URI into a normalized path below the model's folder, or throws. Escapes are
// decoded before the checks, so "%2e%2e" counts as ".." and "%00" is refused like a raw null.
// "textures/../a%20b.png" becomes "a b.png".
std::string GetConfinedPath(const std::string& uri)
{
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            decoded += uri[i];
            continue;
        }
        // Both digits must exist, so an escape cut off at the end, such as "%4", is reported as
        // broken.
        const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(uri[i + 2]);
        if (low < 0)
            throw GLTFException("The URI \"" + uri + "\" has a broken percent escape");
        decoded += char(high << 4 | low);
        i += 2;
    }

    // The declared return type lets callers write "return refuse()", although the lambda always
    // throws.
    const auto refuse = [&uri]() -> std::string {
        throw GLTFException("The URI \"" + uri + "\" names a file outside the model's folder");
    };
    // A colon marks a scheme or a drive, and a leading separator the root or a network share.
    if (decoded.empty() || decoded.find_first_of(std::string_view(":\0", 2)) != std::string::npos ||
        decoded.front() == '/' || decoded.front() == '\\')
        return refuse();

    std::vector<std::string> parts;
    size_t start = 0;
    // Either slash separates parts. A missing separator clamps end to the size, which puts start
    // one past it and ends the loop.
    while (start <= decoded.size()) {
        const size_t end = std::min(decoded.find_first_of("/\\", start), decoded.size());
        const std::string part = decoded.substr(start, end - start);
        // Climbing above the folder is refused at once, even if later parts would lead back:
        // "a/../b" gives "b", but "../a" throws.
        if (part == "..") {
            if (parts.empty())
                return refuse();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Input such as "." or "a/.." names the folder itself, not a file.
    if (parts.empty())
        return refuse();

    std::string path = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        path.append("/").append(parts[i]);
    return path;
}

GLBResourceReader::GLBResourceReader(std::shared_ptr<const IStreamReader> streamReader,
                                     std::shared_ptr<std::istream> stream)
    : m_streamReader(std::move(streamReader)), m_stream(std::move(stream))
{
    if (!m_stream)
        throw GLTFException("The GLB reader has no stream");
    // The real size is measured first, because the lengths in the header are checked against it.
    m_stream->seekg(0, std::ios::end);
    const std::streamoff fileSize = m_stream->tellg();
    if (fileSize < 0)
        throw GLTFException("The GLB stream cannot seek");

    // The file header and the first chunk's header are fetched in one 20-byte read.
    std::array<uint8_t, kHeaderSize + kChunkHeaderSize> header;
    if (uint64_t(fileSize) < header.size())
        throw GLTFException("The file is too short for a GLB header");
    readAt(*m_stream, 0, std::as_writable_bytes(std::span(header)), "the GLB header");
    if (littleEndian32(&header[0]) != kMagic)
        throw GLTFException("The file is no GLB container");
    if (littleEndian32(&header[4]) != 2)
        throw GLTFException("The GLB version is not 2");
    const uint64_t length = littleEndian32(&header[8]);
    // Bytes after the stated length are tolerated. The lower bound keeps the subtraction in the
    // JSON check from wrapping.
    if (length > uint64_t(fileSize) || length < header.size())
        throw GLTFException("The GLB length does not match the file");

    const uint64_t jsonLength = littleEndian32(&header[12]);
    if (littleEndian32(&header[16]) != kJsonChunk)
        throw GLTFException("The first GLB chunk is not JSON");
    // Checked before the resize, so a false length cannot demand more memory than the file has
    // bytes.
    if (jsonLength > length - header.size())
        throw GLTFException("The JSON chunk runs past the end of the container");
    m_json.resize(jsonLength);
    readAt(*m_stream, header.size(), std::as_writable_bytes(std::span(m_json)), "the JSON chunk");

    // Real exporters leave chunk lengths unpadded, so each chunk starts right after the last.
    uint64_t offset = header.size() + jsonLength;
    // The offset never passes length, so the subtraction cannot wrap; fewer than 8 leftover bytes
    // are ignored. With 100 bytes of JSON, the next header is at 120 and its data at 128.
    while (length - offset >= kChunkHeaderSize) {
        std::array<uint8_t, kChunkHeaderSize> chunk;
        readAt(*m_stream, offset, std::as_writable_bytes(std::span(chunk)), "a chunk header");
        const uint64_t chunkLength = littleEndian32(&chunk[0]);
        offset += kChunkHeaderSize;
        if (chunkLength > length - offset)
            throw GLTFException("A GLB chunk runs past the end of the container");
        // Just the first binary chunk counts; later ones and unknown types are skipped unread.
        if (littleEndian32(&chunk[4]) == kBinaryChunk && !m_hasBinaryChunk) {
            m_hasBinaryChunk = true;
            m_binaryOffset = offset;
            m_binaryLength = chunkLength;
        }
        offset += chunkLength;
    }
}

// Verifies that the view fits its buffer and that real bytes back the buffer, then returns the
// view's length in bytes. valueSize must not be zero. A URI buffer is loaded into the cache here;
// the binary chunk serves only the buffer with id "0" and may be longer than it.
size_t GLBResourceReader::checkView(const Document& document, const BufferView& view,
                                    size_t valueSize) const
{
    const Buffer& buffer = document.buffers.Get(std::stoul(view.bufferId));
    if (view.byteLength > buffer.byteLength)
        throw GLTFException("Buffer view size too large");
    // Subtracting is valid after the check above and avoids an overflowing sum: a 40-byte view in
    // a 100-byte buffer may start at 60 at most.
    if (view.byteOffset > buffer.byteLength - view.byteLength)
        throw GLTFException("BufferView " + view.id + " offset + length (" +
                            std::to_string(uint64_t(view.byteOffset) + view.byteLength) +
                            ") is beyond the buffer's length (" +
                            std::to_string(buffer.byteLength) + ")");
    if (view.byteLength % valueSize != 0)
        throw GLTFException("GLTFResourceReader(121): bufferView.byteLength % sizeof(T) == 0");
    // The buffer's length is the file's claim; nothing is made for a view before bytes back it.
    if (!buffer.uri.empty())
        externalBuffer(buffer);
    else if (buffer.id != "0" || !m_hasBinaryChunk)
        throw GLTFException("Buffer " + buffer.id + " has neither a URI nor a binary chunk");
    else if (buffer.byteLength > m_binaryLength)
        throw GLTFException("Buffer " + buffer.id + " is longer than the binary chunk");
    return view.byteLength;
}

// The offset counts from the start of the view. No bounds are tested here, so the view must have
// passed checkView, and offset plus the destination's size must stay within it.
void GLBResourceReader::readView(const Document& document, const BufferView& view, size_t offset,
                                 std::span<std::byte> destination) const
{
    // Nothing to read has no destination to read into.
    if (destination.empty())
        return;
    const Buffer& buffer = document.buffers.Get(std::stoul(view.bufferId));
    if (!buffer.uri.empty()) {
        const std::vector<uint8_t>& data = externalBuffer(buffer);
        std::memcpy(destination.data(), data.data() + view.byteOffset + offset, destination.size());
        return;
    }
    // Chunk bytes are not cached; each call reads the stream again. With the chunk at 128, a view
    // at 16 and offset 4, reading starts at 148.
    readAt(*m_stream, m_binaryOffset + view.byteOffset + offset, destination, "the binary chunk");
}

const std::vector<uint8_t>& GLBResourceReader::externalBuffer(const Buffer& buffer) const
{
    // A file is read once, however many buffers name it and however they spell it; otherwise a
    // small document could hold a copy of one large file for each of its buffers. A path holds no
    // colon, so no file shares the name of a data URI's bytes.
    const bool inlined = IsDataUri(buffer.uri);
    // Normalized paths make "a.bin" and "./a.bin" share one entry, while inlined data is keyed by
    // buffer id.
    const std::string key = inlined ? "data:" + buffer.id : GetConfinedPath(buffer.uri);
    auto found = m_externalBuffers.find(key);
    if (found == m_externalBuffers.end())
        found = m_externalBuffers
                    .emplace(key, inlined ? DecodeDataUri(buffer.uri) : readFile(buffer.uri))
                    .first;
    // Tested on cache hits too, since a second buffer may claim more bytes of the same file than
    // the first.
    if (found->second.size() < buffer.byteLength)
        throw GLTFException("Buffer " + buffer.id + " is longer than its data");
    return found->second;
}

// Expects the URI as written in the document. An already decoded path would be decoded twice,
// changing names that contain a percent sign.
std::vector<uint8_t> GLBResourceReader::readFile(const std::string& uri) const
{
    const std::shared_ptr<std::istream> stream =
        m_streamReader->GetInputStream(GetConfinedPath(uri));
    stream->seekg(0, std::ios::end);
    const std::streamoff size = stream->tellg();
    if (size < 0)
        throw GLTFException("The file of \"" + uri + "\" cannot be read");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    readAt(*stream, 0, std::as_writable_bytes(std::span(bytes)), "a file that the model names");
    return bytes;
}

// A buffer view takes precedence over a URI. Images read through a URI bypass m_externalBuffers,
// so each call decodes or loads them anew.
std::vector<uint8_t> GLBResourceReader::ReadBinaryData(const Document& document,
                                                       const Image& image) const
{
    if (!image.bufferViewId.empty())
        return ReadBinaryData<uint8_t>(document,
                                       document.bufferViews.Get(std::stoul(image.bufferViewId)));
    if (image.uri.empty())
        throw GLTFException("Image " + image.id + " has neither a buffer view nor a URI");
    return IsDataUri(image.uri) ? DecodeDataUri(image.uri) : readFile(image.uri);
}

} // namespace Microsoft::glTF
