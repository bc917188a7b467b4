#pragma once

#include "MemoryFS.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vornTest {

// A GLB container of a JSON text and, unless it is null, a binary chunk, as they stand.
Bytes makeGlb(std::string_view json, const Bytes* binary);

// Builds small glTF binary files. Objects are JSON texts added to the document's lists; binary
// data goes into one buffer, each view starting at a multiple of 4.
class GlbBuilder {
public:
    // A file with the VRM 0.x extension "VRM", or the VRM 1.0 extension "VRMC_vrm".
    static GlbBuilder vrm0(std::string_view extension = R"({"specVersion":"0.0"})");
    static GlbBuilder vrm1(std::string_view extension = R"({"specVersion":"1.0"})");

    // Appends a JSON object to a list of the document ("nodes", "meshes", ...); returns its index.
    int add(const std::string& list, std::string_view object);
    // Sets a member of the document's root to a JSON text, in place of a list of that name; an
    // extension goes into "extensions".
    void set(const std::string& member, std::string_view json);
    void setExtension(const std::string& name, std::string_view json);

    int addView(const Bytes& bytes, size_t byteStride = 0);
    template <class T>
    int addView(const std::vector<T>& values, size_t byteStride = 0)
    {
        Bytes bytes(values.size() * sizeof(T));
        if (!bytes.empty())
            std::memcpy(bytes.data(), values.data(), bytes.size());
        return addView(bytes, byteStride);
    }

    // A tightly packed accessor over a view of its own. `members` are further JSON members, such
    // as R"("normalized":true)".
    template <class T>
    int addAccessor(const std::vector<T>& values, std::string_view type,
                    std::string_view members = {})
    {
        const size_t components = componentsOf(type);
        const int view = addView(values);
        std::string object = R"({"bufferView":)" + std::to_string(view) + R"(,"componentType":)" +
                             std::to_string(componentTypeOf<T>()) + R"(,"count":)" +
                             std::to_string(values.size() / components) + R"(,"type":")" +
                             std::string(type) + '"';
        if (!members.empty())
            object.append(",").append(members);
        return add("accessors", object + "}");
    }

    // A triangle list mesh of one primitive with these positions and indices; `attributes` and
    // `members` add to the primitive, `meshMembers` to the mesh. Returns the mesh index. Morph
    // targets go into `members`, and their names into the "extras" of the primitive for VRM 0.x
    // and of the mesh for VRM 1.0: a target without a name fails the load.
    int addMesh(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                std::string_view attributes = {}, std::string_view members = {},
                std::string_view meshMembers = {});

    std::string json() const;
    Bytes build() const;

    template <class T>
    static int componentTypeOf()
    {
        if constexpr (std::is_same_v<T, int8_t>)
            return 5120;
        else if constexpr (std::is_same_v<T, uint8_t>)
            return 5121;
        else if constexpr (std::is_same_v<T, int16_t>)
            return 5122;
        else if constexpr (std::is_same_v<T, uint16_t>)
            return 5123;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return 5125;
        else
            return 5126;
    }

private:
    static size_t componentsOf(std::string_view type);

    std::map<std::string, std::vector<std::string>> m_lists;
    std::map<std::string, std::string> m_members;
    std::map<std::string, std::string> m_extensions;
    Bytes m_binary;
};

} // namespace vornTest
