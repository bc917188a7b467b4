#include "resources/FramebufferOGL.h"
#include "resources/TextureGL.h"

#include "TextureProbe.h"
#include "support/GlTest.h"

namespace vornGfx {
namespace {

using testing::Each;
using testing::ElementsAre;
using vornTest::Rgba8;

class FramebufferOGLTest : public vornTest::GlTest<> {
protected:
    static Ref<FramebufferOGL> createFramebuffer(std::initializer_list<AttachmentDesc> attachments)
    {
        const Ref<FramebufferOGL> framebuffer = new (SourceSite{}) FramebufferOGL("test");
        framebuffer->setAttachments({attachments.begin(), attachments.size()});
        return framebuffer;
    }

    static GLint getInteger(GLenum name)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    GLint getAttachmentParameter(GLenum attachment, GLenum name)
    {
        GLint value = -1;
        m_getAttachmentParameter(GL_FRAMEBUFFER, attachment, name, &value);
        return value;
    }

private:
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC m_getAttachmentParameter =
        vornTest::getGlFunction<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            "glGetFramebufferAttachmentParameteriv");
};

TEST_F(FramebufferOGLTest, SeveralTargetsAreClearedAndReadBackFourWays)
{
    // Rows of three 16-bit pixels end off a 4-byte boundary.
    constexpr int kWidth = 5, kHeight = 3;
    const auto target = [](TextureFormat format) {
        return createTextureGL({.width = kWidth, .height = kHeight, .format = format});
    };
    const Ref<TextureGL> bytes = target(TextureFormat::RGBA8);
    const Ref<TextureGL> floats = target(TextureFormat::RGBA16FTarget);
    const Ref<TextureGL> shorts = target(TextureFormat::R16);
    const Ref<TextureGL> depth = target(TextureFormat::DepthStencil);
    const Ref<FramebufferOGL> framebuffer = createFramebuffer(
        {{0, bytes.get()}, {1, floats.get()}, {2, shorts.get()}, {kDepthAttachment, depth.get()}});

    framebuffer->bind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    constexpr GLfloat kByteColour[] = {1, 0.2f, 0, 1}, kFloatColour[] = {0.5f, -2, 3.25f, 1},
                      kShortColour[] = {0.25f, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, kByteColour);
    glClearBufferfv(GL_COLOR, 1, kFloatColour);
    glClearBufferfv(GL_COLOR, 2, kShortColour);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.75f, 7);

    // A region of 3 x 2 away from the origin; one more element shows that nothing runs over.
    // Each read-back binds the framebuffer that it reads.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<Rgba8> rgba8(7, {1, 1, 1, 1});
    framebuffer->readPixelsRGBA8(0, 1, 1, 3, 2, rgba8.data());
    EXPECT_THAT(std::span(rgba8).first(6), Each(Rgba8{255, 51, 0, 255}));
    EXPECT_EQ(rgba8[6], (Rgba8{1, 1, 1, 1}));

    std::vector<std::array<float, 4>> rgba32f(7, {9, 9, 9, 9});
    framebuffer->readPixelsRGBA32F(1, 1, 1, 3, 2, rgba32f.data());
    EXPECT_THAT(std::span(rgba32f).first(6), Each(ElementsAre(0.5f, -2, 3.25f, 1)));
    EXPECT_THAT(rgba32f[6], Each(9));

    std::vector<uint16_t> r16(7, 1);
    framebuffer->readPixelsR16(2, 1, 1, 3, 2, r16.data());
    EXPECT_THAT(r16, ElementsAre(16384, 16384, 16384, 16384, 16384, 16384, 1));

    std::vector<float> depths(7, 9);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    framebuffer->readDepth(1, 1, 3, 2, depths.data());
    EXPECT_THAT(std::span(depths).first(6), Each(testing::FloatNear(0.75f, 1e-6f)));
    EXPECT_EQ(depths[6], 9);

    // The read-backs leave the framebuffer bound.
    EXPECT_NE(getInteger(GL_FRAMEBUFFER_BINDING), 0);
}

// The window's buffers are the back buffer's, whatever was set for the window before.
TEST_F(FramebufferOGLTest, WithoutFirstColourNorDepthItIsTheWindow)
{
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_FRONT);
    ASSERT_EQ(getInteger(GL_READ_BUFFER), GL_FRONT);
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{3, texture.get()}});
    framebuffer->bind();

    EXPECT_EQ(getInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(getInteger(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(getInteger(GL_READ_BUFFER), GL_BACK);
}

TEST_F(FramebufferOGLTest, DepthStencilFormatIsAttachedForBoth)
{
    for (const auto format : {TextureFormat::DepthStencil, TextureFormat::Depth}) {
        const Ref<TextureGL> depth = createTextureGL({.width = 2, .height = 2, .format = format});
        const Ref<FramebufferOGL> framebuffer =
            createFramebuffer({{kDepthAttachment, depth.get()}});
        framebuffer->bind();

        const bool hasStencil = format == TextureFormat::DepthStencil;
        EXPECT_EQ(
            getAttachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
            GLint(depth->getGlName()));
        EXPECT_EQ(
            getAttachmentParameter(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
            hasStencil ? GL_TEXTURE : GL_NONE);
        // A depth target alone draws no colour.
        EXPECT_EQ(getInteger(GL_DRAW_BUFFER), GL_NONE);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
}

TEST_F(FramebufferOGLTest, DrawsIntoOneLayerOfAnArray)
{
    const Ref<TextureGL> array =
        createTextureGL({.width = 2, .height = 2, .depth = 3, .type = TEXTURETYPE::Array2D});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{0, array.get(), 2}});
    framebuffer->bind();
    constexpr GLfloat kBlack[] = {0, 0, 0, 1}, kGreen[] = {0, 1, 0, 1};
    glClearBufferfv(GL_COLOR, 0, kGreen);
    for (const int layer : {0, 1}) {
        const Ref<FramebufferOGL> other = createFramebuffer({{0, array.get(), layer}});
        other->bind();
        glClearBufferfv(GL_COLOR, 0, kBlack);
    }

    vornTest::TextureProbe probe("sampler2DArray", "textureLod(image, at.xyz, at.w)");
    EXPECT_EQ(probe.sample(*array, {0.5f, 0.5f, 2, 0}), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(probe.sample(*array, {0.5f, 0.5f, 1, 0}), (Rgba8{0, 0, 0, 255}));
}

TEST_F(FramebufferOGLTest, ADepthAttachmentCanBeOneLayerOfAnArray)
{
    const Ref<TextureGL> array = createTextureGL({.width = 2,
                                                  .height = 2,
                                                  .depth = 3,
                                                  .format = TextureFormat::Depth,
                                                  .type = TEXTURETYPE::Array2D});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{kDepthAttachment, array.get(), 1}});
    framebuffer->bind();

    EXPECT_EQ(getAttachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              GLint(array->getGlName()));
    EXPECT_EQ(getAttachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER),
              1);
}

// Each bind after a change draws into the colour slots in use, in their order, and reads the first;
// without a first colour it draws and reads none, and the first colour is detached.
TEST_F(FramebufferOGLTest, EachChangeGivesTheDrawAndReadBuffersOfTheSlotsInUse)
{
    const Ref<TextureGL> depth =
        createTextureGL({.width = 2, .height = 2, .format = TextureFormat::Depth});
    const Ref<TextureGL> first = createTextureGL({.width = 2, .height = 2});
    const Ref<TextureGL> third = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{kDepthAttachment, depth.get()}});

    struct Step {
        std::vector<AttachmentDesc> change;
        GLint firstColour;            // The name attached as colour 0.
        std::array<GLint, 4> buffers; // Draw buffers 0 to 2, then the read buffer.
    };
    const Step steps[] = {
        {{}, 0, {GL_NONE, GL_NONE, GL_NONE, GL_NONE}},
        {{{0, first.get()}, {2, third.get()}},
         GLint(first->getGlName()),
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2, GL_NONE, GL_COLOR_ATTACHMENT0}},
        {{{0, nullptr}}, 0, {GL_NONE, GL_NONE, GL_NONE, GL_NONE}},
    };
    for (size_t index = 0; index < std::size(steps); ++index) {
        framebuffer->setAttachments(steps[index].change);
        framebuffer->bind();
        EXPECT_EQ(
            getAttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
            steps[index].firstColour)
            << "step " << index;
        EXPECT_EQ((std::array{getInteger(GL_DRAW_BUFFER0), getInteger(GL_DRAW_BUFFER1),
                              getInteger(GL_DRAW_BUFFER2), getInteger(GL_READ_BUFFER)}),
                  steps[index].buffers)
            << "step " << index;
    }
}

TEST_F(FramebufferOGLTest, AttachmentsAreMadeOnceForEachChange)
{
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{0, texture.get()}});
    framebuffer->bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);

    framebuffer->bind();
    EXPECT_EQ(getAttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
              GL_NONE);

    // Even a change of nothing makes them anew.
    framebuffer->setAttachments({});
    framebuffer->bind();
    EXPECT_EQ(getAttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              GLint(texture->getGlName()));
}

TEST_F(FramebufferOGLTest, AReplacedTextureIsReleased)
{
    const Ref<TextureGL> first = createTextureGL({.width = 2, .height = 2});
    const Ref<TextureGL> second = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer = createFramebuffer({{1, first.get()}, {0, first.get()}});
    EXPECT_EQ(first->getRefCount(), 3);

    const AttachmentDesc replacement = {1, second.get()};
    framebuffer->setAttachments({&replacement, 1});

    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_EQ(framebuffer->getColorAttachment(0).texture.get(), first.get());
}

TEST_F(FramebufferOGLTest, OutOfRangeIndicesAreIgnored)
{
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 2});
    const Ref<FramebufferOGL> framebuffer =
        createFramebuffer({{8, texture.get()}, {-2, texture.get()}});
    EXPECT_EQ(texture->getRefCount(), 1);
}

TEST_F(FramebufferOGLTest, DestroyedNameIsDeletedAfterTheFrame)
{
    const Ref<TextureGL> texture = createTextureGL({.width = 2, .height = 2});
    Ref<FramebufferOGL> framebuffer = createFramebuffer({{0, texture.get()}});
    framebuffer->bind();
    const GLuint name = GLuint(getInteger(GL_FRAMEBUFFER_BINDING));
    bindWindowFramebuffer();

    framebuffer = nullptr;
    GfxObject::sync();
    EXPECT_TRUE(glIsFramebuffer(name));
    EXPECT_EQ(texture->getRefCount(), 1);

    deleteQueuedNames();
    EXPECT_FALSE(glIsFramebuffer(name));
}

} // namespace
} // namespace vornGfx
