#pragma once

#include "support/HostTest.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/GfxObject.h>
#include <vornCore/Platform.h>

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vornTest {

// For the tests of a started backend. The host's singletons go as the host lets them go: the
// driver first, then the platform with its contexts.
class BackendTest : public HostTest {
protected:
    ~BackendTest() override
    {
        // Objects that lost their last reference die here, while their context is still current.
        vornGfx::GfxObject::sync();
        delete vornGfx::GfxDriver::getInstance();
        delete vornPlatform::Platform::getInstance();
    }

    static vornPlatform::Platform& platform() { return *vornPlatform::Platform::getInstance(); }
    static vornGfx::GfxDriver& driver() { return *vornGfx::GfxDriver::getInstance(); }

    static vornPlatform::WindowHandle createWindow()
    {
        return platform().createAppWindow(0, 0, 64, 48, nullptr, false, false, true);
    }
};

inline size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return std::ranges::count(lines, line);
}

// A small RGBA8 texture whose bytes all differ, made on the calling thread's context. It is
// finished, so that the contexts that share objects with that one can read it at once.
constexpr int kTextureSide = 2;
constexpr uint8_t kTexturePixels[kTextureSide * kTextureSide * 4] = {
    10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};

inline GLuint makeFinishedTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, kTexturePixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    return texture;
}

// What one context saw of such a texture.
struct Sighting {
    HGLRC context = nullptr;
    std::vector<uint8_t> pixels;
};

// By the context current on the calling thread, whose texture binding stays as it was.
inline Sighting look(GLuint texture)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    Sighting sighting = {wglGetCurrentContext(), std::vector<uint8_t>(sizeof(kTexturePixels))};
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, sighting.pixels.data());
    glBindTexture(GL_TEXTURE_2D, bound);
    return sighting;
}

// By the context that `makeCurrent` gives a new thread, which lets it go before it ends. Nothing
// is seen when there is no context.
inline Sighting lookFromThread(const std::function<bool()>& makeCurrent, GLuint texture)
{
    Sighting sighting;
    std::thread([&] {
        if (makeCurrent())
            sighting = look(texture);
        wglMakeCurrent(nullptr, nullptr);
    }).join();
    return sighting;
}

} // namespace vornTest
