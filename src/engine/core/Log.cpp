// Log.cpp - the three-level log: stderr plus subscribers, guarded by one lock.
#include "platform/Log.h"

#include <map>
#include <mutex>

namespace eng {

namespace {
// Writes log lines to stderr, if they reach the minimum level, and passes them to subscribers. One
// mutex guards the subscriber map, the id counter and that level. info(), warning() and error() go
// through write(), and guardedCall() turns exceptions into error lines. The mutex and map are
// function-local statics, so they exist even when another file's static initialiser logs.
std::mutex& logMutex() { static std::mutex m; return m; }
std::map<int, Log::Subscriber>& subscribers() { static std::map<int, Log::Subscriber> s; return s; }
int gNextId = 1;
LogLevel gStderrLevel = LogLevel::Info;
const char* levelName(LogLevel l) { return l == LogLevel::Info ? "info" : l == LogLevel::Warning ? "warning" : "error"; }
}  // namespace

// The minimum level filters stderr only; subscribers get every line. They run with the lock held,
// so a subscriber must not call back into Log.
void Log::write(LogLevel level, const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex());
    if (level >= gStderrLevel) std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    for (auto& [id, fn] : subscribers()) if (fn) fn(level, line);
}

void Log::info(const std::string& line) { write(LogLevel::Info, line); }
void Log::warning(const std::string& line) { write(LogLevel::Warning, line); }
void Log::error(const std::string& line) { write(LogLevel::Error, line); }

int Log::subscribe(Subscriber fn) {
    std::lock_guard<std::mutex> lock(logMutex());
    int id = gNextId++;
    subscribers()[id] = std::move(fn);
    return id;
}

void Log::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(logMutex());
    subscribers().erase(id);
}

void detail::guardedCall(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(std::string(what) + " failed: " + e.what());
    } catch (...) {
        Log::error(std::string(what) + " failed");
    }
}

void Log::setStderrLevel(LogLevel minimum) {
    std::lock_guard<std::mutex> lock(logMutex());
    gStderrLevel = minimum;
}

}  // namespace eng
