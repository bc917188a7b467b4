#include "resources/FramebufferOGL.h"
#include "resources/TextureGL.h"

#include "support/GlTest.h"

#include <Win32Layer.h>

namespace vornGfx {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class FramebufferCheckTest : public vornTest::GlTest<> {
protected:
    FramebufferCheckTest()
    {
        win32Layer::setDebugger([this](const char* text) { m_debugOutput.emplace_back(text); });
    }
    ~FramebufferCheckTest() override { win32Layer::setDebugger({}); }

    std::vector<std::string> m_debugOutput;
};

TEST_F(FramebufferCheckTest, AnIncompleteFramebufferIsToldToTheDebuggerAtEveryBind)
{
    // A depth texture cannot be drawn colours into.
    const Ref<TextureGL> depth =
        createTextureGL({.width = 2, .height = 2, .format = TextureFormat::Depth});
    const Ref<TextureGL> colour = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer = new (SourceSite{}) FramebufferOGL("incomplete");
    const AttachmentDesc wrong = {0, depth.get()};
    framebuffer->setAttachments({&wrong, 1});

    framebuffer->bind();
    framebuffer->bind();
    EXPECT_THAT(m_debugOutput,
                ElementsAre("FRAME BUFFER CHECK is NOT OK.\n", "FRAME BUFFER CHECK is NOT OK.\n"));

    m_debugOutput.clear();
    const AttachmentDesc right = {0, colour.get()};
    framebuffer->setAttachments({&right, 1});
    framebuffer->bind();
    EXPECT_THAT(m_debugOutput, IsEmpty());
}

} // namespace
} // namespace vornGfx
