// Collects the log lines written while it exists, for tests that check what was logged.
#pragma once

#include <string>
#include <vector>

#include "platform/Log.h"

// Subscribes to the engine's log for its own lifetime and keeps the text of each line, dropping
// the level. The callback holds this object's address, so the collector must stay where it was
// built.
struct LogLines {
    int id = 0;
    std::vector<std::string> lines;
    LogLines() { id = eng::Log::subscribe([this](eng::LogLevel, const std::string& l) { lines.push_back(l); }); }
    ~LogLines() { eng::Log::unsubscribe(id); }
    int count(const std::string& text) const {
        int n = 0;
        // Counts whole-line matches, each true comparison adding 1.
        for (auto& l : lines) n += l == text;
        return n;
    }
    int countContaining(const std::string& part) const {
        int n = 0;
        for (auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    bool contains(const std::string& part) const {
        for (auto& l : lines) if (l.find(part) != std::string::npos) return true;
        return false;
    }
};
