#include "AvatarImport.h"
#include "VRMStream.h"

#include "support/GlbBuilder.h"
#include "support/HostTest.h"

namespace vornTest {
namespace {

class NodeMatrices : public HostTest {};

// Whichever way a file gives a node's transform, and an inverse bind matrix built from it, all
// agree once they are a Matrix34.
TEST_F(NodeMatrices, MatrixTranslationRotationScaleAndInverseBindAgree)
{
    struct Case {
        const char* name;
        std::string trs, matrix;
        std::vector<float> inverseBind;
        vornMath::Vector3 xAxis, yAxis; // the matrix's first two columns, for VRM 1.0
    };
    const Case cases[] = {
        // Scale (2, 3, 4), then a quarter turn about z, then a move to (1, 2, 3); the same in
        // glTF's column order. Scaling after the turn would give the columns (0, 3, 0) and
        // (-2, 0, 0).
        {"scaled",
         R"("translation":[1,2,3],"rotation":[0,0,0.70710677,0.70710677],)"
         R"("scale":[2,3,4])",
         R"("matrix":[0,2,0,0, -3,0,0,0, 0,0,4,0, 1,2,3,1])",
         {0, -1 / 3.0f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.25f, 0, -1, 1 / 3.0f, -0.75f, 1},
         {0, 2, 0},
         {-3, 0, 0}},
        // Unscaled, so that the entries that turn are exactly 1 and -1.
        {"unscaled",
         R"("translation":[1,2,3],"rotation":[0,0,0.70710677,0.70710677])",
         R"("matrix":[0,1,0,0, -1,0,0,0, 0,0,1,0, 1,2,3,1])",
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1},
         {0, 1, 0},
         {-1, 0, 0}},
    };
    // VRM 0.x turns all three alike, so that they still agree.
    for (const Case& test : cases) {
        for (const bool vrm0 : {false, true}) {
            SCOPED_TRACE(testing::Message() << test.name << (vrm0 ? ", VRM 0.x" : ", VRM 1.0"));
            GlbBuilder file = vrm0 ? GlbBuilder::vrm0() : GlbBuilder::vrm1();
            file.addAccessor(test.inverseBind, "MAT4");
            file.add("skins", R"({"inverseBindMatrices":0,"joints":[0]})");
            file.add("nodes", "{" + test.matrix + "}");
            file.add("nodes", "{" + test.trs + "}");

            MemoryFS fs;
            fs.add("model.vrm", file.build());
            ImportContext context;
            context.mIsVrm0 = vrm0;
            auto reader = std::make_shared<VRM::StreamReader>(&fs, "");
            auto stream = reader->GetInputStream("model.vrm");
            context.mGlbReader =
                std::make_shared<Microsoft::glTF::GLBResourceReader>(std::move(reader), stream);
            context.mDocument = std::make_shared<Microsoft::glTF::Document>(
                Microsoft::glTF::Deserialize(context.mGlbReader->GetJson()));
            context.ReadSkins();
            context.ReadNodes();

            using vornMath::Matrix34;
            ASSERT_EQ(context.mNodes[0].transformKind, TransformKind::Matrix);
            ASSERT_EQ(context.mNodes[1].transformKind, TransformKind::TranslationRotationScale);
            const Matrix34 given = Matrix34::fromMatrix4(context.mNodes[0].localMatrix);
            const Matrix34 composed = Matrix34::fromMatrix4(context.mNodes[1].localMatrix);
            const Matrix34 inverseBind = Matrix34::fromMatrix4(context.mSkins[0].mMatrices[0]);
            const Matrix34 bound = given * inverseBind;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(given.m[r][c], composed.m[r][c], 1e-6) << r << ", " << c;
                    EXPECT_NEAR(bound.m[r][c], Matrix34::identity().m[r][c], 1e-6)
                        << r << ", " << c;
                }
            }
            // Turned about y, the file's origin (1, 2, 3) lies at (-1, 2, -3); the model's x axis,
            // the file's -x, goes to the first column turned and negated, the y axis to the second
            // turned.
            const float turn = vrm0 ? -1 : 1;
            const vornMath::Vector3 &x = test.xAxis, &y = test.yAxis;
            EXPECT_EQ(given.getTranslate(), (vornMath::Vector3{turn, 2, 3 * turn}));
            EXPECT_EQ(given.getColumn(0), (vornMath::Vector3{x.x, turn * x.y, x.z}));
            EXPECT_EQ(given.getColumn(1), (vornMath::Vector3{turn * y.x, y.y, turn * y.z}));
        }
    }
}

} // namespace
} // namespace vornTest
