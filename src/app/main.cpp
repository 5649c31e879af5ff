// bus-game: the game, in a window by default; --headless for tests, demos and CI.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "career/Autopilot.h"
#include "content/BuildList.h"
#include "content/Scenes.h"
#include "garage/GarageAutopilot.h"
#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "state/Global.h"

namespace {
// Replaces FILE with the report (through a temporary file, so a reader never sees half of it).
bool writeReport(const std::string& path, const std::string& json) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "bus-game: the report %s could not be written\n", path.c_str());
    }
    return ok;
}

void usage() {
    std::puts(
        "usage: bus-game [options]\n"
        "  --headless          run without a window (virtual clock)\n"
        "  --fullscreen        open the window full screen\n"
        "  --size WxH          window size in pixels (default 1280x720)\n"
        "  --screenshot FILE   write the last drawn frame as a PNG when the run ends (needs a window;\n"
        "                      with --frames N, N frames are drawn first; default 1)\n"
        "  --frames N          run N frames, then quit\n"
        "  --virtual-clock     with a window: advance time by a fixed 1/60 s per frame, as headless\n"
        "  --seconds S         run S seconds (real or virtual), then quit\n"
        "  --scene NAME        load this build-list scene instead of scene 0\n"
        "  --data-dir DIR      folder of the save file (default: the XDG data folder)\n"
        "  --config-dir DIR    folder of the stored settings (default: the XDG config folder)\n"
        "  --content-dir DIR   folder of the game's content (catalogue, colours, terminals)\n"
        "  --click PATH        press the widget at PATH (\"Root/Child\" or a name) once the scene is up;\n"
        "                      repeatable, pressed in order a third of a second apart (for screenshots)\n"
        "  --autopilot         play a career run from the main menu by itself and exit 0 when its\n"
        "                      goal is reached, non-zero otherwise, printing what happened:\n"
        "    --job local|city    the job (default local)\n"
        "    --terminal 0|1      start at Dhaka (0) or Narayanganj (1)\n"
        "    --night             drive by night\n"
        "    --until-coins N     coins to earn (default: one stop, or the City Service trip)\n"
        "    --double-reward     claim rewards through the rewarded ad\n"
        "    --max-seconds S     give up after S seconds (default 900)\n"
        "    --stop-screenshot FILE    with a window: a PNG of the bus at its first stop, doors open\n"
        "    --reward-screenshot FILE  with a window: a PNG of the first reward screen\n"
        "    --garage STEPS      instead of a run, open the garage and play STEPS, separated by \";\":\n"
        "                        buy BRAND:BUS, select BRAND:BUS, paint COLOUR, rent BRAND:BUS\n"
        "                        (with --screenshot, a PNG once the steps are done)\n"
        "    --report FILE       write what the run did as JSON (the garage: coins, buses, steps)\n"
        "  --help              this text");
}
}  // namespace

int main(int argc, char** argv) {
    eng::EngineConfig cfg;
    cfg.headless = false;
    std::string screenshot;
    long frames = -1;
    double seconds = -1;
    std::string scene;
    bool autopilot = false;
    Autopilot::Options pilot;
    double maxSeconds = 900;
    std::string stopShot, rewardShot;
    std::vector<GarageAutopilot::Step> garageSteps;
    std::string reportPath;
    std::vector<std::string> clicks;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bus-game: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") { usage(); return 0; }
        else if (a == "--headless") cfg.headless = true;
        else if (a == "--fullscreen") cfg.fullscreen = true;
        else if (a == "--virtual-clock") cfg.virtualClock = true;
        else if (a == "--size") {
            std::string v = next("--size");
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
                w > 8192 || h > 8192) {
                std::fprintf(stderr, "bus-game: --size takes WIDTHxHEIGHT, each 16..8192 (for example 1280x720)\n");
                return 2;
            }
            cfg.windowWidth = w;
            cfg.windowHeight = h;
        }
        else if (a == "--screenshot") screenshot = next("--screenshot");
        else if (a == "--frames") frames = std::strtol(next("--frames").c_str(), nullptr, 10);
        else if (a == "--seconds") seconds = std::strtod(next("--seconds").c_str(), nullptr);
        else if (a == "--scene") scene = next("--scene");
        else if (a == "--data-dir") cfg.dataDir = next("--data-dir");
        else if (a == "--config-dir") cfg.configDir = next("--config-dir");
        else if (a == "--content-dir") cfg.contentDir = next("--content-dir");
        else if (a == "--autopilot") autopilot = true;
        else if (a == "--job") {
            std::string v = next("--job");
            if (v != "local" && v != "city") {
                std::fprintf(stderr, "bus-game: --job takes local or city\n");
                return 2;
            }
            pilot.job = v == "city" ? 1 : 0;
        }
        else if (a == "--terminal") {
            std::string v = next("--terminal");
            if (v != "0" && v != "1") {
                std::fprintf(stderr, "bus-game: --terminal takes 0 (Dhaka) or 1 (Narayanganj)\n");
                return 2;
            }
            pilot.terminal = v == "1" ? 1 : 0;
        }
        else if (a == "--night") pilot.night = true;
        else if (a == "--until-coins") pilot.untilCoins = int(std::strtol(next("--until-coins").c_str(), nullptr, 10));
        else if (a == "--double-reward") pilot.doubleReward = true;
        else if (a == "--max-seconds") maxSeconds = std::strtod(next("--max-seconds").c_str(), nullptr);
        else if (a == "--stop-screenshot") stopShot = next("--stop-screenshot");
        else if (a == "--reward-screenshot") rewardShot = next("--reward-screenshot");
        else if (a == "--garage") {
            std::string error;
            if (!GarageAutopilot::Parse(next("--garage"), garageSteps, error)) {
                std::fprintf(stderr, "bus-game: --garage: %s\n", error.c_str());
                return 2;
            }
        }
        else if (a == "--report") reportPath = next("--report");
        else if (a == "--click") clicks.push_back(next("--click"));
        else {
            std::fprintf(stderr, "bus-game: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    if (!screenshot.empty() && cfg.headless) {
        std::fprintf(stderr, "bus-game: --screenshot needs a window; leave out --headless\n");
        return 2;
    }
    if (!garageSteps.empty() && !autopilot) {
        std::fprintf(stderr, "bus-game: --garage is a task for the autopilot; add --autopilot\n");
        return 2;
    }
    if (!screenshot.empty() && frames < 0 && seconds < 0 && garageSteps.empty()) frames = 1;

    eng::Engine::init(cfg);
    if (!cfg.headless && !eng::Renderer::hasWindow()) {  // the renderer logged why, in one line
        eng::Engine::shutdown();
        return 1;
    }
    if (!content::registerBuildList()) {
        eng::Engine::shutdown();
        return 1;
    }
    // A run started straight into another scene still needs the start-up objects (the save).
    if (!scene.empty() && eng::BuildList::indexOf(scene) > 0) content::placeStartupObjects();
    bool loaded = scene.empty() ? eng::SceneManager::loadScene(0) : eng::SceneManager::loadScene(scene);
    if (!loaded) {
        eng::Engine::shutdown();
        return 1;
    }
    for (const std::string& path : clicks) {  // a third of a second apart, as a quick player
        eng::Engine::runFrames(20);
        if (!eng::Ui::click(std::string_view(path))) eng::Log::warning("--click " + path + ": nothing took the press");
    }
    if (autopilot && !garageSteps.empty()) {
        auto* go = eng::SceneObject::create("GarageAutopilot");
        eng::keepAcrossLoads(go);
        auto* ap = go->addComponent<GarageAutopilot>();
        ap->steps = garageSteps;
        eng::Engine::runUntil([&] { return ap->finished(); }, maxSeconds);
        bool ok = ap->finished() && ap->succeeded();
        if (!screenshot.empty()) {
            eng::Engine::runFrames(frames > 0 ? int(frames) : 30);
            ok = eng::Renderer::saveScreenshot(screenshot) && ok;
        }
        for (const auto& e : ap->events()) std::printf("garage autopilot: %s\n", e.c_str());
        if (!ap->finished()) std::printf("garage autopilot: out of time after %.0f s\n", maxSeconds);
        std::printf("garage autopilot: %s, %d of %zu steps, coins %d -> %d\n", ok ? "success" : "failure", ap->stepsDone(),
                    garageSteps.size(), ap->coinsBefore(), Global::totalCoin);
        if (!reportPath.empty() && !writeReport(reportPath, ap->report())) ok = false;
        eng::Engine::shutdown();
        return ok ? 0 : 1;
    }
    if (autopilot) {
        auto* go = eng::SceneObject::create("Autopilot");
        eng::keepAcrossLoads(go);
        auto* ap = go->addComponent<Autopilot>();
        ap->options = pilot;
        // Pictures of two moments of the run: a while after halting, and the reward screen once
        // its opening animation is over.
        struct Shot { std::string path; const char* state; int afterFrames; int frames = 0; bool taken = false; };
        Shot shots[] = {{stopShot, "at a stop", 230}, {rewardShot, "reward screen", 20}};
        for (auto& s : shots) s.taken = s.path.empty();
        eng::Engine::runUntil([&] {
            for (auto& s : shots)
                if (!s.taken && ap->state() == s.state && ++s.frames == s.afterFrames) {
                    s.taken = eng::Renderer::saveScreenshot(s.path);
                    if (!s.taken) eng::Log::error("the screenshot " + s.path + " could not be written");
                }
            return ap->finished();
        }, maxSeconds);
        bool ok = ap->finished() && ap->succeeded() && shots[0].taken && shots[1].taken;
        if (!ap->finished()) std::printf("autopilot: out of time after %.0f s (%s)\n", maxSeconds, ap->state().c_str());
        for (const auto& e : ap->events()) std::printf("autopilot: %s\n", e.c_str());
        std::printf("autopilot: %s, %d coins earned, %d stops served, %.1f s of game time\n", ok ? "success" : "failure",
                    ap->coinsEarned(), ap->stopsServed(), eng::Time::time());
        eng::Engine::shutdown();
        return ok ? 0 : 1;
    }
    if (frames >= 0) eng::Engine::runFrames(int(frames));
    else if (seconds >= 0) eng::Engine::runSeconds(seconds);
    else while (!eng::App::quitRequested()) eng::Engine::step();
    eng::Log::info(eng::Log::fmt("ran %llu frames, %.2f s of game time",
                                 (unsigned long long)eng::Time::frameCount(), eng::Time::time()));
    bool shotOk = screenshot.empty() || eng::Renderer::saveScreenshot(screenshot);
    eng::Engine::shutdown();
    return shotOk ? 0 : 1;
}
