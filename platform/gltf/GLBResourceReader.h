#pragma once

#include <gltf/GLTF.h>

#include <istream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace Microsoft::glTF {

// Opens the files that a document names.
class IStreamReader {
public:
    virtual ~IStreamReader() = default;
    // `name` is relative to the document's folder and never leaves it. Throws when the file cannot
    // be opened.
    virtual std::shared_ptr<std::istream> GetInputStream(const std::string& name) const = 0;
};

// The path that a URI of the document names inside the document's folder, with its percent
// escapes decoded and "/" between the parts. Throws for a URI that names anything else: a scheme,
// a drive, an absolute path, or a ".." that climbs above the folder.
std::string GetConfinedPath(const std::string& uri);

// The bytes of a base64 "data:" URI. Throws for one that is malformed or not base64.
std::vector<uint8_t> DecodeDataUri(const std::string& uri);
bool IsDataUri(const std::string& uri);

// The reader of a binary glTF container: a 12-byte header, the JSON chunk, and optionally a binary
// chunk, which is the first buffer's data. Other chunks are skipped. Nothing in the container need
// be aligned.
class GLBResourceReader {
public:
    // Reads and checks the header and the chunk table, and reads the JSON chunk. Throws
    // GLTFException for a malformed container.
    GLBResourceReader(std::shared_ptr<const IStreamReader> streamReader,
                      std::shared_ptr<std::istream> stream);

    const std::string& GetJson() const { return m_json; }

    // The whole view as values of T. Throws when the view does not lie inside its buffer or its
    // length is no multiple of the value size.
    template <class T>
    std::vector<T> ReadBinaryData(const Document& document, const BufferView& view) const
    {
        static_assert(std::is_arithmetic_v<T>);
        return ReadBinaryData<T>(document, view, 0, view.byteLength / sizeof(T));
    }

    // `count` values of T from the `first` of the view on. The whole view is checked as above;
    // throws as well when the values asked for do not all lie inside it.
    template <class T>
    std::vector<T> ReadBinaryData(const Document& document, const BufferView& view, size_t first,
                                  size_t count) const
    {
        static_assert(std::is_arithmetic_v<T>);
        const size_t available = checkView(document, view, sizeof(T)) / sizeof(T);
        if (first > available || count > available - first)
            throw GLTFException("BufferView " + view.id + " holds fewer values than are asked for");
        std::vector<T> values(count);
        readView(document, view, first * sizeof(T), std::as_writable_bytes(std::span(values)));
        return values;
    }

    // The encoded bytes of an image, from its buffer view or its URI.
    std::vector<uint8_t> ReadBinaryData(const Document& document, const Image& image) const;

private:
    // The view's length, after checking it against its buffer, the bytes behind the buffer and the
    // value size.
    size_t checkView(const Document& document, const BufferView& view, size_t valueSize) const;
    // Reads the bytes of a view that checkView has passed, from `offset` in the view on.
    void readView(const Document& document, const BufferView& view, size_t offset,
                  std::span<std::byte> destination) const;
    // The data of a buffer that a URI names, read once for each file or data URI.
    const std::vector<uint8_t>& externalBuffer(const Buffer& buffer) const;
    std::vector<uint8_t> readFile(const std::string& uri) const;

    std::shared_ptr<const IStreamReader> m_streamReader;
    std::shared_ptr<std::istream> m_stream;
    std::string m_json;
    bool m_hasBinaryChunk = false;
    uint64_t m_binaryOffset = 0;
    uint64_t m_binaryLength = 0;
    mutable std::map<std::string, std::vector<uint8_t>> m_externalBuffers;
};

} // namespace Microsoft::glTF
