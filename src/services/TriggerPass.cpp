// TriggerPass.cpp - the pay points: arrival, refuelling, payment, release.
#include "services/TriggerPass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdManager.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "services/Popup.h"
#include "services/TollGate.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/Game_UIController.h"

using namespace eng;

namespace {
constexpr float kHoldDeceleration = 8.0f;  // m/s^2 while a held bus comes to rest (a firm brake)

// The default text form of a float: up to 7 significant digits, "." as the separator.
std::string numberText(float v) {
    // "%.7g" is why a toll of 25 logs as "25" and one of 2.5 as "2.5". snprintf takes its decimal
    // separator from the C locale, which may be a comma, so the loop below puts the dot back.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7g", double(v));
    std::string s = buf;
    for (char& c : s) if (c == ',') c = '.';
    return s;
}

// Whole coins of a sum of float steps: the truncation pays what was really pumped, and the
// tolerance keeps 50 pumps of 0.02 units from reading 0.99999 of a unit.
int wholeCoins(double coins) { return coins <= 0 ? 0 : int(std::min(2.0e9, std::floor(coins + 1e-3))); }

// Without an AdManager no ad counts as ready, so a toll plaza then offers its way out to a player
// who is short of coins.
bool adReady() { return AdManager::instance && AdManager::instance->CheckRewardAdReadiness(); }

void hideUniversalPanel() {
    if (Game_UIController::instance && Game_UIController::instance->universalPanel)
        Game_UIController::instance->universalPanel->setActive(false);
}
}  // namespace

// Looked up afresh on each call and null when there is no UI controller, so callers test the
// result before using it.
Popup* TriggerPass::dialog() const {
    Game_UIController* ui = Game_UIController::instance.get();
    if (!ui) return nullptr;
    switch (passType) {
        case PassType::FuelStation: return ui->fuelPopup.get();
        case PassType::TollPlaza: return ui->tollPopup.get();
        case PassType::Restaurant: return ui->restaurantPopup.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Arrival and leaving
// ---------------------------------------------------------------------------------------------
void TriggerPass::onTriggerEnter(Collider& other) {
    if (other.gameObject()->layer() != kLocalBusLayer) return;
    VehicleController* bus = other.gameObject()->getComponentInParent<VehicleController>();
    if (!bus) {
        Log::warning("TriggerPass '" + name() + "': a collider on the bus layer without a vehicle entered; ignored");
        return;
    }
    // While presence_ takes charge of the entry, the bus is only remembered in arriving_.
    // fixedUpdate() decides later whether this was an arrival and then runs the same two steps as
    // below.
    if (presence_.enter(other)) {
        arriving_ = bus;
        return;
    }
    targetVehicle = bus;
    ExecutePassAction();
}

// Works on targetVehicle, so the caller sets that first. On the drive-through return holding_
// stays false: a tank at 99.5 of 100 lacks 0.5, and the bus keeps its engine and control.
void TriggerPass::ExecutePassAction() {
    VehicleController* bus = targetVehicle.get();
    if (!bus) return;
    if (passType == PassType::FuelStation) {
        SetShortage();
        if (fuelShortage < 1.0f) return;  // less than a unit missing: drive through
    }
    bus->killEngine();
    bus->setCanControl(false);
    // The payment handlers do nothing unless holding_ is set. It is set, and the meter zeroed,
    // before onHold is raised, so a listener that opens the dialog finds HoldsBus() true and a
    // fuel cost of 0.
    holding_ = true;
    pumped_ = 0;
    if (Game_UIController::instance && Game_UIController::instance->universalPanel)
        Game_UIController::instance->universalPanel->setActive(true);
    onHold.invoke();
}

void TriggerPass::onTriggerExit(Collider& other) {
    // An exit that presence_ takes over is not acted on here; fixedUpdate() calls letGo() if it
    // settles as Left.
    if (other.gameObject()->layer() == kLocalBusLayer && presence_.exit(other)) return;
    // Only the bus it holds: another vehicle driving out must not let the bus go unpaid.
    VehicleController* leaving = other.gameObject()->getComponentInParent<VehicleController>();
    if (!leaving || !targetVehicle || leaving != targetVehicle.get()) return;
    letGo();
}

// Also runs for a bus that has paid and drives out. holding_ is false by then, so the dialog part
// is skipped, but onRelease is raised again after the one from release(); listeners must cope with
// both.
void TriggerPass::letGo() {
    if (!targetVehicle) return;
    targetVehicle->setCanControl(true);
    targetVehicle.reset();
    if (holding_) {
        // Gone without paying (lifted away, pushed out): its dialog must not stay on screen
        // asking a bus that is no longer here.
        holding_ = false;
        // The pump stops before the dialog closes, and startRefill is read before it is cleared,
        // because StopRefuel() is called just for a refuelling in progress.
        if (Popup* p = dialog(); p && startRefill) p->StopRefuel();
        startRefill = false;
        closeDialog();
    }
    onRelease.invoke();
}

void TriggerPass::onDisable() {
    // A pay point that goes away (its slice unloaded) lets go of the bus it holds.
    if (holding_ && targetVehicle) targetVehicle->setCanControl(true);
    holding_ = false;
    startRefill = false;
}

void TriggerPass::fixedUpdate() {
    if (presence_.pending()) {
        ResetPresence::Change change = presence_.settle();
        if (change == ResetPresence::Change::Arrived && arriving_) {
            targetVehicle = arriving_;
            ExecutePassAction();
        } else if (change == ResetPresence::Change::Left) {
            letGo();
        }
        // settle() may leave the matter pending, so the remembered bus is dropped only once it is
        // decided.
        if (!presence_.pending()) arriving_.reset();
    }
    if (!holding_) return;
    VehicleController* bus = targetVehicle.get();
    Rigidbody* rb = bus ? bus->rigidbody() : nullptr;
    if (!rb || rb->isKinematic()) return;
    Vec3 v = rb->velocity();
    Vec3 flat{v.x, 0, v.z};
    float speed = flat.length();
    // A bus at rest needs no braking, and the return keeps the division by speed below from
    // dividing by zero.
    if (speed <= 0) return;
    // With a 0.02 s step a bus at 10 m/s loses 0.16 and goes on at 9.84, its direction unchanged;
    // it rests after about 1.25 s. The vertical speed is left out so that the bus can still fall
    // or settle on its wheels.
    float slower = std::max(0.0f, speed - kHoldDeceleration * Time::fixedDeltaTime());
    Vec3 braked = flat * (slower / speed);
    rb->setVelocity({braked.x, v.y, braked.z});
}

// ---------------------------------------------------------------------------------------------
// Refuelling
// ---------------------------------------------------------------------------------------------
void TriggerPass::SetShortage() {
    // fuelTaken restarts here but pumped_ does not: the price follows everything pumped during the
    // stop, even over several refuellings.
    fuelTaken = 0;
    if (VehicleController* bus = targetVehicle.get()) fuelShortage = std::fabs(bus->fuelTankCapacity() - bus->fuelTank());
}

float TriggerPass::pumpLimit() const {
    // Free fuel has no coin limit, and dividing by a zero price is avoided. Otherwise 50 coins at
    // 2 a unit give 25 units.
    if (!(amount > 0)) return 1e9f;
    return float(std::max(0, Global::totalCoin)) / amount;
}

// Pumps one step per call while startRefill is on, and ends the refuelling when the tank is full,
// the coins are used up or the bus is gone.
void TriggerPass::onTriggerStay(Collider&) {
    if (!startRefill || passType != PassType::FuelStation) return;
    VehicleController* bus = targetVehicle.get();
    Popup* popup = dialog();
    float capacity = bus ? bus->fuelTankCapacity() : 0;
    float level = bus ? bus->fuelTank() : 0;
    // The small margin ends the pumping when float rounding leaves a sliver of the limit that
    // would not be worth another step.
    bool paidFor = pumped_ < pumpLimit() - 1e-6f;
    if (bus && capacity - level > 0 && paidFor) {
        float step = refillSpeed * Time::deltaTime();
        if (step <= 0) step = std::min(capacity, 0.0f);
        // The step is cut to the room in the tank and to what the coins still cover. A step of
        // 0.02 into a tank at 99.99 of 100 becomes 0.01, and the meter counts just that.
        step = std::min({step, capacity - level, pumpLimit() - pumped_});
        level = std::min(capacity, level + step);
        bus->setFuelTank(level);
        fuelTaken += step;
        pumped_ += step;
        if (popup) popup->UpdateRefuelStats(level / capacity, float(CoinCost()));
        return;
    }
    if (popup && bus && capacity > 0) popup->UpdateRefuelStats(level / capacity, float(CoinCost()));  // the tank as it stands
    // With a dialog the stop goes through StopRefuel(); without one the flag is cleared here, so
    // the next call returns at the top.
    if (popup) popup->StopRefuel();
    else startRefill = false;
    // Skipped when the coins ran out, so fuelTaken and fuelShortage then keep their values.
    if (bus && paidFor) SetShortage();
}

// ---------------------------------------------------------------------------------------------
// Payment
// ---------------------------------------------------------------------------------------------
int TriggerPass::CoinCost() const {
    // Truncated in the player's favour: 2.5 units at 3 coins make 7.5 and cost 7.
    if (passType == PassType::FuelStation) return wholeCoins(double(pumped_) * double(amount));
    return wholeCoins(double(amount));
}

bool TriggerPass::CanPayCoins() const {
    if (passType == PassType::FuelStation) return CoinCost() <= Global::totalCoin;
    return !(amount > float(Global::totalCoin));
}

bool TriggerPass::WayOutOffered() const {
    switch (passType) {
        case PassType::Restaurant: return true;
        case PassType::TollPlaza: return !CanPayCoins() && !adReady();
        case PassType::FuelStation: return false;
    }
    return false;
}

int TriggerPass::WayOutCost() const {
    // A toll of 30 with 12 coins at hand costs 12. The way out of a restaurant costs nothing.
    return passType == PassType::TollPlaza ? std::max(0, std::min(Global::totalCoin, CoinCost())) : 0;
}

void TriggerPass::OnPayCoins(Popup* popup) {
    // release() clears holding_, so a second press of the button cannot charge the same stop
    // twice.
    if (!holding_ || !CanPayCoins()) return;
    CurrencyController::DebitCoins(CoinCost());
    Log::info("JUST PAYED: " + numberText(amount));
    hideUniversalPanel();
    if (popup) popup->Close();
    switch (passType) {
        case PassType::FuelStation: FuelRefill(); break;
        case PassType::TollPlaza: GivingToll(); break;
        case PassType::Restaurant: FinishBreak(); break;
    }
}

void TriggerPass::OnPayAds(Popup*) {
    if (passType == PassType::Restaurant || !holding_ || !AdManager::instance) return;
    // The ad ends some time later, when the pay point may be gone or the bus may have left. The
    // callback therefore holds a Ref and tests both it and holding_ before it grants anything.
    Ref<TriggerPass> self = this;
    if (passType == PassType::FuelStation) {
        AdManager::instance->ShowGoogleRewardAd([self] {
            TriggerPass* tp = self.get();
            if (!tp || !tp->holding_) return;
            // The ad pays for a full tank.
            if (VehicleController* bus = tp->targetVehicle.get()) bus->setFuelTank(bus->fuelTankCapacity());
            if (Popup* p = tp->dialog(); p && tp->startRefill) p->StopRefuel();
            tp->startRefill = false;
            tp->closeDialog();  // an ad pays with the dialog still up: close it as the coins do
            tp->FuelRefill();
        });
    } else {
        AdManager::instance->ShowGoogleRewardAd([self] {
            if (TriggerPass* tp = self.get(); tp && tp->holding_) {
                tp->closeDialog();
                tp->GivingToll();
            }
        });
    }
}

void TriggerPass::OnWayOut(Popup* popup) {
    // The offer is judged again at the press, since the coins or the readiness of an ad may have
    // changed since the dialog was drawn.
    if (!holding_ || !WayOutOffered()) return;
    if (passType == PassType::TollPlaza) {
        // Read before the debit, because the cost depends on the coins the player still has.
        int coins = WayOutCost();
        CurrencyController::DebitCoins(coins);
        Log::info("passed the toll with the coins at hand: " + std::to_string(coins));
    } else {
        Log::info("left the restaurant without a break");
    }
    hideUniversalPanel();
    if (popup) popup->Close();
    if (passType == PassType::TollPlaza) GivingToll();
    else FinishBreak();
}

void TriggerPass::closeDialog() {
    hideUniversalPanel();
    if (Popup* p = dialog(); p && p->isShown()) p->Close();
}

// targetVehicle is kept because the bus is still inside the volume; letGo() clears it when the bus
// drives out. holding_ is cleared before the event, so listeners see a bus that is no longer held.
void TriggerPass::release() {
    if (VehicleController* bus = targetVehicle.get()) {
        bus->setCanControl(true);
        if (!bus->engineRunning()) bus->startEngine();  // arrival stopped it; an empty tank keeps it off
    }
    holding_ = false;
    onRelease.invoke();
}

void TriggerPass::FuelRefill() { release(); }

void TriggerPass::GivingToll() {
    // The barrier is told to open before the bus gets its control back.
    if (tollgate) tollgate->OpenBar();
    release();
}

void TriggerPass::FinishBreak() { release(); }
