// Trigger volumes: enter / stay / exit of a bus driving through, who receives the calls, the
// layer matrix on trigger pairs, and contacts that end because a collider was disabled,
// deactivated or destroyed (silently, with no exit call).
#include "physics/PhysicsFixture.h"

#include "engine/physics/PhysicsWorld.h"

using namespace eng;

namespace {
// A bus: a body without gravity sliding along +z at 10 m/s (0.2 m per step), with its
// collider on a child object, as the game's bus templates have it.
struct Bus {
    SceneObject* root;
    SceneObject* hull;
    Rigidbody* rb;
};

Bus makeBus(float z, int layer, std::vector<std::string>* log) {
    Bus b;
    b.root = SceneObject::create("Bus");
    b.root->transform().setPosition({0, 1, z});
    b.rb = b.root->addComponent<Rigidbody>();
    b.rb->setUseGravity(false);
    b.rb->setVelocity({0, 0, 10});
    b.hull = SceneObject::create("Hull", b.root);
    b.hull->setLayer(layer);
    b.hull->addComponent<BoxCollider>(Vec3{2, 2, 2});
    if (log) {
        b.root->addComponent<TriggerLog>(log, "bus");
        b.hull->addComponent<TriggerLog>(log, "hull");
    }
    return b;
}

// The frame numbers of one receiver's calls of one kind.
std::vector<int> frames(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<int> out;
    for (auto& l : log)
        if (l.rfind(prefix + " ", 0) == 0) out.push_back(std::stoi(l.substr(l.find('@') + 1)));
    return out;
}
}  // namespace

TEST_F(PhysicsTest, ABusDrivingThroughAStopEntersStaysAndLeavesOnce) {
    std::vector<std::string> log;
    auto* stop = trigger("Stop", {0, 1, 10}, {4, 4, 4});
    stop->addComponent<TriggerLog>(&log, "stop");
    makeBus(0, kLocalBusLayer, &log);
    Engine::runFrames(150);  // 30 m: in and out

    // Each receiver gets each call once per step: the trigger's object, the bus collider's
    // object and the bus's root (the collider is on its child).
    for (const char* who : {"stop", "hull", "bus"}) {
        SCOPED_TRACE(who);
        auto enter = frames(log, std::string(who) + " enter");
        auto stay = frames(log, std::string(who) + " stay");
        auto exit = frames(log, std::string(who) + " exit");
        ASSERT_EQ(enter.size(), 1u);
        ASSERT_EQ(exit.size(), 1u);
        // overlapping for (4 + 2) m at 0.2 m per step: about 30 steps, a stay on each but the first
        ASSERT_GE(stay.size(), 25u);
        ASSERT_LE(stay.size(), 31u);
        for (size_t i = 0; i < stay.size(); ++i) EXPECT_EQ(stay[i], enter[0] + 1 + int(i));
        EXPECT_EQ(exit[0], stay.back() + 1);
    }
    // Each side is told about the other's collider.
    EXPECT_EQ(countCalls(log, "stop enter Hull"), 1);
    EXPECT_EQ(countCalls(log, "bus enter Stop"), 1);
    EXPECT_EQ(countCalls(log, "hull enter Stop"), 1);
}

// The matrix applies to trigger pairs; static colliders never set off static triggers.
TEST_F(PhysicsTest, OnlyPairsTheMatrixLetsMeetReport) {
    struct Case { const char* name; int triggerLayer; int busLayer; bool ignore; bool body; int enters; };
    const Case cases[] = {
        {"local bus in a run trigger", kDefaultLayer, kLocalBusLayer, false, true, 1},
        {"remote bus, its layer ignored", kDefaultLayer, kRemoteBusLayer, true, true, 0},
        {"boarding volume, another layer ignored", kBoardingLayer, kLocalBusLayer, true, true, 0},
        {"static collider in a static trigger", kDefaultLayer, kLocalBusLayer, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::shutdown();
        startEngine();
        Engine::setHeadlessFrameSeconds(0.02);
        std::vector<std::string> log;
        auto* t = trigger("Volume", {0, 1, 10}, {4, 4, 4}, c.triggerLayer);
        t->addComponent<TriggerLog>(&log, "volume");
        if (c.ignore) Physics::ignoreLayerCollision(c.triggerLayer, c.busLayer);
        if (c.body) {
            makeBus(0, c.busLayer, nullptr);
        } else {
            auto* wall = box("Wall", {0, 1, 10}, {1, 1, 1}, false, c.busLayer);
            (void)wall;
        }
        Engine::runFrames(150);
        EXPECT_EQ(countCalls(log, "volume enter"), c.enters);
        EXPECT_EQ(countCalls(log, "volume exit"), c.enters);
    }
}

// Disabling a trigger mid-stay ends its pairs without an exit call: a closing cargo door that
// seals its hold must not look like the bus driving out. Enabling it again enters afresh.
TEST_F(PhysicsTest, ADisabledTriggerStopsReportingSilently) {
    std::vector<std::string> log;
    auto* hold = trigger("Hold", {0, 1, 0}, {10, 4, 10});
    hold->addComponent<TriggerLog>(&log, "hold");
    auto* holdBox = hold->getComponent<BoxCollider>();
    auto bus = makeBus(0, kLocalBusLayer, nullptr);
    bus.rb->setVelocity({});
    Engine::runFrames(5);
    ASSERT_EQ(countCalls(log, "hold enter"), 1);
    ASSERT_EQ(countCalls(log, "hold stay"), 4);

    holdBox->setEnabled(false);
    Engine::runFrames(10);
    EXPECT_EQ(countCalls(log, "hold stay"), 4);
    EXPECT_EQ(countCalls(log, "hold exit"), 0);
    EXPECT_EQ(Engine::subsystem<physics::PhysicsWorld>()->openPairCount(), 0u);

    holdBox->setEnabled(true);
    Engine::runFrames(3);
    EXPECT_EQ(countCalls(log, "hold enter"), 2);
    EXPECT_EQ(countCalls(log, "hold exit"), 0);
}

// A call may disable the other collider: its remaining calls of the step are not made.
namespace {
struct DisableOther : Behaviour {
    void onTriggerEnter(Collider& c) override { c.setEnabled(false); }
};
}  // namespace

TEST_F(PhysicsTest, ACallThatDisablesAColliderCutsTheRestOfItsCalls) {
    std::vector<std::string> log;
    auto* gate = trigger("Gate", {0, 1, 0}, {4, 4, 4});
    gate->addComponent<DisableOther>();
    gate->addComponent<TriggerLog>(&log, "gate");
    auto bus = makeBus(0, kLocalBusLayer, &log);
    bus.rb->setVelocity({});
    Engine::runFrames(5);
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_FALSE(bus.hull->getComponent<BoxCollider>()->enabled());
}

TEST_F(PhysicsTest, DeactivatingOrDestroyingInsideATriggerEndsItsContacts) {
    struct Case { const char* name; bool destroyIt; bool theBus; };
    const Case cases[] = {
        {"bus deactivated", false, true},
        {"bus destroyed", true, true},
        {"trigger deactivated", false, false},
        {"trigger destroyed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::shutdown();
        startEngine();
        Engine::setHeadlessFrameSeconds(0.02);
        std::vector<std::string> log;
        auto* stop = trigger("Stop", {0, 1, 0}, {6, 4, 6});
        stop->addComponent<TriggerLog>(&log, "stop");
        auto bus = makeBus(0, kLocalBusLayer, &log);
        bus.rb->setVelocity({});
        Engine::runFrames(4);
        ASSERT_EQ(countCalls(log, "stop enter"), 1);
        SceneObject* victim = c.theBus ? bus.root : stop;
        if (c.destroyIt) destroy(victim);
        else victim->setActive(false);
        Engine::runFrames(10);
        EXPECT_EQ(countCalls(log, "stop exit"), 0);
        EXPECT_EQ(countCalls(log, "bus exit"), 0);
        EXPECT_EQ(countCalls(log, "stop stay"), 3);
        EXPECT_EQ(Engine::subsystem<physics::PhysicsWorld>()->openPairCount(), 0u);
        if (!c.destroyIt) {
            victim->setActive(true);
            Engine::runFrames(2);
            EXPECT_EQ(countCalls(log, "stop enter"), 2);  // a fresh contact
        }
    }
}

// A behaviour may destroy its own object, or the bus, from inside a call. The pickup is the
// older collider, so its behaviour is called first; once it destroyed either side, the pair
// has ended and the bus hears nothing of it.
namespace {
struct DestroyOnEnter : Behaviour {
    bool self = true;
    void onTriggerEnter(Collider& c) override { destroy(self ? gameObject() : c.attachedRigidbody()->gameObject()); }
};
}  // namespace

TEST_F(PhysicsTest, DestroyingFromInsideACallIsSafe) {
    for (bool self : {true, false}) {
        SCOPED_TRACE(self ? "destroys itself" : "destroys the bus");
        Engine::shutdown();
        startEngine();
        Engine::setHeadlessFrameSeconds(0.02);
        std::vector<std::string> log;
        auto* pickup = trigger("Pickup", {0, 1, 0}, {4, 4, 4});
        pickup->addComponent<DestroyOnEnter>()->self = self;
        auto bus = makeBus(-6, kLocalBusLayer, &log);
        Ref<SceneObject> busRef(bus.root), pickupRef(pickup);
        Engine::runFrames(100);
        EXPECT_EQ(countCalls(log, "bus enter"), 0);
        EXPECT_EQ(countCalls(log, "bus exit"), 0);
        EXPECT_EQ(Engine::subsystem<physics::PhysicsWorld>()->openPairCount(), 0u);
        EXPECT_EQ(bool(pickupRef), !self);
        EXPECT_EQ(bool(busRef), self);
    }
}

// A trigger that rides on a body (a child of the bus) reports against static triggers and
// colliders, never against its own body.
TEST_F(PhysicsTest, ATriggerOnABodyMovesWithItAndIgnoresItsOwnBody) {
    std::vector<std::string> log;
    auto* zone = trigger("Zone", {0, 1, 20}, {4, 4, 4});
    zone->addComponent<TriggerLog>(&log, "zone");
    auto bus = makeBus(0, kLocalBusLayer, &log);
    auto* arrow = SceneObject::create("Arrow", bus.root);
    arrow->transform().setLocalPosition({0, 0, 0});
    arrow->addComponent<SphereCollider>(1.5f, Vec3{}, true);
    arrow->addComponent<TriggerLog>(&log, "arrow");
    Engine::runFrames(150);
    EXPECT_EQ(countCalls(log, "arrow enter Hull"), 0);
    EXPECT_EQ(countCalls(log, "arrow enter Zone"), 1);
    EXPECT_EQ(countCalls(log, "arrow exit Zone"), 1);
    EXPECT_EQ(countCalls(log, "zone enter Arrow"), 1);
    EXPECT_EQ(countCalls(log, "zone enter Hull"), 1);
}

// A waiting figure: a kinematic body with a capsule trigger standing on the static ground,
// walked by game code moving its transform (as a navigation agent does). Its trigger reports
// the ground every step, meets a stop on the way, and a layer the matrix keeps away from the
// stop ends that pair with an exit.
TEST_F(PhysicsTest, AWalkingFigureReportsTheGroundAndAStopAndLeavesByLayer) {
    constexpr int kStopLayer = 5, kShy = 22;  // the figure's new layer does not meet the stop's
    Physics::ignoreLayerCollision(kShy, kStopLayer);
    std::vector<std::string> log;
    auto* g = ground();
    g->addComponent<TriggerLog>(&log, "ground");
    auto* stop = trigger("Stop", {0, 1, 6}, {4, 2, 4}, kStopLayer);
    stop->addComponent<TriggerLog>(&log, "stop");
    auto* figure = SceneObject::create("Figure");
    figure->transform().setPosition({0, 0, 0});
    figure->addComponent<Rigidbody>()->setIsKinematic(true);
    figure->addComponent<CapsuleCollider>(0.3f, 1.7f, CapsuleCollider::Axis::Y, Vec3{0, 0.85f, 0}, true);
    Engine::runFrames(10);
    EXPECT_EQ(countCalls(log, "ground enter Figure"), 1);
    EXPECT_GE(countCalls(log, "ground stay Figure"), 8);
    EXPECT_EQ(countCalls(log, "stop enter"), 0);

    for (int i = 0; i < 25; ++i) {  // 0.2 m a frame toward the stop: in it from z = 3.7
        figure->transform().translate({0, 0, 0.2f});
        Engine::step();
    }
    EXPECT_EQ(countCalls(log, "stop enter Figure"), 1);
    int stays = countCalls(log, "stop stay Figure");
    EXPECT_GE(stays, 5);
    figure->setLayer(kShy);
    Engine::runFrames(3);
    EXPECT_EQ(countCalls(log, "stop exit Figure"), 1);
    EXPECT_EQ(countCalls(log, "stop stay Figure"), stays);
    EXPECT_EQ(countCalls(log, "ground exit"), 0) << "the ground still meets the figure's new layer";
}

// A slice unload from inside a trigger call: the bus entering a marker destroys the marker's
// slice of thousands of props (behaviours, colliders in the world), the bus among them, while
// a few hundred props it overlaps were in the same frame's pairs. Nothing is called on what was
// destroyed, every handle reads null, and the world keeps stepping what is left.
namespace {
struct Prop : Behaviour {
    int* calls;
    explicit Prop(int* c) : calls(c) {}
    void onTriggerEnter(Collider&) override { ++*calls; }
    void onTriggerStay(Collider&) override { ++*calls; }
    void onDestroy() override { ++*calls; }
};
struct UnloadOnEnter : Behaviour {
    std::vector<Ref<SceneObject>>* slice;
    void onTriggerEnter(Collider& c) override {
        for (auto& r : *slice) destroy(r.get());
        destroy(c.attachedRigidbody()->gameObject());
        destroy(gameObject());
    }
};
}  // namespace

TEST_F(PhysicsTest, AMarkerThatUnloadsThousandsOfPropsFromInsideItsCallIsSafe) {
    ground();
    std::vector<Ref<SceneObject>> slice;
    int propCalls = 0;
    for (int i = 0; i < 3000; ++i) {
        bool nearLane = i < 300;  // triggers the bus drives through before the marker
        auto* p = nearLane ? trigger("Near", {0, 1, -4.0f + 0.02f * float(i)}, {3, 2, 0.5f})
                           : box("Far", {20.0f + float(i % 50) * 3, 1, float(i / 50) * 3}, {1, 1, 1}, false);
        p->addComponent<Prop>(&propCalls);
        slice.emplace_back(p);
    }
    auto* marker = trigger("Marker", {0, 1, 4}, {4, 4, 1});
    marker->addComponent<UnloadOnEnter>()->slice = &slice;
    auto bus = makeBus(-8, kLocalBusLayer, nullptr);
    Ref<SceneObject> busRef(bus.root), markerRef(marker);
    Engine::runFrames(60);
    int destroyedCalls = 3000;  // one onDestroy each
    EXPECT_GT(propCalls, destroyedCalls) << "the near props reported the bus before the marker";
    for (auto& r : slice) ASSERT_FALSE(r);
    EXPECT_FALSE(busRef);
    EXPECT_FALSE(markerRef);
    EXPECT_EQ(Engine::subsystem<physics::PhysicsWorld>()->openPairCount(), 0u);
    int after = propCalls;
    auto* crate = box("Crate", {0, 3, 0}, {1, 1, 1}, true);
    Engine::runFrames(100);
    EXPECT_EQ(propCalls, after);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f) << "the world still steps and holds the ground";
}

// Props leaving together (a slice unloading) take out only themselves, from either broadphase
// tree (props that rested there a while, props made just before), whether a few leave or most
// of them: every prop that stays is still found by a ray, a crate resting on the ground in a
// stop keeps reporting Stay without an exit, and the ground still holds what falls on it.
TEST_F(PhysicsTest, PropsLeavingTogetherLeaveWhatStaysAsItWas) {
    struct Case { int leavingPer100; const char* what; };
    for (Case c : {Case{3, "a few leave"}, Case{75, "most leave"}, Case{100, "every prop leaves"}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        auto* g = ground();
        auto* crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1}, true);
        auto* stop = trigger("Stop", {0, 1, 0}, {4, 2, 4});
        stop->addComponent<TriggerLog>(&log, "stop");
        struct Placed { SceneObject* prop; Vec3 at; bool leaves; };
        std::vector<Placed> props;
        auto place = [&](int n) {
            for (int i = 0; i < n; ++i) {
                int k = int(props.size());
                Vec3 at{10.0f + float(k % 60) * 3, 3, float(k / 60) * 3};
                props.push_back({box("Prop", at, {1, 1, 1}, false), at, k % 100 < c.leavingPer100});
            }
        };
        place(2000);
        Engine::runFrames(100);  // resting: the crate asleep, these props in the tree of resting objects
        place(1000);
        Engine::runFrames(1);    // new ones
        ASSERT_EQ(countCalls(log, "stop enter"), 1);
        for (auto& p : props)
            if (p.leaves) destroy(p.prop);
        log.clear();
        Engine::runFrames(3);

        int wrong = 0;
        for (auto& p : props) {
            auto hit = Physics::raycast(p.at + Vec3{0, 10, 0}, {0, -1, 0}, 100);
            SceneObject* expected = p.leaves ? g : p.prop;
            if (!hit || hit->collider->gameObject() != expected) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "rays that did not meet the prop that stays (or the ground where one left)";
        EXPECT_EQ(countCalls(log, "stop stay"), 3);
        EXPECT_EQ(countCalls(log, "stop exit") + countCalls(log, "stop enter"), 0);
        EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.01f);
        crate->transform().setPosition({0, 2, 0});
        Engine::runFrames(100);
        EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f) << "the ground still holds the crate";

        for (auto& p : props)
            if (!p.leaves) destroy(p.prop);
        destroy(g);
        destroy(crate);
        destroy(stop);
        Engine::runFrames(1);
    }
}
