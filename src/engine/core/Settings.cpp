// Settings.cpp - the stored settings file: {"key": {"int": 3}} entries in one JSON object.
// Kept in memory, written at the end of a frame that changed something. When the file cannot
// be written (a read-only or missing folder), the failure is logged once, the values stay in
// memory, and the end-of-frame write is retried after a delay that doubles up to a minute;
// the write that works again is logged too.
#include "platform/Settings.h"

#include <algorithm>

#include "engine/core/AtomicFile.h"
#include "engine/core/EngineCore.h"
#include "engine/core/SettingsFile.h"
#include "platform/App.h"
#include "platform/Log.h"

namespace eng {

namespace {
using Value = SettingValue;
SettingValues gValues;
bool gDirty = false;
bool gLoaded = false;

// The end-of-frame write while the file cannot be written: when to try again, in real seconds
// of the engine's clock (virtual headless, so tests are repeatable).
struct WriteRetry {
    static constexpr double kFirstDelay = 1.0, kMaxDelay = 60.0;
    bool failing = false;
    double delay = kFirstDelay;
    double nextTry = 0;
    void reset() { *this = WriteRetry{}; }
};
WriteRetry gRetry;

double nowSeconds() { return EngineCore::time().unscaledTime; }
}  // namespace

std::string Settings::filePath() { return App::configPath() + "/settings.json"; }

void EngineCore::loadSettings() {
    gValues.clear();
    gDirty = false;
    gLoaded = true;
    std::string path = Settings::filePath();
    // A kill during an earlier write leaves its temporary behind; nothing else will remove it.
    removeStaleTemporaries(path);
    std::string text, error;
    switch (readRegularFile(path, text, 1u << 20, &error)) {
        case FileStatus::Ok: break;
        case FileStatus::NotFound: return;  // no file yet: empty
        default:
            Log::warning("stored settings are unreadable (" + error + "); using defaults");
            return;
    }
    if (!parseSettingsText(text, gValues, error))
        Log::warning("stored settings in " + path + " are unreadable (" + error + "); using defaults");
}

void EngineCore::flushSettings() {
    if (!gDirty) return;
    if (gRetry.failing && nowSeconds() < gRetry.nextTry) return;
    Settings::save();
}

void EngineCore::resetSettings() {
    gValues.clear();
    gDirty = false;
    gLoaded = false;
    gRetry.reset();
}

bool Settings::writeFailing() { return gRetry.failing; }

bool Settings::save() {
    if (!gDirty) return true;
    makeDirectories(App::configPath());
    std::string err;
    if (!writeFileAtomically(filePath(), settingsText(gValues), &err)) {
        if (!gRetry.failing) {
            Log::error("stored settings could not be written: " + err + "; they are kept in memory and saved when " +
                       App::configPath() + " can be written");
            gRetry.failing = true;
        } else {
            gRetry.delay = std::min(gRetry.delay * 2, WriteRetry::kMaxDelay);
        }
        gRetry.nextTry = nowSeconds() + gRetry.delay;
        return false;
    }
    if (gRetry.failing) Log::info("stored settings are written again to " + filePath());
    gRetry.reset();
    gDirty = false;
    return true;
}

template <class T>
static T getAs(const std::string& key, T def) {
    auto it = gValues.find(key);
    if (it == gValues.end()) return def;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return def;
}

int Settings::getInt(const std::string& key, int def) { return getAs<int>(key, def); }
float Settings::getFloat(const std::string& key, float def) { return getAs<float>(key, def); }
std::string Settings::getString(const std::string& key, const std::string& def) { return getAs<std::string>(key, def); }

static void put(const std::string& key, Value v) {
    auto it = gValues.find(key);
    if (it != gValues.end() && it->second == v) return;
    gValues[key] = std::move(v);
    gDirty = true;
    if (!Engine::isInitialised()) Settings::save();
}

void Settings::setInt(const std::string& key, int value) { put(key, value); }
void Settings::setFloat(const std::string& key, float value) { put(key, value); }
void Settings::setString(const std::string& key, const std::string& value) { put(key, value); }
bool Settings::hasKey(const std::string& key) { return gValues.count(key) != 0; }
void Settings::deleteKey(const std::string& key) {
    if (gValues.erase(key)) gDirty = true;
}
void Settings::deleteAll() {
    if (!gValues.empty()) gDirty = true;
    gValues.clear();
}

}  // namespace eng
