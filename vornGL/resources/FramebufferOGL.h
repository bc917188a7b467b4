#pragma once

#include "DeferredDeletion.h"

#include <vornCore/Framebuffer.h>

namespace vornGfx {

// The OpenGL object is made by the first bind, and belongs to that thread's context.
class FramebufferOGL final : public Framebuffer {
public:
    // A name of more than 127 bytes is cut.
    explicit FramebufferOGL(const char* name);

    void setAttachments(std::span<const AttachmentDesc> descriptions) override;
    void readPixelsRGBA8(int index, int x, int y, int width, int height,
                         void* destination) override;
    void readPixelsRGBA32F(int index, int x, int y, int width, int height,
                           void* destination) override;
    void readDepth(int x, int y, int width, int height, void* destination) override;
    void readPixelsR16(int index, int x, int y, int width, int height, void* destination) override;

    // For drawing and reading. With neither a first colour nor a depth attachment, this stands for
    // the window.
    void bind();

private:
    ~FramebufferOGL() override;

    void attachColors();
    void attachDepth();
    void bindForReading(int index);

    ContextName m_glName;
    char m_name[128] = {};
    bool m_dirty = false;
};

// The host only ever holds this backend's framebuffers.
inline FramebufferOGL* asGL(Framebuffer* framebuffer)
{
    return static_cast<FramebufferOGL*>(framebuffer);
}

// Draws into, and reads from, the back buffer of the framebuffer 0.
void bindWindowFramebuffer();

} // namespace vornGfx
