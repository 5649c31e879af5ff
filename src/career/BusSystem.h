// BusSystem.h - the player's bus doors and passenger count.
//
// Put it on the bus's root object, beside its VehicleController (and BusView when the bus is
// painted). Fields a scene sets: maxPassenger, currentPassenger (start count), animator (the
// bus's Animator with the states "DoorOpen", "DoorClose", "Side", "Side Close"), coll (the
// door's boarding trigger volume on layer 7, disabled by default), targetDoor (outside the
// door), targetDoor2 (inside the door), haveSideDoor. `trigger` is set by the stops.
//
// The P key opens the doors like the HUD's door toggle. Passengers move only while the bus
// stands (speed below 1 km/h) in a stop that is not used up.
#pragma once

#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"

class TargetTrigger;
class GameManager;

class BusSystem : public eng::Behaviour {
public:
    static constexpr int kDoorOpen = eng::Animator::stringToHash("DoorOpen");
    static constexpr int kDoorClose = eng::Animator::stringToHash("DoorClose");
    static constexpr int kSideOpen = eng::Animator::stringToHash("Side");
    static constexpr int kSideClose = eng::Animator::stringToHash("Side Close");

    int maxPassenger = 40;       // capacity
    int currentPassenger = 0;    // on board
    int passengerIn = 3;         // added by the next boarding figure (rolled 3..9)
    int passengerOut = 1;        // removed by the next alighting figure (rolled 1..count-1)
    eng::Ref<eng::Animator> animator;
    eng::Ref<eng::Collider> coll;           // boarding volume, enabled while passengers may board
    eng::Ref<eng::SceneObject> targetDoor;  // outside the door
    eng::Ref<eng::SceneObject> targetDoor2; // inside the door
    eng::Ref<TargetTrigger> trigger;        // the stop the bus stands in (set by the stop)
    eng::Ref<GameManager> gameManager;
    bool haveSideDoor = true;
    bool sideDoorOpen = false;

    void RemoteDoor(bool on);       // doors open / close; passengers move when allowed
    void RemoteSideDoor(bool on);   // the side door, when the bus has one
    void ReadyForPassenger();       // lets figures off or on when the bus stands in a live stop
    void PassStop();                // every figure of the stop stands still
    void GetOut();                  // alighting figures step out at the door
    void GetOnBus();                // waiting figures walk to the door
    void PassengerHandle(bool InComing);  // one figure boarded (true) or alighted (false)
    void RollPassengers();          // new passengerIn / passengerOut for the current count

    void awake() override;
    void start() override;
    void update() override;
};
