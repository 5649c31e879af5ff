// RepairService.cpp - the offer, the helicopter call and the direct path to a repair spot.
#include "services/RepairService.h"

#include <limits>

#include "ads/AdManager.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "services/Helicopter.h"

using namespace eng;

// Gets a stranded bus going again, either by an ad-paid helicopter or by moving it straight to a
// repair spot. MovePlayerToTheNearestRepairShop stops the bus and asks for an ad, whose reward
// callback reaches RepairCall. RepairRoutine instead places the bus itself, refuels and restarts
// it, and starts loading the shop's scene in a separate routine. The methods reach the vehicle
// through bus(), which takes the active one again when the stored reference is empty and may still
// return null.
VehicleController* RepairService::bus() {
    if (!playerBus) playerBus = VehicleSystem::activePlayerVehicle();
    return playerBus.get();
}

void RepairService::start() {
    if (helicopter) helicopter->gameObject()->setActive(false);
    playerBus = VehicleSystem::activePlayerVehicle();
}

void RepairService::StopTheBus() {
    VehicleController* v = bus();
    if (!v) return;
    v->killEngine();
    if (Rigidbody* rb = v->rigidbody()) rb->setVelocity({});
    // Control stays off until someone gives it back; here RepairRoutine does so, and
    // StuckBusWatch::Dismiss does after a refused offer.
    v->setCanControl(false);
}

void RepairService::EnableDisablePaymentUI(bool value) {
    if (paymentUI) paymentUI->setActive(value);
    if (parentUI) parentUI->setActive(value);
    bus();
    // The bus is stopped when the offer is hidden too, so a caller passing false must restore
    // control and the engine afterwards.
    StopTheBus();
}

void RepairService::MovePlayerToTheNearestRepairShop() {
    if (helicopter) helicopter->gameObject()->setActive(true);
    StopTheBus();
    // The ad's callbacks can arrive much later, so they hold a reference and test it before
    // touching the service.
    Ref<RepairService> self = this;
    auto disable = [self] { if (self) self->DisableHelicopter(); };
    // Without a broker no callback would ever come, so the helicopter activated above has to be
    // hidden again here.
    if (!AdManager::instance) {
        Log::warning("RepairService: no ad broker; the helicopter cannot be paid for");
        DisableHelicopter();
        return;
    }
    AdManager::instance->ShowGoogleRewardAd([self] { if (self) self->RepairCall(); }, disable, disable);
}

void RepairService::RepairCall() {
    Helicopter* h = helicopter.get();
    if (!h) return;
    if (!h->gameObject()->activeSelf()) h->gameObject()->setActive(true);
    // The helicopter is sent only while both flags are clear, so a repeated call does not send it
    // a second time.
    if (!h->canControll && !h->posSetted) h->TakeHelicopterToBusPosition();
}

void RepairService::Fall() { RepairCall(); }

void RepairService::DisableHelicopter() {
    if (helicopter) helicopter->gameObject()->setActive(false);
}

void RepairService::CallOldRepair() { startRoutine(RepairRoutine()); }

const RepairService::RepairSpot* RepairService::GetClosestRepairSpot(const std::vector<RepairSpot>& spots) {
    if (spots.empty()) return nullptr;
    VehicleController* v = bus();
    // With no bus, distances are measured from the world origin.
    Vec3 at = v ? v->transform().position() : Vec3{};
    const RepairSpot* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const RepairSpot& s : spots) {
        if (!s.repairTran) continue;
        float d = distance(at, s.repairTran->transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    // The fallback applies when no entry has an object, so the result can have an empty
    // repairTran; RepairRoutine checks for that.
    return best ? best : &spots.front();
}

Routine RepairService::RepairRoutine() {
    Log::info(std::string("Calling Repair: ") + (repairingScreen && repairingScreen->activeSelf() ? "True" : "False"));
    // The bus may still hang under another object, which would go on moving it after it has been
    // placed.
    if (VehicleController* v = bus()) v->transform().setParent(static_cast<Transform*>(nullptr), true);
    co_await WaitForEndOfFrame{};

    if (repairingScreen) repairingScreen->setActive(true);
    // This also stops the bus, so it has to come before the block below that returns control and
    // starts the engine.
    EnableDisablePaymentUI(false);
    VehicleController* v = bus();
    const RepairSpot* spot = GetClosestRepairSpot(repairSpots);
    if (spot && spot->repairTran) {
        if (v) v->transform().setPosition(spot->repairTran->transform().position());
        // Returns without waiting for the load, so the bus is placed and running before the shop's
        // scene is necessarily there.
        LoadScene(spot->subSceneName);
    } else {
        Log::error("nearestRepairSpot == null");
    }
    if (v) {
        v->transform().setEulerAngles({0, 0, 0});
        v->setFuelTank(v->fuelTank() + kRepairFuel);
        v->setCanControl(true);
        v->startEngine();
        // The body is handed back to physics with no leftover motion, or the bus would leave the
        // spot with the speed or spin it had before.
        if (Rigidbody* rb = v->rigidbody()) {
            rb->setIsKinematic(false);
            rb->setVelocity({});
            rb->setAngularVelocity({});
        }
        // Raised after position, fuel, control and velocity are set, so listeners see the bus in
        // its final state.
        onBusPutDown.invoke();
    }
    co_await WaitForSeconds{1.0f};
    if (repairingScreen) repairingScreen->setActive(false);
}

bool RepairService::CheckIfSceneIsAlreadyLoadedOrNot(const std::string& sceneName) {
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        if (Scene* s = SceneManager::sceneAt(i); s && s->name() == sceneName) return true;
    return false;
}

void RepairService::LoadScene(const std::string& sceneName) {
    if (CheckIfSceneIsAlreadyLoadedOrNot(sceneName)) {
        // No load will run to hide the screen, so it is hidden here.
        if (repairingScreen) repairingScreen->setActive(false);
        return;
    }
    startRoutine(LoadSceneAdditive(sceneName));
}

// The name is taken by value because the routine outlives the call that started it, and a
// reference could dangle after the first wait.
Routine RepairService::LoadSceneAdditive(std::string sceneName) {
    AsyncOp op = SceneManager::loadSceneAsync(sceneName, LoadSceneMode::Additive);
    if (!op) {
        Log::error("RepairService: the repair shop scene '" + sceneName + "' is not in the build list");
        if (repairingScreen) repairingScreen->setActive(false);
        co_return;
    }
    while (!op->isDone) {
        Log::error("Returning null");
        co_await NextFrame{};
    }
    if (repairingScreen) repairingScreen->setActive(false);
    Log::info(std::string("LoadSceneAdditive Repair: ") + (repairingScreen && repairingScreen->activeSelf() ? "True" : "False"));
}
