// The career run scene as the game plays it: the autopilot drives a City Service run from
// the main menu, and each benchmark iteration is one frame of the run (bus, figures, stops,
// HUD). Reports the simulated seconds per wall-clock second and the game side's CPU time per
// frame, headless and in a window (run the window case under scripts/screenshot -- ...).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "career/Autopilot.h"
#include "career/GameManager.h"
#include "content/BuildList.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

using namespace eng;

namespace {
bool startRun(bool headless) {
    auto dir = std::filesystem::temp_directory_path() / ("bus-bench-career-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    EngineConfig cfg;
    cfg.headless = headless;
    cfg.virtualClock = true;  // the same simulated pace in both cases
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    Engine::init(cfg);
    if (!headless && !Renderer::hasWindow()) return false;
    Settings::setInt("VDO", 3);  // the full resolution (the default quality draws 60% of it)
    if (!content::registerBuildList() || !SceneManager::loadScene("MainMenu")) return false;
    auto* go = SceneObject::create("Autopilot");
    keepAcrossLoads(go);
    auto* ap = go->addComponent<Autopilot>();
    ap->options.job = 1;
    // through the menu and into the run, then a few seconds of driving
    return Engine::runUntil([] { return GameManager::instance && VehicleSystem::activePlayerVehicle(); }, 60) &&
           (Engine::runFrames(300), true);
}

void run(benchmark::State& state, bool headless) {
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!startRun(headless)) {
        state.SkipWithError(headless ? "the run did not start" : "no display: run under scripts/screenshot -- build/bench/bench-career");
        Engine::shutdown();
        return;
    }
    double gameSide = 0, total = 0;
    double simStart = Time::time();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Engine::step();
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += frame;
        // In a window the wait for the picture to be shown is not the game's; headless no
        // figures are read per frame, as in a real headless run.
        gameSide += headless ? frame : frame - Renderer::stats().presentSeconds;
    }
    double n = double(state.iterations());
    state.counters["sim_seconds_per_second"] = (Time::time() - simStart) / total;
    state.counters["game_side_ms"] = gameSide / n * 1000.0;
    state.counters["draw_calls"] = Renderer::stats().drawCalls;
    Engine::shutdown();
}

void BM_CareerRunHeadless(benchmark::State& state) { run(state, true); }
void BM_CareerRunWindow(benchmark::State& state) { run(state, false); }
}  // namespace

BENCHMARK(BM_CareerRunHeadless)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CareerRunWindow)->Unit(benchmark::kMicrosecond)->Iterations(600);

BENCHMARK_MAIN();
