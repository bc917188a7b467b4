#pragma once

#include <vornCore/Texture.h>

#include <array>

namespace vornGfx {

constexpr int kColorAttachmentCount = 8;
constexpr int32_t kDepthAttachment = -1;
constexpr int32_t kWholeTexture = -1;

struct AttachmentDesc {
    int32_t index = 0; // A colour attachment, or kDepthAttachment.
    Texture* texture = nullptr;
    int32_t layer = kWholeTexture;
};

// A render target. OpenGL does not share framebuffers between contexts, so each is drawn into and
// read back on one thread only.
class VORN_CORE_API Framebuffer : public GfxObject {
public:
    struct Attachment {
        Ref<Texture> texture;
        int32_t level = 0;
        int32_t layer = kWholeTexture;
    };

    // Adds or replaces the named attachments and keeps the others.
    virtual void setAttachments(std::span<const AttachmentDesc> descriptions) = 0;

    // All four give tightly packed rows, the bottom one first.
    virtual void readPixelsRGBA8(int index, int x, int y, int width, int height,
                                 void* destination) = 0;
    virtual void readPixelsRGBA32F(int index, int x, int y, int width, int height,
                                   void* destination) = 0;
    virtual void readDepth(int x, int y, int width, int height, void* destination) = 0;
    virtual void readPixelsR16(int index, int x, int y, int width, int height,
                               void* destination) = 0;

    const Attachment& getColorAttachment(int index) const { return m_colors.at(index); }
    const Attachment& getDepthAttachment() const { return m_depth; }

protected:
    ~Framebuffer() override;

    std::array<Attachment, kColorAttachmentCount> m_colors;
    Attachment m_depth;
};

} // namespace vornGfx
