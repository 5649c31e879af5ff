// The headless frame loop with N objects (the argument: 1k, 10k, 100k), each carrying one
// behaviour.
//   BM_FrameLoop      behaviours that override no lifecycle call (props, markers, registries):
//                     frames per second and nanoseconds per behaviour per frame
//   BM_FrameLoopBusy  behaviours with fixedUpdate, update and lateUpdate that each do a little
//                     work: nanoseconds per lifecycle call
// At 60 frames per second of virtual time a frame has 0.83 physics steps on average.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace {
struct Idle : eng::Behaviour {};

struct Busy : eng::Behaviour {
    int ticks = 0;
    void fixedUpdate() override { ++ticks; }
    void update() override { ++ticks; }
    void lateUpdate() override { ++ticks; }
};

template <class B>
void frameLoop(benchmark::State& state, double callsPerBehaviour) {
    auto dir = std::filesystem::temp_directory_path() / "bus-bench-engine";
    eng::EngineConfig cfg;
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    eng::Engine::init(cfg);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) eng::SceneObject::create("o")->addComponent<B>();
    eng::Engine::runFrames(2);  // first-frame calls out of the way
    for (auto _ : state) eng::Engine::step();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_behaviour"] = benchmark::Counter(double(state.iterations()) * n,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (callsPerBehaviour > 0)
        state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * n * callsPerBehaviour,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    eng::Engine::shutdown();
    std::filesystem::remove_all(dir);
}

void BM_FrameLoop(benchmark::State& state) { frameLoop<Idle>(state, 0); }
// per frame: one frame call and one late call per behaviour, plus 0.83 physics calls
void BM_FrameLoopBusy(benchmark::State& state) { frameLoop<Busy>(state, 2.0 + 50.0 / 60.0); }

BENCHMARK(BM_FrameLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoopBusy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
