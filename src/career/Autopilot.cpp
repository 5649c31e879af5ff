#include "career/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "career/BusSystem.h"
#include "career/GameManager.h"
#include "career/MenuController.h"
#include "career/Route.h"
#include "career/SliceLog.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "platform/Ads.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "services/Helicopter.h"
#include "services/PayPointPrompt.h"
#include "services/Popup.h"
#include "services/RepairService.h"
#include "services/TriggerPass.h"
#include "state/Global.h"
#include "ui/Game_UIController.h"
#include "traffic/TrafficManager.h"
#include "traffic/TrafficReadout.h"
#include "ui/PlayerNotice.h"

using namespace eng;

namespace {
constexpr float kStopTolerance = 4.0f;      // metres from the stop's centre that count as "in"
constexpr float kComfortDecel = 1.6f;       // m/s^2 when slowing for a stop
constexpr double kStopGiveUpSeconds = 90;   // game seconds at a stop without the reward
constexpr double kAdWatchSeconds = 6;       // real seconds: past the ads' countdown

// Following: the gap the bus keeps standing, its time gap, the braking it plans with.
constexpr float kStandingGap = 6.0f;
constexpr float kTimeGap = 1.2f;
constexpr float kPlanDecel = 2.0f;
constexpr float kLightGap = 1.0f;           // metres short of a stop line it stands
constexpr float kLaneChangeRate = 1.0f / 3.5f;  // of the way across per second

// The road services.
constexpr float kRefuelBelow = 0.25f;       // of the tank: time to pull into a fuel station
constexpr float kPullOverAt = 80.0f;        // metres before the station's centre it moves over
constexpr float kForecourtSpeed = 6.0f;     // m/s on the way in
constexpr double kReadDialogSeconds = 0.8;  // a pay point's dialog is read before it is pressed
constexpr double kRetrySeconds = 12;        // a press that led nowhere (an ad not watched) is tried again
bool activeObject(const char* name) {
    SceneObject* o = findObject(name);
    return o && o->activeInHierarchy();
}
bool click(const char* name) {
    if (!activeObject(name)) return false;
    return bool(Ui::click(std::string_view(name)));
}

// The speed from which the bus still stops `gap` metres behind something moving at `lead`
// (which may itself brake as hard), keeping `standing` metres and a time gap.
float safeSpeed(float gap, float lead, float standing, float timeGap, float decel) {
    float room = std::max(0.0f, gap - standing);
    float bt = decel * timeGap;
    return std::max(0.0f, -bt + std::sqrt(bt * bt + lead * lead + 2.0f * decel * room));
}

float halfLengthOf(const VehicleController& v) {
    if (auto* box = v.getComponent<BoxCollider>()) return box->size().z * 0.5f;
    return 6.0f;
}

// Whether a traffic car is under the carried bus's footprint (the helicopter's ground probe
// sees the road through cars).
bool trafficBelow(const VehicleController& bus) {
    const Transform& t = bus.transform();
    float half = halfLengthOf(bus) + 2.0f;
    for (float z : {-half, -half / 2, 0.0f, half / 2, half})
        for (float x : {-1.6f, 1.6f})
            if (Physics::raycast(t.transformPoint({x, 0, z}), {0, -1, 0}, 60, layerBit(TrafficManager::kTrafficLayer))) return true;
    return false;
}

// What is physically in front of the bus, on the traffic layer: the gap from its front to the
// nearest traffic car that rays forward along the bus meet, or a large number; `speed` is that
// car's speed along the bus's heading. The lane queries miss two kinds of car the bus can run
// into: one on another lane that merges into the bus's path (where two lanes become one, each
// lane's cars see only their own lane), and one the bus has hit, which physics moves (its body
// turns dynamic) off the simulation's lanes until it comes to rest; a driver who pressed on
// would push it down the road in front of the bus. Cars the simulation drives are looked for
// close ahead (`near`), where a car in the next lane cannot be met on a bend; hit cars as far
// as `far`.
float carInPath(const VehicleController& bus, float near, float far, float& speed) {
    const Transform& t = bus.transform();
    float front = halfLengthOf(bus), width = 1.25f;
    if (auto* box = bus.getComponent<BoxCollider>()) {
        front = box->center().z + box->size().z * 0.5f;
        width = box->size().x * 0.5f;
    }
    constexpr float kBack = 1.0f;  // the rays start inside the bus, so a car touching it is met
    Vec3 forward = t.forward();
    float best = 1e9f;
    for (float x : {-0.8f * width, 0.0f, 0.8f * width}) {
        auto hit = Physics::raycast(t.transformPoint({x, 0.8f, front - kBack}), forward, far + kBack,
                                    layerBit(TrafficManager::kTrafficLayer));
        Rigidbody* rb = hit ? hit->rigidbody() : nullptr;
        if (!rb) continue;
        float gap = std::max(0.0f, hit->distance - kBack);
        if (gap >= best || (rb->isKinematic() && gap > near)) continue;
        best = gap;
        speed = dot(rb->velocity(), forward);
    }
    return best;
}

// A key held while `on`, let go otherwise.
void holdKey(Key k, bool on) {
    if (on && !Input::getKey(k)) Input::pressKey(k);
    else if (!on && Input::getKey(k)) Input::releaseKey(k);
}

// While the helicopter carries the bus: turn it (Q, E) to face along the road and move it
// sideways (A, D) over the run's kerb lane. The helicopter flies along its own axes, which the
// pick-up set to the bus's heading; a bus that something had turned across the road would
// otherwise be flown off the road and set down among the roadside's buildings.
void keepOverTheLane(const Helicopter& heli, const VehicleController& bus) {
    Route* route = Route::instance.get();
    if (!route) return;
    bool towardEnd = Route::runHeadsToEnd();
    Vec3 p = bus.transform().position();
    float s = route->project(p);
    Vec3 road = route->directionAt(s) * (towardEnd ? 1.0f : -1.0f);
    Vec3 f = heli.transform().forward();
    f.y = 0;
    f = f.normalized();
    Vec3 right{f.z, 0, -f.x};
    float turn = std::atan2(dot(road, right), dot(road, f)) * kRad2Deg;  // degrees, + to the right
    holdKey(Key::E, turn > 2.0f);
    holdKey(Key::Q, turn < -2.0f);
    float across = dot(route->lanePoint(s, towardEnd, 0) - p, right);  // metres, + to the right
    holdKey(Key::D, across > 0.75f);
    holdKey(Key::A, across < -0.75f);
}

void letGoOfTheFlightKeys() {
    for (Key k : {Key::W, Key::R, Key::F, Key::A, Key::D, Key::Q, Key::E}) holdKey(k, false);
}
}  // namespace

int Autopilot::coinsEarned() const { return (endCoins_ >= 0 ? endCoins_ : Global::totalCoin) - startCoins_; }

std::string Autopilot::state() const {
    static const char* names[] = {"menu", "waiting for the run", "driving", "approaching a stop", "at a stop",
                                  "reward screen", "leaving a stop", "at the terminal", "back to the menu", "done"};
    if ((phase_ == Phase::Drive || phase_ == Phase::Approach) && atRedLight_) return "waiting at a red light";
    return names[int(phase_)];
}

void Autopilot::note(const std::string& line) {
    events_.push_back(Log::fmt("%6.1f s  ", Time::time()) + line);
    Log::info("autopilot: " + line);
}

void Autopilot::finish(bool ok, const std::string& why) {
    if (finished_) return;
    finished_ = true;
    succeeded_ = ok;
    outcome_ = why;
    endCoins_ = Global::totalCoin;
    gameEnd_ = Time::time();
    wallEnd_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    Input::clearAxis("Horizontal");
    Input::clearAxis("Vertical");
    note(std::string(ok ? "goal reached: " : "gave up: ") + why);
}

void Autopilot::start() {
    startCoins_ = Global::totalCoin;
    phaseSince_ = Time::unscaledTime();
    wallStart_ = std::chrono::steady_clock::now();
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

void Autopilot::drive(bool holdStill) {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (!bus || !route) return;
    float s = route->project(bus->transform().position());
    if (!holdStill && serviceStep(s)) return;  // the road's services, as on a trip: tolls paid, and so on
    steerAndHold(holdStill ? 0 : roadSpeed(s, -1), holdStill);
}

void Autopilot::update() {
    if (driverOnly) {  // another player drives; the touches with the traffic are still noted
        watchTraffic();
        return;
    }
    if (finished_) return;
    watchTraffic();
    if (watchAd()) return;
    if (dismissNotice()) return;
    if (phase_ == Phase::Menu) {
        menuStep();
        return;
    }
    if (phase_ == Phase::WaitRun) {
        if (GameManager::instance && VehicleSystem::activePlayerVehicle() && Route::instance) {
            stopsOnRoute_ = int(Route::instance->stops.size());
            tankAtStart_ = VehicleSystem::activePlayerVehicle()->fuelTank();
            note("the run started with " + Log::fmt("%.0f", double(tankAtStart_)) + " litres in the tank");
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

// The traffic's figures for the report, while the run's traffic manager is there.
void Autopilot::watchTraffic() {
    if (TrafficManager* tm = TrafficManager::instance.get()) {
        maxTraffic_ = std::max(maxTraffic_, tm->maxActiveCars());
        if (tm->collisions() > collisions_) {
            VehicleController* bus = VehicleSystem::activePlayerVehicle();
            float at = bus && Route::instance ? Route::instance->project(bus->transform().position()) : 0;
            note("touched the traffic at " + Log::fmt("%.0f m, lane %d (%.2f across), ", double(at), lane_, double(laneBlend_)) +
                 Log::fmt("%.0f km/h", bus ? double(bus->speed()) : 0.0));
        }
        collisions_ = std::max(collisions_, tm->collisions());
    }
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

int Autopilot::nextStop(float busDistance) const {
    Route* route = Route::instance.get();
    if (!route || !GameManager::instance || GameManager::instance->gameMode != GameManager::GameMode::LocalService) return -1;
    int best = -1;
    float bestAhead = 1e9f;
    for (size_t i = 0; i < route->stops.size(); ++i) {
        if (!route->stopOpen(route->stops[i]) || std::find(skipped_.begin(), skipped_.end(), int(i)) != skipped_.end()) continue;
        float ahead = Route::ahead(busDistance, route->stops[i].distance);
        if (ahead > -kStopTolerance && ahead < bestAhead) {
            bestAhead = ahead;
            best = int(i);
        }
    }
    return best;
}

float Autopilot::nextOpenStopAhead(float s) const {
    int i = nextStop(s);
    return i < 0 ? 1e9f : Route::ahead(s, Route::instance->stops[size_t(i)].distance);
}

bool Autopilot::twoLanesFor(float s, float metres) const {
    Route* route = Route::instance.get();
    float dir = Route::runHeadsToEnd() ? 1.0f : -1.0f;
    for (float m = 0; m <= metres; m += 25)
        if (route->lanesAt(s + dir * m) < 2) return false;
    return true;
}

// Whether the bus may move into `lane` now: nothing there from `behind` metres behind its
// centre to its front, and whatever is ahead there at least `ahead` metres off or driving
// away at the bus's speed or faster (as the traffic stood at the last step).
bool Autopilot::laneClear(int lane, float behind, float ahead) const {
    TrafficManager* tm = TrafficManager::instance.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (!tm || !bus || !route) return true;
    bool towardEnd = Route::runHeadsToEnd();
    float s = route->project(bus->transform().position());
    float back = behind + 8.0f;  // a long lorry level with the probe is seen from further back
    float probe = towardEnd ? s - back : s + back;
    Vec3 forward = route->directionAt(probe) * (towardEnd ? 1.0f : -1.0f);
    float half = halfLengthOf(*bus);
    TrafficManager::RoadAhead r = tm->lookAhead(route->lanePoint(probe, towardEnd, lane), forward, 0, back + half + 60);
    if (!r.onLane || !r.leader.found) return true;
    float gap = 0;  // from the bus's front to the rear of what is ahead in that lane
    if (r.leader.obstacle >= 0) {
        // the bus itself, half in that lane already: nothing behind it there; look past its front
        float front = towardEnd ? s + half + 0.5f : s - half - 0.5f;
        r = tm->lookAhead(route->lanePoint(front, towardEnd, lane), forward, 0, 80);
        if (!r.onLane || !r.leader.found || r.leader.obstacle >= 0) return true;
        gap = r.leader.gap + 0.5f;
    } else {
        float rear = r.leader.gap - back;  // its rear, from the bus's centre
        if (rear < half) return false;     // alongside or behind the bus's front
        gap = rear - half;
    }
    return gap > ahead + 25.0f || (gap > ahead && r.leader.speed >= bus->speed() / 3.6f - 0.5f);
}

void Autopilot::chooseLane(float s, float leaderGap, float leaderSpeed, bool lightNear) {
    Route* route = Route::instance.get();
    double now = Time::time();
    if (now - laneSince_ < 4.0) return;
    float cruise = std::min(options.cruiseKmh / 3.6f, route->speedLimitAt(s));
    float stop = nextOpenStopAhead(s);
    if (lane_ == 0) {
        if (pullIn_ >= 0) return;
        bool slowAhead = leaderGap < 40 && leaderSpeed < cruise * 0.75f;
        if (slowAhead && !lightNear && stop > 400 && twoLanesFor(s, 250) && laneClear(1, 15, 12)) {
            lane_ = 1;
            laneSince_ = now;
            ++overtakes_;
            note("overtaking a slow vehicle");
        }
        return;
    }
    // back to the kerb lane once the vehicle passed is well behind, and in any case before the
    // second lane ends or a stop comes
    bool must = !twoLanesFor(s, 150) || stop < 350;
    if (laneClear(0, must ? 6.0f : 15.0f, must ? 8.0f : 12.0f)) {
        lane_ = 0;
        laneSince_ = now;
    }
}

// The speed the road ahead allows now: the limit, a stop to halt at, and the traffic: the
// vehicle ahead in the lane it drives (or moves into), and the next stop line's light.
float Autopilot::roadSpeed(float s, float stopAhead) {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    float v = bus->speed() / 3.6f;
    float target = std::min(options.cruiseKmh / 3.6f, route->speedLimitAt(s));
    if (stopAhead >= 0) {
        float allowed = std::sqrt(2.0f * kComfortDecel * std::max(0.0f, stopAhead - 1.0f));
        target = std::min(target, stopAhead < 2.0f ? 0.0f : std::max(allowed, 1.7f));
    }
    bool wasAtRed = atRedLight_;
    atRedLight_ = false;
    TrafficManager* tm = TrafficManager::instance.get();
    if (!tm) return target;
    bool towardEnd = Route::runHeadsToEnd();
    Vec3 forward = route->directionAt(s) * (towardEnd ? 1.0f : -1.0f);
    float half = halfLengthOf(*bus);
    Vec3 centre = bus->transform().position();
    float leaderGap = 1e9f, leaderSpeed = 0;
    bool lightNear = false;
    // the lane it is in, and while moving across, the lane it moves into
    for (int pass = 0; pass < 2; ++pass) {
        Vec3 at = centre;
        if (pass == 1) {
            bool across = (laneBlend_ > 0.02f && laneBlend_ < 0.98f) || (lane_ == 1) != (laneBlend_ > 0.5f);
            if (!across) break;
            at = route->lanePoint(s, towardEnd, lane_) + Vec3{0, centre.y - route->pointAt(s).y, 0};
        }
        TrafficManager::RoadAhead a = tm->lookAhead(at, forward, half, 150);
        if (!a.onLane) continue;
        if (a.leader.found && a.leader.obstacle < 0) {
            target = std::min(target, safeSpeed(a.leader.gap, a.leader.speed, kStandingGap, kTimeGap, kPlanDecel));
            if (a.leader.gap < leaderGap) {
                leaderGap = a.leader.gap;
                leaderSpeed = a.leader.speed;
            }
        }
        if (pass == 1 || !a.stop.found) continue;
        float d = a.stop.distance;
        lightNear = d < 120;
        bool stop = false;
        if (a.stop.signal == traffic::Signal::Red) stop = d >= v * v / (2.0f * 6.0f);  // past stopping: go on
        else if (a.stop.signal == traffic::Signal::Amber) stop = wasAtRed || d >= v * v / (2.0f * 2.5f);
        else if (a.leader.found && a.leader.gap > d && a.leader.gap - d < 22.0f + 2 * half && a.leader.speed < 2.0f)
            stop = true;  // green, but the queue beyond would leave the bus standing in the junction
        if (!stop) continue;
        target = std::min(target, safeSpeed(d - kLightGap, 0, 0.5f, 0.6f, 2.2f));
        bool forLight = a.stop.signal != traffic::Signal::Green;
        if (forLight && v < 0.6f && d < 60) {
            atRedLight_ = true;
            if (a.stop.junction != redJunction_) {
                redJunction_ = a.stop.junction;
                ++redLights_;
                note("waiting at a red light: " + std::to_string(tm->activeCars()) + " cars on the road, " +
                     std::to_string(TrafficReadout::waitingAtRed()) + " waiting at a red light");
            }
        }
    }
    // Where two lanes become one, the vehicle nearer the merge goes first (as the traffic
    // does): give way to one in the other lane whose front is ahead of the bus's.
    float dir = towardEnd ? 1.0f : -1.0f;
    bool merging = route->lanesAt(s - dir * 40) >= 2 && route->lanesAt(s + dir * 120) < 2;
    if (merging) {
        int other = laneBlend_ > 0.5f ? 0 : 1;
        constexpr float kBack = 12.0f;  // from the bus's centre back: a car level with it
        TrafficManager::RoadAhead m = tm->lookAhead(route->lanePoint(s - dir * kBack, towardEnd, other), forward, 0, 80);
        if (m.onLane && m.leader.found && m.leader.car >= 0) {
            float rear = m.leader.gap - kBack;  // its rear from the bus's centre
            float front = rear + tm->sim().car(m.leader.car).p.length;
            if (front > half) {
                float gap = rear - half;  // negative: level with the bus, which drops in behind
                target = std::min(target, gap < 1.0f ? m.leader.speed * 0.7f
                                                     : safeSpeed(gap, m.leader.speed, kStandingGap, kTimeGap, kPlanDecel));
            }
        }
    }
    // a car in the bus's path that the lanes do not show (merging in, or hit and shoved about):
    // kept clear of as a leader is; a hit car comes to rest and the traffic takes it back
    float pathSpeed = 0, pathGap = carInPath(*bus, 15.0f, 40.0f, pathSpeed);
    if (pathGap < 40.0f) {
        pathSpeed = std::max(0.0f, pathSpeed);
        target = std::min(target, safeSpeed(pathGap, pathSpeed, 2.0f, kTimeGap, kPlanDecel));
        if (pathGap < leaderGap) {
            leaderGap = pathGap;
            leaderSpeed = pathSpeed;
        }
    }
    chooseLane(s, leaderGap, leaderSpeed, lightNear);
    if (rejoinWaiting_) target = std::min(target, 1.5f);  // creeping along the forecourt for a gap
    // still out in the second lane where it ends: slow, so the kerb lane's traffic goes by and
    // leaves a gap to move back into
    if (lane_ == 1 && !twoLanesFor(s, 120)) target = std::min(target, 4.0f);
    return target;
}

// Steering toward a point ahead in the lane, and a speed held with the same axes a keyboard
// gives: "Vertical" up drives, down brakes; near standstill the handbrake holds the bus, since
// "Vertical" down would select reverse there.
void Autopilot::steerAndHold(float targetSpeed, bool holdStill) {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (!bus || !route) return;
    bool towardEnd = Route::runHeadsToEnd();
    Vec3 p = bus->transform().position();
    float speed = bus->speed();
    float targetKmh = targetSpeed * 3.6f;
    lastTarget_ = holdStill ? 0 : targetSpeed;
    float s = route->project(p);
    float step = Time::deltaTime() * kLaneChangeRate;
    laneBlend_ = lane_ == 1 ? std::min(1.0f, laneBlend_ + step) : std::max(0.0f, laneBlend_ - step);
    float look = std::max(9.0f, speed / 3.6f * 1.6f);
    float at = towardEnd ? s + look : s - look;
    Vec3 target = lerp(route->lanePoint(at, towardEnd, 0), route->lanePoint(at, towardEnd, 1), laneBlend_);
    // into the forecourt of a fuel station or restaurant and out again, eased
    float want = pullIn_ >= 0 && std::fabs(Route::ahead(s, route->services[size_t(pullIn_)].distance)) < kPullOverAt ? 1.0f : 0.0f;
    // back onto the road only into a gap in the kerb lane's traffic: waits at the forecourt's
    // edge for one, then goes
    if (want < pullOver_ && pullOver_ >= 1.0f && !laneClear(0, 40, 12)) want = pullOver_;
    rejoinWaiting_ = want == pullOver_ && pullIn_ < 0 && pullOver_ > 0;
    pullOver_ = want > pullOver_ ? std::min(want, pullOver_ + Time::deltaTime() / 2.5f) : std::max(want, pullOver_ - Time::deltaTime() / 3.0f);
    if (pullOver_ > 0) target = lerp(target, forecourtPoint(at), pullOver_);
    Vec3 to = target - p;
    Vec3 f = bus->transform().forward();
    Vec3 right{f.z, 0, -f.x};
    float heading = std::atan2(dot(to, right), dot(to, Vec3{f.x, 0, f.z})) * kRad2Deg;
    Input::setAxis("Horizontal", std::clamp(heading / 20.0f, -1.0f, 1.0f));

    bool wantHold = holdStill || (targetKmh < 0.5f && speed < 5.0f);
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
    // the goal counts what the run earned; what the road's services took is not taken off it
    int earned = coinsEarned() + servicesCoins();
    if (!city && earned >= goal) {
        if ((phase_ == Phase::Reward || phase_ == Phase::Leaving) && currentStop_ >= 0) ++stopsServed_;
        finish(true, "earned " + std::to_string(coinsEarned()) + " coins in " + std::to_string(stopsServed_) + " stops");
        return;
    }
    if (city && earned >= goal) {
        phase_ = Phase::BackToMenu;  // the claim takes the run back to the main menu
        return;
    }
    if (phase_ == Phase::Reward) phase_ = currentStop_ >= 0 ? Phase::Leaving : Phase::Terminal;
    if (!bus || !route) return;

    BusSystem* system = bus->getComponent<BusSystem>();
    float s = route->project(bus->transform().position());
    tankAtEnd_ = bus->fuelTank();
    if (serviceStep(s)) return;

    if (!bus->canControl() && phase_ != Phase::Terminal) {
        // only a terminal takes control away: the doors open there and the reward follows
        phase_ = Phase::Terminal;
        atRedLight_ = false;
        note("arrived at the terminal");
    }

    switch (phase_) {
        case Phase::Drive:
        case Phase::Approach: {
            int stop = nextStop(s);
            currentStop_ = stop;
            choosePullIn(s);
            if (pullIn_ >= 0) {
                float ahead = Route::ahead(s, route->services[size_t(pullIn_)].distance);
                float v = roadSpeed(s, -1);
                if (ahead < 160) v = std::min(v, std::max(kForecourtSpeed, std::sqrt(2.0f * kComfortDecel * std::max(0.0f, ahead - 60))));
                if (ahead < -25) {  // drove past without the pump taking the bus
                    note("missed " + route->services[size_t(pullIn_)].name);
                    pulledIn_.push_back(pullIn_);
                    pullIn_ = -1;
                }
                if (stop < 0 || Route::ahead(s, route->stops[size_t(stop)].distance) > ahead + 40) {
                    steerAndHold(v, false);
                    break;
                }
            }
            if (stop < 0) {
                steerAndHold(roadSpeed(s, -1), false);
                break;
            }
            const Route::Stop& st = route->stops[size_t(stop)];
            float remaining = Route::ahead(s, st.distance);
            phase_ = remaining < 80 ? Phase::Approach : Phase::Drive;
            steerAndHold(roadSpeed(s, remaining), false);
            TargetTrigger* t = st.trigger.get();
            if (remaining < kStopTolerance && bus->speed() < 0.8f && t && system && system->trigger.get() == t) {
                phase_ = Phase::AtStop;
                phaseSince_ = Time::time();
                atRedLight_ = false;
                note("halted at " + st.name);
            }
            break;
        }
        case Phase::AtStop: {
            steerAndHold(0, true);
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
            steerAndHold(0, true);
            if (!system || !system->trigger) {
                ++stopsServed_;
                note("doors closed; driving on");
                currentStop_ = -1;
                phase_ = Phase::Drive;
            }
            break;
        case Phase::Terminal:
            steerAndHold(0, true);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The road services
// ---------------------------------------------------------------------------------------------
Vec3 Autopilot::forecourtPoint(float d) const {
    Route* route = Route::instance.get();
    bool towardEnd = Route::runHeadsToEnd();
    Vec3 centre = route->pointAt(d), kerb = route->lanePoint(d, towardEnd, 0) - centre;
    kerb.y = 0;
    return centre + kerb.normalized() * forecourtOffset_;
}

// Where it pulls in off the road: with the tank below a quarter the next fuel station on this
// side of the road far enough ahead to pull in, and when asked for a break (once a run), the
// next restaurant.
void Autopilot::choosePullIn(float s) {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (pullIn_ >= 0 || lane_ != 0 || !bus) return;
    bool fuel = bus->fuelTank() < kRefuelBelow * bus->fuelTankCapacity() && !(options.strand && rescues_ == 0);
    bool meal = options.restaurant && restaurantBreaks_ == 0;
    if (!fuel && !meal) return;
    bool towardEnd = Route::runHeadsToEnd();
    Vec3 runDir = route->directionAt(s) * (towardEnd ? 1.0f : -1.0f);
    for (size_t i = 0; i < route->services.size(); ++i) {
        const Route::ServicePlace& p = route->services[i];
        bool wanted = (fuel && p.kind == Route::PlaceKind::FuelStation) || (meal && p.kind == Route::PlaceKind::Restaurant);
        if (!wanted || std::find(pulledIn_.begin(), pulledIn_.end(), int(i)) != pulledIn_.end()) continue;
        float yaw = p.yawDeg * kDeg2Rad;
        bool ourSide = dot(Vec3{std::sin(yaw), 0, std::cos(yaw)}, runDir) > 0;
        float ahead = Route::ahead(s, p.distance);
        if (!ourSide || ahead < kPullOverAt + 40 || ahead > 1500) continue;
        pullIn_ = int(i);
        // the forecourt's lane: 12 m out from a 5 m half-width road, further where the road is wider
        forecourtOffset_ = 12.0f + (p.kerb - 5.0f);
        if (p.kind == Route::PlaceKind::FuelStation)
            note("the tank is below a quarter (" + Log::fmt("%.0f", double(bus->fuelTank())) + " litres): pulling in at " + p.name);
        else
            note("pulling in at " + p.name + " for a break");
        return;
    }
}

bool Autopilot::serviceStep(float s) {
    (void)s;
    if (!repairService_) repairService_ = findObjectOfType<RepairService>();  // once a run
    // a repair spot's screen: the bus is being put at a repair spot
    RepairService* rs = repairService_.get();
    bool repairing = rs && rs->repairingScreen && rs->repairingScreen->activeSelf();
    if (repairing && !repairShown_) {
        ++repairs_;
        note("the bus is being put at the nearest repair spot");
    }
    if (!repairing && repairShown_) {  // put at a repair spot beside the road: back onto it from there
        VehicleController* bus = VehicleSystem::activePlayerVehicle();
        Route* route = Route::instance.get();
        if (bus && route) {
            Vec3 p = bus->transform().position(), c = route->pointAt(route->project(p));
            forecourtOffset_ = distance(Vec3{p.x, 0, p.z}, Vec3{c.x, 0, c.z});
            pullOver_ = 1;
        }
    }
    repairShown_ = repairing;
    if (payPointStep()) return true;
    return rescueStep();
}

bool Autopilot::payPointStep() {
    Game_UIController* ui = Game_UIController::instance.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    if (!ui || !bus) return false;
    TriggerPass* holding = nullptr;
    Popup* dialog = nullptr;
    for (Popup* p : {ui->tollPopup.get(), ui->fuelPopup.get(), ui->restaurantPopup.get()}) {
        auto* prompt = p ? p->getComponent<PayPointPrompt>() : nullptr;
        TriggerPass* tp = prompt ? prompt->servedPass() : nullptr;
        if (tp && tp->HoldsBus()) {
            holding = tp;
            dialog = p;
        }
    }
    auto* last = static_cast<TriggerPass*>(payPass_.get());
    if (last && last != holding) {  // the pay point let the bus go: what did it cost?
        int paid = payCoinsBefore_ - Global::totalCoin;
        switch (TriggerPass::PassType(payKind_)) {
            case TriggerPass::PassType::TollPlaza:
                ++tollsPaid_;
                tollCoins_ += paid;
                note("through the toll plaza for " + std::to_string(paid) + " coins");
                break;
            case TriggerPass::PassType::FuelStation: {
                float litres = std::max(0.0f, bus->fuelTank() - payLitresBefore_);
                ++fuelStops_;
                fuelLitres_ += litres;
                fuelCoins_ += paid;
                note("refuelled " + Log::fmt("%.1f", double(litres)) + " litres for " + std::to_string(paid) + " coins");
                pulledIn_.push_back(pullIn_);
                pullIn_ = -1;
                break;
            }
            case TriggerPass::PassType::Restaurant:
                restaurantCoins_ += paid;
                if (paid > 0) ++restaurantBreaks_;
                pulledIn_.push_back(pullIn_);
                pullIn_ = -1;
                note(paid > 0 ? "took a meal break for " + std::to_string(paid) + " coins" : "drove on without a break");
                break;
        }
        payPass_ = {};
    }
    if (!holding) return false;
    steerAndHold(0, true);
    double now = Time::unscaledTime();
    if (holding != last) {
        payPass_ = holding;
        paySince_ = now;
        actedAt_ = -1;
        pumpAsked_ = false;
        payKind_ = int(holding->passType);
        payCoinsBefore_ = Global::totalCoin;
        payLitresBefore_ = bus->fuelTank();
        static const char* what[] = {"a toll plaza", "a fuel station", "a restaurant"};
        note(std::string("held at ") + what[payKind_]);
    }
    if (now - paySince_ < kReadDialogSeconds || !dialog->popupHolder || !dialog->popupHolder->activeInHierarchy()) return true;
    if (actedAt_ >= 0 && now - actedAt_ < kRetrySeconds) return true;  // waiting for what the press started
    auto* prompt = dialog->getComponent<PayPointPrompt>();
    Button* wayOut = prompt ? prompt->wayOutButton.get() : nullptr;
    bool adReady = dialog->payAdsButton && dialog->payAdsButton->interactable() && dialog->payAdsButton->gameObject()->activeInHierarchy();
    auto press = [&](Button* b, const char* what) {
        if (!b || !b->gameObject()->activeInHierarchy()) return false;
        Ui::click(b);
        note(what);
        return true;
    };
    switch (holding->passType) {
        case TriggerPass::PassType::TollPlaza:
            if (holding->CanPayCoins()) press(dialog->payCoinButton.get(), "paid the toll in coins");
            else if (adReady) press(dialog->payAdsButton.get(), "too few coins for the toll: watching the ad");
            else press(wayOut, "too few coins and no ad: paying what it has");
            actedAt_ = now;
            break;
        case TriggerPass::PassType::FuelStation:
            if (holding->startRefill) return true;  // the pump runs
            if (!pumpAsked_) {
                pumpAsked_ = true;
                if (Global::totalCoin < int(holding->amount) && adReady) {
                    press(dialog->payAdsButton.get(), "no coins for fuel: watching the ad for a full tank");
                    actedAt_ = now;
                } else if (dialog->startRefuelButton) {
                    Ui::click(dialog->startRefuelButton.get());
                }
                return true;
            }
            press(dialog->payCoinButton.get(), "paid for the fuel pumped");
            actedAt_ = now;
            break;
        case TriggerPass::PassType::Restaurant:
            if (options.restaurant && holding->CanPayCoins()) press(dialog->payCoinButton.get(), "paid for a meal break");
            else press(wayOut, "no, thanks");
            actedAt_ = now;
            break;
    }
    return true;
}

// The repair offer and the helicopter: take the offer, and fly the lifted bus on along the
// road with the helicopter's sticks, down to the ground, and set it down.
bool Autopilot::rescueStep() {
    RepairService* rs = repairService_.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    if (!rs || !bus) return false;
    Helicopter* heli = rs->helicopter.get();
    double now = Time::unscaledTime();
    bool offerUp = rs->paymentUI && rs->paymentUI->activeInHierarchy();
    if (offerUp) {
        steerAndHold(0, true);
        if (offerClickedAt_ < 0 || now - offerClickedAt_ > kRetrySeconds) {
            offerClickedAt_ = now;
            SceneObject* useUnit = findObject("UseFuelUnit");
            bool rescue = options.strand && rescues_ == 0;  // the stranding it was asked for: the helicopter
            if (!rescue && bus->fuelTank() <= 0 && Global::fuel > 0 && useUnit && useUnit->activeInHierarchy()) {
                Ui::click(useUnit);
                note("out of fuel: spent a fuel unit on the tank");
            } else if (SceneObject* call = findObject("CallHelicopter")) {
                Ui::click(call);
                note("called the helicopter");
            }
        }
        return true;
    }
    offerClickedAt_ = -1;
    if (!heli || !heli->gameObject()->activeSelf() || !heli->posSetted) {
        if (flightStep_ > 0) {  // the flight is over: drive on from the kerb lane it set the bus down in
            flightStep_ = 0;
            letGoOfTheFlightKeys();
            lane_ = 0;
            laneBlend_ = 0;
            laneSince_ = Time::time();
        }
        return false;
    }
    // the helicopter has the bus
    if (holding_) {
        Input::releaseKey(Key::Space);
        holding_ = false;
    }
    Input::setAxis("Vertical", 0);
    Input::setAxis("Horizontal", 0);
    if (!heli->canTimeCount) return true;  // on its way, or the ropes going down
    double t = Time::time();
    if (flightStep_ < 4) keepOverTheLane(*heli, *bus);
    else letGoOfTheFlightKeys();
    switch (flightStep_) {
        case 0:
            note("the bus hangs on the ropes: flying it on along the road");
            flightSince_ = t;
            Input::pressKey(Key::R);
            flightStep_ = 1;
            break;
        case 1:  // up a little, then on along the road
            if (t - flightSince_ > 1.5) {
                Input::releaseKey(Key::R);
                Input::pressKey(Key::W);
                flightSince_ = searchSince_ = t;
                flightStep_ = 2;
            }
            break;
        case 2:  // on until the road below is clear of traffic
            // a gap in the lane's traffic, or after a while of looking any spot with nothing under it
            if (t - flightSince_ > 4.0 && !trafficBelow(*bus) && (laneClear(0, 45, 25) || t - searchSince_ > 20.0)) {
                Input::releaseKey(Key::W);
                Input::pressKey(Key::F);
                flightSince_ = t;
                flightStep_ = 3;
            }
            break;
        case 3: {  // down to the ground, then set it down
            if (trafficBelow(*bus)) {  // a car came in under it: on a little further
                Input::releaseKey(Key::F);
                Input::pressKey(Key::W);
                flightSince_ = t - 3.0;
                flightStep_ = 2;
                break;
            }
            auto h = heli->BusHeightAboveGround();
            if ((h && *h <= heli->busYpos + 0.6f) || t - flightSince_ > 12.0) {
                Input::releaseKey(Key::F);
                if (SceneObject* b = findObject("SetDownButton")) Ui::click(b);
                if (!bus->transform().parent()) {
                    ++rescues_;
                    note("set the bus down at " + Log::fmt("%.0f", double(Route::instance ? Route::instance->project(bus->transform().position()) : 0)) + " m");
                    flightStep_ = 4;
                } else {
                    Input::pressKey(Key::F);  // not low enough yet
                    flightSince_ = t;
                }
            }
            break;
        }
        default:
            break;  // released: the helicopter climbs away and gives the bus back
    }
    return true;
}

bool Autopilot::writeReport(const std::string& path) const {
    nlohmann::json j;
    j["job"] = options.job == 0 ? "Local Service" : "City Service";
    j["terminal"] = options.terminal == 0 ? "Dhaka" : "Narayanganj";
    j["timeOfDay"] = options.night ? "night" : "day";
    j["succeeded"] = finished_ && succeeded_;
    j["outcome"] = finished_ ? outcome_ : "still " + state();
    j["coinsAtStart"] = startCoins_;
    j["coinsAtEnd"] = endCoins_ >= 0 ? endCoins_ : Global::totalCoin;
    j["stopsServed"] = stopsServed_;
    j["stopsOnRoute"] = stopsOnRoute_;
    j["slicesLoaded"] = SliceLog::loads();
    j["slicesUnloaded"] = SliceLog::unloads();
    j["maxTrafficCars"] = maxTraffic_;
    j["collisions"] = collisions_;
    j["redLightsStopped"] = redLights_;
    j["overtakes"] = overtakes_;
    j["tollsPaid"] = tollsPaid_;
    j["tollCoins"] = tollCoins_;
    j["fuelStops"] = fuelStops_;
    j["fuelLitresBought"] = fuelLitres_;
    j["fuelCoins"] = fuelCoins_;
    j["restaurantBreaks"] = restaurantBreaks_;
    j["restaurantCoins"] = restaurantCoins_;
    j["servicesCoins"] = servicesCoins();
    j["rescues"] = rescues_;
    j["repairs"] = repairs_;
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    float tankNow = bus ? bus->fuelTank() : -1;
    j["tankLitresAtStart"] = tankAtStart_;
    j["tankLitresAtEnd"] = tankAtEnd_ >= 0 ? tankAtEnd_ : tankNow;
    j["fuelBurntLitres"] = tankAtStart_ >= 0 ? tankAtStart_ + fuelLitres_ - (tankAtEnd_ >= 0 ? tankAtEnd_ : tankNow) : 0.0f;
    j["gameSeconds"] = gameEnd_ >= 0 ? gameEnd_ : Time::time();
    j["wallSeconds"] = wallEnd_ >= 0 ? wallEnd_ : std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    j["events"] = events_;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << '\n';
    out.close();
    if (!out) {
        Log::error("autopilot: the report " + path + " could not be written");
        return false;
    }
    return true;
}
