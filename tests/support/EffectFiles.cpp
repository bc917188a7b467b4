/*
 * Builds small effect, model, material and PNG files in memory for tests. The binary ones are
 * written front to back through put(), putTag() and putPath(), with no padding, so the order of
 * the calls is the file layout.
 */
#include "EffectFiles.h"

#include "Images.h"

#include <cstring>

namespace vornTest {
namespace {

// Appends the value's bytes as they lie in memory, so the byte order is the machine's and the
// width is that of T. Callers cast counts to fix that width.
template <class T>
void put(Bytes& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (uint8_t byte : raw)
        bytes.push_back(byte);
}

// The array type admits only literals of four characters, whose terminator is not written.
void putTag(Bytes& bytes, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(tag[i]));
}

// A 16-bit length and then the characters without a terminator. A path beyond 65535 characters
// would not fit its length field.
void putPath(Bytes& bytes, const std::string& path)
{
    put(bytes, uint16_t(path.size()));
    for (char c : path)
        bytes.push_back(uint8_t(c));
}

} // namespace

Bytes effectFile(const std::vector<EmitterSpec>& emitters, uint32_t version)
{
    Bytes bytes;
    putTag(bytes, "SKFE");
    put(bytes, version);
    putTag(bytes, "VPFX");
    put(bytes, uint32_t(emitters.size()));
    for (const EmitterSpec& e : emitters) {
        // Written as declared in EmitterSpec, so changing the type of a field there changes the
        // file layout.
        put(bytes, e.count);
        for (float value : {e.interval, e.life, e.speed, e.size})
            put(bytes, value);
        for (float value : e.color)
            put(bytes, value);
        for (float value : e.direction)
            put(bytes, value);
        put(bytes, e.spread);
        put(bytes, e.fadeDistance);
        put(bytes, e.flags);
        putPath(bytes, e.texture);
        putPath(bytes, e.model);
        putPath(bytes, e.material);
    }
    return bytes;
}

// Gives 116 bytes: 12 of header, 4 vertices of 20 bytes and 6 indices of 4.
Bytes squareModelFile()
{
    Bytes bytes;
    putTag(bytes, "VPMD");
    put(bytes, uint32_t(4));
    put(bytes, uint32_t(6));
    // Three coordinates of position, then two of texture, where v is 1 at the bottom edge and 0 at
    // the top.
    const float vertices[4][5] = {{-0.5f, -0.5f, 0, 0, 1},
                                  {0.5f, -0.5f, 0, 1, 1},
                                  {0.5f, 0.5f, 0, 1, 0},
                                  {-0.5f, 0.5f, 0, 0, 0}};
    for (const auto& vertex : vertices)
        for (float value : vertex)
            put(bytes, value);
    // Two triangles share the diagonal from vertex 0 to 2, both counter-clockwise seen from +z.
    // The loop variable's type makes each index 4 bytes wide.
    for (uint32_t index : {0, 1, 2, 0, 2, 3})
        put(bytes, index);
    return bytes;
}

// Gives 28 bytes: two tags around the version, then four floats of colour.
Bytes materialFile(std::array<float, 4> color, uint32_t version)
{
    Bytes bytes;
    putTag(bytes, "EFKM");
    put(bytes, version);
    putTag(bytes, "VPMT");
    for (float value : color)
        put(bytes, value);
    return bytes;
}

Bytes pngFile(int width, int height, std::array<uint8_t, 4> color)
{
    // Every texel is the same, so the row order of the image does not matter.
    std::vector<uint8_t> texels;
    for (int i = 0; i < width * height; ++i)
        texels.insert(texels.end(), color.begin(), color.end());
    return encodePng(width, height, 4, texels.data());
}

} // namespace vornTest
