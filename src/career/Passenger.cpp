// Passenger.cpp - a figure that walks, boards and stands.
#include "career/Passenger.h"

#include "career/BusSystem.h"
#include "career/TargetTrigger.h"
#include "platform/Log.h"
#include "platform/Vehicle.h"

namespace {
BusSystem* playerBus() {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    return v ? v->getComponent<BusSystem>() : nullptr;
}
}  // namespace

void Passenger::GetIn(const eng::SceneObject* target) {
    if (animator) animator->play(kWalk);
    if (agent && target) agent->setDestination(target->transform().position());
}

void Passenger::StopWalk() {
    if (animator) animator->play(kIdle);
    if (agent) agent->setEnabled(false);
}

void Passenger::onTriggerEnter(eng::Collider& other) {
    if (other.gameObject()->layer() != eng::kBoardingLayer) return;
    BusSystem* door = other.getComponentInParent<BusSystem>();
    // The walk is redirected to the bus that owns the touched volume, while the counting below
    // goes to the active player vehicle's bus.
    if (agent && door && door->targetDoor2) agent->setDestination(door->targetDoor2->transform().position());
    if (animator) animator->crossFadeInFixedTime(kGetIn, 1.0f);
    BusSystem* bus = playerBus();
    if (bus && bus->trigger) bus->trigger->PassengerCount();
    else eng::Log::warning("Passenger: boarded with no stop held by the player's bus");
    startRoutine(boardRoutine());
}

// Waits one second, as long as the cross-fade begun on contact, then reports the boarding and
// hides the figure. The bus is looked up again after the wait because the active vehicle may have
// changed or gone; the figure is hidden either way.
eng::Routine Passenger::boardRoutine() {
    co_await eng::WaitForSeconds{1.0f};
    if (BusSystem* bus = playerBus()) bus->PassengerHandle(true);
    gameObject()->setActive(false);
}
