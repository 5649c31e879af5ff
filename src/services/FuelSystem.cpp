// FuelSystem.cpp - the fuel reserve: start-up catch-up, countdown, spending and ads.
#include "services/FuelSystem.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "ads/AdManager.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "state/Catalogue.h"
#include "state/GameData.h"
#include "state/Global.h"

using namespace eng;

namespace {
// These three keys name the record in the player's stored settings; under a changed key the old
// value is no longer found, and StartUp falls back to its first-start defaults.
constexpr const char* kT = "t";
constexpr const char* kLastTime = "lastTime";
constexpr const char* kLastServiceTime = "lastServiceTime";

// The steady clock does not jump when the device's date or time is changed, so the difference of
// two readings is real running time. A single reading means nothing outside this session.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
datetime::EpochSeconds deviceNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(App::now().time_since_epoch()).count();
}
// Also false when there is no AdManager. showAd uses the instance without a check, so its callers
// ask here first.
bool adReady() { return AdManager::instance && AdManager::instance->CheckRewardAdReadiness(); }
// A rewarded ad whose skip and failure are only logged.
void showAd(std::function<void()> granted) {
    AdManager::instance->ShowGoogleRewardAd(std::move(granted), [] { Log::info("skip"); }, [] { Log::info("failed"); });
}
void save() {
    if (GameData::instance) GameData::instance->Save();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts and the time service's answer
// ---------------------------------------------------------------------------------------------
std::string FuelSystem::CountdownText(int64_t seconds) {
    // The sign is printed once and the components come from the magnitude: -65 gives "-1:05".
    // Hours are dropped, so 3600 gives "0:00"; the countdown decrements before it shows and starts
    // at "59:59".
    int64_t s = seconds < 0 ? -seconds : seconds;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d:%02d", seconds < 0 ? "-" : "", int((s / 60) % 60), int(s % 60));
    return buf;
}

bool FuelSystem::MapTimeData(const std::string& json, TimeData& out) {
    // With exceptions turned off, malformed JSON comes back as a discarded value. out is written
    // only after the checks below have passed.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto it = doc.find("datetime");
    if (it == doc.end() || !it->is_string()) return false;
    out.datetime = it->get<std::string>();
    return true;
}

std::string FuelSystem::TimeServiceUrl() {
    return Settings::getString("timeServiceUrl", GameContent::get().deployment.timeServiceUrl);
}

std::string FuelSystem::GetCurrentTime() { return datetime::toIso8601Local(deviceNow()); }

void FuelSystem::refreshFuelText() {
    if (fuelText) fuelText->setText(std::to_string(Global::fuel) + "/" + std::to_string(kMaxFuel));
}

std::optional<datetime::EpochSeconds> FuelSystem::serviceNow() const {
    if (!serviceAt_) return std::nullopt;
    // The answer moves on with the monotonic clock, cut to whole seconds: a service time of 1000
    // received at 5.0 reads 1007 at 12.9.
    return *serviceAt_ + datetime::EpochSeconds(monotonicSeconds() - serviceAnsweredAt_);
}

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------
void FuelSystem::start() { startRoutine(StartUp()); }

// The time request runs beside this routine and gets one second to finish before the catch-up. The
// catch-up then runs without another wait and hands the remaining seconds in t to the countdown.
Routine FuelSystem::StartUp() {
    startRoutine(GetTime());
    refreshFuelText();
    co_await WaitForSeconds{1.0f};
    if (!flag) currentTime = GetCurrentTime();  // the service did not answer in time
    // Fixes the choice of clock for GetDifference. A later answer can still set serviceAt_, and
    // records written from then on include the service's time.
    serviceAnsweredBeforeCatchUp_ = serviceAt_.has_value();
    t = Settings::getInt(kT, waitForReward);
    if (Global::fuel <= kMaxFuel - 1) {
        // Must be read before any grant, because GiveReward overwrites both the stored times and
        // t. From here on the local a carries what is left of the elapsed time.
        int64_t elapsed = GetDifference();
        int64_t a = elapsed - t;
        // The current unit is not due yet: with 1000 s to wait and 400 s elapsed, a is -600 and
        // 600 s remain.
        if (a < 0) {
            t = -a;
        } else {
            GiveReward();
            // With t = 1000 and 8000 s elapsed, a is 7000: one grant above, one here leaving 3400,
            // and t becomes 200. At exactly 3600 the loop stops, t becomes 0 and the countdown
            // makes that grant at once. Once the reserve is full, further GiveReward calls change
            // nothing.
            while (a > waitForReward) {
                a -= waitForReward;
                GiveReward();
            }
            t = waitForReward - a;
        }
        // A clock set forward at the last shutdown and back since reads as time running
        // backwards: the wait never grows beyond one interval.
        t = std::clamp<int64_t>(t, 0, waitForReward);
        // Replaces the record of the last grant, which holds a full interval instead of the part
        // already waited.
        writeRecord();
    }
    startCountdown();
}

Routine FuelSystem::GetTime() {
    flag = false;
    std::string url = TimeServiceUrl();
    bool answered = false;
    if (url.empty()) {
        Log::info("FuelSystem: no time service is configured; the device's clock keeps the time");
    } else {
        HttpRequestPtr req = Http::get(url);
        co_await Await{req->op};
        TimeData data;
        if (req->response.ok() && MapTimeData(req->response.body, data)) {
            if (auto at = datetime::parse(data.datetime)) {
                // The text, the parsed moment and the monotonic reading belong to one answer;
                // serviceNow is right only while the last two are set together.
                currentTime = data.datetime;
                serviceAt_ = *at;
                serviceAnsweredAt_ = monotonicSeconds();
                answered = true;
            } else {
                Log::warning("FuelSystem: the time service's datetime \"" + data.datetime.substr(0, 64) +
                             "\" is not a date-time; the device's clock keeps the time");
            }
        } else if (req->response.ok()) {
            Log::warning("FuelSystem: the time service's answer is not {\"datetime\": ...}; the device's clock keeps the time");
        }
    }
    if (!answered) currentTime = GetCurrentTime();
    Log::info(currentTime);
    flag = true;
}

// Seconds between the last record and now, both read from the same clock.
int64_t FuelSystem::GetDifference() {
    if (!Settings::hasKey(kLastTime)) return waitForReward;  // first start: one interval counts as elapsed
    std::optional<datetime::EpochSeconds> now, then;
    // Both readings come from the service or both from the device. Mixing them would count the gap
    // between the two clocks as waiting time.
    if (serviceAnsweredBeforeCatchUp_ && Settings::hasKey(kLastServiceTime)) {
        now = serviceNow();
        then = datetime::parse(Settings::getString(kLastServiceTime));
    }
    if (!now || !then) {
        now = datetime::parse(GetCurrentTime());
        then = datetime::parse(Settings::getString(kLastTime));
    }
    if (!now || !then) {
        Log::warning("FuelSystem: the stored time \"" + Settings::getString(kLastTime).substr(0, 64) +
                     "\" cannot be read; no time is counted as passed");
        // Zero elapsed leaves the stored wait as it was, so an unreadable time neither grants a
        // unit nor lengthens the wait.
        return 0;
    }
    return *now - *then;
}

// ---------------------------------------------------------------------------------------------
// Countdown and grants
// ---------------------------------------------------------------------------------------------
// A countdown runs at once up to its first wait, and may grant and start its successor on the
// way: the handle kept is the one of the countdown started last.
void FuelSystem::startCountdown() {
    uint64_t mine = ++countdownStarts_;
    RoutineHandle h = startRoutine(UpdateTimeText());
    // If the countdown grants at once, the nested call raises the counter from 1 to 2 and stores
    // its own handle; the outer call still holds 1 and must not overwrite it with the finished
    // routine's.
    if (mine == countdownStarts_) countdown_ = h;
}

bool FuelSystem::countdownRunning() const { return countdown_ && Routines::isRunning(countdown_); }

Routine FuelSystem::UpdateTimeText() {
    if (Global::fuel >= kMaxFuel) co_return;
    while (true) {
        if (t <= 0) {
            // The successor has to start after the grant, since GiveReward stops all routines of
            // this object. Returning right away keeps two countdowns from both lowering t.
            GiveReward();
            startCountdown();
            co_return;
        }
        --t;
        if (timeText) timeText->setText(CountdownText(t));
        co_await WaitForSecondsRealtime{1.0f};  // runs on while the game is paused
    }
}

// Grants one timed unit and opens a new interval. It also stops the running countdown, so the
// caller has to start the next one; at a full reserve it returns before touching anything.
void FuelSystem::GiveReward() {
    if (Global::fuel >= kMaxFuel) return;
    ++Global::fuel;
    Log::info("reward granted");
    refreshFuelText();
    save();
    stopAllRoutines();
    countdown_ = {};
    // Set before writeRecord, which stores t together with the current time.
    t = waitForReward;
    writeRecord();  // the new interval starts now, so a crash before shutdown grants nothing twice
}

void FuelSystem::writeRecord() {
    // t is 64 bits wide but the setting is an int, so the value is limited rather than wrapped.
    Settings::setInt(kT, int(std::clamp<int64_t>(t, INT_MIN, INT_MAX)));
    Settings::setString(kLastTime, GetCurrentTime());
    if (auto s = serviceNow()) Settings::setString(kLastServiceTime, datetime::toIso8601Local(*s));
    else Settings::deleteKey(kLastServiceTime);  // an older service time must not meet today's
}

void FuelSystem::onDestroy() {
    // Stopped first, so that no countdown step changes t after it has been recorded.
    stopAllRoutines();
    writeRecord();
}

// ---------------------------------------------------------------------------------------------
// Spending and ads
// ---------------------------------------------------------------------------------------------
void FuelSystem::UseFuel() {
    if (Global::fuel <= 0) {
        if (!adReady()) {
            if (noAdsAvaliablePopup) noAdsAvaliablePopup->setActive(true);
            return;
        }
        Ref<FuelSystem> self = this;
        showAd([self] {
            Log::info("rewarded");
            // The unit is added before UseFuel runs again, so that call finds 1, spends it and
            // goes through the usual save and event. With 0 it would ask for another ad.
            ++Global::fuel;
            if (self) self->UseFuel();
        });
        return;
    }
    --Global::fuel;
    refreshFuelText();
    save();
    if (OnFuelUse.listenerCount() > 0) OnFuelUse.invoke();
    // Only the step from 5 to 4 opens a new interval. Going from 4 to 3 leaves t alone, so the
    // time already waited is kept.
    if (Global::fuel == kMaxFuel - 1) {
        // An ad can fill the reserve while a countdown is still running; without this stop the old
        // and the new one would both lower t.
        if (countdown_) stopRoutine(countdown_);
        t = waitForReward;
        startCountdown();
    }
}

// Adds a unit without touching t or the countdown, so an ad does not delay the next free unit.
void FuelSystem::GiveFuel() {
    Log::info("Give fuel called");
    if (Global::fuel > kMaxFuel - 1) return;
    if (!adReady()) {
        if (noAdsAvaliablePopup) noAdsAvaliablePopup->setActive(true);
        return;
    }
    Ref<FuelSystem> self = this;
    showAd([self] {
        // The reserve may have changed since the ad was asked for: if a timed grant made it 5
        // meanwhile, it stays 5.
        Global::fuel = std::min(kMaxFuel, Global::fuel + 1);
        if (self) self->refreshFuelText();
        save();
    });
}
