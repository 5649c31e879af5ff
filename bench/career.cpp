// The career run scene as the game plays it: the autopilot drives a City Service run from
// the main menu, and each benchmark iteration is one frame of the run (bus, figures, stops,
// HUD). Reports the simulated seconds per wall-clock second, the game side's CPU time per
// frame, the heap allocations per steady driving frame (counted by the program's own counting
// heap, CountingAllocator.h) and the dynamic_casts per frame (CountingCasts.h), headless and in
// a window (run the window case under scripts/screenshot -- ...).
//   BM_ColdStart   the wall time of `bus-game --headless --frames 1` for a returning player:
//                  process start, content, the main menu and its first frame, shutdown
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "CountingAllocator.h"
#include "CountingCasts.h"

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
    benchcount::Scope heap(headless);
    const long casts0 = benchcasts::count();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Engine::step();
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += frame;
        // In a window the wait for the picture to be shown is not the game's; headless no
        // figures are read per frame, as in a real headless run.
        gameSide += headless ? frame : frame - Renderer::stats().presentSeconds;
    }
    heap.stop();
    const long casts = benchcasts::count() - casts0;
    double n = double(state.iterations());
    state.counters["allocs_per_frame"] = double(heap.allocations()) / n;
    state.counters["alloc_bytes_per_frame"] = double(heap.bytes()) / n;
    state.counters["dynamic_casts_per_frame"] = double(casts) / n;
    state.counters["sim_seconds_per_second"] = (Time::time() - simStart) / total;
    state.counters["game_side_ms"] = gameSide / n * 1000.0;
    state.counters["draw_calls"] = Renderer::stats().drawCalls;
    Engine::shutdown();
}

void BM_CareerRunHeadless(benchmark::State& state) { run(state, true); }
void BM_CareerRunWindow(benchmark::State& state) { run(state, false); }

// Runs the game binary once and waits for it; false when it could not start or failed.
bool runGame(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ColdStart(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("bus-bench-coldstart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::vector<std::string> args = {BUSGAME_BINARY_DIR "/bus-game", "--headless", "--frames", "1",
                                           "--data-dir", (dir / "data").string(), "--config-dir", (dir / "config").string()};
    if (!runGame(args)) {  // the first start writes the fresh save; later ones load it
        state.SkipWithError("bus-game --headless --frames 1 failed");
        return;
    }
    for (auto _ : state)
        if (!runGame(args)) state.SkipWithError("bus-game --headless --frames 1 failed");
    std::filesystem::remove_all(dir);
}
}  // namespace

BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CareerRunHeadless)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_CareerRunWindow)->Unit(benchmark::kMicrosecond)->Iterations(600);

BENCHMARK_MAIN();
