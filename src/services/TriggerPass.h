// TriggerPass.h - a pay point on the road: a toll plaza, a fuel station or a restaurant. A
// trigger volume that stops the player's bus (engine off, control off) and shows the run's
// shared modal panel; the player pays with coins or a rewarded ad and the pay point lets the
// bus go. A fuel station first pumps fuel into the bus's tank at a fixed rate while its dialog's
// meter runs; a bus with less than one unit missing drives through untouched.
//
// Put it on an object with a trigger collider. The player's bus is recognised by the layer of
// the collider that enters (13, "LocalBus"); its VehicleController is on that collider's object
// or above it. Fields a scene sets: passType, amount, refillSpeed, tollgate (toll plazas).
// The dialogs are the ones Game_UIController holds (fuelPopup, tollPopup, restaurantPopup).
//
// What a stop costs:
//   toll plaza   `amount`, truncated to whole coins;
//   fuel station what the meter shows: the units pumped during this stop times `amount`,
//                truncated. The pump stops by itself once it has pumped what the player's
//                coins pay for, so the coin payment is always possible (0 coins: no fuel).
//                A watched ad fills the tank for free;
//   restaurant   `amount`, truncated.
// Nobody is held for ever: a toll plaza lets a player with too few coins and no ad to watch
// through for all the coins they have (OnWayOut); a restaurant lets the player leave without
// the break (OnWayOut); a fuel station always takes what was pumped, which may be nothing.
//
// A traffic reset is no pass: the bus lifted away and put back where it was stays as it was
// (paid or not), and a pay point it passed while lifted does nothing.
//
// While the bus is held its motion is braked to a halt, so a bus arriving at speed stops at
// the pay point instead of coasting past it.
#pragma once

#include "platform/Physics.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "career/ResetPresence.h"

class Popup;
class TollGate;

class TriggerPass : public eng::Behaviour {
public:
    enum class PassType { TollPlaza = 0, FuelStation = 1, Restaurant = 2 };

    PassType passType = PassType::TollPlaza;
    float amount = 0;                    // the toll, the price of one unit of fuel, the break
    eng::Ref<eng::VehicleController> targetVehicle;  // the player's bus while it is inside
    float refillSpeed = 1.0f;            // units per second of physics time
    float fuelShortage = 0;              // capacity - level, at arrival and after refuelling
    float fuelTaken = 0;                 // units pumped in the current refuelling
    bool startRefill = false;            // fuel is being pumped
    eng::Ref<TollGate> tollgate;         // toll plazas: the barrier

    // Raised after arrival stopped the bus (the shared panel is showing), and after the bus got
    // its control back (a payment, the way out, or leaving the volume). Scenes hang the dialog
    // that asks for the payment on these.
    eng::UiEvent<> onHold;
    eng::UiEvent<> onRelease;

    void ExecutePassAction();            // the stopping step
    void SetShortage();                  // fuelTaken = 0; shortage = |capacity - level|
    void OnPayCoins(Popup* popup);       // the dialog's pay-by-coins button
    void OnPayAds(Popup* popup);         // the dialog's pay-by-ad button
    void OnWayOut(Popup* popup);         // the dialog's way out (see above)

    // What the coin payment takes now, in whole coins; whether the player can pay it; whether
    // the way out is offered (too few coins for the toll and no ad ready; always at a
    // restaurant; never at a fuel station, whose payment is always possible).
    int CoinCost() const;
    bool CanPayCoins() const;
    bool WayOutOffered() const;
    int WayOutCost() const;              // the coins the way out takes
    float FuelPumped() const { return pumped_; }  // units pumped during this stop
    bool HoldsBus() const { return holding_; }    // the bus is stopped here, waiting to pay

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
    void fixedUpdate() override;
    void onDisable() override;

private:
    void letGo();                        // the bus has left the volume
    void FuelRefill();                   // releases the bus after a fuel payment
    void GivingToll();                   // opens the barrier and releases the bus
    void FinishBreak();                  // releases the bus after a restaurant's payment
    void release();                      // control and engine back
    void closeDialog();                  // the shared panel and this kind's dialog off screen
    Popup* dialog() const;               // the dialog of this kind of pay point
    float pumpLimit() const;             // units the player's coins pay for at this stop

    bool holding_ = false;
    float pumped_ = 0;
    // A traffic reset lifts the bus out and back: a bus that was here stays as it was (a paid
    // toll is not asked again); one put down here arrives; one put down elsewhere has left.
    ResetPresence presence_;
    eng::Ref<eng::VehicleController> arriving_;  // the bus that entered during a reset
};
