#pragma once

#include "support/MemoryFS.h"

#include <vornhost/ModelParts.h>

#include <vornCore/DrawCommands.h>
#include <vornCore/Geometry.h>
#include <vornCore/Model.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace vornTest {

// The colour of the small avatar's texture, as the frame shows it.
constexpr std::array<uint8_t, 4> kAvatarColor = {255, 0, 255, 255};

// A VRM 1.0 file of a skinned, textured square that covers the middle half of clip space in x and
// y: two triangles bound to a hips joint at the origin, with one PNG of kAvatarColor.
Bytes smallAvatarFile();

// An avatar loaded by the importer and put on the GPU as vornhost does, with a material of its own:
// the texture of its first image on every geometry and a program that it can rebuild, drawn as
// geometry lists through the identity view. Needs the started driver and the main thread.
class LoadedAvatar {
public:
    // Null, with the test failed, when the plug-in refuses the file.
    static std::unique_ptr<LoadedAvatar> load(vornIO::FS& fs, const char* path);
    ~LoadedAvatar();

    // Builds the program anew and drops the one before.
    void rebuildProgram();

    void addDrawCommands(vornGfx::GameViewDrawCommandBuffer& commands) const;

private:
    LoadedAvatar() = default;

    vornGfx::ModelDescription m_model;
    std::vector<vornGfx::NodeInstance> m_nodes;
    std::unique_ptr<vornGfx::Material> m_material;
    std::deque<vornGfx::MaterialInstance> m_materialInstances;
    std::deque<vornhost::SkinnedPart> m_parts;
};

} // namespace vornTest
