// NetLog.h - the log of the realtime service's code (server, client session, tools).
//
// One process-wide sink, set by whoever hosts the code: bus-server writes timestamped lines
// to stderr; the game hands them to its own log (platform/Log.h), so the embedded server's
// lines show in the game's console. Safe from any thread.
#pragma once

#include <functional>
#include <string>

namespace busnet {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using LogSink = std::function<void(LogLevel, const std::string&)>;

void setLogSink(LogSink sink);          // nullptr: timestamped lines on stderr
void setLogLevel(LogLevel minimum);     // lines below are dropped (default Info)
bool logEnabled(LogLevel level);
void log(LogLevel level, const std::string& line);
bool parseLogLevel(const std::string& text, LogLevel& out);  // "debug", "info", "warning", "error"

inline void logDebug(const std::string& s) { if (logEnabled(LogLevel::Debug)) log(LogLevel::Debug, s); }
inline void logInfo(const std::string& s) { log(LogLevel::Info, s); }
inline void logWarning(const std::string& s) { log(LogLevel::Warning, s); }
inline void logError(const std::string& s) { log(LogLevel::Error, s); }

}  // namespace busnet
