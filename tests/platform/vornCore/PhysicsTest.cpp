/*
 * Checks that the world matrix of a physics object applies its scale first, then its rotation and
 * then its translation.
 */
#include "support/HostTest.h"

#include <vornCore/Physics.h>

namespace vornPhysics {
namespace {

struct Body final : PhysicsObject {};

using PhysicsObjectTransform = vornTest::HostTest;

TEST_F(PhysicsObjectTransform, ScalesThenRotatesThenTranslates)
{
    const vornGfx::Ref<Body> body = new (vornBase::SourceSite{}) Body;
    body->setScale({2, 2, 2});
    body->setRotate({0, 0, 0.70710678f, 0.70710678f}); // A quarter turn about z.
    body->setTranslate({10, 0, 0});
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (10, 2, 0).
    const vornMath::Vector3 moved = body->getWorldMatrix() * vornMath::Vector3{1, 0, 0};
    EXPECT_NEAR(moved.x, 10, 1e-5f);
    EXPECT_NEAR(moved.y, 2, 1e-5f);
    EXPECT_NEAR(moved.z, 0, 1e-5f);
}

} // namespace
} // namespace vornPhysics
