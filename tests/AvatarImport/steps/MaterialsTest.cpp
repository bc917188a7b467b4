/*
 * Checks the readers that turn material JSON into MToon parameters. ReadMaterialProperties appends
 * one entry to VrmInfo::mtoonMaterials for each material and fills its vrm0 part, while
 * ReadMToonExtension and ReadTextureTransform write into a record that the caller owns.
 * ReadMToonExtension takes the raw text, so it also has to cope with text that does not parse; the
 * other two get JSON that is already parsed. Most checks concern odd input: which values fall back
 * to a default and which are taken in part.
 */
#include "MToonValues.h"
#include "VrmJson.h"

#include <steps/VrmReaders.h>

#include <gmock/gmock.h>

namespace VRM {
namespace {

using vornGfx::Color;
using vornGfx::VRM::MToonTextureRef;
using vornGfx::VRM::VRM0MToonParams;
using vornGfx::VRM::VRM10MToonParams;
using vornGfx::VRM::VrmInfo;
using vornMath::Vector2;
using vornMath::Vector3;
using vornMath::Vector4;
using vornTest::ParseJsonText;
using vornTest::Texture;

TEST(MaterialProperties, EachPropertyReachesItsOwnField)
{
    VrmInfo info;
    ReadMaterialProperties(ParseJsonText(vornTest::kAllVrm0Properties), info);
    ASSERT_EQ(info.mtoonMaterials.size(), 1u);
    const VRM0MToonParams& p = info.mtoonMaterials[0].vrm0;
    vornTest::ExpectAllVrm0Properties(p);

    // The other version's part keeps its defaults.
    vornTest::ExpectVrm10Defaults(info.mtoonMaterials[0].vrm10, -1);
}

// A material that names only itself keeps every documented default, and so does the VRM 1.0 part.
TEST(MaterialProperties, EntryWithoutPropertiesKeepsTheDocumentedDefaults)
{
    VrmInfo info;
    ReadMaterialProperties(
        ParseJsonText(R"({"materialProperties": [{"name": "hair", "shader": "VRM/MToon"}]})"),
        info);
    ASSERT_EQ(info.mtoonMaterials.size(), 1u);
    EXPECT_EQ(info.mtoonMaterials[0].vrm0.materialName, "hair");
    EXPECT_EQ(info.mtoonMaterials[0].vrm0.shaderName, "VRM/MToon");
    vornTest::ExpectVrm0Defaults(info.mtoonMaterials[0].vrm0);
    vornTest::ExpectVrm10Defaults(info.mtoonMaterials[0].vrm10, -1);
}

TEST(MaterialProperties, ValuesOfOtherKindsLeaveTheDefaults)
{
    VrmInfo info;
    // The odd material stands between two empty ones, so index 1 below also shows that an empty
    // object takes up a slot of its own.
    ReadMaterialProperties(ParseJsonText(R"({"materialProperties": [{}, {
        "floatProperties": {"_Cutoff": "0.3", "_CullMode": 1.9, "_OutlineWidthMode": 3},
        "vectorProperties": {"_Color": [0.5, 0.5, 0.5], "_ShadeColor": {}, "_OutlineColor": []},
        "textureProperties": {"_MainTex": 2.0, "_BumpMap": "1"}}, {}]})"),
                           info);
    ASSERT_EQ(info.mtoonMaterials.size(), 3u) << "whatever the number of the file's materials";

    const Color shadeColor = {0.97f, 0.81f, 0.86f, 1};
    const VRM0MToonParams& empty = info.mtoonMaterials[0].vrm0;
    EXPECT_EQ(empty.shadeColor, shadeColor);
    EXPECT_EQ(empty.cullMode, 2);
    EXPECT_EQ(empty.outlineCullMode, 1);
    EXPECT_EQ(empty.mainTextureTransform, (Vector4{0, 0, 1, 1}));
    EXPECT_EQ(empty.shadeToony, 0.9f);

    const VRM0MToonParams& odd = info.mtoonMaterials[1].vrm0;
    // The string "0.3" is not converted to a number, so the cutoff stays at 0.5.
    EXPECT_EQ(odd.alphaCutoff, 0.5f);
    // A fraction is cut off, not rounded or refused: 1.9 becomes 1, where an absent value gives 2.
    EXPECT_EQ(odd.cullMode, 1);
    EXPECT_EQ(odd.outlineWidthMode, 0);
    EXPECT_EQ(odd.color, (Color{0.5f, 0.5f, 0.5f, 0})) << "a short list leaves zeros";
    // An object is no list and leaves the default, whereas the empty list of the outline color
    // below counts as a list and sets all four components to 0.
    EXPECT_EQ(odd.shadeColor, shadeColor);
    EXPECT_EQ(odd.outlineColor, (Color{0, 0, 0, 0}));
    EXPECT_EQ(odd.mainTexture, 0) << "a texture index with a fraction is no index";
    EXPECT_EQ(odd.bumpMap, 0);
}

TEST(MToonMaterials, EachValueReachesItsOwnField)
{
    VRM10MToonParams p;
    ReadMToonExtension(vornTest::kAllMToonValues, p);
    vornTest::ExpectAllMToonValues(p);
}

TEST(MToonMaterials, OddValuesGiveTheDefaults)
{
    VRM10MToonParams p;
    ReadMToonExtension(
        R"({"transparentWithZWrite": 1, "outlineWidthMode": 1, "shadingToonyFactor": "1",
            "matcapFactor": {}, "matcapTexture": {"index": 1.0}})",
        p);
    EXPECT_EQ(p.transparentWithZWrite, 0) << "only true is true";
    EXPECT_EQ(p.outlineWidthMode, 0);
    EXPECT_EQ(p.shadingToonyFactor, 0.95f);
    EXPECT_EQ(p.matcapFactor, (Color{0, 0, 0, 1}));
    // As in the older format, an index of 1.0 is not taken; it gives 0 here, while a texture with
    // no index at all gives -1 below.
    EXPECT_THAT(p.matcapTexture, Texture(0));

    VRM10MToonParams partial;
    ReadMToonExtension(R"({"transparentWithZWrite": false, "shadingShiftTexture": {"index": 2},
                           "rimMultiplyTexture": {"texCoord": 1}})",
                       partial);
    EXPECT_EQ(partial.transparentWithZWrite, 0);
    EXPECT_EQ(partial.shadingShiftTextureScale, 1) << "a shading shift texture without a scale";
    EXPECT_THAT(partial.rimMultiplyTexture, Texture(-1, 1)) << "a texture without an index";

    VRM10MToonParams unread;
    // Set beforehand to show that the reader leaves the record alone: the text lacks its closing
    // brace, so not even the complete mode in it may arrive.
    unread.outlineWidthMode = vornGfx::VRM::kOutlineWidthWorld;
    ReadMToonExtension(R"({"outlineWidthMode": "screenCoordinates")", unread);
    EXPECT_EQ(unread.outlineWidthMode, vornGfx::VRM::kOutlineWidthWorld)
        << "a broken text is skipped";

    VRM10MToonParams empty;
    ReadMToonExtension("{}", empty);
    vornTest::ExpectVrm10Defaults(empty, -1);
}

TEST(MToonMaterials, TextureTransformsKeepWhatTheyDoNotGive)
{
    MToonTextureRef reference;
    ReadTextureTransform(ParseJsonText(R"({"offset": [0.5]})"), reference);
    EXPECT_EQ(reference.offset, (Vector2{0.5f, 0}));
    EXPECT_EQ(reference.scale, (Vector2{1, 1}));
    // The same reference is used again on purpose. The offset of 0.5 from the first call does not
    // survive, because an absent offset is written as (0, 0). The missing second scale becomes 0,
    // not the 1 that an absent scale gives.
    ReadTextureTransform(ParseJsonText(R"({"scale": [3]})"), reference);
    EXPECT_EQ(reference.offset, (Vector2{0, 0}));
    EXPECT_EQ(reference.scale, (Vector2{3, 0}));
}

} // namespace
} // namespace VRM
