// Autopilot.h - a driver for tests and demos that plays a career run the way a player does:
// it fills in the main menu's name, picks the job, terminal and time of day on the set-up
// screen, starts the run, drives the bus along its lane with the same axes a keyboard or
// game controller gives, halts inside the next stop, opens the doors with the HUD's door
// toggle, waits for the passengers, and claims the reward screen. It reads (dismisses) the
// notices the game shows about the player's files, as a player presses their OK.
//
// On the road it drives among the traffic as a careful driver: it keeps to the speed limit and
// to its kerb lane, follows the vehicle ahead at a safe gap (and so waits in queues), keeps as
// clear of a car in its path that its lane does not show (one merging in, one it hit), stops at
// red lights (and at amber ones it can stop for), does not enter a junction it cannot leave,
// and overtakes a slow vehicle only where the road has a second lane for the whole pass, that
// lane is clear, and no stop or junction is near.
//
// The road's services it meets as a player would: at a toll plaza it pays the toll in coins, or
// watches the ad when the coins are short (or pays what it has when no ad is ready); with the
// tank below a quarter it pulls into the next fuel station on its side of the road, pumps, and
// pays what the meter shows (or watches the ad for a full tank when it has no coins); it
// declines a restaurant's break unless asked (`restaurant`). Asked to (`strand`), it strands
// the bus once: it drives past the fuel stations until the tank runs dry, takes the repair
// offer's helicopter, flies the bus on along the road with the helicopter's joysticks (their
// keys; it turns and moves the helicopter over its lane as it goes) and sets it down there;
// after that it refuels as usual. Out of fuel otherwise, it spends a fuel unit on the tank when
// it has one, and calls the helicopter when it has none.
//
// It lives on a kept object and reports when its goal is reached: the rewards it has earned in
// the run (before what the services took) reach `untilCoins` (City Service also waits for the return to the main menu).
// writeReport writes what the run did as one JSON object (see writeReport).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

class TargetTrigger;
class Route;
class TrafficManager;
class RepairService;

class Autopilot : public eng::Behaviour {
public:
    struct Options {
        int job = 0;            // 0 Local Service, 1 City Service
        int terminal = 0;       // 0 "Dhaka", 1 "Narayanganj"
        bool night = false;
        int untilCoins = -1;    // coins to earn; -1: one stop (Local) or the trip (City)
        bool doubleReward = false;  // claim through the rewarded ad ("2X")
        float cruiseKmh = 60;   // at most; slower where the road's limit is lower
        bool restaurant = false;    // take the meal break at a restaurant
        bool strand = false;        // run the tank dry once and be rescued by the helicopter
        std::string playerName = "Autopilot";
    };
    Options options;
    // Lent to another player of the game (the online race's autopilot): with driverOnly set,
    // update() plays nothing by itself, and drive() is called once a frame to take the player's
    // bus along the run's lane among the traffic, through the road's services, as on a City
    // Service trip.
    bool driverOnly = false;
    void drive(bool holdStill);
    // What the driver last aimed for: the speed in m/s and the lane (0 the kerb lane), for logs.
    float targetSpeed() const { return lastTarget_; }
    int lane() const { return lane_; }

    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    int coinsEarned() const;  // the balance's change (rewards less what the services took)
    int stopsServed() const { return stopsServed_; }
    int redLightsStopped() const { return redLights_; }
    int overtakes() const { return overtakes_; }
    int maxTrafficCars() const { return maxTraffic_; }
    int tollsPaid() const { return tollsPaid_; }
    int servicesCoins() const { return tollCoins_ + fuelCoins_ + restaurantCoins_; }  // paid at pay points
    int rescues() const { return rescues_; }
    uint64_t trafficCollisions() const { return collisions_; }
    const std::vector<std::string>& events() const { return events_; }
    // "menu", "driving", "waiting at a red light", "at a stop", "reward screen", ...
    std::string state() const;

    // The run as one JSON object: job, terminal, timeOfDay, succeeded, outcome, coinsAtStart,
    // coinsAtEnd, stopsServed, stopsOnRoute, slicesLoaded and slicesUnloaded (names, in the
    // order asked), maxTrafficCars, collisions (between the bus and traffic), redLightsStopped,
    // overtakes, tollsPaid, tollCoins, fuelStops, fuelLitresBought, fuelCoins, restaurantBreaks,
    // restaurantCoins, servicesCoins (the three together), rescues (flights that set the bus
    // down), repairs (buses put at a repair spot), tankLitresAtStart, tankLitresAtEnd,
    // fuelBurntLitres, gameSeconds, wallSeconds, events. False (and one error line) when the file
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
    // The road services: true while one of them has the bus (a pay point holds it, the repair
    // offer is up, the helicopter has it), after doing this frame's part of it.
    bool serviceStep(float s);
    bool payPointStep();
    bool rescueStep();
    void choosePullIn(float s);
    eng::Vec3 forecourtPoint(float d) const;  // the pull-in's forecourt lane abreast of `d`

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
    float lastTarget_ = 0;      // the speed steerAndHold was last asked for, m/s
    int lane_ = 0;              // the lane it keeps to: 0 the kerb lane, 1 the overtaking lane
    float laneBlend_ = 0;       // eases between the two lanes' offsets (0 .. 1)
    double laneSince_ = 0;      // game time of the last lane choice
    bool atRedLight_ = false;   // standing for a red or amber light
    uint32_t redJunction_ = 0xFFFFFFFFu;  // the junction last counted
    int redLights_ = 0;
    int overtakes_ = 0;
    int maxTraffic_ = 0;
    uint64_t collisions_ = 0;

    // the road services
    int pullIn_ = -1;              // index into Route::services: the forecourt it pulls into
    std::vector<int> pulledIn_;
    float forecourtOffset_ = 0;       // from the centre line to that forecourt's lane
    float pullOver_ = 0;              // eases the steering from the lane (0) to the forecourt (1)
    bool rejoinWaiting_ = false;      // on the forecourt, waiting for a gap to drive back onto the road
    eng::Ref<eng::Behaviour> payPass_;  // the pay point holding the bus (a TriggerPass)
    double paySince_ = 0, actedAt_ = -1;
    int payKind_ = 0, payCoinsBefore_ = 0;
    float payLitresBefore_ = 0;
    bool pumpAsked_ = false;
    int tollsPaid_ = 0, tollCoins_ = 0, fuelStops_ = 0, fuelCoins_ = 0, restaurantBreaks_ = 0, restaurantCoins_ = 0;
    float fuelLitres_ = 0, tankAtStart_ = -1, tankAtEnd_ = -1;
    int rescues_ = 0, repairs_ = 0;
    bool repairShown_ = false;
    eng::Ref<RepairService> repairService_;
    // the rescue flight
    double offerClickedAt_ = -1, flightSince_ = -1, searchSince_ = -1;
    int flightStep_ = 0;
};
