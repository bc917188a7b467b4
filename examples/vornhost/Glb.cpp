/*
 * Reads the outline of a GLB container and puts into words the first reason it finds for refusing
 * a model file. readGlb checks the header, then steps from chunk to chunk, keeping the JSON text
 * and the length of the binary chunk, whose bytes it does not read. describeRefusal builds on that
 * result: it looks at the container, the JSON syntax, the required extensions and the buffer
 * views, in that order, and stops at the first finding. Throughout, an empty string means that
 * nothing was found.
 */
#include "Glb.h"
#include "Json.h"

#include <vornCore/FileSystem.h>
#include <vornCore/Stream.h>

#include <rapidjson/error/en.h>

#include <array>
#include <memory>
#include <string_view>

namespace vornhost {
namespace {

using Value = rapidjson::Value;

// The lowest byte of each constant is the first character in the file: 0x67 is "g", 0x6C "l", 0x54
// "T" and 0x46 "F".
constexpr uint32_t kGlbMagic = 0x46546C67;    // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;   // "JSON"
constexpr uint32_t kBinaryChunk = 0x004E4942; // "BIN\0"
// The header is three 32-bit numbers (magic, version, length), a chunk header two (length, type).
constexpr uint64_t kHeaderSize = 12, kChunkHeaderSize = 8;

// The loader does not decode these compressions of the geometry, and refuses files that need them.
constexpr std::array<std::string_view, 2> kUnreadableExtensions = {"KHR_draco_mesh_compression",
                                                                   "EXT_meshopt_compression"};

// A member that is absent, negative, fractional or not a number counts as 0. That suits
// byteOffset, which glTF lets a file omit when it is 0.
uint64_t count(const Value& object, const char* name)
{
    const Value* value = findMember(object, name);
    return value && value->IsUint64() ? value->GetUint64() : 0;
}

// Only extensionsRequired is consulted: a file that merely lists such an extension as used is not
// refused for it.
std::string unreadableExtension(const Value& document)
{
    if (const Value* required = findMember(document, "extensionsRequired");
        required && required->IsArray())
        for (const Value& name : required->GetArray())
            for (const std::string_view unreadable : kUnreadableExtensions)
                if (name.IsString() && name.GetString() == unreadable)
                    return "it needs " + std::string(unreadable) +
                           ", a compression of the geometry that the loader does not read";
    return {};
}

std::string viewPastItsBuffer(const Value& document, std::optional<uint64_t> binaryLength)
{
    const Value* buffers = findMember(document, "buffers");
    const Value* views = findMember(document, "bufferViews");
    if (!buffers || !buffers->IsArray() || !views || !views->IsArray())
        return {};
    for (rapidjson::SizeType i = 0; i < buffers->Size(); ++i) {
        const Value& buffer = (*buffers)[i];
        // Only the first buffer, and only without a uri, takes its bytes from the binary chunk; a
        // missing chunk counts as 0 bytes. The chunk may be longer than the buffer because of
        // padding: 101 bytes declared in a chunk of 104 pass, in a chunk of 100 they do not.
        if (i == 0 && !findMember(buffer, "uri") &&
            count(buffer, "byteLength") > binaryLength.value_or(0))
            return "its buffer 0 is " + std::to_string(count(buffer, "byteLength")) +
                   " bytes long, and its binary chunk holds " +
                   std::to_string(binaryLength.value_or(0));
    }
    for (rapidjson::SizeType i = 0; i < views->Size(); ++i) {
        const Value& view = (*views)[i];
        const uint64_t index = count(view, "buffer");
        // This has to come before the buffer is looked up below, since RapidJSON does not allow an
        // index past the end of an array.
        if (index >= buffers->Size())
            return "its buffer view " + std::to_string(i) + " names buffer " +
                   std::to_string(index) + ", which does not exist";
        // The end is one past the last byte, so a view may end exactly at the buffer's length:
        // offset 96 and length 32 give 128, which fits a buffer of 128 bytes but not one of 120.
        const uint64_t end = count(view, "byteOffset") + count(view, "byteLength");
        const uint64_t length = count((*buffers)[rapidjson::SizeType(index)], "byteLength");
        if (end > length)
            return "its buffer view " + std::to_string(i) + " reaches byte " + std::to_string(end) +
                   " of buffer " + std::to_string(index) + ", which is " + std::to_string(length) +
                   " bytes long";
    }
    return {};
}

} // namespace

// What was read before a problem turned up stays in the result, so a file whose second chunk is
// cut short still returns its JSON along with the problem.
GlbContents readGlb(vornIO::FS& fs, const std::string& path)
{
    GlbContents contents;
    if (!fs.exists(path.c_str())) {
        contents.problem = "there is no such file";
        return contents;
    }
    const vornIO::StreamPtr stream(fs.open(path.c_str(), vornIO::OpenMode::Read));
    if (!stream) {
        contents.problem = "the file cannot be opened";
        return contents;
    }
    const uint64_t size = stream->getRemainingSize();
    uint32_t magic = 0, version = 0, length = 0;
    // The size is tested before anything is read, and the three header fields are read in file
    // order, the version being the step between magic and length.
    if (size == 0) {
        contents.problem = "the file is empty";
    } else if (size < kHeaderSize || !stream->readU32(magic) || magic != kGlbMagic ||
               !stream->readU32(version) || !stream->readU32(length)) {
        contents.problem = "it is not a GLB file: it does not begin with \"glTF\"";
    } else if (length > size) {
        contents.problem = "it is cut short: its header gives a length of " +
                           std::to_string(length) + " bytes, and the file holds " +
                           std::to_string(size);
    }
    // The walk is bounded by the length in the header, not by the file's size, so bytes after that
    // length are ignored.
    for (uint64_t offset = kHeaderSize; contents.problem.empty() && offset < length;) {
        uint32_t chunkLength = 0, type = 0;
        // The order of these tests keeps the unsigned subtraction from wrapping: the last one runs
        // only when at least 8 bytes remain. With a length of 100 and an offset of 12, a chunk may
        // hold up to 80 bytes.
        if (length - offset < kChunkHeaderSize || !stream->readU32(chunkLength) ||
            !stream->readU32(type) || chunkLength > length - offset - kChunkHeaderSize) {
            contents.problem = "it is cut short: a chunk runs past the length in its header";
            break;
        }
        if (offset == kHeaderSize && type != kJsonChunk) {
            contents.problem = "it is not a GLB file: its first chunk is not JSON";
            break;
        }
        if (offset == kHeaderSize) {
            // The chunk length is already known to fit within the file, so a corrupt number cannot
            // ask for a huge allocation here.
            contents.json.resize(chunkLength);
            stream->read(contents.json.data(), 1, chunkLength);
        } else if (type == kBinaryChunk && !contents.binaryLength) {
            contents.binaryLength = chunkLength;
        }
        offset += kChunkHeaderSize + chunkLength;
        // The seek is absolute because the stream stands at different places: after the data of
        // the JSON chunk, but only after the header of the others. A first chunk of 20 bytes puts
        // the next one at 12 + 8 + 20 = 40.
        stream->seek(int64_t(offset), vornIO::SeekOrigin::Start);
    }
    return contents;
}

std::string describeRefusal(vornIO::FS& fs, const std::string& path)
{
    const GlbContents contents = readGlb(fs, path);
    if (!contents.problem.empty())
        return contents.problem;
    rapidjson::Document document;
    if (!parseJson(document, contents.json))
        return std::string("its JSON does not parse: ") +
               rapidjson::GetParseError_En(document.GetParseError()) + " (at byte " +
               std::to_string(document.GetErrorOffset()) + " of the JSON)";
    if (std::string unreadable = unreadableExtension(document); !unreadable.empty())
        return unreadable;
    return viewPastItsBuffer(document, contents.binaryLength);
}

} // namespace vornhost
