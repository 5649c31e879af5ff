// Rigid bodies on the Bullet world: falling and resting, kinematic and gravity-free bodies,
// teleports by game code, compound bodies made of child colliders, the layer matrix on solid
// contacts, and ray casts.
#include <cmath>
#include <random>

#include "physics/PhysicsFixture.h"

#include "engine/physics/PhysicsWorld.h"

using namespace eng;

namespace {
float y(SceneObject* o) { return o->transform().position().y; }
}  // namespace

// Each shape comes to rest on the ground with its lowest point at y = 0.
TEST_F(PhysicsTest, BodiesFallAndRestOnTheGround) {
    ground();
    struct Case { const char* name; float restY; };
    const Case cases[] = {{"box", 0.5f}, {"sphere", 0.4f}, {"capsule", 1.0f}, {"scaledBox", 1.0f}};
    std::vector<SceneObject*> bodies;
    float x = -20;
    for (const Case& c : cases) {
        auto* o = SceneObject::create(c.name);
        o->transform().setPosition({x += 8, 4, 0});
        std::string n = c.name;
        if (n == "box") o->addComponent<BoxCollider>(Vec3{1, 1, 1});
        if (n == "sphere") o->addComponent<SphereCollider>(0.4f);
        if (n == "capsule") o->addComponent<CapsuleCollider>(0.3f, 2.0f);
        if (n == "scaledBox") {
            o->transform().setLocalScale({2, 2, 2});
            o->addComponent<BoxCollider>(Vec3{1, 1, 1});
        }
        auto* rb = o->addComponent<Rigidbody>();
        rb->setMass(5);
        if (n == "capsule") rb->setFreezeRotation(true);
        bodies.push_back(o);
    }
    Engine::runFrames(200);  // 4 s
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(y(bodies[i]), cases[i].restY, 0.03f);
        EXPECT_LT(bodies[i]->getComponent<Rigidbody>()->velocity().length(), 0.05f);
    }
}

TEST_F(PhysicsTest, KinematicAndGravityFreeBodiesDoNotFall) {
    ground();
    auto* kin = box("Kinematic", {0, 5, 0}, {1, 1, 1}, true);
    kin->getComponent<Rigidbody>()->setIsKinematic(true);
    auto* floating = box("Floating", {5, 5, 0}, {1, 1, 1}, true);
    floating->getComponent<Rigidbody>()->setUseGravity(false);
    auto* drifting = box("Drifting", {10, 5, 0}, {1, 1, 1}, true);
    auto* drb = drifting->getComponent<Rigidbody>();
    drb->setUseGravity(false);
    drb->setVelocity({0, 0, 2});
    Engine::runFrames(50);  // 1 s
    EXPECT_FLOAT_EQ(y(kin), 5.0f);
    EXPECT_NEAR(y(floating), 5.0f, 1e-4f);
    EXPECT_NEAR(y(drifting), 5.0f, 1e-4f);
    EXPECT_NEAR(drifting->transform().position().z, 2.0f, 0.01f);  // keeps its velocity

    // Gravity back on: it falls; a kinematic body ignores velocity and forces.
    floating->getComponent<Rigidbody>()->setUseGravity(true);
    kin->getComponent<Rigidbody>()->addForce({0, 1000, 0});
    kin->getComponent<Rigidbody>()->setVelocity({0, 5, 0});
    Engine::runFrames(25);
    EXPECT_LT(y(floating), 4.0f);
    EXPECT_FLOAT_EQ(y(kin), 5.0f);
}

// A kinematic body follows its transform (and movePosition) and pushes dynamic bodies; a
// dynamic body moved by game code is teleported and keeps its velocity.
TEST_F(PhysicsTest, GameCodeMovesBodies) {
    ground();
    auto* pusher = box("Pusher", {0, 0.5f, 0}, {1, 1, 1}, true);
    auto* prb = pusher->getComponent<Rigidbody>();
    prb->setIsKinematic(true);
    auto* crate = box("Crate", {1.5f, 0.5f, 0}, {1, 1, 1}, true);
    Engine::runFrames(5);
    for (int i = 1; i <= 50; ++i) {
        prb->movePosition({0.05f * i, 0.5f, 0});
        Engine::step();
    }
    EXPECT_NEAR(pusher->transform().position().x, 2.5f, 1e-4f);
    EXPECT_GT(crate->transform().position().x, 2.9f);  // pushed ahead of the pusher

    auto* ball = box("Ball", {20, 10, 0}, {1, 1, 1}, true);
    auto* brb = ball->getComponent<Rigidbody>();
    brb->setUseGravity(false);
    brb->setVelocity({0, 0, 3});
    Engine::runFrames(10);
    ball->transform().setPosition({30, 10, 0});
    Engine::step();
    EXPECT_NEAR(ball->transform().position().x, 30.0f, 1e-4f);
    EXPECT_NEAR(brb->velocity().z, 3.0f, 1e-3f);

    // placed and turned in one call: the world takes both, and rays meet it there
    ball->transform().setPositionAndRotation({40, 10, 0}, Quat::euler({0, 45, 0}));
    Engine::step();
    EXPECT_NEAR(ball->transform().position().x, 40.0f, 1e-4f);
    EXPECT_NEAR(ball->transform().eulerAngles().y, 45.0f, 0.01f);
    EXPECT_NEAR(brb->velocity().z, 3.0f, 1e-3f);
    auto hit = Physics::raycast(ball->transform().position() + Vec3{0.69f, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit.has_value());  // a corner of the turned box (0.5 m square, 0.71 m to a corner)
    EXPECT_EQ(hit->collider->gameObject(), ball);
}

// Colliders on children belong to the parent's body: the compound falls as one and rests on
// its lowest child.
TEST_F(PhysicsTest, ChildCollidersMakeOneBody) {
    ground();
    auto* root = SceneObject::create("Bus");
    root->transform().setPosition({0, 3, 0});
    auto* rb = root->addComponent<Rigidbody>();
    rb->setMass(100);
    auto* hull = SceneObject::create("Hull", root);
    hull->transform().setLocalPosition({0, 1.0f, 0});
    auto* hullBox = hull->addComponent<BoxCollider>(Vec3{2, 1, 4});
    auto* skirt = SceneObject::create("Skirt", root);
    skirt->transform().setLocalPosition({0, 0.25f, 0});
    skirt->addComponent<BoxCollider>(Vec3{2, 0.5f, 4});
    EXPECT_EQ(hullBox->attachedRigidbody(), rb);
    Engine::runFrames(150);
    EXPECT_NEAR(y(root), 0.0f, 0.03f);  // the skirt's bottom is at the root's origin
    EXPECT_NEAR(hull->transform().position().y, 1.0f, 0.03f);
    EXPECT_EQ(rb->colliders().size(), 2u);

    // Without its body, the hull collider is static and stays where it is.
    destroy(rb);
    Engine::runFrames(2);
    EXPECT_EQ(hullBox->attachedRigidbody(), nullptr);
    root->transform().setPosition({0, 10, 0});
    Engine::runFrames(20);
    EXPECT_NEAR(y(root), 10.0f, 1e-4f);
}

TEST_F(PhysicsTest, TheLayerMatrixLetsBodiesPassThroughTheGround) {
    constexpr int kGhost = 20;
    ground();
    auto* ghost = box("Ghost", {0, 2, 0}, {1, 1, 1}, true, kGhost);
    auto* solid = box("Solid", {4, 2, 0}, {1, 1, 1}, true);
    Physics::ignoreLayerCollision(kGhost, kDefaultLayer);
    EXPECT_TRUE(Physics::getIgnoreLayerCollision(kDefaultLayer, kGhost));
    Engine::runFrames(50);
    EXPECT_LT(y(ghost), -1.0f);
    EXPECT_NEAR(y(solid), 0.5f, 0.03f);

    // Ignoring a pair that is already in contact ends the contact at once.
    solid->setLayer(kGhost);
    Engine::runFrames(25);
    EXPECT_LT(y(solid), 0.0f);
}

TEST_F(PhysicsTest, ADownwardRayReportsTheGroundAndHonoursTheMask) {
    constexpr int kRoad = 9;
    auto* g = ground(200, kRoad);
    auto* stop = trigger("StopVolume", {0, 1, 0}, {4, 2, 4});
    auto hit = Physics::raycast({0, 5, 0}, {0, -1, 0}, 100);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit->collider->gameObject(), g);  // the trigger above the ground is not hit
    EXPECT_EQ(hit->rigidbody(), nullptr);

    auto viaTrigger = Physics::raycast({0, 5, 0}, {0, -1, 0}, 100, kAllLayers, true);
    ASSERT_TRUE(viaTrigger.has_value());
    EXPECT_EQ(viaTrigger->collider->gameObject(), stop);
    EXPECT_NEAR(viaTrigger->distance, 3.0f, 1e-3f);

    EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 100, ~layerBit(kRoad)).has_value());
    EXPECT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 100, layerBit(kRoad)).has_value());
    EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 4.9f).has_value());  // too short
    EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, 1, 0}, 100).has_value());    // up: nothing
    EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, 0, 0}, 100).has_value());    // no direction
    EXPECT_FALSE(Physics::raycast({NAN, 5, 0}, {0, -1, 0}, 100).has_value()); // not a number

    // A body's child collider is reported as itself, on its own layer; a collider moved this
    // frame is found where it is now.
    auto* bus = SceneObject::create("Bus");
    bus->transform().setPosition({30, 0.5f, 0});
    bus->addComponent<Rigidbody>()->setIsKinematic(true);
    auto* roof = SceneObject::create("Roof", bus);
    roof->setLayer(kLocalBusLayer);
    roof->transform().setLocalPosition({0, 2, 0});
    auto* roofBox = roof->addComponent<BoxCollider>(Vec3{2, 0.2f, 4});
    auto onRoof = Physics::raycast({30, 10, 0}, {0, -1, 0}, 100);
    ASSERT_TRUE(onRoof.has_value());
    EXPECT_EQ(onRoof->collider, roofBox);
    EXPECT_EQ(onRoof->rigidbody(), bus->getComponent<Rigidbody>());
    auto pastRoof = Physics::raycast({30, 10, 0}, {0, -1, 0}, 100, ~layerBit(kLocalBusLayer));
    ASSERT_TRUE(pastRoof.has_value());
    EXPECT_EQ(pastRoof->collider->gameObject(), g);

    stop->transform().setPosition({60, 1, 0});
    auto moved = Physics::raycast({60, 5, 0}, {0, -1, 0}, 100, kAllLayers, true);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->collider->gameObject(), stop);
}

TEST_F(PhysicsTest, LayerNamesAndMasks) {
    struct Case { int layer; const char* name; };
    for (Case c : {Case{0, "Default"}, Case{7, "Boarding"}, Case{8, "Player"}, Case{9, "Jet"}, Case{13, "LocalBus"}, Case{14, "RemoteBus"}}) {
        EXPECT_EQ(Physics::layerToName(c.layer), c.name);
        EXPECT_EQ(Physics::nameToLayer(c.name), c.layer);
    }
    EXPECT_EQ(Physics::nameToLayer("NoSuchLayer"), -1);
    EXPECT_EQ(Physics::nameToLayer(""), -1);
    EXPECT_EQ(Physics::layerToName(40), "");
    EXPECT_EQ(Physics::getMask({"Default", "LocalBus", "NoSuchLayer"}), layerBit(0) | layerBit(13));
    Physics::setLayerName(21, "Water");
    EXPECT_EQ(Physics::nameToLayer("Water"), 21);

    // A new engine session starts from the defaults again.
    Physics::ignoreLayerCollision(3, 4);
    Physics::setGravity({0, -1, 0});
    Engine::shutdown();
    startEngine();
    EXPECT_FALSE(Physics::getIgnoreLayerCollision(3, 4));
    EXPECT_EQ(Physics::gravity(), (Vec3{0, -9.81f, 0}));
    EXPECT_EQ(Physics::nameToLayer("Water"), -1);
}

// Copies of a prototype get bodies and colliders of their own; the inactive prototype takes
// no part in the world.
TEST_F(PhysicsTest, PrototypeCopiesAreBodiesOfTheirOwn) {
    ground();
    auto* proto = box("Crate", {0, 3, 0}, {1, 1, 1}, true);
    proto->getComponent<Rigidbody>()->setMass(20);
    proto->setActive(false);
    auto* a = instantiate(*proto, Vec3{-3, 3, 0}, Quat{});
    auto* b = instantiate(*proto, Vec3{3, 6, 0}, Quat{});
    a->setActive(true);
    b->setActive(true);
    ASSERT_NE(a->getComponent<Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(b->getComponent<Rigidbody>()->mass(), 20.0f);
    Engine::runFrames(150);
    EXPECT_NEAR(a->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(proto->transform().position().y, 3.0f);
    EXPECT_FALSE(Physics::raycast({0, 10, 0}, {0, -1, 0}, 8).has_value());  // nothing at the prototype
}

namespace {
// Records the broadphase entries a ray walk hands over, in order.
struct RayVisits final : btBroadphaseRayCallback {
    std::vector<const btBroadphaseProxy*> seen;
    RayVisits(const btVector3& from, const btVector3& to) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        for (int i = 0; i < 3; ++i) m_signs[i] = m_rayDirectionInverse[i] < 0;
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* p) override {
        seen.push_back(p);
        return true;
    }
};
}  // namespace

// The engine's ray walk must hand over exactly the entries Bullet's own walk does, in the same
// order (the first of two hits at the same distance wins): a crowd of overlapping props far
// from the origin, resting and moving bodies, and rays of every kind, from wheel-short and
// vertical to long and slanted, some grazing box faces.
TEST_F(PhysicsTest, RaysMeetTheSameEntriesInTheSameOrderAsBullet) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    const Vec3 far{9000, 0, -3000};
    box("Ground", far - Vec3{0, 0.5f, 0}, {800, 1, 800}, false);
    for (int i = 0; i < 600; ++i) {
        Vec3 pos = far + Vec3{u(rng) * 60 - 30, u(rng) * 10, u(rng) * 60 - 30};
        Vec3 size{0.5f + u(rng) * (i % 50 == 0 ? 200 : 8), 0.5f + u(rng) * 6, 0.5f + u(rng) * 8};
        if (i % 7 == 0) trigger("Volume", pos, size);
        else box("Prop", pos, size, i % 5 == 0);
    }
    for (int i = 0; i < 30; ++i) {
        auto* car = box("Car", far + Vec3{u(rng) * 60 - 30, 1, u(rng) * 60 - 30}, {2, 1.5f, 4.5f}, true);
        car->getComponent<Rigidbody>()->setIsKinematic(true);
    }
    Engine::runFrames(10);  // bodies settle, resting props move to Bullet's resting tree
    auto* w = physics::PhysicsWorld::instance();
    ASSERT_NE(w, nullptr);
    w->sync();
    int hits = 0, crowded = 0;
    for (int r = 0; r < 400; ++r) {
        btVector3 from = physics::PhysicsWorld::bt(far + Vec3{u(rng) * 60 - 30, u(rng) * 12, u(rng) * 60 - 30});
        btVector3 to;
        switch (r % 4) {
            case 0: to = from + btVector3(0, -1.2f, 0); break;                           // a wheel
            case 1: to = from + btVector3(u(rng) - 0.5f, -u(rng) * 60, u(rng) - 0.5f); break;  // a probe
            case 2: to = from + btVector3(u(rng) * 80 - 40, 0, 0); break;                 // along an axis
            default: to = from + btVector3(u(rng) * 80 - 40, u(rng) * 20 - 10, u(rng) * 80 - 40);
        }
        RayVisits bullet(from, to), ours(from, to);
        w->dynamics()->getBroadphase()->rayTest(from, to, bullet);
        w->rayTestTrees(from, to, ours);
        ASSERT_EQ(ours.seen, bullet.seen) << "ray " << r;
        hits += int(bullet.seen.size());
        crowded += bullet.seen.size() >= 3 ? 1 : 0;
    }
    EXPECT_GT(hits, 1500);     // the rays did meet things
    EXPECT_GT(crowded, 150);  // many of them several at once
}
