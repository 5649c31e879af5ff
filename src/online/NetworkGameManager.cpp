// NetworkGameManager.cpp - the room's side of an online run.
#include "online/NetworkGameManager.h"

#include "career/BusTemplates.h"
#include "career/GameManager.h"
#include "career/RunBus.h"
#include "online/RaceController.h"
#include "online/RacerPositionController.h"
#include "online/Regions.h"
#include "online/WaiterView.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Vehicle.h"
#include "state/Global.h"

using eng::Network;

// Prepares the room for a run, spawns the local player's bus and passes reward claims on to
// RacerPositionController. In start, each client makes sure it has a catalogue, but only the
// master client changes the room and hands over the race course. SpawnVehicle then replaces the
// active bus with a networked one whose instantiation data carries the colour, which
// NetworkVehicleInitializer reads on the receiving side.
void NetworkGameManager::start() {
    if (!busData) busData = GameContent::get().busData;
    if (!Network::isMasterClient()) return;
    Network::setRoomCustomProperties({{props::kStatus, props::kInGame}});
    Network::setRoomOpen(false);
    if (raceController) Network::setRaceCourse(raceController->course());
}

void NetworkGameManager::SpawnVehicle(int index) {
    // The old bus goes first, before any check, so a later early return leaves the player without
    // one.
    if (eng::VehicleController* old = eng::VehicleSystem::activePlayerVehicle()) Network::destroy(old->gameObject());
    if (multiPlayerSpawnPoints.empty()) {
        eng::Log::error("NetworkGameManager: the scene has no spawn points; no bus is spawned");
        return;
    }
    if (index < 0 || index >= int(multiPlayerSpawnPoints.size())) {
        eng::Log::warning("NetworkGameManager: seat " + std::to_string(index) + " has no spawn point; the last one is used");
        // Both a negative and a too large seat end up here: with 10 points, seats -1 and 12 both
        // become index 9. The empty list was ruled out above, so the result is never -1.
        index = int(multiPlayerSpawnPoints.size()) - 1;
    }
    // The colour must stay the first value and an int32_t, because the initializer reads argument
    // 0 into an int32_t.
    eng::NetArgs data{int32_t(Global::colorIndex)};
    // the player's own bus, of the brand it belongs to (or the rental, which this run uses up)
    RunBus chosen = RunBus::take(busData ? *busData : *GameContent::get().busData);
    // The bus is taken only after the spawn points were checked, so a scene without any doesn't
    // use up a rental.
    if (!chosen.entry) {
        eng::Log::error("NetworkGameManager: the catalogue has no bus to spawn");
        return;
    }
    const eng::SceneObject* point = multiPlayerSpawnPoints[size_t(index)].get();
    // An unset entry in the list falls back to a default position and rotation, and the bus is
    // still created.
    eng::Vec3 pos = point ? point->transform().position() : eng::Vec3{};
    eng::Quat rot = point ? point->transform().rotation() : eng::Quat{};
    eng::SceneObject* bus = Network::instantiate(chosen.entry->onlineBusTemplate, pos, rot, 0, data);
    if (!bus) {
        eng::Log::error("NetworkGameManager: the bus '" + chosen.entry->onlineBusTemplate + "' could not be created on the network");
        return;
    }
    if (auto* v = bus->getComponent<eng::VehicleController>()) {
        eng::VehicleSystem::registerPlayerVehicle(v, true);
        if (eng::VehicleSystem::activePlayerCamera()) eng::VehicleSystem::setCameraTarget(v);
    }
    // the waiting screen holds the bus until every player's bus is there
    if (GameManager::instance && GameManager::instance->waiterView) GameManager::instance->waiterView->DsiableWaiting();
    eng::Log::info("network instantiation of " + chosen.entry->onlineBusTemplate + " at seat " + std::to_string(index));
}

void NetworkGameManager::ClaimReward() {
    eng::Log::info("Claimed");
    // Without a RacerPositionController the claim is only logged.
    if (RacerPositionController::instance) RacerPositionController::instance->ClaimReward();
}

void NetworkGameManager::ClaimDoubleReward() {
    eng::Log::info("Claimed");
    if (RacerPositionController::instance) RacerPositionController::instance->ClaimDoubleReward();
}
