// RoomView.cpp - a room-browser entry.
#include "online/RoomView.h"

#include "career/LoadingScreen.h"
#include "online/LobbyController.h"
#include "online/MultiplayerController.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "ui/Controller.h"

// Shows one listed room and decides on a press whether it can be entered. SetUp stores the name
// and lock state that JoinRoom uses later, while status and player counts are read from
// MultiplayerController's cachedRoomList at the press, so the outcome can differ from the texts on
// the entry. A press ends in a notice, the password prompt, a join or just a log line.
void RoomView::SetUp(const std::string& name, const std::string& players, const std::string& status, bool isLocked) {
    roomNameString = name;
    if (roomName) roomName->setText(name);
    if (roomStatus) roomStatus->setText(status);
    if (playersInRoom) playersInRoom->setText(players);
    roomLocked = isLocked;
    if (locked) locked->setActive(isLocked);
    if (open) open->setActive(!isLocked);
}

void RoomView::JoinRoom() {
    Controller* registry = Controller::self.get();
    MultiplayerController* mc = registry ? registry->multiplayerController.get() : nullptr;
    LobbyController* lobby = registry ? registry->lobbyController.get() : nullptr;
    if (!mc || !lobby) {
        eng::Log::warning("RoomView: the menu has no online controllers; nothing is joined");
        return;
    }
    auto it = mc->cachedRoomList.find(roomNameString);
    if (it == mc->cachedRoomList.end()) {
        // the entry and the cache come from the same updates; a room missing here has just gone
        eng::Log::warning("Can't Join Room! The room '" + roomNameString + "' is no longer listed");
        return;
    }
    const eng::RoomInfo& room = it->second;
    // Tested before the seat count, so a room that is both full and in game shows the in-game
    // notice.
    if (mc->GetRoomProperty(props::kStatus, room) == props::kInGame) {
        lobby->ShowRoomInGame();
        eng::Log::info("Can't Join Room! The Game Already started!");
        return;
    }
    // A room with 4 of 4 players fails this test and shows the full notice, locked or not; the
    // password is asked for only when a seat is free.
    if (room.playerCount < room.maxPlayers) {
        if (roomLocked) {
            lobby->ShowPasswordInput(password, roomNameString);
            return;
        }
        if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
        eng::Network::joinRoom(roomNameString);
        return;
    }
    lobby->ShowRoomFull();
    eng::Log::info("Can't Join Room! The room is full!");
}
