// NetLog.cpp - the service's log sink.
#include "net/NetLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace busnet {

namespace {
// Filters log lines by level, then passes each to the installed sink or, without one, writes it to
// stderr with local time. The level is atomic, so a dropped line costs no lock; the mutex guards
// the sink and keeps lines from different threads apart.
std::mutex gMutex;
LogSink gSink;
std::atomic<int> gLevel{int(LogLevel::Info)};

const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = std::move(sink);
}

void setLogLevel(LogLevel minimum) { gLevel.store(int(minimum)); }
bool logEnabled(LogLevel level) { return int(level) >= gLevel.load(std::memory_order_relaxed); }

void log(LogLevel level, const std::string& line) {
    if (!logEnabled(level)) return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSink) {
        // The sink runs with gMutex held, so it must not call setLogSink() or log an enabled line
        // itself: the mutex is not recursive.
        gSink(level, line);
        return;
    }
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The part of the second that strftime can't print; 7 ms appears as .007.
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(stderr, "%s.%03d [%s] %s\n", stamp, ms, levelName(level), line.c_str());
}

// Matches exact lowercase words; on false, out keeps its old value.
bool parseLogLevel(const std::string& text, LogLevel& out) {
    if (text == "debug") out = LogLevel::Debug;
    else if (text == "info") out = LogLevel::Info;
    else if (text == "warning" || text == "warn") out = LogLevel::Warning;
    else if (text == "error") out = LogLevel::Error;
    else return false;
    return true;
}

}  // namespace busnet
