#pragma once

#include "support/HostTest.h"

#include "context/Wgl.h"
#include "driver/GfxDriver_OGL.h"
#include "resources/DeferredDeletion.h"

#include <vornCore/ErrorState.h>
#include <vornCore/GfxObject.h>

#include <functional>
#include <thread>

namespace vornTest {

// An OpenGL function that the backend does not load itself, from the current context. A missing
// one fails the test.
template <class Pointer>
Pointer getGlFunction(const char* name)
{
    const auto function = vornGfx::getGlProcAddress<Pointer>(name);
    EXPECT_NE(function, nullptr) << name << " is missing";
    return function;
}

// An "OpenGL Error" with the code, reported from wherever it was found.
inline auto isGlError(GLenum code)
{
    using testing::Field;
    return testing::AllOf(Field(&vornGfx::GfxError::message, "OpenGL Error"),
                          Field(&vornGfx::GfxError::code, int(code)));
}

// What a host has made before it uses the backend: the platform with its three contexts, the main
// one current on the test's thread, and a driver of the class given, not yet initialised. A test
// without a context fails before its body runs.
template <class Driver = vornGfx::GfxDriver_OGL44>
class GlTest : public HostTest {
protected:
    GlTest()
        : m_platform(new (vornBase::SourceSite{}) vornPlatform::PlatformGL),
          m_driver(new (vornBase::SourceSite{}) Driver)
    {}

    ~GlTest() override
    {
        if (m_isInitialized)
            m_driver->finalize();
        // Objects that lost their last reference die here, while their context is still current.
        vornGfx::GfxObject::sync();
        vornGfx::deleteQueuedNames();
        delete m_driver;
        delete m_platform;
    }

    void SetUp() override
    {
        ASSERT_NE(wglGetCurrentContext(), nullptr) << "there is no OpenGL context";
    }

    // The driver's initialize(), which the fixture undoes with finalize().
    void initializeDriver()
    {
        m_driver->initialize();
        m_isInitialized = true;
    }

    Driver& driver() { return *m_driver; }
    vornPlatform::PlatformGL& platform() { return *m_platform; }

    // Runs `work` on a new thread on which the second context is current, and waits for its end.
    static void onSecondContext(const std::function<void()>& work)
    {
        std::thread thread([&] {
            ASSERT_TRUE(vornPlatform::makeSecondContextCurrent()) << "no second context";
            work();
            wglMakeCurrent(nullptr, nullptr);
        });
        thread.join();
    }

private:
    vornPlatform::PlatformGL* m_platform;
    Driver* m_driver;
    bool m_isInitialized = false;
};

} // namespace vornTest
