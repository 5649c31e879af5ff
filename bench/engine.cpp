// The headless frame loop with 10,000 objects, each carrying one behaviour that does nothing:
// frames per second and nanoseconds per behaviour call (frame + late + physics calls).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace {
struct Idle : eng::Behaviour {};

void BM_FrameLoop(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "bus-bench-engine";
    eng::EngineConfig cfg;
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    eng::Engine::init(cfg);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) eng::SceneObject::create("o")->addComponent<Idle>();
    eng::Engine::runFrames(2);  // first-frame calls out of the way
    for (auto _ : state) eng::Engine::step();
    // per frame: one frame call and one late call per behaviour, plus 0.83 physics calls at 60 Hz
    double callsPerFrame = n * (2.0 + 50.0 / 60.0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * callsPerFrame,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_behaviour"] = benchmark::Counter(double(state.iterations()) * n,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    eng::Engine::shutdown();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
