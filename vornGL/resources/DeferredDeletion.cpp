#include "DeferredDeletion.h"

#include "context/GlErrors.h"

#include <vornCore/Locks.h>

#include <new>
#include <vector>

namespace vornGfx {
namespace {

// The deletions are the last step of a frame, and report as such.
constexpr char kSiteFile[] = "RenderThread";

vornBase::SpinLock deferredDeleteLock;
std::vector<ContextName> deferredFramebufferNames;
std::vector<ContextName> deferredVertexArrayNames;
std::vector<GLuint> deferredTextureNames;

template <class DeleteFunction>
void deleteOwnNames(std::vector<ContextName>& names, DeleteFunction& deleteFunction)
{
    std::erase_if(names, [&](const ContextName& entry) {
        if (entry.context != wglGetCurrentContext())
            return false;
        deleteFunction(1, &entry.name);
        return true;
    });
}

// The objects queue their names as they die, often in destructors, where an exception would end the
// process. A name that cannot be queued is deleted at once where its context is current, which is
// what the queue would have waited for; elsewhere it stays with its context.
template <class Name, class DeleteNow>
void queue(std::vector<Name>& names, const Name& name, const DeleteNow& deleteNow)
{
    {
        const vornBase::SpinLocker lock(deferredDeleteLock);
        try {
            names.push_back(name);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    deleteNow();
}

} // namespace

void queueFramebufferDeletion(ContextName framebuffer)
{
    queue(deferredFramebufferNames, framebuffer, [&] {
        if (framebuffer.context && framebuffer.context == wglGetCurrentContext())
            glDeleteFramebuffers(1, &framebuffer.name);
    });
}

void queueVertexArrayDeletion(ContextName vertexArray)
{
    queue(deferredVertexArrayNames, vertexArray, [&] {
        if (vertexArray.context && vertexArray.context == wglGetCurrentContext())
            glDeleteVertexArrays(1, &vertexArray.name);
    });
}

// Textures are shared: any current context can delete one.
void queueTextureDeletion(GLuint texture)
{
    queue(deferredTextureNames, texture, [&] {
        if (wglGetCurrentContext())
            VORN_GL_AT(185, glDeleteTextures(1, &texture));
    });
}

void deleteQueuedContextNames()
{
    const vornBase::SpinLocker lock(deferredDeleteLock);
    deleteOwnNames(deferredVertexArrayNames, glDeleteVertexArrays);
    deleteOwnNames(deferredFramebufferNames, glDeleteFramebuffers);
}

void deleteQueuedNames()
{
    deleteQueuedContextNames();

    const vornBase::SpinLocker lock(deferredDeleteLock);
    if (!deferredTextureNames.empty())
        VORN_GL_AT(185, glDeleteTextures(GLsizei(deferredTextureNames.size()),
                                         deferredTextureNames.data()));
    deferredTextureNames.clear();
}

void forgetQueuedNames()
{
    const vornBase::SpinLocker lock(deferredDeleteLock);
    deferredFramebufferNames.clear();
    deferredVertexArrayNames.clear();
    deferredTextureNames.clear();
}

} // namespace vornGfx
