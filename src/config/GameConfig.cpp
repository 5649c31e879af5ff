// GameConfig.cpp - the remote configuration document.
#include "config/GameConfig.h"

#include <nlohmann/json.hpp>

#include "platform/App.h"

namespace {
// Returns false only when the value is present, not null, and cannot be converted to T. The
// conversion throws before the assignment, so out then keeps its default.
template <class T>
bool member(const nlohmann::json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;  // missing: the default stays
    try {
        out = it->get<T>();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

bool GameConfig::FromJson(const std::string& text, GameConfig& out) {
    // With exceptions switched off, malformed text gives a discarded value instead of throwing.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    // Members are read into a local record, so a bad one found late leaves the caller's out
    // untouched.
    GameConfig c;
    if (!member(j, "gameName", c.gameName) || !member(j, "androidVersion", c.androidVersion) ||
        !member(j, "iOSVersion", c.iOSVersion) || !member(j, "desktopVersion", c.desktopVersion) ||
        !member(j, "isMaintaining", c.isMaintaining))
        return false;
    out = std::move(c);
    return true;
}

GameConfig GameConfig::Installed() {
    GameConfig c;
    c.gameName = "Dhaka-Narayanganj Bus";
    c.androidVersion = c.iOSVersion = c.desktopVersion = eng::App::version();
    return c;
}
