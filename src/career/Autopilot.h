// Autopilot.h - a driver for tests and demos that plays a career run the way a player does:
// it fills in the main menu's name, picks the job, terminal and time of day on the set-up
// screen, starts the run, drives the bus along its lane with the same axes a keyboard or
// game controller gives, halts inside the next stop, opens the doors with the HUD's door
// toggle, waits for the passengers, and claims the reward screen. It reads (dismisses) the
// notices the game shows about the player's files, as a player presses their OK.
//
// It lives on a kept object and reports when its goal is reached: the coins it has earned in
// the run reach `untilCoins` (City Service also waits for the return to the main menu).
#pragma once

#include <string>
#include <vector>

#include "platform/SceneObject.h"

class TargetTrigger;

class Autopilot : public eng::Behaviour {
public:
    struct Options {
        int job = 0;            // 0 Local Service, 1 City Service
        int terminal = 0;       // 0 "Dhaka", 1 "Narayanganj"
        bool night = false;
        int untilCoins = -1;    // coins to earn; -1: one stop (Local) or the trip (City)
        bool doubleReward = false;  // claim through the rewarded ad ("2X")
        float cruiseKmh = 50;
        std::string playerName = "Autopilot";
    };
    Options options;

    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    int coinsEarned() const;
    int stopsServed() const { return stopsServed_; }
    const std::vector<std::string>& events() const { return events_; }
    std::string state() const;

    void start() override;
    void update() override;

private:
    enum class Phase { Menu, WaitRun, Drive, Approach, AtStop, Reward, Leaving, Terminal, BackToMenu, Done };
    void menuStep();
    void driveStep();
    void drive(float targetKmh, bool hold);
    TargetTrigger* nextStop(float busDistance) const;
    void note(const std::string& line);
    void finish(bool ok, const std::string& why);
    bool claimIfShown();
    bool watchAd();
    bool dismissNotice();

    Phase phase_ = Phase::Menu;
    int startCoins_ = 0;
    int stopsServed_ = 0;
    double phaseSince_ = 0;
    int menuStep_ = 0;
    int menuWait_ = 0;
    bool finished_ = false, succeeded_ = false;
    bool holding_ = false;
    double adSince_ = -1;
    bool claimed_ = false;
    double claimedAt_ = 0;
    double rewardSeenAt_ = -1;
    eng::Ref<TargetTrigger> currentStop_;
    std::vector<eng::Ref<TargetTrigger>> skipped_;
    std::vector<std::string> events_;
};
