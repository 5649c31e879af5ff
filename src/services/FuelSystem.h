// FuelSystem.h - the reserve of fuel units (at most 5, Global::fuel): an interface action that
// costs fuel spends one and raises OnFuelUse; a free unit comes every 3600 s of wall-clock time,
// also while the game is closed, and a rewarded ad grants one at once. Shown as "3/5" with a
// countdown to the next free unit. Not the bus's tank.
//
// The time that passed while the game was closed is the difference of two readings of ONE
// clock: the time service's (an HTTP GET answered by JSON with a `datetime` member; the address
// is the stored setting "timeServiceUrl", by default the deployment's) when it answered now and
// at the last shutdown, otherwise the device's. Stored settings:
//   "t"                int     seconds left until the next free unit (default 3600)
//   "lastTime"         string  the device's clock when the record was written (ISO 8601 with
//                              its offset; the locale form of older builds is still read)
//   "lastServiceTime"  string  the time service's clock then, when it had answered
// The record is written at shutdown and at every timed grant, so a crash never earns a unit
// twice, and no catch-up grants more than the elapsed time pays for.
//
// Fields a scene sets: fuelText, timeText, noAdsAvaliablePopup (inactive), OnFuelUse's
// listeners. Buttons call UseFuel (an action paid with a unit) and GiveFuel (a unit for an ad).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Http.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "services/DateTimeText.h"

class FuelSystem : public eng::Behaviour {
public:
    // The time service's answer, as mapped from its JSON; other members are ignored.
    struct TimeData {
        std::string datetime;
    };

    static constexpr int waitForReward = 3600;   // seconds per free unit
    static constexpr int kMaxFuel = 5;

    eng::Ref<eng::Text> fuelText;                 // "3/5"
    eng::Ref<eng::Text> timeText;                 // "59:59"
    eng::UiEvent<> OnFuelUse;                     // raised after a unit was spent
    eng::Ref<eng::SceneObject> noAdsAvaliablePopup;  // shown when an ad was asked for and none is ready
    int64_t t = 0;                                // seconds left until the next free unit
    std::string currentTime;                      // the catch-up's "now", as a date-time text
    bool flag = false;                            // the time request of this start has finished

    void UseFuel();   // spends a unit (or, with none, one bought with an ad) and raises OnFuelUse
    void GiveFuel();  // a unit for a watched ad

    // Reads {"datetime": "..."} (other members ignored); false for anything else.
    static bool MapTimeData(const std::string& json, TimeData& out);
    // "{minutes}:{seconds:00}" of t's minutes and seconds components: 3599 -> "59:59", 65 -> "1:05".
    static std::string CountdownText(int64_t seconds);
    static std::string TimeServiceUrl();          // the stored setting, or the deployment's address
    bool countdownRunning() const;

    void start() override;      // the start-up routine
    void onDestroy() override;  // the shutdown record

private:
    eng::Routine StartUp();
    eng::Routine GetTime();
    eng::Routine UpdateTimeText();
    void GiveReward();
    int64_t GetDifference();
    std::string GetCurrentTime();
    void startCountdown();
    void refreshFuelText();
    void writeRecord();         // "t", "lastTime" and "lastServiceTime" for the current moment
    std::optional<datetime::EpochSeconds> serviceNow() const;

    eng::RoutineHandle countdown_;
    uint64_t countdownStarts_ = 0;
    // The service's clock, when it answered in this session, with the monotonic time of the answer.
    std::optional<datetime::EpochSeconds> serviceAt_;
    double serviceAnsweredAt_ = 0;
    bool serviceAnsweredBeforeCatchUp_ = false;
};
