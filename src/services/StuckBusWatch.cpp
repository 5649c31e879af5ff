// StuckBusWatch.cpp - watching for a stuck bus.
#include "services/StuckBusWatch.h"

#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "services/Helicopter.h"
#include "services/RepairService.h"

using namespace eng;

// Watches the active bus each frame and opens the repair offer once a fault has lasted long
// enough. Three timers build up while their condition holds and fall back to zero when it fails;
// the first to reach its limit calls open. While shown_ holds a reason, update only checks whether
// the offer has gone. Dismiss and RoadsideRefill end the offer from the driver's side, and a
// snooze then delays the next one.
const char* StuckBusWatch::describe(Reason r) {
    switch (r) {
        case Reason::Overturned: return "Your bus has turned over.";
        case Reason::OutOfFuel: return "Your bus has run out of fuel.";
        case Reason::NotMoving: return "Your bus is stuck.";
        case Reason::None: break;
    }
    return "";
}

void StuckBusWatch::update() {
    RepairService* rs = repairService.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    float dt = Time::deltaTime();
    if (!rs || !bus || dt <= 0) return;
    Helicopter* heli = rs->helicopter.get();
    if (shown_ != Reason::None) {
        // The helicopter is on its way: the offer has done its work.
        if (heli && heli->posSetted) {
            if (rs->paymentUI) rs->paymentUI->setActive(false);
            if (rs->parentUI) rs->parentUI->setActive(false);
        }
        // Closed by the helicopter or by someone else (a repair ran): watch again.
        if (!rs->paymentUI || !rs->paymentUI->activeInHierarchy()) shown_ = Reason::None;
        return;
    }
    // Any one of these signs counts, so no offer comes up between the helicopter being activated
    // and it reaching the bus.
    bool rescueUnderWay = heli && (heli->posSetted || heli->canControll || heli->gameObject()->activeSelf());
    if (snooze_ > 0) snooze_ -= dt;
    if (rescueUnderWay || snooze_ > 0 || !bus->canControl()) {
        // Clearing the timers means a fault must last its full time again after a rescue, a snooze
        // or a loss of control.
        overturned_ = dry_ = still_ = 0;
        return;
    }
    bool standing = bus->speed() < 2.0f;
    // For a unit up vector, y is the cosine of the tilt: 1 upright, 0 on its side. Below 0.4 means
    // leaning more than about 66 degrees.
    overturned_ = bus->transform().up().y < 0.4f ? overturned_ + dt : 0;
    dry_ = bus->fuelTank() <= 0 && bus->speed() < 1.0f ? dry_ + dt : 0;
    still_ = bus->canControl() && bus->engineRunning() && bus->input().throttle > 0.5f && standing ? still_ + dt : 0;
    // The order sets the priority: an overturned bus with an empty tank is reported as overturned
    // if both limits are reached in the same frame.
    if (overturned_ >= overturnedSeconds) open(Reason::Overturned);
    else if (dry_ >= outOfFuelSeconds) open(Reason::OutOfFuel);
    else if (still_ >= notMovingSeconds) open(Reason::NotMoving);
}

void StuckBusWatch::open(Reason r) {
    shown_ = r;
    overturned_ = dry_ = still_ = 0;
    Log::info(std::string("StuckBusWatch: ") + describe(r) + " Offering a repair.");
    if (reasonText) reasonText->setText(describe(r));
    if (useFuelButton) useFuelButton->setActive(r == Reason::OutOfFuel);
    repairService->EnableDisablePaymentUI(true);
}

void StuckBusWatch::Dismiss() {
    if (repairService) repairService->EnableDisablePaymentUI(false);
    // Hiding the offer leaves the bus stopped: a driver who says "not now" drives on.
    if (VehicleController* bus = VehicleSystem::activePlayerVehicle()) {
        bus->setCanControl(true);
        bus->startEngine();
    }
    shown_ = Reason::None;
    // The timers stay at zero during the snooze, so with the defaults a bus still lying on its
    // side brings the offer back after about 12 + 2 = 14 seconds.
    snooze_ = snoozeSeconds;
}

void StuckBusWatch::RoadsideRefill() {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    if (!bus) return;
    bus->setFuelTank(bus->fuelTank() + refillLitres);
    Log::info("StuckBusWatch: a fuel unit put " + Log::fmt("%.0f", double(refillLitres)) + " litres in the tank");
    // With the offer up, Dismiss returns control and starts the engine. Otherwise the engine is
    // started only if the driver has control, so a bus held elsewhere stays off.
    if (shown_ != Reason::None) Dismiss();
    else if (!bus->engineRunning() && bus->canControl()) bus->startEngine();
}
