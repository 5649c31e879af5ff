// Autopilot.h - a driver for tests and demos that plays a career run the way a player does:
// it fills in the main menu's name, picks the job, terminal and time of day on the set-up
// screen, starts the run, drives the bus along its lane with the same axes a keyboard or
// game controller gives, halts inside the next stop, opens the doors with the HUD's door
// toggle, waits for the passengers, and claims the reward screen. It reads (dismisses) the
// notices the game shows about the player's files, as a player presses their OK.
//
// On the road it drives among the traffic as a careful driver: it keeps to the speed limit and
// to its kerb lane, follows the vehicle ahead at a safe gap (and so waits in queues), stops at
// red lights (and at amber ones it can stop for), does not enter a junction it cannot leave,
// and overtakes a slow vehicle only where the road has a second lane for the whole pass, that
// lane is clear, and no stop or junction is near.
//
// It lives on a kept object and reports when its goal is reached: the coins it has earned in
// the run reach `untilCoins` (City Service also waits for the return to the main menu).
// writeReport writes what the run did as one JSON object (see writeReport).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

class TargetTrigger;
class Route;
class TrafficManager;

class Autopilot : public eng::Behaviour {
public:
    struct Options {
        int job = 0;            // 0 Local Service, 1 City Service
        int terminal = 0;       // 0 "Dhaka", 1 "Narayanganj"
        bool night = false;
        int untilCoins = -1;    // coins to earn; -1: one stop (Local) or the trip (City)
        bool doubleReward = false;  // claim through the rewarded ad ("2X")
        float cruiseKmh = 60;   // at most; slower where the road's limit is lower
        std::string playerName = "Autopilot";
    };
    Options options;
    // Lent to another player of the game (the online race's autopilot): with driverOnly set,
    // update() plays nothing by itself, and drive() is called once a frame to take the player's
    // bus along the run's lane among the traffic, as on a City Service trip.
    bool driverOnly = false;
    void drive(bool holdStill);

    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    int coinsEarned() const;
    int stopsServed() const { return stopsServed_; }
    int redLightsStopped() const { return redLights_; }
    int overtakes() const { return overtakes_; }
    int maxTrafficCars() const { return maxTraffic_; }
    uint64_t trafficCollisions() const { return collisions_; }
    const std::vector<std::string>& events() const { return events_; }
    // "menu", "driving", "waiting at a red light", "at a stop", "reward screen", ...
    std::string state() const;

    // The run as one JSON object: job, terminal, timeOfDay, succeeded, outcome, coinsAtStart,
    // coinsAtEnd, stopsServed, stopsOnRoute, slicesLoaded and slicesUnloaded (names, in the
    // order asked), maxTrafficCars, collisions (between the bus and traffic), redLightsStopped,
    // overtakes, gameSeconds, wallSeconds, events. False (and one error line) when the file
    // cannot be written.
    bool writeReport(const std::string& path) const;

    void start() override;
    void update() override;

private:
    enum class Phase { Menu, WaitRun, Drive, Approach, AtStop, Reward, Leaving, Terminal, BackToMenu, Done };
    void menuStep();
    void driveStep();
    void watchTraffic();
    // Speeds in m/s. holdStill: the handbrake (a stop, a terminal).
    void steerAndHold(float targetSpeed, bool holdStill);
    // The speed the road ahead allows: the limit, the traffic, the lights; `stopAhead` metres
    // to where the bus must stand (a stop), negative for none.
    float roadSpeed(float s, float stopAhead);
    void chooseLane(float s, float leaderGap, float leaderSpeed, bool lightNear);
    bool laneClear(int lane, float behind, float ahead) const;
    bool twoLanesFor(float s, float metres) const;
    float nextOpenStopAhead(float s) const;  // metres to the next stop this run serves, or a large number
    int nextStop(float busDistance) const;   // index into Route::stops, -1 none
    void note(const std::string& line);
    void finish(bool ok, const std::string& why);
    bool claimIfShown();
    bool watchAd();
    bool dismissNotice();

    Phase phase_ = Phase::Menu;
    int startCoins_ = 0;
    int endCoins_ = -1;
    int stopsServed_ = 0;
    int stopsOnRoute_ = 0;
    double phaseSince_ = 0;
    int menuStep_ = 0;
    int menuWait_ = 0;
    bool finished_ = false, succeeded_ = false;
    std::string outcome_;
    bool holding_ = false;
    double adSince_ = -1;
    bool claimed_ = false;
    double claimedAt_ = 0;
    double rewardSeenAt_ = -1;
    int currentStop_ = -1;
    std::vector<int> skipped_;
    std::vector<std::string> events_;
    std::chrono::steady_clock::time_point wallStart_;
    double wallEnd_ = -1, gameEnd_ = -1;

    // driving among traffic
    int lane_ = 0;              // the lane it keeps to: 0 the kerb lane, 1 the overtaking lane
    float laneBlend_ = 0;       // eases between the two lanes' offsets (0 .. 1)
    double laneSince_ = 0;      // game time of the last lane choice
    bool atRedLight_ = false;   // standing for a red or amber light
    uint32_t redJunction_ = 0xFFFFFFFFu;  // the junction last counted
    int redLights_ = 0;
    int overtakes_ = 0;
    int maxTraffic_ = 0;
    uint64_t collisions_ = 0;
};
