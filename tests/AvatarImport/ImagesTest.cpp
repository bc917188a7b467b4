/*
 * Checks how the images, textures and materials of a file reach the model: where an image's bytes
 * come from, how its name and extension are formed, and how a material finds its image file. A
 * material names a texture, the texture names an image, and the image's name and extension make
 * the file name that the material keeps. Files beside the model have to be in m_fs before load()
 * is called, because the images are read during the load.
 */
#include "ImportFixture.h"

namespace vornTest {
namespace {

class Images : public ImportTest {
protected:
    // Only usable after a successful load, since a refused one leaves m_vrmInfo null.
    const std::vector<vornGfx::VRM::RawImage>& images() { return m_model->m_vrmInfo->rawImages; }
};

// The PNG signature and three more bytes. The loader passes image bytes on as they are, so no
// complete picture is needed.
const Bytes kPng = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};

TEST_F(Images, ComeFromViewsDataUrisAndFilesBesideTheModel)
{
    GlbBuilder file = GlbBuilder::vrm0();
    const int view = file.addView(kPng);
    file.add("images", R"({"name":"left eye","mimeType":"image/png","bufferView":)" +
                           std::to_string(view) + "}");
    // Declares JPEG over the same bytes as kPng, so the extension must come from the declared type
    // and not from the content.
    file.add("images",
             R"({"mimeType":"image/jpeg","uri":"data:image/jpeg;base64,iVBORw0KGgoBAgM="})");
    // The percent code becomes a space and the "." step drops out, which gives textures/my
    // skin.png in the model's folder.
    file.add("images", R"({"uri":"textures/./my%20skin.png"})");
    // This ".." stays inside the model's folder and is allowed; one that leads out of it makes the
    // load fail.
    file.add("images", R"({"uri":"textures/../face.png","mimeType":"Image/PNG"})");
    file.add("images", R"({"uri":"empty.png"})");
    m_fs.add("avatars/textures/my skin.png", {4, 5});
    m_fs.add("avatars/face.png", {6});
    m_fs.add("avatars/empty.png", {});
    ASSERT_TRUE(load(file.build()));

    ASSERT_EQ(images().size(), 5u);
    // An empty file is accepted, while a file that is absent makes the load fail.
    EXPECT_TRUE(images()[4].bytes.empty()) << "an empty file is an image without bytes";
    // The space in the name becomes an underscore.
    EXPECT_EQ(images()[0].name, "left_eye");
    EXPECT_EQ(images()[0].extension, "png");
    EXPECT_EQ(images()[0].bytes, kPng);
    // An image without a name is called after its index in the file.
    EXPECT_EQ(images()[1].name, "Image1");
    EXPECT_EQ(images()[1].extension, "jpeg");
    EXPECT_EQ(images()[1].bytes, kPng);
    EXPECT_EQ(images()[2].bytes, (Bytes{4, 5}));
    // No type was declared, and the ".png" at the end of the URI is not used instead.
    EXPECT_EQ(images()[2].extension, "");
    EXPECT_EQ(images()[3].bytes, Bytes{6});
    // The prefix is matched with regard to case, so "Image/PNG" gives no extension.
    EXPECT_EQ(images()[3].extension, "");
}

TEST_F(Images, ExtensionIsWhatFollowsImageSlash)
{
    // A megabyte of type name must come through whole; nothing cuts the extension to a fixed
    // length.
    const std::string longType = "image/" + std::string(1 << 20, 'x');
    struct Case {
        std::string mimeType, extension;
    };
    // The doubled backslash leaves \n or \r in the JSON text, which parses to a real line break at
    // the end of the type. Such a type gives no extension, not "png" and not "png" with a break.
    const Case cases[] = {{"image/png", "png"},
                          {"image/", ""},
                          {"application/octet-stream", ""},
                          {"Image/PNG", ""},
                          {"image/png\\n", ""},
                          {"image/png\\r", ""},
                          {longType, longType.substr(6)}};
    GlbBuilder file = GlbBuilder::vrm1();
    for (const Case& c : cases)
        file.add("images", R"({"uri":"data:;base64,","mimeType":")" + c.mimeType + "\"}");
    ASSERT_TRUE(load(file.build()));
    ASSERT_EQ(images().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(images()[i].extension, cases[i].extension) << i;
}

TEST_F(Images, WithoutImageDataKeepNamesAndNoBytes)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // No such file is in m_fs, so a load that tried to read it would fail.
    file.add("images", R"({"name":"a b","mimeType":"image/png","uri":"never/read.png"})");
    file.add("textures", R"({"source":0})");
    file.add("materials", R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})");
    // Must be set before load(), which reads it to decide whether image bytes are fetched. Names
    // and extensions are still filled in, so materials find their file names.
    m_model->m_loadImageData = 0;
    ASSERT_TRUE(load(file.build()));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0].GetFileName(), "a_b.png");
    EXPECT_TRUE(images()[0].bytes.empty());
    EXPECT_EQ(m_model->m_mtlInfos.at(0)->m_textureFileName.view(), "a_b.png");
}

// The pairs are the file's: a sampler or an image that names nothing is passed on as it is, and a
// material that shows such a texture names no image file.
TEST_F(Images, TexturesArePairsOfSamplerAndImage)
{
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        GlbBuilder file = version == 0 ? GlbBuilder::vrm0() : GlbBuilder::vrm1();
        file.add("images", R"({"name":"a","uri":"data:;base64,"})");
        file.add("images", R"({"name":"b","uri":"data:;base64,"})");
        file.add("textures", R"({"source":1})");
        file.add("textures", R"({"sampler":0,"source":0})");
        file.add("textures", "{}");
        // Neither number exists: the file has one sampler and two images.
        file.add("textures", R"({"sampler":5,"source":2})");
        // The largest int, where adding 1 to the index in a range check would overflow.
        file.add("textures", R"({"source":2147483647})");
        file.add("samplers", "{}");
        // The first two materials show textures whose image does not exist; the third shows
        // texture 0 and so image 1, "b".
        for (int texture : {3, 4, 0})
            file.add("materials", R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" +
                                      std::to_string(texture) + "}}}");
        m_model = std::make_unique<vornGfx::ModelDescription>();
        ASSERT_TRUE(load(file.build()));
        // A member that the file leaves out becomes -1.
        EXPECT_THAT(m_model->m_vrmInfo->textures,
                    testing::ElementsAre(std::pair(-1, 1), std::pair(0, 0), std::pair(-1, -1),
                                         std::pair(5, 2), std::pair(-1, 2147483647)));
        ASSERT_EQ(m_model->m_mtlInfos.size(), 3u);
        EXPECT_EQ(m_model->m_mtlInfos[0]->m_textureFileName.length, 0u);
        EXPECT_EQ(m_model->m_mtlInfos[1]->m_textureFileName.length, 0u);
        // The image declares no type, so the file name has neither extension nor dot.
        EXPECT_EQ(m_model->m_mtlInfos[2]->m_textureFileName.view(), "b");
        EXPECT_THAT(takeLog(), testing::IsEmpty());
    }
}

TEST_F(Images, MaterialsNameTheirBaseColourImage)
{
    GlbBuilder file = GlbBuilder::vrm0();
    file.add("images", R"({"name":"body","mimeType":"image/png","uri":"data:;base64,AA=="})");
    file.add("textures", R"({"source":0})");
    file.add("textures", "{}");
    file.add(
        "materials",
        R"({"name":")" + std::string(100, 'm') +
            R"(","alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})");
    file.add("materials",
             R"({"alphaMode":"MASK","pbrMetallicRoughness":{"baseColorTexture":{"index":1}}})");
    // An alpha mode that glTF does not know is no error and counts as not blended, just like MASK.
    file.add("materials", R"({"alphaMode":"SOMETHING"})");
    ASSERT_TRUE(load(file.build()));

    const auto& materials = m_model->m_mtlInfos;
    ASSERT_EQ(materials.size(), 3u);
    // The 100 characters are cut to 63.
    EXPECT_EQ(materials[0]->m_name.view(), std::string(63, 'm'));
    EXPECT_EQ(materials[0]->m_blend, 1);
    EXPECT_EQ(materials[0]->m_textureFileName.view(), "body.png");
    // The file gives no colour for this material, so this is the loader's own value.
    EXPECT_EQ(materials[0]->m_color, vornGfx::Color(0.8f));
    EXPECT_EQ(materials[1]->m_blend, 0);
    EXPECT_EQ(materials[1]->m_textureFileName.length, 0u) << "the texture has no source";
    EXPECT_EQ(materials[2]->m_blend, 0);
    EXPECT_EQ(materials[2]->m_owner, m_model.get());
}

TEST_F(Images, AMaterialKeepsTheFirst511CharactersOfItsImagesFileName)
{
    GlbBuilder file = GlbBuilder::vrm1();
    // With ".png" the file name has 512 characters, one more than is kept, so only the last letter
    // is lost.
    const std::string name(508, 'i');
    file.add("images",
             R"({"name":")" + name + R"(","mimeType":"image/png","uri":"data:;base64,"})");
    file.add("textures", R"({"source":0})");
    file.add("materials", R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})");
    ASSERT_TRUE(load(file.build()));
    EXPECT_EQ(m_model->m_mtlInfos.at(0)->m_textureFileName.view(), name + ".pn");
}

TEST_F(Images, MaterialTextureBeyondTheTexturesFailsTheLoad)
{
    GlbBuilder file = GlbBuilder::vrm0();
    // Unlike a texture that names a missing image, a material that names a missing texture is
    // refused.
    file.add("materials", R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":3}}})");
    EXPECT_FALSE(load(file.build()));
    expectRefused();
    // Steps before the materials keep what they added.
    EXPECT_EQ(m_model->m_nodeInfos.size(), 2u);
}

} // namespace
} // namespace vornTest
