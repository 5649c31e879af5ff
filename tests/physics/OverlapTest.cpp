// The closed-form overlap tests that trigger pairs use, checked against a distance query on
// thousands of random poses of every pair of collider shapes, and at exact boundaries.
#include <gtest/gtest.h>

#include <random>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "engine/physics/Overlap.h"

using eng::physics::convexShapesOverlap;

namespace {

// The reference: GJK on the shapes' cores; the signed gap between the full shapes.
btScalar gap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    if (btGjkEpaSolver2::Distance(a, ta, b, tb, tb.getOrigin() - ta.getOrigin(), r)) return r.distance - a->getMargin() - b->getMargin();
    return -1;
}

btTransform randomPose(std::mt19937& rng, float spread) {
    std::uniform_real_distribution<float> u(-1, 1);
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    return btTransform(q, btVector3(u(rng), u(rng), u(rng)) * spread);
}

}  // namespace

TEST(Overlap, AgreesWithADistanceQueryForEveryPairOfColliderShapes) {
    btBoxShape box(btVector3(1.2f, 0.5f, 2.0f));
    btBoxShape slab(btVector3(30, 0.5f, 30));  // a ground slab
    btSphereShape sphere(0.7f);
    btCapsuleShape capsule(0.3f, 1.1f);
    btCapsuleShapeX capsuleX(0.4f, 2.0f);
    const btConvexShape* shapes[] = {&box, &slab, &sphere, &capsule, &capsuleX};
    std::mt19937 rng(7);
    int compared = 0;
    for (const btConvexShape* a : shapes) {
        for (const btConvexShape* b : shapes) {
            for (int k = 0; k < 2000; ++k) {
                btTransform ta = randomPose(rng, 3), tb = randomPose(rng, 3);
                btScalar g = gap(a, ta, b, tb);
                // GJK rounds box corners by the margin (0.04): compare away from the surface
                if (std::fabs(g) < 0.06f) continue;
                ++compared;
                ASSERT_EQ(convexShapesOverlap(a, ta, b, tb), g < 0)
                    << "shapes " << a->getName() << " / " << b->getName() << ", gap " << g << ", case " << k;
            }
        }
    }
    EXPECT_GT(compared, 30000);
}

TEST(Overlap, TouchingCountsAndAHairApartDoesNot) {
    btBoxShape ground(btVector3(50, 0.5f, 50));  // top face at y = 0
    btCapsuleShape figure(0.3f, 1.1f);            // 1.7 m end to end
    btSphereShape ball(0.5f);
    btBoxShape crate(btVector3(0.5f, 0.5f, 0.5f));
    const btTransform groundPose(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
    struct Case { const btCollisionShape* shape; float restHeight; };
    const Case cases[] = {{&figure, 0.85f}, {&ball, 0.5f}, {&crate, 0.5f}};
    for (const Case& c : cases) {
        btTransform resting(btQuaternion::getIdentity(), btVector3(3, c.restHeight, -2));
        btTransform apart(btQuaternion::getIdentity(), btVector3(3, c.restHeight + 0.01f, -2));
        btTransform sunk(btQuaternion::getIdentity(), btVector3(3, c.restHeight - 0.2f, -2));
        EXPECT_TRUE(convexShapesOverlap(c.shape, resting, &ground, groundPose)) << c.shape->getName();
        EXPECT_TRUE(convexShapesOverlap(&ground, groundPose, c.shape, sunk)) << c.shape->getName();
        EXPECT_FALSE(convexShapesOverlap(c.shape, apart, &ground, groundPose)) << c.shape->getName();
    }
    // a capsule lying across a box's edge, and two boxes edge to edge at 45 degrees
    btBoxShape unit(btVector3(1, 1, 1));
    const btTransform origin = btTransform::getIdentity();
    btTransform across(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0, 1.3f, 0));
    EXPECT_TRUE(convexShapesOverlap(&figure, across, &unit, origin));
    across.setOrigin(btVector3(0, 1.31f, 0));
    EXPECT_FALSE(convexShapesOverlap(&figure, across, &unit, origin));
    btTransform turned(btQuaternion(btVector3(0, 1, 0), SIMD_PI / 4), btVector3(1 + std::sqrt(2.0f), 0, 0));
    EXPECT_TRUE(convexShapesOverlap(&unit, origin, &unit, turned));
    turned.setOrigin(btVector3(1.01f + std::sqrt(2.0f), 0, 0));
    EXPECT_FALSE(convexShapesOverlap(&unit, origin, &unit, turned));
}
