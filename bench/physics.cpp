// A route-sized physics scene: the player's bus driving in a wide circle, 100 traffic bodies
// shuttling along lanes, 500 static boxes (buildings, kerbs) and 300 trigger volumes (stops,
// pay points, slice loaders) on the lanes.
//   BM_PhysicsStep   the whole engine step as the game runs it: headless frames of 20 ms, so each
//                    has exactly one physics step, with the traffic behaviours' fixedUpdate, the
//                    world step, the trigger calls and the rest of the frame. Its cost as a share
//                    of the 20 ms it simulates (budget_percent; the target is under 5), and the
//                    heap allocations per step
//   BM_SceneFrames   headless frames of 1/60 s, as the game's own pace: simulated seconds per
//                    wall-clock second
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "CountingAllocator.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"
#include "platform/Vehicle.h"

namespace {
using namespace eng;

// Traffic AI stand-in: holds its speed along z and turns back at the ends of its lane.
struct Shuttle : Behaviour {
    float speed = 12;
    void fixedUpdate() override {
        auto* rb = getComponent<Rigidbody>();
        float z = transform().position().z;
        if (z > 180) speed = -std::fabs(speed);
        if (z < -180) speed = std::fabs(speed);
        Vec3 v = rb->velocity();
        rb->setVelocity({0, v.y, speed});
    }
};

struct Trips : Behaviour {
    int enters = 0;
    void onTriggerEnter(Collider&) override { ++enters; }
};

void buildScene() {
    auto* ground = SceneObject::create("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>(Vec3{1000, 1, 1000});

    // 500 static boxes in rows beside the lanes
    for (int i = 0; i < 500; ++i) {
        auto* b = SceneObject::create("Building");
        float x = (i % 2 ? 1.0f : -1.0f) * (60.0f + float(i % 5) * 12.0f);
        b->transform().setPosition({x, 2.5f, -240.0f + float(i / 2) * 1.9f});
        b->addComponent<BoxCollider>(Vec3{6, 5, 1.5f});
    }
    // 300 trigger volumes across the lanes
    for (int i = 0; i < 300; ++i) {
        auto* t = SceneObject::create("Volume");
        t->transform().setPosition({-45.0f + float(i % 10) * 10.0f, 1.5f, -170.0f + float(i / 10) * 11.5f});
        t->addComponent<BoxCollider>(Vec3{6, 3, 4}, Vec3{}, true);
        t->addComponent<Trips>();
    }
    // 100 traffic bodies on 10 lanes
    for (int i = 0; i < 100; ++i) {
        auto* car = SceneObject::create("Car");
        car->transform().setPosition({-45.0f + float(i % 10) * 10.0f, 0.8f, -150.0f + float(i / 10) * 30.0f});
        car->addComponent<BoxCollider>(Vec3{1.8f, 1.5f, 4.2f});
        auto* rb = car->addComponent<Rigidbody>();
        rb->setMass(1200);
        rb->setFreezeRotation(true);
        car->addComponent<Shuttle>()->speed = i % 2 ? 12.0f : -12.0f;
    }
    // the player's bus, circling in the open part of the map
    buildDeferred([] {
        auto* root = SceneObject::create("Bus");
        root->setLayer(kLocalBusLayer);
        root->transform().setPosition({0, 0.4f, 300});
        auto* hull = SceneObject::create("Hull", root);
        hull->setLayer(kLocalBusLayer);
        hull->addComponent<BoxCollider>(Vec3{2.5f, 2.6f, 11}, Vec3{0, 2.0f, 0});
        auto* vc = root->addComponent<VehicleController>();
        vc->wheels = VehicleController::busWheels();
        vc->useFuel = false;
        VehicleInput in;
        in.throttle = 0.6f;
        in.steer = 0.2f;
        vc->setInput(in);
    });
}

struct Session {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bus-bench-physics";
    explicit Session(double frameSeconds) {
        EngineConfig cfg;
        cfg.dataDir = (dir / "data").string();
        cfg.configDir = (dir / "config").string();
        cfg.headlessFrameSeconds = frameSeconds;
        Engine::init(cfg);
        buildScene();
        Engine::runFrames(int(2.0 / frameSeconds));  // everything built, settled and moving
    }
    ~Session() {
        Engine::shutdown();
        std::filesystem::remove_all(dir);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Session s(0.02);
    benchcount::Scope heap(true);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) Engine::step();
    heap.stop();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double steps = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["allocs_per_step"] = double(heap.allocations()) / steps;
    state.counters["budget_percent"] = 100.0 * wall / steps / 0.02;  // of the 20 ms the step simulates
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_SceneFrames(benchmark::State& state) {
    Session s(1.0 / 60.0);
    for (auto _ : state) Engine::step();
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
    auto trips = findObjectsOfType<Trips>();
    int enters = 0;
    for (auto* t : trips) enters += t->enters;
    state.counters["trigger_enters"] = double(enters);
}
BENCHMARK(BM_SceneFrames)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
