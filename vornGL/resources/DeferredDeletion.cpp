#include "DeferredDeletion.h"

#include "context/GlErrors.h"

#include <vornCore/Locks.h>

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

} // namespace

void queueFramebufferDeletion(ContextName framebuffer)
{
    const vornBase::SpinLocker lock(deferredDeleteLock);
    deferredFramebufferNames.push_back(framebuffer);
}

void queueVertexArrayDeletion(ContextName vertexArray)
{
    const vornBase::SpinLocker lock(deferredDeleteLock);
    deferredVertexArrayNames.push_back(vertexArray);
}

void queueTextureDeletion(GLuint texture)
{
    const vornBase::SpinLocker lock(deferredDeleteLock);
    deferredTextureNames.push_back(texture);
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
