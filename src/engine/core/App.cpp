// App.cpp - folders, platform kind, clock, links and quitting for desktop Linux.
#include "platform/App.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "platform/Engine.h"
#include "platform/Log.h"

// Answers what the game asks of its desktop: where its folders lie, which platform and time apply,
// whether a link opens and whether to quit. Folder lookups take the engine's configuration first
// and fall back to the environment or the executable's place. File-level variables hold the state:
// a platform and a clock that tests can replace, the last link and the quit flag, which is atomic
// so that one thread can set it while another reads it.
extern char** environ;

namespace eng {

namespace {
std::optional<RuntimePlatform> gPlatformOverride;
App::Clock gClock;
std::string gLastUrl;
std::atomic<bool> gQuit{false};

// A relative value in the variable is ignored. XDG_DATA_HOME=/srv/x gives /srv/x/bus-game; with it
// unset, HOME=/home/u gives /home/u/.local/share/bus-game.
std::string xdgFolder(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && *v == '/') return std::string(v) + "/bus-game";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallback + "/bus-game";
}

std::string executableDir() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.parent_path().string();
}
}  // namespace

std::string App::persistentDataPath() {
    std::string d = Engine::config().dataDir;
    if (d.empty()) d = xdgFolder("XDG_DATA_HOME", "/.local/share");
    makeDirectories(d);
    return d;
}

// Only names the folder; unlike persistentDataPath it does not create it.
std::string App::configPath() {
    std::string d = Engine::config().configDir;
    if (d.empty()) d = xdgFolder("XDG_CONFIG_HOME", "/.config");
    return d;
}

std::string App::contentPath() {
    if (!Engine::config().contentDir.empty()) return Engine::config().contentDir;
    std::string beside = executableDir() + "/data";
    // The catalogue marks a real content folder, so an unrelated "data" beside the executable is
    // passed over.
    if (std::filesystem::exists(beside + "/catalogue.json")) return beside;
#ifdef BUSGAME_CONTENT_DIR
    return BUSGAME_CONTENT_DIR;
#else
    return "data";
#endif
}

RuntimePlatform App::platform() { return gPlatformOverride.value_or(RuntimePlatform::Other); }
void App::setPlatformForTests(RuntimePlatform p) { gPlatformOverride = p; }

std::chrono::system_clock::time_point App::now() { return gClock ? gClock() : std::chrono::system_clock::now(); }
void App::setClockForTests(Clock c) { gClock = std::move(c); }

LocalDateTime App::localNow() {
    // Goes through now(), so a test clock moves local time too. tm counts years from 1900 and
    // months from 0: March 2024 is 124 and 2.
    std::time_t t = std::chrono::system_clock::to_time_t(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool App::openURL(const std::string& url) {
    bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    bool clean = url.find_first_of(" \t\r\n\"'`\\") == std::string::npos;
    if (!http || !clean) {
        Log::warning("openURL: refused a link that is not a plain http or https address");
        return false;
    }
    // Stored before the launch, so lastOpenedURL also reports a link that was not opened because
    // of headless mode or a missing xdg-open.
    gLastUrl = url;
    if (Engine::isHeadless()) {
        Log::info("openURL (headless, not opened): " + url);
        return true;
    }
    // xdg-open with the link as its only argument: no shell sees it.
    pid_t pid;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        Log::warning("openURL: xdg-open is not available");
        return false;
    }
    // reap it in the background; the browser outlives xdg-open
    std::thread([pid] { int st; waitpid(pid, &st, 0); }).detach();
    // True means xdg-open was started; its exit status is collected but not looked at.
    return true;
}

std::string App::lastOpenedURL() { return gLastUrl; }

void App::quit() { gQuit = true; }
// A new engine session starts without a pending quit (tests run many sessions per process).
void resetAppQuit() { gQuit = false; }
bool App::quitRequested() { return gQuit; }

}  // namespace eng
