// TargetTrigger.h - a stop or terminal volume along the route.
//
// Put it on an object with a trigger BoxCollider, under a parent that holds the stop's scenery
// and figures (the parent is what City Service and online runs switch off). Fields a scene
// sets: triggerType, outPost (points alighting figures walk to), passengers (waiting figures,
// active), Outpassengers (figures that get off here, inactive), PCount, terminal, and for a
// terminal its terminalIndex.
//
// A stop pays once: the boarding that uses it up opens the reward screen; figures that were
// already on their way still board (and count as passengers) but pay nothing more.
// A terminal ends the run only when the bus arrives there by driving the route: the terminal
// the run started at (Global::selectedTerminal) lets the bus in and out like open road.
//
// The player's bus is recognised by a collider on layer 13; give the bus one such collider,
// since every layer-13 collider that enters counts as an arrival.
#pragma once

#include <vector>

#include "platform/Physics.h"
#include "platform/SceneObject.h"

class GameManager;
class Passenger;

class TargetTrigger : public eng::Behaviour {
public:
    enum class TriggerType : int { BusCounter = 0, BusTerminal = 1, TollPlaza = 2, FuelPump = 3 };

    TriggerType triggerType = TriggerType::BusCounter;
    eng::Ref<GameManager> gameManager;             // fetched before the first frame
    std::vector<eng::Ref<eng::SceneObject>> outPost;
    std::vector<eng::Ref<Passenger>> passengers;
    std::vector<eng::Ref<Passenger>> Outpassengers;
    int PCount = 3;       // boardings still needed
    bool used = false;    // used up: never reacts again
    bool terminal = false;  // stays in City Service runs
    int terminalIndex = -1; // a terminal: 0 "Dhaka", 1 "Narayanganj"; -1 unknown (always arrives)

    void PassengerCount();  // one figure boarded
    void AllIn();           // releases the bus and closes its doors
    void GetTerminal();     // opens the doors at a terminal
    void CallReward();      // the HUD's reward screen

    void awake() override;
    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    // This terminal is the one the run started at (so it does not end the run).
    bool isStartTerminal() const;

private:
    void stopFigures();
};
