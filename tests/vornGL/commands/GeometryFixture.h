#pragma once

#include "commands/CommandExecutor.h"
#include "commands/GeometryBlocks.h"
#include "vornGL/frame/FrameFixture.h"

#include <vornCore/DrawCommands.h>
#include <vornCore/GameView.h>
#include <vornCore/Geometry.h>
#include <vornCore/Lights.h>
#include <vornCore/Model.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vornTest {

using namespace vornGfx;

// The vertices of these tests: they face +z, and a skin moves them with two joints at most.
struct Vertex {
    vornMath::Vector3 position;
    vornMath::Vector3 normal = {0, 0, 1};
    int32_t joints[4] = {};
    float weights[4] = {1, 0, 0, 0};
};
int32_t vertexLayout();

// A square of two triangles around (x, y) at depth 0, its corners bound to the joints.
struct Square {
    float x, y, halfSize;
    int32_t joints[2] = {0, 0};
    float weights[2] = {1, 0};
};
std::vector<Vertex> makeSquares(std::initializer_list<Square> squares);

// The shader's values: a colour that its main pass multiplies by the override colour and the
// light that reaches the surface.
struct LitValues {
    Color color;
};

// Where a shader places a pixel, with the view of these tests: x and y of the world are the
// viewport's from -1 to 1.
inline int toPixel(float coordinate, int size)
{
    return int((coordinate + 1) / 2 * float(size));
}

// Draws geometry lists with a driver of the class given into a square target, at once or on the
// render thread.
template <class Driver, bool onRenderThread = false>
class GeometryTest : public StartedDriverTest<Driver> {
protected:
    static constexpr int kSize = StartedDriverTest<Driver>::kWindowSize;

    void SetUp() override;
    void TearDown() override;

    // A shader of the scenes: the lit colour of LitValues. FLAG_VP and FLAG_FP parts may be given.
    Ref<Shader> createLitShader();
    // Its program for the main pass and the flags, set on the material.
    void addProgram(Material& material, uint32_t variantFlags = 0);

    // A geometry of the vertices, drawn in order.
    std::unique_ptr<Geometry> createGeometry(const std::vector<Vertex>& vertices);

    // The list of the instances, which the view lights and clears to black first. The view maps
    // x and y of the world onto the target, with ambient light of the colour given and no
    // directional light.
    GameViewDrawCommandBuffer makeFrame(Material& material,
                                        std::vector<GeometryInstance*> instances,
                                        uint32_t variantFlags = 0, Color ambient = Color(1),
                                        const LightView* lights = nullptr);

    // Submits the frame and returns what it left in the target, row by row from the bottom, once
    // the frame's body has run. The frame's draw count is kept.
    std::vector<Pixel> render(const GameViewDrawCommandBuffer& commands);
    uint32_t drawCount = 0;

    static Pixel at(const std::vector<Pixel>& pixels, float x, float y)
    {
        return pixels.at(size_t(toPixel(y, kSize)) * kSize + size_t(toPixel(x, kSize)));
    }

    // Keeps the picture for a person to look at, when VORN_PICTURES names a folder.
    static void keep(const std::vector<Pixel>& pixels, const std::string& suffix = "");

    Ref<Texture> colorTexture;
    Ref<Texture> depthTexture;
    Ref<Framebuffer> target;
};

// Geometry lists whose records a test reads before the executor runs them: one lit material and
// the instances that use it. The executor runs the lists at the end, which drops the references
// that their records hold.
template <class Driver>
class GeometryListTest : public GeometryTest<Driver> {
protected:
    void SetUp() override
    {
        GeometryTest<Driver>::SetUp();
        if (this->HasFatalFailure())
            return;
        shader = this->createLitShader();
        material = std::make_unique<Material>(*shader);
        this->addProgram(*material);
    }

    void TearDown() override
    {
        RenderStateRecord state;
        for (InternalCommandList* list : lists)
            executeCommandList(list, state);
        GeometryTest<Driver>::TearDown();
    }

    InternalCommandList& newList() { return *lists.emplace_back(InternalCommandList::create()); }

    GeometryInstance& addInstance(const Geometry& geometry, SkinController* skin = nullptr)
    {
        MaterialInstance& values = materialInstances.emplace_back(material.get());
        return instances.emplace_back(&geometry, values, nullptr, skin);
    }

    Ref<Shader> shader;
    std::unique_ptr<Material> material;
    std::deque<MaterialInstance> materialInstances;
    std::deque<GeometryInstance> instances;
    std::vector<InternalCommandList*> lists;
    ActiveLightLists lights;
};

} // namespace vornTest
