// Log.h - the game's diagnostic log: three levels, written to stderr and handed to subscribers
// (the in-game console, tests that assert on log lines).
//
// Lines are plain text; callers build them with `+` or Log::fmt. Logging is safe from any
// thread; subscribers are called on the thread that logs, under the log's lock, so a subscriber
// must not log itself.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace eng {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct Log {
    using Subscriber = std::function<void(LogLevel, const std::string&)>;

    static void info(const std::string& line);     // information
    static void warning(const std::string& line);  // something unexpected that the game survives
    static void error(const std::string& line);    // a failure the player may notice
    static void write(LogLevel level, const std::string& line);

    // Returns an id for unsubscribe(). Subscribers see every line from then on.
    static int subscribe(Subscriber fn);
    static void unsubscribe(int id);

    // Lines below this level are not printed to stderr (subscribers still get them).
    static void setStderrLevel(LogLevel minimum);

    // printf-style formatting into a std::string.
    template <class... A>
    static std::string fmt(const char* format, A&&... args) {
        int n = std::snprintf(nullptr, 0, format, args...);
        if (n <= 0) return {};
        std::string s(static_cast<size_t>(n), '\0');
        std::snprintf(s.data(), s.size() + 1, format, std::forward<A>(args)...);
        return s;
    }
};

namespace detail {
// Runs a callback of the game's (a listener, an event handler), turning an exception into one
// error line "<what> failed: <reason>", so one faulty callback never stops the others.
void guardedCall(const char* what, const std::function<void()>& fn);
}  // namespace detail

}  // namespace eng
