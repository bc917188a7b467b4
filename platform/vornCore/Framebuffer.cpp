/*
 * Defines the destructor, which releases the references to the attached textures.
 */
#include "Framebuffer.h"

vornGfx::Framebuffer::~Framebuffer() = default;
