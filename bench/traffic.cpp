// Road traffic at scale: twelve parallel roads of two lanes each way, 2 km long, with traffic
// lights every 400 m (the player's road has none), the game's six kinds of car with their lamps
// and dressing, and the player's bus driving along its road at 6 m/s as the focus and an
// obstacle. The pool is filled to 50, 200 or 1,000 cars before timing.
//   BM_TrafficEngineStep/N   one whole headless engine frame of 0.02 s (one physics step):
//                            every behaviour, the traffic manager (simulation, bodies moved),
//                            the Bullet step, drawing counted headless. us_per_car and
//                            allocs_per_step are the per-step figures that matter.
//   BM_TrafficSim/N          the traffic simulation alone on the same roads (no engine), to
//                            show how the AI's share grows.
// Run: build-release/bench/bench-traffic [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "content/TrafficCars.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "platform/Vehicle.h"
#include "traffic/TrafficManager.h"

// Counts heap allocations, to show the steady step makes none of its own. (The replacements
// pair malloc with free, which GCC cannot see through the replaced operators.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> gAllocs{0};
}
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace eng;
using namespace traffic;

constexpr int kRoads = 12;

std::vector<PieceDesc> roads() {
    std::vector<PieceDesc> out;
    for (int i = 0; i < kRoads; ++i) {
        PieceDesc d;
        d.name = "Road" + std::to_string(i);
        RoadDesc r;
        float x = -220.0f + 40.0f * float(i);
        r.centre = {{x, 0, -1000}, {x, 0, 1000}};
        r.lanesForward = r.lanesBackward = 2;
        if (i > 0)
            for (int j = 0; j < 4; ++j) {
                JunctionDesc jd;
                jd.position = {x, 0, -600.0f + 400.0f * float(j)};
                jd.startOffset = float(7 * i + 11 * j);
                d.junctions.push_back(jd);
                r.crossings.push_back({j, 0, 400.0f + 400.0f * float(j), 9.0f});
            }
        d.roads.push_back(r);
        out.push_back(d);
    }
    return out;
}

TrafficConfig configFor(int cars) {
    TrafficConfig c;
    c.maxCars = cars;
    c.density = 60;
    c.spawnRadius = 500;
    c.recycleRadius = 600;
    c.minSpawnDistance = 40;
    c.inViewSpawnDistance = 300;
    return c;
}

struct Session {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bus-bench-traffic";
    TrafficManager* manager = nullptr;
    Session(int cars) {
        EngineConfig cfg;
        cfg.dataDir = (dir / "data").string();
        cfg.configDir = (dir / "config").string();
        cfg.headlessFrameSeconds = 0.02;
        Engine::init(cfg);
        buildDeferred([&] {
            auto* ground = SceneObject::create("Ground");
            ground->transform().setPosition({0, -0.5f, 0});
            ground->addComponent<BoxCollider>(Vec3{600, 1, 2200});
            for (const PieceDesc& d : roads()) SceneObject::create(d.name)->addComponent<TrafficRoad>()->road = d;

            auto* bus = SceneObject::create("Bus");
            bus->setLayer(kLocalBusLayer);
            bus->transform().setPosition({-225.25f, 0.4f, -900});  // road 0's northbound kerb lane
            bus->addComponent<BoxCollider>(Vec3{2.5f, 2.6f, 11}, Vec3{0, 2.0f, 0});
            auto* vc = bus->addComponent<VehicleController>();
            vc->wheels = VehicleController::busWheels();
            vc->useFuel = false;
            vc->setInputSource([vc] {
                VehicleInput in;
                float v = vc->forwardSpeed() / 3.6f;
                in.throttle = v < 6.0f ? 0.5f : 0.0f;
                in.brake = v > 6.5f ? 0.3f : 0.0f;
                return in;
            });
            VehicleSystem::registerPlayerVehicle(vc, true, true);

            auto* cam = SceneObject::create("MainCamera");
            cam->setTag("MainCamera");
            cam->addComponent<Camera>();
            cam->transform().setParent(bus, false);
            cam->transform().setLocalPosition({0, 6, -14});

            manager = SceneObject::create("Traffic")->addComponent<TrafficManager>();
            manager->bodies = content::trafficBodies();
            manager->useStoredSettings = false;
            manager->config = configFor(cars);
            manager->seed = 5;
        });
        // fill the pool, then let the traffic settle into its rhythm
        Engine::runUntil([&] { return manager->activeCars() >= cars; }, 30);
        Engine::runFrames(250);
    }
    ~Session() {
        Engine::shutdown();
        std::filesystem::remove_all(dir);
    }
};

void BM_TrafficEngineStep(benchmark::State& state) {
    int cars = int(state.range(0));
    Session s(cars);
    // A step in which no car came or went, after one that was the same (a body enabled in one
    // step is built into the physics world at the next), is the steady driving the allocation
    // figure is about; steps with cars coming and going are counted apart.
    const TrafficSim& sim = s.manager->sim();
    uint64_t quietAllocs = 0, quietSteps = 0, allocs0 = gAllocs.load();
    bool lastQuiet = false;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint64_t before = gAllocs.load(std::memory_order_relaxed);
        Engine::step();
        bool quiet = sim.spawned().empty() && sim.despawned().empty() && sim.hits().empty();
        if (quiet && lastQuiet) {
            quietAllocs += gAllocs.load(std::memory_order_relaxed) - before;
            ++quietSteps;
        }
        lastQuiet = quiet;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double steps = double(std::max<int64_t>(1, state.iterations()));
    state.counters["cars"] = double(s.manager->activeCars());
    state.counters["us_per_car"] = cars > 0 ? 1e6 * wall / steps / double(s.manager->activeCars()) : 0.0;
    state.counters["allocs_per_step"] = double(gAllocs.load() - allocs0) / steps;
    state.counters["allocs_quiet_step"] = quietSteps ? double(quietAllocs) / double(quietSteps) : 0.0;
    state.counters["quiet_steps_pct"] = 100.0 * double(quietSteps) / steps;
    state.counters["hits"] = double(s.manager->collisions());
}
BENCHMARK(BM_TrafficEngineStep)->Arg(0)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TrafficSim(benchmark::State& state) {
    int cars = int(state.range(0));
    LaneGraph graph;
    for (const PieceDesc& d : roads()) graph.addPiece(d);
    TrafficConfig cfg = configFor(cars);
    for (const TrafficBody& b : content::trafficBodies()) cfg.bodies.push_back(b.type);
    TrafficSim sim(graph, cfg, 5);
    View view;
    view.hasFocus = true;
    Obstacle bus;
    bus.forward = {0, 0, 1};
    auto step = [&](float z) {
        view.focus = {-225.25f, 0, z};
        bus.position = view.focus;
        bus.velocity = {0, 0, 6};
        sim.setObstacles(&bus, 1);
        sim.step(0.02f, false, view);
    };
    float z = -900;
    for (int i = 0; i < 300; ++i) step(z += 0.12f);
    uint64_t allocs0 = gAllocs.load();
    for (auto _ : state) step(z = z > 900 ? -900 : z + 0.12f);
    double steps = double(std::max<int64_t>(1, state.iterations()));
    state.counters["cars"] = double(sim.activeCount());
    state.counters["allocs_per_step"] = double(gAllocs.load() - allocs0) / steps;
}
BENCHMARK(BM_TrafficSim)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
