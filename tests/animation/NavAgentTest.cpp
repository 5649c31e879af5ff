// Walking figures: reaching a destination, standing still when disabled or stopped, paths
// round corners of the walkable ground, and figures placed by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Fixture.h"
#include "platform/Navigation.h"
#include "platform/SceneObject.h"

using namespace eng;

namespace {
float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

class NavAgentTest : public HeadlessTest {
protected:
    NavAgent* figure(Vec3 at, float speed = 2.0f) {
        auto* o = SceneObject::create("passenger");
        o->transform().setPosition(at);
        auto* a = o->addComponent<NavAgent>();
        a->speed = speed;
        return a;
    }
    // Runs until the agent reports arrival, at most `seconds`.
    static bool walk(NavAgent* a, double seconds) { return Engine::runUntil([a] { return a->reachedDestination(); }, seconds); }
};

TEST_F(NavAgentTest, ReachesItsDestinationAndStopsThere) {
    // No walkable ground placed: open flat ground at the figure's own height.
    NavAgent* a = figure({0, 1, 0});
    ASSERT_TRUE(a->setDestination({10, 5, 0}));
    EXPECT_TRUE(a->hasPath());
    EXPECT_FALSE(a->pathPending());
    EXPECT_NEAR(a->remainingDistance(), 10.0f, 1e-3f);
    run(1.0);
    EXPECT_GT(a->transform().position().x, 0.5f);
    EXPECT_NEAR(a->transform().forward().x, 1.0f, 1e-3f) << "turned toward where it walks";

    ASSERT_TRUE(walk(a, 10.0));
    EXPECT_LT(distance(a->transform().position(), {10, 1, 0}), 1e-3f);
    EXPECT_LT(a->remainingDistance(), 1e-3f);
    run(1.0);
    EXPECT_LT(distance(a->transform().position(), {10, 1, 0}), 1e-3f) << "stands once there";
    EXPECT_EQ(a->velocity(), Vec3::zero());

    // Never faster than its speed: 10 metres at 2 m/s takes at least 5 seconds.
    NavAgent* b = figure({0, 0, 0});
    b->setDestination({10, 0, 0});
    run(4.9);
    EXPECT_FALSE(b->reachedDestination());
    EXPECT_LE(b->transform().position().x, 2.0f * 4.9f + 1e-3f);

    // A stopping distance halts it short of the point.
    NavAgent* c = figure({0, 0, 20});
    c->stoppingDistance = 1.5f;
    c->setDestination({10, 0, 20});
    ASSERT_TRUE(walk(c, 10.0));
    run(0.5);
    EXPECT_NEAR(c->transform().position().x, 8.5f, 0.05f);
}

TEST_F(NavAgentTest, StandsStillWhenDisabledOrStoppedAndWalksOnAfterwards) {
    NavAgent* a = figure({0, 0, 0});
    a->setDestination({0, 0, 10});
    run(1.0);
    struct Row { const char* what; std::function<void(bool)> hold; };
    Row rows[] = {
        {"disabled", [a](bool on) { a->setEnabled(!on); }},
        {"isStopped", [a](bool on) { a->isStopped = on; }},
        {"time scale 0", [](bool on) { Time::setTimeScale(on ? 0.0f : 1.0f); }},
    };
    for (auto& r : rows) {
        r.hold(true);
        Vec3 before = a->transform().position();
        run(1.0);
        EXPECT_EQ(a->transform().position(), before) << r.what;
        EXPECT_TRUE(a->hasPath()) << r.what << ": the destination is kept";
        EXPECT_EQ(a->destination(), (Vec3{0, 0, 10})) << r.what;
        r.hold(false);
        run(0.5);
        EXPECT_GT(a->transform().position().z, before.z) << r.what << ": walks on";
    }
    EXPECT_TRUE(walk(a, 10.0));
    EXPECT_LT(distance(a->transform().position(), {0, 0, 10}), 1e-3f);
}

TEST_F(NavAgentTest, WalksRoundTheCornerOfTheGroundAndKeepsToItsHeight) {
    // An L of pavement at height 0.5: along x, then up z. The straight line from one end to the
    // other crosses the empty corner, so the path must bend.
    auto* ground = SceneObject::create("pavement");
    ground->transform().setPosition({0, 0.5f, 0});
    auto* s = ground->addComponent<NavSurface>();
    s->addRect({0, 0}, {10, 2}).addRect({8, 0}, {10, 10});
    ASSERT_TRUE(Navigation::hasSurfaces());

    NavAgent* a = figure({1, 3, 1}, 4.0f);  // starts in the air: walks on the ground
    ASSERT_TRUE(a->setDestination({9, 0, 9}));
    ASSERT_GE(a->pathCorners().size(), 3u);
    for (Vec3 c : a->pathCorners()) EXPECT_TRUE(Navigation::samplePosition(c, 0.01f, nullptr)) << c.x << "," << c.z;
    EXPECT_GT(a->remainingDistance(), flatDistance({1, 0, 1}, {9, 0, 9}) + 0.5f);

    bool offGround = false;
    Engine::step();
    Engine::runUntil([&] {
        Vec3 p = a->transform().position();
        if (!Navigation::samplePosition(p, 0.01f, nullptr)) offGround = true;
        return a->reachedDestination();
    }, 20.0);
    EXPECT_FALSE(offGround) << "cut across the corner or left the ground height";
    EXPECT_LT(distance(a->transform().position(), {9, 0.5f, 9}), 1e-3f);

    // A destination beside the ground (a door above the kerb) is walked to its nearest point.
    ASSERT_TRUE(a->setDestination({12, 1.5f, 5}));
    EXPECT_EQ(a->destination(), (Vec3{10, 0.5f, 5}));

    // An island that no ground connects: refused with a warning, and the figure stands.
    auto* island = SceneObject::create("island")->addComponent<NavSurface>();
    island->addRect({30, 30}, {32, 32});
    EXPECT_FALSE(a->setDestination({31, 0, 31}));
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(warnings.size(), 1u);
    // Nothing walkable anywhere near: refused too.
    EXPECT_FALSE(a->setDestination({100, 0, 100}));
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(NavAgentTest, AFigurePlacedByHandWalksFromWhereItWasPut) {
    // The alighting figure: placed at the door, then sent to a post.
    NavAgent* a = figure({0, 0, 0});
    a->setDestination({5, 0, 0});
    run(0.5);
    a->transform().setPosition({20, 0, 0});
    ASSERT_TRUE(walk(a, 15.0));
    EXPECT_LT(distance(a->transform().position(), {5, 0, 0}), 1e-3f);

    // warp puts it on the ground and forgets the path.
    auto* ground = SceneObject::create("ground")->addComponent<NavSurface>();
    ground->addRect({-50, -50}, {50, 50}, 0.2f);
    ASSERT_TRUE(a->warp({3, 4, 3}));
    EXPECT_EQ(a->transform().position(), (Vec3{3, 0.2f, 3}));
    EXPECT_FALSE(a->hasPath());
    EXPECT_FALSE(a->warp({300, 0, 0}));
    EXPECT_EQ(a->transform().position(), (Vec3{3, 0.2f, 3}));
}
