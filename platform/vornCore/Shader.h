#pragma once

#include <vornCore/GfxObject.h>
#include <vornCore/ShaderBlocks.h>
#include <vornCore/ShaderInfo.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace vornGfx {

class Texture;

enum class ShaderPass : int32_t { Main, Shadow, Outline, Pickup, HiddenArea };

constexpr uint32_t kVariantSkinning = 1 << 0;
constexpr uint32_t kVariantMorph = 1 << 1;
constexpr uint32_t kVariantDither = 1 << 2;

// A shader's own textures take the first units; the engine's follow.
constexpr int32_t kShaderTextureCount = 10;
constexpr int32_t kShadowMapUnit = 10;
constexpr int32_t kReflectionUnit = 11;
constexpr int32_t kMorphUnit = 12;
constexpr int32_t kBrdfUnit = 13;
constexpr int32_t kTextureUnitCount = 14;

// The kind of draw that a shader is for, which decides the blocks that the shared headers read.
enum class ShaderType : int32_t {
    Surface, // Geometry lists: every block.
    Screen,  // The full-screen triangle: the user block.
    UI,      // Immediate draws: the user block and the transform.
};

// What the main pass writes. Every value from Color to LastColor is one colour, and every value
// outside this list counts as Custom.
enum class OutputKind : int32_t { Pbr, Decal, Color, LastColor = 6, Custom };

struct ShaderDesc {
    std::string fileName;
    // GLSL for all stages, told apart by FLAG_VP, FLAG_GP and FLAG_FP.
    std::string text;
    ShaderInfo info;
    ShaderType type = ShaderType::Surface;
    // Versions 1 and 2 are written with the backend's macros, versions 0 and 3 without.
    int32_t version = 3;
    OutputKind outputKind = OutputKind::Color;
    bool customShadowPass = false;
    bool customOutlinePass = false;
    bool customPickupPass = false;
    bool customHiddenAreaPass = false;
    bool applyFogInPbr = false;
    bool hasGeometryStage = false;
    // Each gives the texture for a slot that a material leaves empty. Workers call them.
    std::array<std::function<Texture*()>, kShaderTextureCount> defaultTextures;
};

class VORN_CORE_API Shader : public GfxObject {
public:
    // Empty without memory.
    static Ref<Shader> create(ShaderDesc desc);

    const ShaderDesc& getDesc() const { return m_desc; }
    const ShaderInfo& getInfo() const { return m_desc.info; }
    const char* getFileName() const { return m_desc.fileName.c_str(); }
    // Null for a slot without a provider.
    Texture* getDefaultTexture(int slot) const;

    // The host makes the white textures once the driver has started, and releases them before it
    // shuts down.
    static void createWhiteTextures();
    static void releaseWhiteTextures();

    // They stand in for textures that have no storage yet.
    static Texture* m_white2D;
    static Texture* m_whiteCube;
    static Texture* m_white3D;

private:
    explicit Shader(ShaderDesc desc);

    const ShaderDesc m_desc;
};

// One shader, compiled for one pass and one set of variant flags.
class VORN_CORE_API ShaderProgram : public GfxObject {
public:
    // Builds on the calling thread, which needs a context. isReady() tells how it went.
    virtual bool setup(uint32_t variantFlags, ShaderPass pass, std::string_view defineText) = 0;
    virtual void use() = 0;
    // Points the program's attributes at the bound vertex buffer.
    virtual void setVertexFormat(int32_t descriptorId, uint64_t byteOffset) = 0;
    // Bit i is set when the program reads vertex attribute i.
    virtual uint8_t getAttributeMask() const = 0;
    // The program must be in use.
    virtual void bindTexture(int32_t unit, Texture* texture) = 0;
    // May be called on any thread.
    virtual bool isReady() const = 0;

    Shader& getShader() const { return *m_shader; }

    // Starts as the shader's own. A change takes effect with the next setup().
    OutputKind getOutputKind() const { return m_outputKind; }
    void setOutputKind(OutputKind kind) { m_outputKind = kind; }

    // The states that switching to the program applies.
    int32_t getBlendHandle() const { return m_blendHandle; }
    void setBlendHandle(int32_t handle) { m_blendHandle = handle; }
    int32_t getDepthStencilHandle() const { return m_depthStencilHandle; }
    void setDepthStencilHandle(int32_t handle) { m_depthStencilHandle = handle; }

    bool usesBlock(int binding) const { return m_blockUsed[binding]; }

protected:
    explicit ShaderProgram(Shader& shader);
    ~ShaderProgram() override;

    void markBlockUsed(BlockBinding binding) { m_blockUsed[binding] = true; }
    void clearBlocksUsed() { m_blockUsed.fill(false); }

private:
    const Ref<Shader> m_shader;
    OutputKind m_outputKind;
    int32_t m_blendHandle = 0;
    int32_t m_depthStencilHandle = 0;
    std::array<bool, kBindingCount> m_blockUsed{};
};

struct VORN_CORE_API ShaderCompiler {
    // The text of a file of the folder glsl/; empty for any other name.
    static const char* getHeader(std::string_view fileName);
};

} // namespace vornGfx
