// The traffic in a running engine: cars as pooled objects with kinematic bodies, re-dressed
// when they come back; a real physics contact when a vehicle hits one; the honk flag read on
// the physics step; and the queries the autopilot asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "career/CustomPlayer.h"
#include "career/TraficRanmonize.h"
#include "common/EngineFixture.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "traffic/SimFixture.h"
#include "traffic/TrafficManager.h"

using namespace eng;
using namespace trafficTest;

namespace {
std::vector<Color> manyColours() {
    std::vector<Color> c;
    for (int i = 0; i < 64; ++i) c.push_back({float(i) / 64.0f, 0.3f, 0.6f, 1});
    return c;
}

// A plain car: a painted box with its dressing.
TrafficBody plainBody() {
    TrafficBody b;
    b.name = "Box";
    b.look = Template{"Box", [](SceneObject& root) {
        auto* body = SceneObject::create("Body", &root);
        auto* r = body->addComponent<MeshRenderer>(Mesh::box({1.8f, 1.4f, 4.4f}), Material::create("Paint"));
        auto* dress = root.addComponent<TraficRanmonize>();
        dress->mesh = r;
        dress->color = manyColours();
    }};
    return b;
}

class TrafficScene : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CustomPlayer::isHonked = false;
    }
    void TearDown() override {
        CustomPlayer::isHonked = false;
        EngineTest::TearDown();
    }
    // Ground, a road piece and the manager; `focus` stands where the traffic is wanted.
    TrafficManager* build(const PieceDesc& road, SceneObject*& focus, Vec3 focusAt, float density, int maxCars) {
        TrafficManager* m = nullptr;
        buildDeferred([&] {
            auto* g = SceneObject::create("Ground");
            g->transform().setPosition({0, -0.5f, 0});
            g->addComponent<BoxCollider>(Vec3{400, 1, 8000});
            focus = SceneObject::create("Focus");
            focus->transform().setPosition(focusAt);
            SceneObject::create("Road")->addComponent<TrafficRoad>()->road = road;
            m = SceneObject::create("Traffic")->addComponent<TrafficManager>();
            m->bodies = {plainBody()};
            m->useStoredSettings = false;
            m->config.density = density;
            m->config.maxCars = maxCars;
            m->focus = focus;
            m->seed = 9;
        });
        return m;
    }
    static void seconds(double s) { Engine::runSeconds(s); }
};
}  // namespace

TEST_F(TrafficScene, CarsArePooledObjectsRecycledBeyondTheRadiusAndRedressedWhenTheyComeBack) {
    SceneObject* focus = nullptr;
    TrafficManager* m = build(straightRoad(3000, 2, 1500), focus, {60, 0, 400}, 20, 12);
    seconds(1);
    const TrafficSim& sim = m->sim();
    ASSERT_GE(sim.activeCount(), 6);
    std::map<SceneObject*, Color> colourOf;
    for (int i = 0; i < sim.poolSize(); ++i) {
        if (!sim.car(i).active()) continue;
        SceneObject* o = m->carObject(i);
        ASSERT_TRUE(o && o->activeInHierarchy());
        EXPECT_EQ(o->layer(), TrafficManager::kTrafficLayer);
        auto* rb = o->getComponent<Rigidbody>();
        ASSERT_TRUE(rb);
        EXPECT_TRUE(rb->isKinematic());
        EXPECT_LT(distance(o->transform().position(), sim.car(i).position), 0.5f) << "the object is where the car is";
        colourOf[o] = o->getComponentInChildren<MeshRenderer>()->material()->color();
    }
    // the focus moves on: the cars left behind go back to the pool and come back as new cars
    focus->transform().setPosition({60, 0, 1400});
    seconds(1);
    int reused = 0, newColour = 0;
    for (int i = 0; i < sim.poolSize(); ++i) {
        if (!sim.car(i).active()) continue;
        EXPECT_LE(std::fabs(sim.car(i).position.z - 1400), m->config.recycleRadius);
        SceneObject* o = m->carObject(i);
        auto it = colourOf.find(o);
        if (it == colourOf.end()) continue;
        ++reused;
        newColour += o->getComponentInChildren<MeshRenderer>()->material()->color() != it->second;
    }
    EXPECT_GT(reused, 3) << "the pool's objects serve again";
    EXPECT_GT(newColour, 0) << "and come back dressed anew";
    EXPECT_LE(m->maxActiveCars(), 12);
}

TEST_F(TrafficScene, AVehicleThatHitsACarShovesItForRealAndTheCarDrivesOnAfterwards) {
    SceneObject* focus = nullptr;
    TrafficManager* m = build(straightRoad(600, 2, -1), focus, {-1.75f, 0, 200}, 0, 4);
    // the focus is a solid, moving vehicle: a kinematic box in the centre lane
    buildDeferred([&] {
        focus->addComponent<BoxCollider>(Vec3{2.5f, 3.0f, 11.0f}, Vec3{0, 1.5f, 0});
        focus->addComponent<Rigidbody>()->setIsKinematic(true);
    });
    seconds(0.1);
    LaneId kerb = kNoLane;
    for (LaneId l : m->graph().lanesOf(1))
        if (m->graph().lane(l).dirs[0].z > 0 && m->graph().lane(l).kerbIndex == 0) kerb = l;
    int car = m->sim().spawnAt(kerb, 200, 0);
    m->sim().setCooldown(car, 1000);
    seconds(0.5);
    SceneObject* o = m->carObject(car);
    ASSERT_TRUE(o);
    float laneX = o->transform().position().x;
    EXPECT_NEAR(laneX, -5.25f, 0.01f);
    EXPECT_EQ(m->collisions(), 0u);

    // the bus swerves into the car's lane and pushes
    auto* rb = focus->getComponent<Rigidbody>();
    for (int i = 0; i < 60; ++i) {
        rb->movePosition(focus->transform().position() + Vec3{-0.04f, 0, 0});
        Engine::runFrames(1);
    }
    EXPECT_EQ(m->collisions(), 1u);
    EXPECT_EQ(m->sim().car(car).mode, CarMode::External);
    EXPECT_FALSE(o->getComponent<Rigidbody>()->isKinematic()) << "a hit car is a dynamic body";
    EXPECT_LT(o->transform().position().x, laneX - 0.3f) << "the bus pushed it aside, through the physics contact";

    // the bus backs off; the car comes to rest, then drives on along its lane
    focus->transform().setPosition({-1.75f, 0, 200});
    seconds(4);
    EXPECT_NE(m->sim().car(car).mode, CarMode::External);
    EXPECT_TRUE(o->getComponent<Rigidbody>()->isKinematic());
    EXPECT_NEAR(o->transform().position().x, laneX, 0.05f);
    EXPECT_GT(m->sim().car(car).v, 1.0f);
}

TEST_F(TrafficScene, HonkingTheFreeDriveCarMovesTheCarsAheadOver) {
    SceneObject* focus = nullptr;
    TrafficManager* m = build(straightRoad(1000, 2, -1), focus, {-5.25f, 0, 100}, 0, 8);
    buildDeferred([&] { focus->addComponent<CustomPlayer>(); });
    seconds(0.1);
    // two cars ahead in the kerb lane (a car in the other lane would move over by itself)
    LaneId kerb = m->graph().nearest({-5.25f, 0, 250}, {0, 0, 1}).lane;
    std::vector<int> cars = {m->sim().spawnAt(kerb, 260, 8), m->sim().spawnAt(kerb, 330, 8)};
    for (int c : cars) m->sim().setCooldown(c, 0);
    seconds(0.2);
    for (int c : cars) EXPECT_FALSE(m->sim().car(c).changing());
    Input::tapKey(Key::H);
    Engine::runUntil([] { return CustomPlayer::isHonked; }, 1);
    seconds(0.05);
    for (int c : cars) EXPECT_TRUE(m->sim().car(c).changing()) << "car " << c;
    seconds(1.2);
    EXPECT_FALSE(CustomPlayer::isHonked);
}

TEST_F(TrafficScene, TheAutopilotFindsTheCarAheadAndTheNextLight) {
    SceneObject* focus = nullptr;
    TrafficManager* m = build(straightRoad(1000, 2, 400, 10, 30), focus, {-5.25f, 0, 200}, 0, 8);
    seconds(0.1);
    m->graph().setSignalTime(redStart(10));
    LaneId kerb = m->graph().nearest({-5.25f, 0, 250}, {0, 0, 1}).lane;
    int car = m->sim().spawnAt(kerb, 260, 0, 0, 1.0f);
    seconds(0.1);
    TrafficManager::RoadAhead ahead = m->lookAhead({-5.25f, 0, 200}, {0, 0, 1}, 6.0f, 250.0f);
    ASSERT_TRUE(ahead.onLane);
    EXPECT_EQ(ahead.lane, kerb);
    ASSERT_TRUE(ahead.leader.found);
    EXPECT_EQ(ahead.leader.car, car);
    EXPECT_NEAR(ahead.leader.gap, (m->sim().car(car).s - 2.2f) - 206.0f, 0.1f);
    ASSERT_TRUE(ahead.stop.found);
    EXPECT_NEAR(ahead.stop.distance, 392.0f - 206.0f, 0.01f);
    EXPECT_EQ(ahead.stop.signal, Signal::Red);
    EXPECT_GT(ahead.stop.timeLeft, 20.0f);
    // facing the other way the bus is on the other side's lanes
    TrafficManager::RoadAhead back = m->lookAhead({5.25f, 0, 200}, {0, 0, -1}, 6.0f);
    ASSERT_TRUE(back.onLane);
    EXPECT_LT(m->graph().lane(back.lane).dirs[0].z, 0);
}
