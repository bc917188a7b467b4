/*
 * Assembles small glTF binary files from JSON text and one growing byte buffer. Typed data is
 * appended to the buffer as a view, the view is wrapped in an accessor, and each step returns the
 * index by which later JSON can refer to it. Lists, root members and extensions are kept apart as
 * text until json() joins them; build() then packs that text and the buffer into a container. The
 * JSON passed in is not parsed or checked.
 */
#include "GlbBuilder.h"

#include <cstring>

namespace vornTest {
namespace {

void append32(Bytes& bytes, uint32_t value)
{
    // Lowest byte first, whatever the byte order of the host: 2 becomes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

} // namespace

Bytes makeGlb(std::string_view json, const Bytes* binary)
{
    // The total counts the file header of 12 bytes and a header of 8 for each chunk: 20 bytes of
    // JSON and 12 of binary give 12 + 8 + 20 + 8 + 12 = 60. A binary that is empty but not null
    // still gets its chunk header.
    const size_t length = 12 + 8 + json.size() + (binary ? 8 + binary->size() : 0);
    Bytes file;
    append32(file, 0x46546C67);
    append32(file, 2);
    append32(file, uint32_t(length));
    append32(file, uint32_t(json.size()));
    append32(file, 0x4E4F534A);
    file.insert(file.end(), json.begin(), json.end());
    if (binary) {
        append32(file, uint32_t(binary->size()));
        append32(file, 0x004E4942);
        file.insert(file.end(), binary->begin(), binary->end());
    }
    return file;
}

GlbBuilder GlbBuilder::vrm0(std::string_view extension)
{
    GlbBuilder builder;
    builder.setExtension("VRM", extension);
    return builder;
}

GlbBuilder GlbBuilder::vrm1(std::string_view extension)
{
    GlbBuilder builder;
    builder.setExtension("VRMC_vrm", extension);
    return builder;
}

int GlbBuilder::add(const std::string& list, std::string_view object)
{
    // A name is either a list or a plain member, never both, or json() would write the same key
    // twice. The later call wins, and set() does the reverse.
    m_members.erase(list);
    std::vector<std::string>& objects = m_lists[list];
    objects.emplace_back(object);
    return int(objects.size() - 1);
}

void GlbBuilder::set(const std::string& member, std::string_view json)
{
    m_lists.erase(member);
    m_members[member] = json;
}

void GlbBuilder::setExtension(const std::string& name, std::string_view json)
{
    m_extensions[name] = json;
}

int GlbBuilder::addView(const Bytes& bytes, size_t byteStride)
{
    // Pads with zeros to the next multiple of 4, so 6 bytes grow to 8 and the view starts at 8.
    // This has to come before the offset is taken from the size below.
    m_binary.resize((m_binary.size() + 3) & ~size_t{3});
    std::string view = R"({"buffer":0,"byteOffset":)" + std::to_string(m_binary.size()) +
                       R"(,"byteLength":)" + std::to_string(bytes.size());
    if (byteStride)
        view += R"(,"byteStride":)" + std::to_string(byteStride);
    m_binary.insert(m_binary.end(), bytes.begin(), bytes.end());
    return add("bufferViews", view + "}");
}

int GlbBuilder::addMesh(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                        std::string_view attributes, std::string_view members,
                        std::string_view meshMembers)
{
    const int position = addAccessor(positions, "VEC3");
    const int index = addAccessor(indices, "SCALAR");
    std::string primitive = R"({"attributes":{"POSITION":)" + std::to_string(position);
    // The caller's text brings no comma of its own; the one before it is added only when there is
    // text.
    if (!attributes.empty())
        primitive.append(",").append(attributes);
    primitive += R"(},"indices":)" + std::to_string(index);
    if (!members.empty())
        primitive.append(",").append(members);
    // The first brace here closes the primitive; the mesh stays open for its further members until
    // the return.
    std::string mesh = R"({"primitives":[)" + primitive + "}]";
    if (!meshMembers.empty())
        mesh.append(",").append(meshMembers);
    return add("meshes", mesh + "}");
}

size_t GlbBuilder::componentsOf(std::string_view type)
{
    constexpr std::pair<std::string_view, size_t> kTypes[] = {
        {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    for (const auto& [name, components] : kTypes)
        if (name == type)
            return components;
    // A type outside the table counts as one component, so an accessor's count is then the number
    // of values.
    return 1;
}

std::string GlbBuilder::json() const
{
    // The asset member is always there, so whatever follows can begin with a comma.
    std::string json = R"({"asset":{"version":"2.0"})";
    if (!m_binary.empty())
        json += R"(,"buffers":[{"byteLength":)" + std::to_string(m_binary.size()) + "}]";
    for (const auto& [list, objects] : m_lists) {
        json += ",\"" + list + "\":[";
        for (size_t i = 0; i < objects.size(); ++i)
            json += (i ? "," : "") + objects[i];
        json += "]";
    }
    for (const auto& [member, value] : m_members)
        json += ",\"" + member + "\":" + value;
    if (!m_extensions.empty()) {
        json += R"(,"extensions":{)";
        bool first = true;
        for (const auto& [name, value] : m_extensions) {
            json += (first ? "\"" : ",\"") + name + "\":" + value;
            first = false;
        }
        json += "}";
    }
    return json + "}";
}

Bytes GlbBuilder::build() const
{
    // Without binary data the chunk is left out, just as json() leaves out "buffers".
    return makeGlb(json(), m_binary.empty() ? nullptr : &m_binary);
}

} // namespace vornTest
