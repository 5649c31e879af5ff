// WaiterView.cpp - the waiting screen.
#include "online/WaiterView.h"

#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Vehicle.h"

// Holds the local bus until as many buses are registered as the room has players. AddPlayers and
// RacerPositionController's player-left callback both lead to DsiableWaiting, which compares the
// two counts afresh and does nothing once the wait is over.
int WaiterView::roomPlayers() const {
    const eng::NetRoom* room = eng::Network::currentRoom();
    return room ? room->playerCount() : 1;
}

void WaiterView::AddPlayers() {
    ++playersCount;
    playersJoined.push_back(playersCount);
    playerJoined();
}

void WaiterView::playerJoined() {
    if (playersCountText) playersCountText->setText(std::to_string(playersJoined.size()) + "/" + std::to_string(roomPlayers()));
    DsiableWaiting();
}

void WaiterView::DsiableWaiting() {
    if (!isWaiting) return;
    int registered = int(playersJoined.size());
    int players = roomPlayers();
    eng::Log::warning("waiting: " + std::to_string(registered) + " buses, " + std::to_string(players) + " players");
    eng::VehicleController* bus = eng::VehicleSystem::activePlayerVehicle();
    // With 2 buses and 3 players the wait goes on; if the third player leaves, 2 < 2 fails and the
    // run starts.
    if (registered < players) {
        if (bus) bus->setCanControl(false);  // nobody starts before the others are there
        return;
    }
    gameObject()->setActive(false);
    isWaiting = false;
    if (bus) bus->setCanControl(true);
}
