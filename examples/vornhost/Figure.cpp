/*
 * Builds two files wholly in memory: a binary glTF avatar with a skin, a morph target and an
 * embedded texture, and a small particle effect. For the avatar, box meshes are split into one
 * array for each attribute, and Document appends each array to the binary chunk while writing its
 * JSON description, returning indices that the rest of the JSON refers to. The effect is written
 * straight out as bytes. Numbers go out in the machine's own byte order, and glTF's is
 * little-endian, so the machine must be too.
 */
#include "Figure.h"

#include <vornCore/Math.h>

#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>

namespace vornhost {
namespace {

using vornMath::Vector3;

// Growing the vector may move it, so the data must not lie inside it. An empty append skips
// memcpy, which must not be given a null pointer even for zero bytes.
void append(Bytes& bytes, const void* data, size_t size)
{
    const size_t end = bytes.size();
    bytes.resize(end + size);
    if (size)
        std::memcpy(bytes.data() + end, data, size);
}

void append32(Bytes& bytes, uint32_t value)
{
    append(bytes, &value, 4);
}

// The texture, 64 x 64 from its top row down: four bands of 16 rows, for skin, shirt, trousers
// and face.
enum Band { kSkin, kShirt, kTrousers, kFace };
constexpr int kTextureSide = 64;
constexpr int kBandRows = 16;

Bytes makeTexture()
{
    std::vector<uint8_t> pixels(kTextureSide * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) {
            // The row within the band: y = 55 lies in band 3, the face, at row 7, which is the
            // last row of the eyes.
            const int row = y % kBandRows;
            std::array<uint8_t, 3> color = {240, 196, 160}; // skin
            switch (y / kBandRows) {
            case kShirt:
                // Stripes: the first two of every eight columns are light.
                color = x % 8 < 2 ? std::array<uint8_t, 3>{236, 236, 236}
                                  : std::array<uint8_t, 3>{52, 96, 196};
                break;
            case kTrousers:
                color = {110, 84, 60};
                break;
            case kFace:
                // The eyes span columns 17 to 23 and 41 to 47, even about the middle of the
                // texture; the mouth below spans 24 to 40.
                if (row >= 5 && row < 8 && (std::abs(x - 20) < 4 || std::abs(x - 44) < 4))
                    color = {30, 30, 40}; // eyes
                else if (row >= 11 && row < 13 && std::abs(x - 32) < 9)
                    color = {200, 60, 70}; // mouth
                break;
            }
            std::memcpy(&pixels[size_t(y * kTextureSide + x) * 4], color.data(), 3);
            pixels[size_t(y * kTextureSide + x) * 4 + 3] = 255;
        }
    Bytes png;
    // The writer hands its output to the callback with the context pointer, here the result
    // vector. The lambda captures nothing, as it must to pass for a C function pointer.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            append(*static_cast<Bytes*>(context), data, size_t(size));
        },
        &png, kTextureSide, kTextureSide, 4, pixels.data(), kTextureSide * 4);
    return png;
}

// The joints, in the order of the skin.
enum Joint : uint8_t { kHips, kSpine, kHead, kLeftArm, kRightArm, kJointCount };

// Each joint number is an index into the skin's joint list, not a node of the document.
struct Vertex {
    Vector3 position;
    Vector3 normal;
    float u, v;
    uint8_t joints[4];
};

// The deltas run parallel to the vertices, one each, because a morph target must have as many
// elements as the mesh has positions.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Vector3> wideDeltas;
};

// A box in the modelling pose, bound wholly to one joint; each face shows the whole band, and the
// front face the band `front`.
void addBox(Mesh& mesh, Vector3 low, Vector3 high, Joint joint, Band band, Band front, bool widens)
{
    // For each face, right x up equals the normal. That makes the corners below run
    // counter-clockwise seen from outside, the winding glTF takes for a front face; a new entry
    // must keep to it.
    struct Face {
        Vector3 normal, right, up;
    };
    constexpr Face kFaces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    const Vector3 centre = (low + high) * 0.5f;
    const Vector3 half = (high - low) * 0.5f;
    for (const Face& face : kFaces) {
        // Each box adds 24 vertices, since faces do not share corners that differ in normal. Six
        // boxes make 144, far within 16-bit indices.
        const auto first = uint16_t(mesh.vertices.size());
        const Band shown = face.normal.z > 0 ? front : band;
        // The band is drawn in by one row at each end, so that linear filtering does not mix in
        // the neighbouring band. The shirt, band 1, runs from 17 / 64 to 31 / 64.
        const float top = float(shown * kBandRows + 1) / kTextureSide;
        const float bottom = float(shown * kBandRows + kBandRows - 1) / kTextureSide;
        for (const auto& [sx, sy] :
             {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            // The three axes are perpendicular, so each component is 1 or -1 and picks one side of
            // the box. For x from 0.03 to 0.19 the centre is 0.11 and half the width 0.08, and 1
            // gives 0.19.
            const Vector3 corner = face.normal + face.right * sx + face.up * sy;
            const Vector3 position = {centre.x + corner.x * half.x, centre.y + corner.y * half.y,
                                      centre.z + corner.z * half.z};
            mesh.vertices.push_back({position,
                                     face.normal,
                                     (sx + 1) / 2,
                                     bottom + (top - bottom) * (sy + 1) / 2,
                                     {joint, 0, 0, 0}});
            // Moves a vertex outward in proportion to its x: at 0.16 the delta is 0.056, so a
            // weight of 1 puts it at 0.216. Boxes that do not widen still add a zero, to keep the
            // lists in step.
            mesh.wideDeltas.push_back({widens ? position.x * 0.35f : 0, 0, 0});
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(uint16_t(first + i));
    }
}

Mesh makeMesh()
{
    Mesh mesh;
    addBox(mesh, {0.03f, 0, -0.08f}, {0.19f, 0.8f, 0.08f}, kHips, kTrousers, kTrousers, false);
    addBox(mesh, {-0.19f, 0, -0.08f}, {-0.03f, 0.8f, 0.08f}, kHips, kTrousers, kTrousers, false);
    // Starts at 0.76, below the top of the legs at 0.8, so that the overlap leaves no gap at the
    // waist.
    addBox(mesh, {-0.22f, 0.76f, -0.12f}, {0.22f, 1.3f, 0.12f}, kSpine, kShirt, kShirt, false);
    addBox(mesh, {-0.16f, 1.32f, -0.15f}, {0.16f, 1.66f, 0.15f}, kHead, kSkin, kFace, true);
    addBox(mesh, {0.22f, 1.1f, -0.06f}, {0.72f, 1.22f, 0.06f}, kLeftArm, kShirt, kShirt, false);
    addBox(mesh, {-0.72f, 1.1f, -0.06f}, {-0.22f, 1.22f, 0.06f}, kRightArm, kShirt, kShirt, false);
    return mesh;
}

// Where each joint stands in the modelling pose.
constexpr Vector3 kJointPositions[kJointCount] = {
    {0, 0.8f, 0}, {0, 1.1f, 0}, {0, 1.31f, 0}, {0.24f, 1.16f, 0}, {-0.24f, 1.16f, 0}};

// The glTF document and its binary chunk, built side by side.
class Document {
public:
    // A view of the bytes, padded to 4; returns its index.
    int addView(const void* data, size_t size)
    {
        // The offset is the size before the append. The recorded length leaves out the padding,
        // while the padding makes the next view start on a multiple of 4: after 10 bytes it starts
        // at 12.
        m_views << (m_viewCount ? "," : "") << R"({"buffer":0,"byteOffset":)" << m_binary.size()
                << R"(,"byteLength":)" << size << "}";
        append(m_binary, data, size);
        m_binary.resize((m_binary.size() + 3) & ~size_t(3));
        return m_viewCount++;
    }

    int addAccessor(const void* data, size_t count, size_t elementSize, int componentType,
                    const char* type, std::string_view members = {})
    {
        // Each accessor has a view to itself, so it needs neither offset nor stride, and its data
        // must be tightly packed.
        const int view = addView(data, count * elementSize);
        // The extra members are pasted in as raw JSON and must bring their own leading comma, as
        // the position bounds do.
        m_accessors << (m_accessorCount ? "," : "") << R"({"bufferView":)" << view
                    << R"(,"componentType":)" << componentType << R"(,"count":)" << count
                    << R"(,"type":")" << type << '"' << members << "}";
        return m_accessorCount++;
    }

    Bytes build(std::string_view rest) const
    {
        std::ostringstream text;
        // The rest follows a comma and stands before the closing brace, so it must be a non-empty
        // run of members without braces around it.
        text << R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" << m_binary.size()
             << R"(}],"bufferViews":[)" << m_views.str() << R"(],"accessors":[)"
             << m_accessors.str() << "]," << rest << "}";
        std::string json = text.str();
        // Chunks must be multiples of 4 long, and the JSON chunk is filled up with spaces, which a
        // parser ignores. The binary chunk was already padded by addView.
        json.resize((json.size() + 3) & ~size_t(3), ' ');

        Bytes file;
        append32(file, 0x46546C67); // "glTF"
        append32(file, 2);
        // The total counts the file header of 12 bytes and a header of 8 for each chunk: with
        // 1,000 bytes of JSON and 5,000 of binary it is 6,028.
        append32(file, uint32_t(12 + 8 + json.size() + 8 + m_binary.size()));
        append32(file, uint32_t(json.size()));
        append32(file, 0x4E4F534A); // "JSON"
        append(file, json.data(), json.size());
        append32(file, uint32_t(m_binary.size()));
        append32(file, 0x004E4942); // "BIN"
        append(file, m_binary.data(), m_binary.size());
        return file;
    }

private:
    Bytes m_binary;
    std::ostringstream m_views, m_accessors;
    int m_viewCount = 0, m_accessorCount = 0;
};

constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123;

} // namespace

Bytes makeFigureFile()
{
    const Mesh mesh = makeMesh();
    std::vector<Vector3> positions, normals;
    std::vector<float> uvs, weights;
    std::vector<uint8_t> joints;
    // Both corners start at a real vertex, not at the origin, which would otherwise be drawn into
    // the bounds.
    Vector3 low = mesh.vertices[0].position, high = low;
    for (const Vertex& vertex : mesh.vertices) {
        positions.push_back(vertex.position);
        normals.push_back(vertex.normal);
        uvs.insert(uvs.end(), {vertex.u, vertex.v});
        joints.insert(joints.end(), std::begin(vertex.joints), std::end(vertex.joints));
        // All the weight goes to the first of the four joints, the one addBox sets; the other
        // three are unused.
        weights.insert(weights.end(), {1, 0, 0, 0});
        const Vector3& p = vertex.position;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The joints are not turned in the modelling pose: each inverse bind matrix only moves the
    // joint back to the origin.
    std::vector<float> inverseBinds;
    // The matrices are stored by column, so the translation comes last. The positions must equal
    // the summed node translations written below: the head stands at 0.8 + 0.3 + 0.21 = 1.31. If
    // they differ, the skin is pulled out of place.
    for (const Vector3& joint : kJointPositions)
        inverseBinds.insert(inverseBinds.end(),
                            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -joint.x, -joint.y, -joint.z, 1});

    Document document;
    const size_t count = mesh.vertices.size();
    std::ostringstream bounds;
    bounds << R"(,"min":[)" << low.x << "," << low.y << "," << low.z << R"(],"max":[)" << high.x
           << "," << high.y << "," << high.z << "]";
    // glTF requires bounds on the positions. The element size of 12 relies on Vector3 being three
    // packed floats.
    const int position =
        document.addAccessor(positions.data(), count, 12, kFloat, "VEC3", bounds.str());
    const int normal = document.addAccessor(normals.data(), count, 12, kFloat, "VEC3");
    const int uv = document.addAccessor(uvs.data(), count, 8, kFloat, "VEC2");
    const int joint = document.addAccessor(joints.data(), count, 4, kUnsignedByte, "VEC4");
    const int weight = document.addAccessor(weights.data(), count, 16, kFloat, "VEC4");
    const int index =
        document.addAccessor(mesh.indices.data(), mesh.indices.size(), 2, kUnsignedShort, "SCALAR");
    const int wide = document.addAccessor(mesh.wideDeltas.data(), count, 12, kFloat, "VEC3");
    const int inverseBind =
        document.addAccessor(inverseBinds.data(), kJointCount, 64, kFloat, "MAT4");
    const Bytes png = makeTexture();
    // An image is a plain run of bytes, so it gets a view but no accessor.
    const int image = document.addView(png.data(), png.size());

    // The arms hang 65 degrees below the pose they were modelled in.
    const float angle = 65 * std::numbers::pi_v<float> / 180;
    // A quaternion holds the half angle: sin 32.5° is about 0.537 and cos 32.5° about 0.843. The
    // left arm points along +x and sinks with a negative turn about z, the right arm with a
    // positive one.
    const float sine = std::sin(angle / 2), cosine = std::cos(angle / 2);
    std::ostringstream rest;
    // Node numbers are written by hand here. Node 0 carries the mesh, and nodes 1 to 5 are the
    // joints in the order of the Joint enum, so joint n is node n + 1. Adding or moving a node
    // means changing the human bones, the skin's joint list, the children and the scene together.
    rest << R"("extensionsUsed":["VRMC_vrm","VRMC_materials_mtoon"],)"
         << R"("extensions":{"VRMC_vrm":{"specVersion":"1.0","meta":{"name":"vornhost figure",)"
         << R"("authors":["vorn"],"licenseUrl":"https://vrm.dev/licenses/1.0/"},"humanoid":{)"
         << R"("humanBones":{"hips":{"node":1},"spine":{"node":2},"head":{"node":3},)"
         << R"("leftUpperArm":{"node":4},"rightUpperArm":{"node":5}}}}},)"
         << R"("images":[{"name":"figure","mimeType":"image/png","bufferView":)" << image
         << R"(}],"samplers":[{"magFilter":9729,"minFilter":9729}],)"
         << R"("textures":[{"sampler":0,"source":0}],)"
         << R"("materials":[{"name":"figure",)"
         << R"("pbrMetallicRoughness":{"baseColorTexture":{"index":0}},)"
         << R"("extensions":{"VRMC_materials_mtoon":{"specVersion":"1.0",)"
         << R"("shadeColorFactor":[0.55,0.5,0.6]}}}],)"
         << R"("meshes":[{"name":"figure","primitives":[{"attributes":{"POSITION":)" << position
         << R"(,"NORMAL":)" << normal << R"(,"TEXCOORD_0":)" << uv << R"(,"JOINTS_0":)" << joint
         << R"(,"WEIGHTS_0":)" << weight << R"(},"indices":)" << index
         << R"(,"material":0,"targets":[{"POSITION":)" << wide
         << R"(}]}],"extras":{"targetNames":["wide"]}}],)"
         << R"("skins":[{"inverseBindMatrices":)" << inverseBind << R"(,"joints":[1,2,3,4,5]}],)"
         << R"("nodes":[{"name":"figure","mesh":0,"skin":0},)"
         << R"({"name":"hips","translation":[0,0.8,0],"children":[2]},)"
         << R"({"name":"spine","translation":[0,0.3,0],"children":[3,4,5]},)"
         << R"({"name":"head","translation":[0,0.21,0]},)"
         << R"({"name":"leftUpperArm","translation":[0.24,0.06,0],"rotation":[0,0,)" << -sine << ","
         << cosine << "]},"
         << R"({"name":"rightUpperArm","translation":[-0.24,0.06,0],"rotation":[0,0,)" << sine
         << "," << cosine << "]}],"
         << R"("scenes":[{"nodes":[0,1]}],"scene":0)";
    return document.build(rest.str());
}

Bytes makeSparksFile()
{
    Bytes file;
    // Four characters only; the terminating zero of the literal is left out.
    append(file, "SKFE", 4);
    append32(file, 1710);
    append(file, "VPFX", 4);
    append32(file, 1); // emitters

    // Written out as it lies in memory, so the order of the fields is the order in the file.
    struct Emitter {
        uint32_t count = 48;
        float interval = 0.5f, life = 36, speed = 0.012f, size = 0.07f;
        float color[4] = {1, 0.55f, 0.12f, 1};
        float direction[3] = {0, 1, 0};
        float spread = 0.7f, fadeDistance = 0;
        uint32_t flags = 2; // adds its colour
    } emitter;
    // Fifteen fields of 4 bytes each; a larger size would mean that padding had slipped into the
    // file.
    static_assert(sizeof(Emitter) == 60);
    append(file, &emitter, sizeof emitter);
    const uint16_t noPaths[3] = {}; // no texture, model or material
    append(file, noPaths, sizeof noPaths);
    return file;
}

} // namespace vornhost
