// UiController.h - the run's HUD for the bus service: passenger count, door toggle, bus-stop
// sign, the reward screen with its doubling ad and interstitial pacing, and the traffic reset.
//
// Fields a scene sets: passengerCount, DoorButton (its changes drive CallPassenger; bound in
// awake), busStopSign (inactive), rewardUI (inactive; may carry a UIAnimator), playerCoin,
// rewardCoin, adTriggerLimit, universalPanel and pausePanel (inactive). Bind the reward
// screen's buttons to ClaimReward / ClaimReward2X and the reset button to TrafficReset.
//
// A reward that ends the run (City Service, or a terminal reached in Local Service, where the
// bus stands without control for good) takes the player back to the main menu after the claim.
//
// The traffic reset lifts the bus away for a moment and puts it back on the road: on the
// nearest point of its lane, upright, facing along the route, standing still (where it was,
// without a route). One reset runs at a time. Its waits are game time, so a paused run
// resets when it runs again; a reward screen that opens meanwhile finishes the reset first, so
// the screen is never left behind the loading overlay.
#pragma once

#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"

class UiController : public eng::Behaviour {
public:
    struct Vector2Int { int x = 0, y = 0; };

    static constexpr int kLocalReward = 500;
    static constexpr int kCityReward = 5000;

    eng::Ref<eng::Text> passengerCount;
    eng::Ref<eng::Toggle> DoorButton;
    eng::Ref<eng::SceneObject> busStopSign;
    eng::Ref<eng::SceneObject> rewardUI;
    eng::Ref<eng::Text> playerCoin;
    eng::Ref<eng::Text> rewardCoin;
    int reward = 0;
    Vector2Int adTriggerLimit{2, 4};  // interstitial after x..y Local Service rewards
    int adTriggerTreshHold = 0;       // rolled before the first frame
    int counterCount = 0;
    eng::Ref<eng::SceneObject> universalPanel;
    eng::Ref<eng::SceneObject> pausePanel;

    void CallPassenger(bool on);   // the door toggle
    void PassengerCount(int man);  // shows the count as "00"
    void CallReward();             // opens the reward screen; time stops
    void ClaimReward();            // pays `reward`
    void ClaimReward2X();          // pays double after a granted rewarded ad, else `reward`
    void LoadMenuOrContinue();     // City Service: main menu; Local Service: back to the run
    void TrafficReset();           // lifts the bus away for a moment and puts it back
    eng::Routine ComeBack(eng::Vec3 p);
    bool resetting() const { return resetting_; }
    // Whether `c` belongs to a bus that a traffic reset has lifted away and not yet handed
    // back. The lift takes the bus out of every trigger volume it stood in and puts it back
    // into them moments later: a trigger that sees such an exit and entry treats the bus as
    // never having left (a paid toll is not asked again, a slice is not unloaded under it).
    static bool inReset(const eng::Collider& c);
    bool rewardEndsRun() const { return endsRun_; }  // the open reward screen ends the run

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void refreshPlayerCoin();
    void placeBack(eng::VehicleController& bus);  // on the road at resetPos_/resetRot_
    void finishReset();       // gravity and control back, overlay off
    bool resetting_ = false;
    bool resetHadControl_ = true;
    bool resetPlaced_ = false;
    bool endsRun_ = false;
    eng::Vec3 resetPos_;
    eng::Quat resetRot_;
    eng::Ref<eng::VehicleController> resetBus_;
    static eng::Ref<eng::VehicleController> sResetBus;  // the bus of the reset under way
    eng::RoutineHandle resetRoutine_{};
    void pay(int amount);    // credits, then LoadMenuOrContinue
    bool claimOpen_ = false;  // a reward screen waits for its one claim
    void interstitialPacing();
};
