// bus-game: the game, in a window by default; --headless for tests, demos and CI.
#include <chrono>
#include <climits>
#include <csignal>
#include <thread>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"

#include "career/Autopilot.h"
#include "content/BuildList.h"
#include "content/OnlineRun.h"
#include "content/Scenes.h"
#include "garage/GarageAutopilot.h"
#include "online/OnlineAutopilot.h"
#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Settings.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "state/Global.h"
#include "state/GameData.h"
#include "state/save/SaveSystem.h"

namespace {
// A window turns SIGINT and SIGTERM into a quit event; without one the game asks for the same
// quit itself, so a headless run that is stopped still writes its settings, puts back a
// server it borrowed and shuts down cleanly at the end of the frame.
// A signal the starting shell told us to ignore (SIGINT of a background job) stays ignored,
// as the windowed backend leaves it.
void quitOnStopSignals() {
    // The zeroed struct leaves SA_RESTART off, so a system call that blocks while the signal
    // arrives may return early instead of resuming by itself.
    struct sigaction sa {};
    sa.sa_handler = [](int) { eng::App::quit(); };  // a lock-free atomic store
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        // Passing null as the new action only reads the current one. If that query fails, the
        // handler is installed anyway.
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}
// Replaces FILE with the report (through a temporary file, so a reader never sees half of it).
bool writeReport(const std::string& path, const std::string& json) {
    // The temporary file sits beside the target, so the rename stays inside one file system and
    // swaps the new report in as a single step.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
    // fclose stands first in the && so the file is closed even after a short write. Its result
    // matters too: buffered bytes may reach the disk only here, so a full disk can show up at this
    // point although fwrite reported every byte.
    if (f) ok = std::fclose(f) == 0 && ok;
    // Reached with ok still true only when the whole text was written and closed; after any
    // earlier failure a previous report at this path stays as it was.
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "bus-game: the report %s could not be written\n", path.c_str());
    }
    return ok;
}
// An online race by the autopilot; 0 when it finished and claimed its reward. --server is used
// for this run only: the player's stored choice of server is put back afterwards.
int runOnlineAutopilot(const OnlineAutopilot::Options& race, const std::string& server, double maxSeconds,
                       const std::string& reportPath) {
    const char* key = eng::NetworkSettings::kServer;
    // Whether the key existed is kept apart from its value, because a stored empty string and a
    // missing key both read as "" here but have to be put back differently.
    bool hadServer = eng::Settings::hasKey(key);
    std::string storedServer = eng::Settings::getString(key, "");
    if (!server.empty()) eng::Settings::setString(key, server);
    auto* go = eng::SceneObject::create("OnlineAutopilot");
    eng::keepAcrossLoads(go);
    auto* ap = go->addComponent<OnlineAutopilot>();
    // The options arrive after addComponent has returned, so they are in place for the first step
    // but not for code that runs while the component is being added.
    ap->options = race;
    // The room's other players and the server run on the wall clock: --max-seconds counts wall
    // seconds here. Waiting in the menus (not racing) yields the processor between frames.
    auto begin = std::chrono::steady_clock::now();
    // Three things end the loop: the autopilot finishes, a quit is requested (a stop signal asks
    // for one), or the time check below breaks out. All three go on to the code after the loop,
    // which restores the stored server. Counting starts at 1 so that the first paced frame already
    // has a deadline in the future.
    for (long frame = 1; !ap->finished() && !eng::App::quitRequested(); ++frame) {
        auto now = std::chrono::steady_clock::now();
        // Checked between frames, so a step already under way is completed and the run can exceed
        // the limit by the length of that step.
        if (std::chrono::duration<double>(now - begin).count() >= maxSeconds) break;
        eng::Engine::step();
        // Each deadline is counted from the start, not from the previous frame, so rounding never
        // adds up: frame 1 is due at 16666 microseconds and frame 60 at exactly 1000000. After a
        // slow frame the next deadlines may already have passed, and the loop catches up without
        // sleeping.
        if (race.realTime) std::this_thread::sleep_until(begin + std::chrono::microseconds(frame * 1000000 / 60));
        else if (!ap->racing()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool ok = ap->finished() && ap->succeeded();
    if (!ap->finished()) std::printf("online autopilot: out of time after %.0f s (%s)\n", maxSeconds, ap->state().c_str());
    for (const auto& e : ap->events()) std::printf("online autopilot: %s\n", e.c_str());
    std::printf("online autopilot: %s\n", ok ? "success" : "failure");
    // The success or failure line printed above speaks of the race alone; a report that cannot be
    // written still turns the exit status into 1.
    if (!reportPath.empty() && !writeReport(reportPath, ap->report())) ok = false;
    // Mirrors the condition under which the setting was replaced. It has to run before the caller
    // shuts the engine down, and a new early return above it would leave the borrowed server in
    // the player's settings.
    if (!server.empty()) {
        if (hadServer) eng::Settings::setString(key, storedServer);
        else eng::Settings::deleteKey(key);
    }
    return ok ? 0 : 1;
}
}  // namespace

// Runs in fixed stages: parse the options, refuse combinations that make no sense, start the
// engine, take the save lock, load a scene, press the requested widgets, then follow one of four
// branches: garage, online race, career run or a plain run. The exit status is 0 only when the
// chosen branch succeeded, including any screenshot or report it was asked for.
int main(int argc, char** argv) {
    eng::EngineConfig cfg;
    cfg.headless = false;
    std::string screenshot;
    // Negative means "not given", for the seconds below as well. Zero is a real request: --frames
    // 0 draws nothing further and ends the run.
    int frames = -1;
    double seconds = -1;
    std::string scene;
    bool autopilot = false;
    Autopilot::Options pilot;
    double maxSeconds = 1500;
    std::string stopShot, rewardShot, redLightShot;
    std::vector<GarageAutopilot::Step> garageSteps;
    std::string reportPath;
    std::vector<std::string> clicks;
    bool online = false;
    std::string server;
    OnlineAutopilot::Options race;
    // Zero stands for the whole trip. It cannot be confused with a typed value, since the option
    // accepts nothing below 200.
    int courseMetres = 0;

    // Every option in one table; a bad value is refused here, before anything runs.
    cli::Parser cl("bus-game", "[options]");
    cl.flag("--headless", cfg.headless, "run without a window (virtual clock)")
        .flag("--fullscreen", cfg.fullscreen, "open the window full screen")
        .option("--size", "WxH", "window size in pixels (default 1280x720)",
                [&](std::string_view v) -> std::string {
                    // For "1280x720" the x is found at index 4, giving "1280" and "720". Without
                    // an x, the first substr takes the whole text and the height stays empty, so
                    // "1280" alone is refused. A handler in this table refuses by returning a
                    // message and accepts by returning an empty string.
                    const auto x = v.find_first_of("xX");
                    auto w = cli::wholeNumber(v.substr(0, x), 16, 8192);
                    auto h = x == std::string_view::npos ? std::nullopt : cli::wholeNumber(v.substr(x + 1), 16, 8192);
                    if (!w || !h) return "WIDTHxHEIGHT, each 16..8192 (for example 1280x720)";
                    // Stored only after both halves have passed, so a refused size never leaves
                    // one new dimension beside an old one.
                    cfg.windowWidth = int(*w);
                    cfg.windowHeight = int(*h);
                    return {};
                })
        .text("--screenshot", screenshot, "FILE",
              "write the last drawn frame as a PNG when the run ends (needs a window;\n"
              "with --frames N, N frames are drawn first; default 1)")
        .integer("--frames", frames, 0, INT_MAX, "N", "run N frames, then quit")
        .flag("--virtual-clock", cfg.virtualClock, "with a window: advance time by a fixed 1/60 s per frame, as headless")
        .real("--seconds", seconds, 0, 1e6, "S", "run S seconds (real or virtual), then quit")
        .text("--scene", scene, "NAME", "load this build-list scene instead of scene 0")
        .option("--yard-moment", "NAME",
                "with --scene ServiceYard: start at a road service's moment (toll, fuel,\n"
                "helicopter), for pictures and demonstrations; coins are lent for it",
                [&](std::string_view v) -> std::string {
                    if (v != "toll" && v != "fuel" && v != "helicopter") return "toll, fuel or helicopter";
                    content::serviceYardMoment = std::string(v);
                    return {};
                })
        .text("--data-dir", cfg.dataDir, "DIR", "folder of the save file (default: the XDG data folder)")
        .text("--config-dir", cfg.configDir, "DIR", "folder of the stored settings (default: the XDG config folder)")
        .text("--content-dir", cfg.contentDir, "DIR", "folder of the game's content (catalogue, colours, terminals)")
        .option("--click", "PATH",
                "press the widget at PATH (\"Root/Child\" or a name) once the scene is up;\n"
                "repeatable, pressed in order a third of a second apart (for pictures)",
                [&](std::string_view v) -> std::string {
                    if (v.empty()) return "a widget's path";
                    clicks.emplace_back(v);
                    return {};
                })
        .flag("--autopilot", autopilot,
              "play a career run from the main menu by itself and exit 0 when its\n"
              "goal is reached, non-zero otherwise, printing what happened:")
        .indent(2)
        .choice("--job", pilot.job, {{"local", 0}, {"city", 1}}, "the job (default local)")
        .choice("--terminal", pilot.terminal, {{"0", 0}, {"1", 1}}, "start at Dhaka (0) or Narayanganj (1)")
        .flag("--night", pilot.night, "drive by night (without --autopilot: the scene opens at night)")
        .integer("--until-coins", pilot.untilCoins, 1, INT_MAX, "N", "coins to earn (default: one stop, or the City Service trip)")
        .flag("--double-reward", pilot.doubleReward, "claim rewards through the rewarded ad")
        .flag("--restaurant", pilot.restaurant, "take the meal break at a restaurant (default: drive on)")
        .flag("--strand", pilot.strand, "let the tank run dry once and fly the bus on with the rescue helicopter")
        .real("--max-seconds", maxSeconds, 1, 1e6, "S", "give up after S seconds (default 1500)")
        .text("--stop-screenshot", stopShot, "FILE", "with a window: a PNG of the bus at its first stop, doors open")
        .text("--reward-screenshot", rewardShot, "FILE", "with a window: a PNG of the first reward screen")
        .text("--red-light-screenshot", redLightShot, "FILE", "with a window: a PNG of the bus waiting at its first red light")
        .option("--garage", "STEPS",
                "instead of a run, open the garage and play STEPS, separated by \";\":\n"
                "buy BRAND:BUS, select BRAND:BUS, paint COLOUR, rent BRAND:BUS\n"
                "(with --screenshot, a PNG once the steps are done)",
                [&](std::string_view v) -> std::string {
                    std::string error;
                    // Besides holding the steps, garageSteps acts as the mode switch: being
                    // non-empty is what selects the garage branch further down.
                    return GarageAutopilot::Parse(std::string(v), garageSteps, error) ? std::string() : error;
                })
        .flag("--online", online, "instead of a career run, race online (the embedded server unless --server):")
        .indent(2)
        .text("--server", server, "HOST:PORT", "the bus-server to play on")
        .text("--create-room", race.createRoom, "NAME", "create this room, wait until it is full and all are ready, start")
        .integer("--players", race.players, 2, 10, "N", "the created room's size (default 2)")
        .text("--join-room", race.joinRoom, "NAME", "join this room from the lobby and mark ready")
        .text("--password", race.password, "P", "the created room's password, or the one to type to join")
        .real("--wait-seconds", race.waitSeconds, 1, 3600, "S", "wall seconds to wait for the room, the others and the results (120)")
        .real("--ready-after", race.readyAfter, 0, 3600, "S", "a joiner presses READY after S wall seconds in the room")
        .integer("--course-metres", courseMetres, 200, 100000, "M",
                 "race over the first M metres of the road instead of the whole trip\n(every player of the room must give the same)")
        .text("--shots", race.shotsDir, "DIR", "with a window: lobby.png, room.png, race.png and result.png into DIR")
        .flag("--real-time", race.realTime, "headless: pace the frames to the wall clock, as a player's game runs")
        .text("--name", race.playerName, "NAME", "the player's name on a fresh profile (default Autopilot)")
        .indent(-2)
        .text("--report", reportPath, "FILE", "write what the autopilot did as one JSON object when it ends\n(a run: coins, stops, slices, traffic; the garage: coins, buses, steps;\nonline: room, finishingOrder, place, reward)")
        .indent(-2);
    // A status of zero or more ends the program with that code; a negative one means carry on.
    if (int status = cl.parse(argc, argv); status >= 0) return status;

    // These checks compare options with each other, so they wait until parsing is over; that way
    // the order on the command line makes no difference.
    if (cfg.headless && (!screenshot.empty() || !stopShot.empty() || !rewardShot.empty() || !redLightShot.empty()))
        return cl.refuse("screenshots need a window; leave out --headless");
    if ((!stopShot.empty() || !rewardShot.empty() || !redLightShot.empty() || !reportPath.empty()) && !autopilot)
        return cl.refuse("--stop-screenshot, --reward-screenshot, --red-light-screenshot and --report belong to an --autopilot run");
    if (!garageSteps.empty() && !autopilot) return cl.refuse("--garage is a task for the autopilot; add --autopilot");
    if (online && !autopilot) return cl.refuse("--online is a task for the autopilot; add --autopilot");
    // The two empty() results are equal when both rooms are named and also when neither is, so
    // only exactly one of them gets past this line.
    if (online && race.createRoom.empty() == race.joinRoom.empty()) return cl.refuse("--online takes one of --create-room and --join-room");
    if (cfg.headless && !race.shotsDir.empty()) return cl.refuse("--shots needs a window; leave out --headless");
    if (!online && (!server.empty() || !race.createRoom.empty() || !race.joinRoom.empty()))
        return cl.refuse("--server, --create-room and --join-room belong to --online");
    // Without this, a bare --screenshot would run until someone quits. The garage is left out
    // because it settles its own number of frames before its picture.
    if (!screenshot.empty() && frames < 0 && seconds < 0 && garageSteps.empty()) frames = 1;

    // Refusals above return directly because nothing has been started yet. From here on each way
    // out of main calls Engine::shutdown first, and a new return must do the same.
    eng::Engine::init(cfg);
    if (cfg.headless) quitOnStopSignals();
    if (!cfg.headless && !eng::Renderer::hasWindow()) {  // the renderer logged why, in one line
        eng::Engine::shutdown();
        return 1;
    }
    if (!content::registerBuildList()) {
        eng::Engine::shutdown();
        return 1;
    }
    // With --autopilot the night is chosen by pressing the menu's button, as a player would, so
    // the mode is set directly only when no autopilot does that.
    if (pilot.night && !autopilot) Global::dayNightMode = 1;  // a scene opened straight at night
    // One game per data folder: a second one would write over the first one's progress.
    if (std::string busy = SaveSystem::LockSave(GameData::SavePath()); !busy.empty()) {
        std::fprintf(stderr, "bus-game: %s; close that game first, or use another --data-dir\n", busy.c_str());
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
        // The frames run before each press, the first included, which gives the scene 20/60 s to
        // come up. A press that hits nothing is only logged: the run continues and the exit status
        // is unaffected.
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
            // Unless --frames gives a positive number, 30 more frames (half a second at 60 per
            // second) are run so the picture shows the garage after the last step.
            eng::Engine::runFrames(frames > 0 ? frames : 30);
            // The screenshot stands first in the && so it is attempted even when the steps failed.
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
    // The garage branch above has already returned, so when both --garage and --online are given
    // the garage is played.
    if (autopilot && online) {
        if (courseMetres > 0) content::raceCourseMetres = float(courseMetres);
        int status = runOnlineAutopilot(race, server, maxSeconds, reportPath);
        eng::Engine::shutdown();
        return status;
    }
    if (autopilot) {
        auto* go = eng::SceneObject::create("Autopilot");
        eng::keepAcrossLoads(go);
        auto* ap = go->addComponent<Autopilot>();
        ap->options = pilot;
        // Pictures of two moments of the run: a while after halting, and the reward screen once
        // its opening animation is over. The wait is in real (unscaled) seconds spent in that
        // state, so it is the same moment with the real clock, whatever the frame rate, as with
        // the virtual one (230 and 20 frames of 1/60 s); the reward screen stops game time.
        struct Shot { std::string path; const char* what; const char* state; double after; double spent = 0; bool taken = false; };
        // The thresholds lie half a frame below the intended count, so rounding in the sum cannot
        // delay a picture by a frame: 230 frames give 3.833 s against 3.825, while 229 give only
        // 3.817. The reward picture, at 0.325 s, also comes before the 0.6 s the autopilot waits
        // until it claims.
        Shot shots[] = {{stopShot, "stop", "at a stop", 229.5 / 60}, {rewardShot, "reward", "reward screen", 19.5 / 60},
                        {redLightShot, "red light", "waiting at a red light", 179.5 / 60}};
        // A picture nobody asked for counts as taken, so it is skipped during the run and cannot
        // fail the final check.
        for (auto& s : shots) s.taken = s.path.empty();
        // The condition also does work: it adds one frame's time to each waiting picture, so it
        // relies on being called once per frame.
        eng::Engine::runUntil([&] {
            for (auto& s : shots) {
                if (s.taken || ap->state() != s.state) continue;
                s.spent += eng::Time::unscaledDeltaTime();
                if (s.spent < s.after) continue;
                s.taken = eng::Renderer::saveScreenshot(s.path);
                if (!s.taken) {
                    eng::Log::error("the screenshot " + s.path + " could not be written");
                    s.path.clear();  // tried once; reported below
                }
            }
            return ap->finished();
        }, maxSeconds);
        for (const auto& s : shots)
            if (!s.taken)
                std::printf("autopilot: no %s screenshot: %s\n", s.what,
                            s.path.empty() ? "it could not be written" : "the run did not stay long enough in that state");
        bool ok = ap->finished() && ap->succeeded() && shots[0].taken && shots[1].taken && shots[2].taken;
        // The report's "succeeded" covers the run alone. A missing picture changes the printed
        // verdict and the exit status but not the JSON.
        if (!reportPath.empty() && !ap->writeReport(reportPath)) ok = false;
        if (!ap->finished()) std::printf("autopilot: out of time after %.0f s (%s)\n", maxSeconds, ap->state().c_str());
        for (const auto& e : ap->events()) std::printf("autopilot: %s\n", e.c_str());
        std::printf("autopilot: %s, %d coins earned, %d stops served, %.1f s of game time\n", ok ? "success" : "failure",
                    ap->coinsEarned(), ap->stopsServed(), eng::Time::time());
        // Comes after the last use of ap and the clock, both of which belong to the running
        // engine.
        eng::Engine::shutdown();
        return ok ? 0 : 1;
    }
    // When both are given, --frames wins and --seconds is ignored.
    if (frames >= 0) eng::Engine::runFrames(int(frames));
    else if (seconds >= 0) eng::Engine::runSeconds(seconds);
    else while (!eng::App::quitRequested()) eng::Engine::step();
    eng::Log::info(eng::Log::fmt("ran %llu frames, %.2f s of game time",
                                 (unsigned long long)eng::Time::frameCount(), eng::Time::time()));
    // Taken before the shutdown, while the renderer still has the last frame.
    bool shotOk = screenshot.empty() || eng::Renderer::saveScreenshot(screenshot);
    eng::Engine::shutdown();
    return shotOk ? 0 : 1;
}
