// StuckBusWatch.h - notices when the player's bus is stuck and brings up the repair offer:
// overturned (its roof below its side for 2 s), out of fuel (an empty tank, standing), or
// pressing on without moving (the throttle held over half for 6 s under 2 km/h). The offer
// (RepairService::EnableDisablePaymentUI) stops the bus; its buttons call the helicopter (an
// ad; the offer goes once the helicopter is on its way and stays if the ad is not watched),
// spend a fuel unit on a roadside refill (out of fuel), or dismiss it, which gives the driver
// the bus back and keeps the offer away for a while.
//
// Nothing is watched while the bus is held by someone else (control off: a pay point, the
// helicopter, a reward screen) or the game is paused.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"

class RepairService;
class Helicopter;

class StuckBusWatch : public eng::Behaviour {
public:
    enum class Reason { None, Overturned, OutOfFuel, NotMoving };

    eng::Ref<RepairService> repairService;
    eng::Ref<eng::Text> reasonText;            // the offer's line saying why
    eng::Ref<eng::SceneObject> useFuelButton;  // shown when the tank is empty
    float refillLitres = 25;                   // a fuel unit's roadside refill
    float overturnedSeconds = 2, outOfFuelSeconds = 1.5f, notMovingSeconds = 6;
    float snoozeSeconds = 12;                  // after a dismissal

    Reason reason() const { return shown_; }   // why the offer is up (None: it is not)
    void Dismiss();                            // "NOT NOW": the bus back, the offer away
    void RoadsideRefill();                     // OnFuelUse: a unit of fuel in the tank
    static const char* describe(Reason r);

    void update() override;

private:
    void open(Reason r);
    float overturned_ = 0, dry_ = 0, still_ = 0, snooze_ = 0;
    Reason shown_ = Reason::None;
};
