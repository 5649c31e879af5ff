// The garage as a player sees it: the hall, the bus turning on its stand, the rows of brand and
// bus pictures and the stats, one benchmark iteration per frame, headless and in a window (run
// the window cases under scripts/screenshot -- ...). And the AUTO quality in a window that is
// too large for the machine: which level it settles on and after how long.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "content/BuildList.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "ui/AutoQuality.h"
#include "ui/SettingsView.h"

using namespace eng;

namespace {
bool start(bool headless, bool virtualClock, int width, int height, int quality, const char* scene) {
    auto dir = std::filesystem::temp_directory_path() / ("bus-bench-garage-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    EngineConfig cfg;
    cfg.headless = headless;
    cfg.virtualClock = virtualClock;
    cfg.windowWidth = width;
    cfg.windowHeight = height;
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    Engine::init(cfg);
    if (!headless && !Renderer::hasWindow()) return false;
    Settings::setInt("VDO", quality);
    Settings::setString("pName", "Bench");
    if (!content::registerBuildList() || !SceneManager::loadScene("MainMenu")) return false;
    Engine::runFrames(10);
    return SceneManager::loadScene(scene) && (Engine::runFrames(60), true);
}

void garage(benchmark::State& state, bool headless) {
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!start(headless, true, 1280, 720, 3, "Garage")) {
        state.SkipWithError(headless ? "the garage did not open" : "no display: run under scripts/screenshot -- build/bench/bench-garage");
        Engine::shutdown();
        return;
    }
    double gameSide = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Engine::step();
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gameSide += headless ? frame : frame - Renderer::stats().presentSeconds;
    }
    state.counters["game_side_ms"] = gameSide / double(state.iterations()) * 1000.0;
    state.counters["draw_calls"] = Renderer::stats().drawCalls;
    Engine::shutdown();
}

void BM_GarageHeadless(benchmark::State& state) { garage(state, true); }
void BM_GarageWindow(benchmark::State& state) { garage(state, false); }

// The main menu with AUTO chosen, on the real clock, in a window of range(0) x range(1), then
// the garage: the level it settles on (no change for 15 s), the seconds from the game's start
// until its last change, and the frame time there.
void BM_AutoQualitySettles(benchmark::State& state) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state) {
        if (!start(false, false, w, h, SettingsView::kAutoQuality, "Garage")) {
            state.SkipWithError("no display: run under SCREEN=WxHx24 scripts/screenshot -- build/bench/bench-garage");
            Engine::shutdown();
            return;
        }
        double began = Time::unscaledTime(), quietSince = began;
        int changes = -1;
        while (Time::unscaledTime() - quietSince < 15 && Time::unscaledTime() - began < 120) {
            Engine::step();
            AutoQuality* q = AutoQuality::current();
            if (q && q->changes() != changes) {
                changes = q->changes();
                quietSince = Time::unscaledTime();
            }
        }
        AutoQuality* q = AutoQuality::current();
        double frames = 0, spent = 0;
        for (int i = 0; i < 60; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            Engine::step();
            spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++frames;
        }
        state.counters["settled_level"] = q ? q->level() : -1;
        state.counters["seconds_to_settle"] = q ? q->lastChangeTime() : -1;  // real seconds since the start
        state.counters["changes"] = q ? q->changes() : -1;
        state.counters["frame_ms_settled"] = spent / frames * 1000.0;
        state.counters["drawn_width"] = Screen::width();
        Engine::shutdown();
    }
}
}  // namespace

BENCHMARK(BM_GarageHeadless)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_GarageWindow)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_AutoQualitySettles)->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
