// The career run as the game plays it: the autopilot drives a City Service run from "Dhaka" to
// "Narayanganj" over the streamed route, with its traffic, from the main menu.
//   BM_CareerRunHeadless / BM_CareerRunWindow   each iteration is one frame of the run (bus,
//       figures, stops, traffic, HUD): the simulated seconds per wall-clock second, the game
//       side's CPU time per frame, the heap allocations per steady driving frame (counted by the
//       program's own counting heap, CountingAllocator.h), how many of the frames allocated at all
//       (a log line, a list grown to a size it never had), and the dynamic_casts per frame
//       (CountingCasts.h).
//   BM_CareerTripHeadless / BM_CareerTripWindow each iteration is the trip, terminal to terminal
//       (in a window its first 300 game seconds), every frame timed: the longest frame while a
//       slice is being built (a step of its load runs at the frame's end), the longest frame that
//       unloads one, the longest of the other frames, and the median frame. In a window the
//       game's own work is the frame less the time spent in the GL driver (submitting and
//       presenting the picture).
//   BM_ColdStart   the wall time of `bus-game --headless --frames 1` for a returning player:
//                  process start, content, the main menu and its first frame, shutdown
// Run the window cases under scripts/screenshot -- build-release/bench/bench-career.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CountingAllocator.h"
#include "CountingCasts.h"

#include "career/Autopilot.h"
#include "career/GameManager.h"
#include "career/SliceLog.h"
#include "content/BuildList.h"
#include "content/RoutePlan.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

using namespace eng;

namespace {
Autopilot* startRun(bool headless, int frames) {
    auto dir = std::filesystem::temp_directory_path() / ("bus-bench-career-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    EngineConfig cfg;
    cfg.headless = headless;
    cfg.virtualClock = true;  // the same simulated pace in both cases
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    Engine::init(cfg);
    if (!headless && !Renderer::hasWindow()) return nullptr;
    Settings::setInt("VDO", 3);  // the full resolution (the default quality draws 60% of it)
    if (!content::registerBuildList() || !SceneManager::loadScene("MainMenu")) return nullptr;
    auto* go = SceneObject::create("Autopilot");
    keepAcrossLoads(go);
    auto* ap = go->addComponent<Autopilot>();
    ap->options.job = 1;
    // through the menu and into the run, then a few seconds of driving
    if (!Engine::runUntil([] { return GameManager::instance && VehicleSystem::activePlayerVehicle(); }, 60)) return nullptr;
    Engine::runFrames(frames);
    return ap;
}

// The game's own share of the last frame: in a window, less what the GL driver took.
double ownShare(double frame, bool headless) {
    if (headless) return frame;
    RenderStats s = Renderer::stats();
    return frame - s.presentSeconds - std::max(0.0, s.submitSeconds - s.prepareSeconds);
}

void run(benchmark::State& state, bool headless) {
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!startRun(headless, 300)) {
        state.SkipWithError(headless ? "the run did not start" : "no display: run under scripts/screenshot -- build/bench/bench-career");
        Engine::shutdown();
        return;
    }
    double gameSide = 0, total = 0;
    double simStart = Time::time();
    benchcount::Scope heap(headless);
    const long casts0 = benchcasts::count();
    long allocatingFrames = 0;
    for (auto _ : state) {
        const unsigned long long allocs0 = heap.allocations();
        auto t0 = std::chrono::steady_clock::now();
        Engine::step();
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (heap.allocations() != allocs0) ++allocatingFrames;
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
    state.counters["frames_that_allocate"] = double(allocatingFrames);  // of the timed frames
    state.counters["dynamic_casts_per_frame"] = double(casts) / n;
    state.counters["sim_seconds_per_second"] = (Time::time() - simStart) / total;
    state.counters["game_side_ms"] = gameSide / n * 1000.0;
    state.counters["draw_calls"] = Renderer::stats().drawCalls;
    Engine::shutdown();
}

void trip(benchmark::State& state, bool headless) {
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    for (auto _ : state) {
        state.PauseTiming();
        Autopilot* ap = startRun(headless, 0);
        if (!ap) {
            state.SkipWithError(headless ? "the run did not start" : "no display: run under scripts/screenshot -- build/bench/bench-career");
            Engine::shutdown();
            return;
        }
        const auto& plan = content::routePlan();
        std::vector<double> all;
        double loadMax = 0, loadWholeMax = 0, unloadMax = 0, otherMax = 0, total = 0, sim0 = Time::time();
        int loadFrames = 0;
        state.ResumeTiming();
        while (!ap->finished() && Time::time() - sim0 < double(state.range(0))) {
            bool building = false;
            for (const auto& s : plan.slices) building = building || SceneManager::isLoading(s.name);
            size_t unloads = SliceLog::unloads().size();
            auto t0 = std::chrono::steady_clock::now();
            Engine::step();
            double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            double own = ownShare(frame, headless);
            total += frame;
            all.push_back(own);
            if (building) {
                loadMax = std::max(loadMax, own);
                loadWholeMax = std::max(loadWholeMax, headless ? frame : frame - Renderer::stats().presentSeconds);
                ++loadFrames;
            } else if (SliceLog::unloads().size() != unloads) {
                unloadMax = std::max(unloadMax, own);
            } else {
                otherMax = std::max(otherMax, own);
            }
        }
        state.PauseTiming();
        std::sort(all.begin(), all.end());
        state.counters["trip_game_seconds"] = Time::time() - sim0;
        state.counters["sim_seconds_per_second"] = (Time::time() - sim0) / total;
        state.counters["frames_loading"] = loadFrames;
        state.counters["longest_loading_frame_ms"] = loadMax * 1000;
        state.counters["longest_loading_frame_with_gl_ms"] = loadWholeMax * 1000;  // the driver's share too
        state.counters["longest_unloading_frame_ms"] = unloadMax * 1000;
        state.counters["longest_other_frame_ms"] = otherMax * 1000;
        state.counters["median_frame_ms"] = all.empty() ? 0 : all[all.size() / 2] * 1000;
        state.counters["slices_loaded"] = double(SliceLog::loads().size());
        state.counters["succeeded"] = ap->succeeded() ? 1 : 0;
        Engine::shutdown();
        state.ResumeTiming();
    }
}

void BM_CareerRunHeadless(benchmark::State& state) { run(state, true); }
void BM_CareerRunWindow(benchmark::State& state) { run(state, false); }
void BM_CareerTripHeadless(benchmark::State& state) { trip(state, true); }
void BM_CareerTripWindow(benchmark::State& state) { trip(state, false); }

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
// the whole trip headless; in a window (software GL) its first 300 s: two slice loads, one unload
BENCHMARK(BM_CareerTripHeadless)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1500);
BENCHMARK(BM_CareerTripWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(300);

BENCHMARK_MAIN();
