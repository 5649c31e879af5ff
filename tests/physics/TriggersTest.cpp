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
