#pragma once

#include "context/GlFunctions.h"

// Objects die on any thread, so their OpenGL names wait here for a thread that can delete them.
namespace vornGfx {

// The name of a framebuffer or a vertex array. Contexts do not share these: in another context the
// same number stands for another object.
struct ContextName {
    GLuint name = 0;
    HGLRC context = nullptr;
};

void queueFramebufferDeletion(ContextName framebuffer);
void queueVertexArrayDeletion(ContextName vertexArray);
void queueTextureDeletion(GLuint texture);

// Deletes the queued framebuffers and vertex arrays of the current context.
void deleteQueuedContextNames();
// The same, and then every queued texture.
void deleteQueuedNames();
// Leaves what is still queued to be deleted with its context.
void forgetQueuedNames();

} // namespace vornGfx
