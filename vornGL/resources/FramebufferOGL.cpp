/*
 * Keeps a set of texture attachments and turns it into an OpenGL framebuffer when it is first
 * bound. setAttachments() makes no OpenGL call: it records textures and marks them dirty, and the
 * next bind() that finds an attachment 0 or a depth texture applies them. The pixel readers bind
 * first as well, so they change the current framebuffer. The destructor hands the name to the
 * deletion queue.
 */
#include "FramebufferOGL.h"

#include "TextureGL.h"

#include <vornCore/Performance.h>

namespace vornGfx {
namespace {

// An empty attachment detaches.
void attach(GLenum point, const Framebuffer::Attachment& attachment)
{
    const GLuint texture = attachment.texture ? asGL(attachment.texture.get())->getGlName() : 0;
    // Texture 0 takes this branch whatever its layer, since detaching needs no layer.
    if (texture == 0 || attachment.layer == kWholeTexture)
        VORN_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, texture,
                                       attachment.level));
    else
        VORN_GL(glFramebufferTextureLayer(GL_FRAMEBUFFER, point, texture, attachment.level,
                                          attachment.layer));
}

void readPacked(int x, int y, int width, int height, GLenum format, GLenum type, void* destination)
{
    // Rows are written without padding. At OpenGL's default alignment of 4, a row of three 16-bit
    // pixels would take 8 bytes instead of 6.
    VORN_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    VORN_GL(glReadPixels(x, y, width, height, format, type, destination));
}

} // namespace

void bindWindowFramebuffer()
{
    VORN_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    VORN_GL(glDrawBuffer(GL_BACK));
    VORN_GL(glReadBuffer(GL_BACK));
}

FramebufferOGL::FramebufferOGL(const char* name)
{
    // The array starts zeroed and its last byte is left alone, so a cut name is still terminated;
    // a null name becomes an empty one.
    std::string_view(name ? name : "").copy(m_name, sizeof m_name - 1);
}

FramebufferOGL::~FramebufferOGL()
{
    if (m_glName.name != 0)
        queueFramebufferDeletion(m_glName);
}

void FramebufferOGL::setAttachments(std::span<const AttachmentDesc> descriptions)
{
    // Attachments that are not listed keep their textures, and an index out of range is skipped.
    for (const auto& [index, texture, layer] : descriptions) {
        if (index == kDepthAttachment)
            m_depth = {texture, 0, layer};
        else if (index >= 0 && index < kColorAttachmentCount)
            m_colors[index] = {texture, 0, layer};
    }
    m_dirty = true;
}

void FramebufferOGL::bind()
{
    const vornBase::PerformanceAutoPeriod period(m_name, 4);
    if (!m_colors[0].texture && !m_depth.texture) {
        bindWindowFramebuffer();
    } else {
        if (m_glName.name == 0) {
            VORN_GL(glGenFramebuffers(1, &m_glName.name));
            // The deletion queue deletes the name only where this context is current.
            m_glName.context = wglGetCurrentContext();
        }
        VORN_GL(glBindFramebuffer(GL_FRAMEBUFFER, m_glName.name));
        // The framebuffer object remembers its attachments, so they are applied again only after a
        // change.
        if (std::exchange(m_dirty, false)) {
            attachColors();
            attachDepth();
        }
    }

    GLenum status = 0;
    VORN_GL(status = glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // An incomplete framebuffer is noted in the debugger's output, and bind() returns as usual.
    if (status != GL_FRAMEBUFFER_COMPLETE)
        OutputDebugStringA("FRAME BUFFER CHECK is NOT OK.\n");
}

void FramebufferOGL::attachColors()
{
    if (!m_colors[0].texture) {
        attach(GL_COLOR_ATTACHMENT0, {});
        // With depth alone, the draw and read buffers would otherwise name a colour attachment
        // that is not there.
        VORN_GL(glDrawBuffer(GL_NONE));
        VORN_GL(glReadBuffer(GL_NONE));
        return;
    }

    GLenum drawBuffers[kColorAttachmentCount];
    GLsizei count = 0;
    for (int i = 0; i < kColorAttachmentCount; ++i) {
        if (m_colors[i].texture) {
            attach(GL_COLOR_ATTACHMENT0 + i, m_colors[i]);
            // The list has no gaps: with colours 0 and 2 set, it holds two entries, and fragment
            // output 1 goes to attachment 2.
            drawBuffers[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
    }
    VORN_GL(glDrawBuffers(count, drawBuffers));
    VORN_GL(glReadBuffer(GL_COLOR_ATTACHMENT0));
}

void FramebufferOGL::attachDepth()
{
    // Without a depth texture this is false, and the empty attachment then detaches depth and
    // stencil together.
    const bool isDepthOnly =
        m_depth.texture && m_depth.texture->getLayout().format != TextureFormat::DepthStencil;
    attach(isDepthOnly ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT, m_depth);
}

void FramebufferOGL::bindForReading(int index)
{
    bind();
    // Must follow bind(), which may set the read buffer back to colour 0.
    VORN_GL(glReadBuffer(GL_COLOR_ATTACHMENT0 + index));
}

void FramebufferOGL::readPixelsRGBA8(int index, int x, int y, int width, int height,
                                     void* destination)
{
    bindForReading(index);
    readPacked(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
}

void FramebufferOGL::readPixelsRGBA32F(int index, int x, int y, int width, int height,
                                       void* destination)
{
    bindForReading(index);
    readPacked(x, y, width, height, GL_RGBA, GL_FLOAT, destination);
}

void FramebufferOGL::readPixelsR16(int index, int x, int y, int width, int height,
                                   void* destination)
{
    bindForReading(index);
    readPacked(x, y, width, height, GL_RED, GL_UNSIGNED_SHORT, destination);
}

void FramebufferOGL::readDepth(int x, int y, int width, int height, void* destination)
{
    // Depth reads do not depend on the colour read buffer, so none is chosen.
    bind();
    readPacked(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, destination);
}

} // namespace vornGfx
