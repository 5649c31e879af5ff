#include "career/Autopilot.h"

#include <cmath>

#include "career/BusSystem.h"
#include "career/GameManager.h"
#include "career/MenuController.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "platform/Ads.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "state/Global.h"
#include "ui/PlayerNotice.h"

using namespace eng;

namespace {
constexpr float kStopTolerance = 4.0f;      // metres from the stop's centre that count as "in"
constexpr float kComfortDecel = 1.6f;       // m/s^2 when slowing for a stop
constexpr double kStopGiveUpSeconds = 90;   // game seconds at a stop without the reward
constexpr double kAdWatchSeconds = 6;       // real seconds: past the ads' countdown

bool activeObject(const char* name) {
    SceneObject* o = findObject(name);
    return o && o->activeInHierarchy();
}
bool click(const char* name) {
    if (!activeObject(name)) return false;
    return bool(Ui::click(std::string_view(name)));
}
}  // namespace

int Autopilot::coinsEarned() const { return Global::totalCoin - startCoins_; }

std::string Autopilot::state() const {
    static const char* names[] = {"menu", "waiting for the run", "driving", "approaching a stop", "at a stop",
                                  "reward screen", "leaving a stop", "at the terminal", "back to the menu", "done"};
    return names[int(phase_)];
}

void Autopilot::note(const std::string& line) {
    events_.push_back(line);
    Log::info("autopilot: " + line);
}

void Autopilot::finish(bool ok, const std::string& why) {
    if (finished_) return;
    finished_ = true;
    succeeded_ = ok;
    Input::clearAxis("Horizontal");
    Input::clearAxis("Vertical");
    note(std::string(ok ? "goal reached: " : "gave up: ") + why);
}

void Autopilot::start() {
    startCoins_ = Global::totalCoin;
    phaseSince_ = Time::unscaledTime();
}

// A full-screen ad covers everything: watch it to its end, then close it, as a player would.
bool Autopilot::watchAd() {
    // the panel the ad system shows (asked every frame, so no search through the scene)
    SceneObject* panel = HouseAds::panel();
    if (!panel || !panel->activeInHierarchy()) {
        adSince_ = -1;
        return false;
    }
    if (adSince_ < 0) {
        adSince_ = Time::unscaledTime();
        note("watching an ad");
    }
    if (Time::unscaledTime() - adSince_ > kAdWatchSeconds && Ui::click(std::string_view("HouseAdPanel/Close"))) adSince_ = -1;
    return true;
}

// A notice about the player's files covers part of the screen until it is read: press its OK.
bool Autopilot::dismissNotice() {
    PlayerNotice* n = PlayerNotice::instance.get();
    if (!n || !n->showing()) return false;
    note("dismissed the notice \"" + n->shownText() + "\"");
    click("OkButton");
    return true;
}

void Autopilot::update() {
    if (finished_) return;
    if (watchAd()) return;
    if (dismissNotice()) return;
    if (phase_ == Phase::Menu) {
        menuStep();
        return;
    }
    if (phase_ == Phase::WaitRun) {
        if (GameManager::instance && VehicleSystem::activePlayerVehicle() && Route::instance) {
            note("the run started");
            phase_ = Phase::Drive;
        }
        return;
    }
    if (phase_ == Phase::BackToMenu) {
        Scene* s = SceneManager::activeScene();
        if (s && s->name() == "MainMenu") finish(true, "earned " + std::to_string(coinsEarned()) + " coins, back in the main menu");
        return;
    }
    driveStep();
}

// The main menu, as a player goes through it: name, set-up screen, choices, start.
void Autopilot::menuStep() {
    if (menuWait_ > 0) {
        --menuWait_;
        return;
    }
    Scene* s = SceneManager::activeScene();
    if (!s || s->name() != "MainMenu" || !MenuController::Instance) return;
    switch (menuStep_) {
        case 0:
            startCoins_ = Global::totalCoin;
            if (activeObject("NamePanel")) {
                click("NameInput");
                Input::typeText(options.playerName);
                menuStep_ = 1;
            } else {
                menuStep_ = 2;
            }
            break;
        case 1:
            click("SaveNameButton");
            note("entered the name " + options.playerName);
            menuStep_ = 2;
            break;
        case 2:
            if (click("CareerButton")) menuStep_ = 3;
            break;
        case 3:
            click(options.job == 0 ? "JobLocalButton" : "JobCityButton");
            click(options.terminal == 0 ? "TerminalDhakaButton" : "TerminalNarayanganjButton");
            click(options.night ? "NightButton" : "DayButton");
            note(std::string("chose ") + (options.job == 0 ? "Local Service" : "City Service") + " from " +
                 (options.terminal == 0 ? "Dhaka" : "Narayanganj") + (options.night ? " by night" : " by day"));
            menuStep_ = 4;
            break;
        case 4:
            if (click("StartButton")) {
                phase_ = Phase::WaitRun;
                note("started the run");
            }
            break;
    }
    menuWait_ = 3;
}

TargetTrigger* Autopilot::nextStop(float busDistance) const {
    Route* route = Route::instance.get();
    if (!route || !GameManager::instance || GameManager::instance->gameMode != GameManager::GameMode::LocalService) return nullptr;
    bool towardEnd = Global::selectedTerminal == 0;
    TargetTrigger* best = nullptr;
    float bestAhead = 1e9f;
    for (auto& r : route->stops) {
        TargetTrigger* t = r.get();
        if (!t || t->used || !t->isActiveAndEnabled()) continue;
        bool skipped = false;
        for (auto& s : skipped_) skipped |= s.get() == t;
        if (skipped) continue;
        float d = route->project(t->transform().position());
        float ahead = towardEnd ? d - busDistance : busDistance - d;
        if (ahead > -kStopTolerance && ahead < bestAhead) {
            bestAhead = ahead;
            best = t;
        }
    }
    return best;
}

// Steering toward a point ahead in the lane, and a speed held with the same axes a keyboard
// gives: "Vertical" up drives, down brakes; near standstill the handbrake holds the bus, since
// "Vertical" down would select reverse there.
void Autopilot::drive(float targetKmh, bool hold) {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (!bus || !route) return;
    bool towardEnd = Global::selectedTerminal == 0;
    Vec3 p = bus->transform().position();
    float speed = bus->speed();
    float s = route->project(p);
    float look = std::max(9.0f, speed / 3.6f * 1.6f);
    Vec3 target = route->lanePoint(towardEnd ? s + look : s - look, towardEnd);
    Vec3 to = target - p;
    Vec3 f = bus->transform().forward();
    Vec3 right{f.z, 0, -f.x};
    float heading = std::atan2(dot(to, right), dot(to, Vec3{f.x, 0, f.z})) * kRad2Deg;
    Input::setAxis("Horizontal", std::clamp(heading / 20.0f, -1.0f, 1.0f));

    bool wantHold = hold || (targetKmh < 0.5f && speed < 5.0f);
    if (wantHold != holding_) {
        if (wantHold) Input::pressKey(Key::Space);
        else Input::releaseKey(Key::Space);
        holding_ = wantHold;
    }
    float v = 0;
    if (!wantHold) {
        float err = targetKmh - speed;
        if (err > 1.5f) v = std::clamp(err / 12.0f, 0.25f, 1.0f);
        else if (err < -2.5f && speed > 5.0f) v = -std::clamp(-err / 15.0f, 0.15f, 1.0f);
    }
    Input::setAxis("Vertical", v);
}

bool Autopilot::claimIfShown() {
    UiController* hud = GameManager::instance ? GameManager::instance->uiController.get() : nullptr;
    if (!hud || !hud->rewardUI || !hud->rewardUI->activeInHierarchy()) {
        claimed_ = false;
        rewardSeenAt_ = -1;
        return false;
    }
    // Let the screen finish its opening animation first, as a player's eye would.
    if (rewardSeenAt_ < 0) rewardSeenAt_ = Time::unscaledTime();
    if (Time::unscaledTime() - rewardSeenAt_ < 0.6) return true;
    // One press per reward screen: a screen still up a second after the press is a new one.
    if (claimed_ && Time::unscaledTime() - claimedAt_ < 1.0) return true;
    const char* button = options.doubleReward ? "Claim2XButton" : "ClaimButton";
    int reward = hud->reward;
    if (!activeObject(button)) return true;
    click(button);  // the press may close the screen (and its scene) before it returns
    claimed_ = true;
    claimedAt_ = Time::unscaledTime();
    rewardSeenAt_ = -1;
    note(std::string("claimed the reward of ") + std::to_string(reward) + (options.doubleReward ? " (2X)" : ""));
    return true;
}

void Autopilot::driveStep() {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    int goal = options.untilCoins >= 0 ? options.untilCoins : (options.job == 0 ? UiController::kLocalReward : UiController::kCityReward);
    bool city = options.job == 1;

    // A reward screen can open at a stop or at a terminal; claim it wherever it appears.
    if (claimIfShown()) {
        if (phase_ != Phase::Reward) {
            phase_ = Phase::Reward;
            phaseSince_ = Time::unscaledTime();
        }
        return;
    }
    if (!city && coinsEarned() >= goal) {
        if ((phase_ == Phase::Reward || phase_ == Phase::Leaving) && currentStop_) ++stopsServed_;
        finish(true, "earned " + std::to_string(coinsEarned()) + " coins in " + std::to_string(stopsServed_) + " stops");
        return;
    }
    if (city && coinsEarned() >= goal) {
        phase_ = Phase::BackToMenu;  // the claim takes the run back to the main menu
        return;
    }
    if (phase_ == Phase::Reward) {
        phase_ = currentStop_ ? Phase::Leaving : Phase::Terminal;
    }
    if (!bus || !route) return;

    BusSystem* system = bus->getComponent<BusSystem>();
    float s = route->project(bus->transform().position());
    bool towardEnd = Global::selectedTerminal == 0;

    if (!bus->canControl() && phase_ != Phase::Terminal) {
        // only a terminal takes control away: the doors open there and the reward follows
        phase_ = Phase::Terminal;
        note("arrived at the terminal");
    }

    switch (phase_) {
        case Phase::Drive:
        case Phase::Approach: {
            TargetTrigger* stop = nextStop(s);
            if (!stop) {
                currentStop_.reset();
                drive(options.cruiseKmh, false);
                break;
            }
            currentStop_ = stop;
            float ds = route->project(stop->transform().position());
            float remaining = towardEnd ? ds - s : s - ds;
            float allowed = std::sqrt(2.0f * kComfortDecel * std::max(0.0f, remaining - 1.0f)) * 3.6f;
            float target = std::min(options.cruiseKmh, std::max(allowed, remaining > 2 ? 6.0f : 0.0f));
            if (remaining < 2.0f) target = 0;
            phase_ = remaining < 80 ? Phase::Approach : Phase::Drive;
            drive(target, false);
            if (remaining < kStopTolerance && bus->speed() < 0.8f && system && system->trigger.get() == stop) {
                phase_ = Phase::AtStop;
                phaseSince_ = Time::time();
                note("halted at " + stop->gameObject()->parentObject()->name());
            }
            break;
        }
        case Phase::AtStop: {
            drive(0, true);
            UiController* hud = GameManager::instance ? GameManager::instance->uiController.get() : nullptr;
            if (hud && hud->DoorButton && !hud->DoorButton->isOn() && bus->speed() < 0.8f) {
                Ui::click(hud->DoorButton.get());
                note("opened the doors");
            }
            if (Time::time() - phaseSince_ > kStopGiveUpSeconds) {
                note("no reward at this stop; driving on");
                skipped_.push_back(currentStop_);
                if (hud && hud->DoorButton && hud->DoorButton->isOn()) Ui::click(hud->DoorButton.get());
                phase_ = Phase::Drive;
            }
            break;
        }
        case Phase::Leaving:
            // the stop closes the doors and releases the bus two seconds after the last boarding
            drive(0, true);
            if (!system || !system->trigger) {
                ++stopsServed_;
                note("doors closed; driving on");
                currentStop_.reset();
                phase_ = Phase::Drive;
            }
            break;
        case Phase::Terminal:
            drive(0, true);
            break;
        default:
            break;
    }
}
