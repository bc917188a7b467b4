/*
 * Checks the order in which transforms combine, where the translation lies in a Matrix4, and that
 * transforms can be decomposed and inverted. Comparisons go through isNear(), which allows 1e-4
 * per element.
 */
#include <vornCore/Math.h>

#include <gmock/gmock.h>

namespace vornMath {
namespace {

auto isNear(const Matrix4& expected)
{
    return testing::Field(&Matrix4::m, testing::Pointwise(testing::FloatNear(1e-4f), expected.m));
}

TEST(Math, MulAppliesItsFirstArgumentFirst)
{
    // The quaternion has length sqrt(2), so rotate() must cope with one that is not normalised.
    // The point goes from (1, 0, 0) to (2, 0, 0) and then (0, 2, 0); turning first would give (0,
    // 1, 0).
    const Matrix34 quarterTurn = Matrix34::rotate({0, 0, 1, 1});
    const Vector3 point = Matrix34::mul(Matrix34::scale({2, 1, 1}), quarterTurn) * Vector3{1, 0, 0};
    EXPECT_EQ(point, (Vector3{0, 2, 0}));
    EXPECT_EQ(Matrix34::translate({1, 2, 3}).toMatrix4().m[13], 2);
}

TEST(Math, TransformsSurviveBeingTakenApartAndInverted)
{
    // Three of these are half turns with w = 0, where dividing by w would fail.
    for (const Quat rotation : {Quat{}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, -2, 3, 4}}) {
        // The negative y scale mirrors, which no rotation can express, so getScale() has to carry
        // the sign.
        const Matrix34 transform = Matrix34::translate({1, 2, 3}) * Matrix34::rotate(rotation) *
                                   Matrix34::scale({2, -3, 4});
        Matrix34 unscaled = transform;
        unscaled.scaleIdentity();
        Quat found;
        found.setFromMatrix(unscaled);
        const Matrix34 rebuilt = Matrix34::translate(transform.getTranslate()) *
                                 Matrix34::rotate(found) * Matrix34::scale(transform.getScale());
        EXPECT_THAT(rebuilt.toMatrix4(), isNear(transform.toMatrix4()));
        EXPECT_THAT((Matrix34::inverse(transform) * transform).toMatrix4(), isNear({}));

        // A perspective matrix is not affine, so this needs the full 4 x 4 inverse.
        const Matrix4 projected = Matrix4::perspective(1, 1.5f, 0.5f, 20) * transform.toMatrix4();
        EXPECT_THAT(Matrix4::inverse(projected) * projected, isNear({}));
    }
}

} // namespace
} // namespace vornMath
