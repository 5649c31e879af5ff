// Tearing a big scene down: N objects (the first argument: 1k, 10k, 100k), each with an idle
// behaviour; with the second argument 1, a quarter of them also carry a static box collider
// that is in the physics world (a streamed route slice's props).
//   BM_DestroyInFrame  destroy() on every object, the frame that carries it out and the frame
//                      after it (work left for the next physics step, such as freeing the
//                      colliders' world entries, is counted too)
//   BM_UnloadScene     loading another scene over the one that holds them, and the next frame
//   BM_Shutdown        Engine::shutdown with them in the scene
// Frames are 20 ms, so each has exactly one physics step. Only the teardown is timed;
// ms_per_10k is the figure to compare with the 2 ms budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace {
using namespace eng;

struct Idle : Behaviour {};

std::filesystem::path benchDir() { return std::filesystem::temp_directory_path() / "bus-bench-teardown"; }

void startEngine() {
    EngineConfig cfg;
    cfg.dataDir = (benchDir() / "data").string();
    cfg.configDir = (benchDir() / "config").string();
    cfg.headlessFrameSeconds = 0.02;  // one physics step per frame
    Engine::init(cfg);
}

void buildProps(int n, bool colliders) {
    for (int i = 0; i < n; ++i) {
        auto* o = SceneObject::create("Prop");
        o->transform().setPosition({float(i % 300) * 4.0f, 1.0f, float(i / 300) * 4.0f});
        o->addComponent<Idle>();
        if (colliders && i % 4 == 0) o->addComponent<BoxCollider>(Vec3{2, 2, 2});
    }
}

void registerScenes(int n, bool colliders) {
    BuildList::clear();
    BuildList::add("Slice", [n, colliders](Scene&) { buildProps(n, colliders); });
    BuildList::add("Empty", [](Scene&) {});
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Milliseconds of teardown per 10,000 objects, from the timed seconds of every iteration.
void report(benchmark::State& state, double total) {
    double perIteration = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms_per_10k"] = perIteration * 1000.0 * 10000.0 / double(state.range(0));
}

void BM_DestroyInFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool colliders = state.range(1) != 0;
    double total = 0;
    startEngine();
    for (auto _ : state) {
        buildProps(n, colliders);
        Engine::runFrames(2);  // in the physics world, first-frame calls done
        std::vector<SceneObject*> all(SceneManager::activeScene()->rootObjects());
        auto t0 = std::chrono::steady_clock::now();
        for (SceneObject* o : all) destroy(o);
        Engine::runFrames(2);
        double t = seconds(t0);
        total += t;
        state.SetIterationTime(t);
    }
    Engine::shutdown();
    report(state, total);
}

void BM_UnloadScene(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool colliders = state.range(1) != 0;
    double total = 0;
    startEngine();
    registerScenes(n, colliders);
    for (auto _ : state) {
        SceneManager::loadScene("Slice");
        Engine::runFrames(2);
        auto t0 = std::chrono::steady_clock::now();
        SceneManager::loadScene("Empty");
        Engine::step();
        double t = seconds(t0);
        total += t;
        state.SetIterationTime(t);
    }
    Engine::shutdown();
    BuildList::clear();
    report(state, total);
}

void BM_Shutdown(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool colliders = state.range(1) != 0;
    double total = 0;
    for (auto _ : state) {
        startEngine();
        buildProps(n, colliders);
        Engine::runFrames(2);
        auto t0 = std::chrono::steady_clock::now();
        Engine::shutdown();
        double t = seconds(t0);
        total += t;
        state.SetIterationTime(t);
    }
    std::filesystem::remove_all(benchDir());
    report(state, total);
}

// Fewer iterations for the big scenes: building 100k objects takes far longer than the
// teardown being timed.
void sizes(benchmark::internal::Benchmark* b, int n, int iterations) {
    b->Args({n, 0})->Args({n, 1})->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DestroyInFrame)->Apply([](auto* b) { sizes(b, 1000, 20); });
BENCHMARK(BM_DestroyInFrame)->Apply([](auto* b) { sizes(b, 10000, 4); });
BENCHMARK(BM_DestroyInFrame)->Apply([](auto* b) { sizes(b, 100000, 1); });
BENCHMARK(BM_UnloadScene)->Apply([](auto* b) { sizes(b, 1000, 20); });
BENCHMARK(BM_UnloadScene)->Apply([](auto* b) { sizes(b, 10000, 4); });
BENCHMARK(BM_UnloadScene)->Apply([](auto* b) { sizes(b, 100000, 1); });
BENCHMARK(BM_Shutdown)->Apply([](auto* b) { sizes(b, 1000, 20); });
BENCHMARK(BM_Shutdown)->Apply([](auto* b) { sizes(b, 10000, 4); });
BENCHMARK(BM_Shutdown)->Apply([](auto* b) { sizes(b, 100000, 1); });
}  // namespace

BENCHMARK_MAIN();
