#pragma once

#include "support/HostTest.h"

#include <vornCore/GfxDriver.h>
#include <vornCore/Platform.h>

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vornTest {

// For the tests of a started backend. The host's singletons go as the host lets them go: the
// driver first, then the platform with its contexts.
class BackendTest : public HostTest {
protected:
    ~BackendTest() override
    {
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

// What the context current on the calling thread reads from the RGBA8 texture.
inline std::vector<uint8_t> readTexture(GLuint texture, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

} // namespace vornTest
